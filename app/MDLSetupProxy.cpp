#include "app/MDLSetupProxy.h"

#include "settings/KnowledgeBase.h"
#include "settings/GloHttp.h"
#include "settings/GlobalLocal.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "base/ui/ModalFormTypes.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const QString cCaptionSettings = QStringLiteral("Einstellungen");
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
    if (!GlobalLocal || !GlobalLocal->Http)
        return;
    // What the settings hold now is what is stored, unless a refused save came first.
    const TGloHttp stored = *GlobalLocal->Http;
    const bool configChanged = GlobalLocal->ConfigChanged;
    if (!Store())
        return;
    GlobalLocal->ConfigChanged = true;
    // A failed write was shown by the settings object; the dialog stays open.
    if (!GlobalLocal->SaveConfig()) {
        if (!m_undoRefusedSave)
            m_undoRefusedSave = [stored, configChanged] {
                if (!GlobalLocal || !GlobalLocal->Http)
                    return;
                *GlobalLocal->Http = stored;
                GlobalLocal->ConfigChanged = configChanged;
            };
        return;
    }
    m_undoRefusedSave = nullptr;
    done(mrOk);
}

void TMDLSetupProxy::done(int result)
{
    if (result != mrOk && m_undoRefusedSave) {
        m_undoRefusedSave();
        m_undoRefusedSave = nullptr;
    }
    QDialog::done(result);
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

void TMDLSetupProxy::SPSetDefaultDATEVProxyClick()
{
    EProxyServer->setText(DefaultDATEVProxyHost());
    SPEProxyPort->setValue(DefaultDATEVProxyPort);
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
