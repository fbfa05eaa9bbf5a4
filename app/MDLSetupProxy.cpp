#include "app/MDLSetupProxy.h"

#include "settings/KnowledgeBase.h"
#include "settings/GloHttp.h"
#include "settings/GlobalLocal.h"
#include "settings/ModalResult.h"
#include "settings/Prompt.h"
#include "settings/ui/ModalFormTypes.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString cCaptionSettings = QStringLiteral("Einstellungen");

// "host:port" of a proxy variable ("http://user:pw@host:3128/", "host:3128").
QString HostPort(const QString& variable)
{
    const QString text = variable.trimmed();
    if (text.isEmpty())
        return QString();
    const QUrl url(text.contains(QStringLiteral("://")) ? text : QStringLiteral("http://") + text);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    return url.port() >= 0 ? url.host() + ':' + QString::number(url.port()) : url.host();
}

QString EnvironmentProxy(const char* lower, const char* upper)
{
    QString value = qEnvironmentVariable(lower);
    if (value.trimmed().isEmpty())
        value = qEnvironmentVariable(upper);
    return HostPort(value);
}
}

TMDLSetupProxy::TMDLSetupProxy(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLSetupProxy"));
    setWindowTitle(QStringLiteral("Proxy Einstellungen"));

    auto* box = new QGroupBox(QStringLiteral("Proxy-Zugangsdaten"), this);
    auto* form = new QFormLayout(box);
    EProxyServer = new QLineEdit(box);
    EProxyServer->setObjectName(QStringLiteral("EProxyServer"));
    SPEProxyPort = new QSpinBox(box);
    SPEProxyPort->setObjectName(QStringLiteral("SPEProxyPort"));
    SPEProxyPort->setRange(0, 10000);
    EProxyUser = new QLineEdit(box);
    EProxyUser->setObjectName(QStringLiteral("EProxyUser"));
    EProxyPasswort = new QLineEdit(box);
    EProxyPasswort->setObjectName(QStringLiteral("EProxyPasswort"));
    EProxyPasswort->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Proxyserver"), EProxyServer);
    form->addRow(QStringLiteral("Port"), SPEProxyPort);
    form->addRow(QStringLiteral("Benutzer"), EProxyUser);
    form->addRow(QStringLiteral("Passwort"), EProxyPasswort);
    SPSetDefaultDATEVProxy = new QPushButton(QStringLiteral("DATEV Default Proxy eintragen"), box);
    SPSetDefaultDATEVProxy->setObjectName(QStringLiteral("SPSetDefaultDATEVProxy"));
    SBGetWindowsSettings = new QPushButton(QStringLiteral("Windows Einstellungen auslesen"), box);
    SBGetWindowsSettings->setObjectName(QStringLiteral("SBGetWindowsSettings"));
    form->addRow(SPSetDefaultDATEVProxy);
    form->addRow(SBGetWindowsSettings);

    BBSave = new QPushButton(QStringLiteral("Änderungen speichern"), this);
    BBSave->setObjectName(QStringLiteral("BBSave"));
    BBAbort = new QPushButton(QStringLiteral("Änderungen verwerfen"), this);
    BBAbort->setObjectName(QStringLiteral("BBAbort"));
    BBProxyHelp = new QPushButton(QStringLiteral("Benötigen Sie Hilfe ?"), this);
    BBProxyHelp->setObjectName(QStringLiteral("BBProxyHelp"));
    BBProxyHelp->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 140);"));
    BBSave->setAutoDefault(false);
    BBAbort->setAutoDefault(false);
    BBProxyHelp->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BBSave);
    buttons->addWidget(BBAbort);
    buttons->addWidget(BBProxyHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(BBSave, &QPushButton::clicked, this, &TMDLSetupProxy::BBSaveClick);
    connect(BBAbort, &QPushButton::clicked, this, &TMDLSetupProxy::BBAbortClick);
    connect(BBProxyHelp, &QPushButton::clicked, this, &TMDLSetupProxy::BBProxyHelpClick);
    connect(SPSetDefaultDATEVProxy, &QPushButton::clicked, this, &TMDLSetupProxy::SPSetDefaultDATEVProxyClick);
    connect(SBGetWindowsSettings, &QPushButton::clicked, this, &TMDLSetupProxy::SBGetWindowsSettingsClick);
}

void TMDLSetupProxy::Init(const TOwnPosition& position)
{
    position.PlaceDialog(this);
    Load();
}

void TMDLSetupProxy::Load()
{
    if (!GlobalLocal || !GlobalLocal->Http)
        return;
    const TGloHttp& http = *GlobalLocal->Http;
    EProxyServer->setText(http.Host);
    SPEProxyPort->setValue(http.Port);
    EProxyUser->setText(http.User);
    EProxyPasswort->setText(http.Password);
}

bool TMDLSetupProxy::Store()
{
    const QString host = EProxyServer->text().trimmed();
    if (!host.isEmpty() && SPEProxyPort->value() == 0) {
        ShowMessageBox(QStringLiteral("Proxy"),
                       QStringLiteral("Wenn Sie einen Proxyserver eintragen,\nmüssen Sie auch ein Port angeben!"),
                       TMsgDlgType::Error);
        SPEProxyPort->setFocus();
        return false;
    }
    if (!GlobalLocal || !GlobalLocal->Http)
        return false;
    TGloHttp& http = *GlobalLocal->Http;
    http.Host = host;
    http.Port = SPEProxyPort->value();
    http.User = EProxyUser->text();
    http.Password = EProxyPasswort->text();
    return true;
}

void TMDLSetupProxy::BBSaveClick()
{
    if (!Store())
        return;
    GlobalLocal->ConfigChanged = true;
    // A failed write was shown by the settings object; the dialog stays open.
    if (!GlobalLocal->SaveConfig())
        return;
    done(mrOk);
}

void TMDLSetupProxy::BBAbortClick()
{
    done(mrCancel);
}

void TMDLSetupProxy::reject()
{
    done(mrCancel);
}

void TMDLSetupProxy::BBProxyHelpClick()
{
    OpenKnowledgeBasePage(QStringLiteral("proxy"));
}

QString TMDLSetupProxy::DefaultDATEVProxyHost()
{
    return QStringLiteral("proxy.datevnet.de");
}

void TMDLSetupProxy::SPSetDefaultDATEVProxyClick()
{
    EProxyServer->setText(DefaultDATEVProxyHost());
    SPEProxyPort->setValue(8880);
}

QString TMDLSetupProxy::ParseProxyServerList(const QString& value)
{
    const QStringList lines = QString(value).replace(';', '\n').split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return QString();
    if (lines.size() == 1 && !lines.first().contains('='))
        return lines.first();
    // Entries "protocol=host:port": the protocol name must match exactly.
    for (const QString& protocol : {QStringLiteral("http"), QStringLiteral("https")}) {
        for (const QString& line : lines) {
            const int eq = line.indexOf('=');
            if (eq > 0 && line.left(eq).trimmed().compare(protocol, Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1).trimmed();
        }
    }
    return QString();
}

QString TMDLSetupProxy::SystemProxyValue()
{
    const QString http = EnvironmentProxy("http_proxy", "HTTP_PROXY");
    const QString https = EnvironmentProxy("https_proxy", "HTTPS_PROXY");
    if (!http.isEmpty() && !https.isEmpty())
        return QStringLiteral("http=%1;https=%2").arg(http, https);
    return http.isEmpty() ? https : http;
}

void TMDLSetupProxy::ApplyProxyValue(const QString& value)
{
    const QString entry = ParseProxyServerList(value);
    const int colon = entry.indexOf(':');
    EProxyServer->setText(colon >= 0 ? entry.left(colon) : QString());
    QString portText = colon >= 0 ? entry.mid(colon + 1) : entry;
    QString digits;
    for (const QChar c : portText)
        if (c >= '0' && c <= '9')
            digits += c;
    digits = digits.trimmed();
    if (digits.isEmpty())
        return;
    bool ok = false;
    const qint64 port = digits.toLongLong(&ok);
    if (ok)
        SPEProxyPort->setValue(int(qBound(qint64(SPEProxyPort->minimum()), port, qint64(SPEProxyPort->maximum()))));
    else
        ShowMessageBox(cCaptionSettings, QStringLiteral("Der Port konnte nicht ermittelt werden."),
                       TMsgDlgType::Information);
    ShowMessageBox(cCaptionSettings, QStringLiteral("Bitte ergänzen Sie den Proxy Benutzer und das Passwort."),
                   TMsgDlgType::Information);
}

void TMDLSetupProxy::SBGetWindowsSettingsClick()
{
    const QString value = SystemProxyValue();
    if (value.isEmpty()) {
        ShowMessageBox(cCaptionSettings, QStringLiteral("In den Windows Einstellungen wurde kein Proxy gefunden."),
                       TMsgDlgType::Information);
        return;
    }
    ApplyProxyValue(value);
}
