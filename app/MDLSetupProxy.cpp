/*
 * Edits the proxy host, port, user and password held in GlobalLocal->Http. Load copies the
 * settings into the widgets, Store validates the port and copies the widgets back, and BBSaveClick
 * calls Store and then writes the configuration. When that write fails, BBSaveClick keeps one
 * function that restores the values from before the first refused save, and done runs it on any
 * close other than mrOk. The port uses a spin box subclass that keeps unreadable text visible and
 * reports it as -1, so Store can name it. Two buttons fill host and port from built-in defaults or
 * from the system proxy setting.
 */
#include "app/MDLSetupProxy.h"

#include "base/Formats.h"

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
#include <memory>
#include <optional>
#include <QVBoxLayout>

namespace {
const QString cCaptionSettings = QStringLiteral("Einstellungen");
}

namespace {

// The port as typed, read like the other whole-number fields ("8.080" is
// 8080): text of digits and points stays as it is, so that a port out of
// range or text that is no number ("70.000", "1.2") is named when it is
// stored instead of being cut to what fits. Such text has the value -1.
class TPortEdit : public QSpinBox
{
public:
    explicit TPortEdit(QWidget* parent)
        : QSpinBox(parent)
    {
        // The range reaches below 0 and far above the highest port, so -1 can mark unreadable text
        // and a typed 70000 keeps its value instead of being clamped; Store then rejects both.
        setRange(-1, 999999999);
    }

    QValidator::State validate(QString& input, int& pos) const override
    {
        Q_UNUSED(pos);
        // Any text made only of digits, points and spaces, the empty text included, counts as
        // complete; any other character cannot be typed.
        for (const QChar c : input)
            if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(' '))
                return QValidator::Invalid;
        return QValidator::Acceptable;
    }
    // An empty fixup leaves the typed text as it is when editing ends.
    void fixup(QString&) const override {}
    int valueFromText(const QString& text) const override
    {
        // The text is read with the spin box maximum as the limit; when no value comes back, the
        // trimmed text is remembered and -1 returned.
        const std::optional<qint64> value = ReadGermanWholeNumber(text, maximum());
        m_unreadable = value ? QString() : text.trimmed();
        return value ? int(*value) : -1;
    }
    QString textFromValue(int value) const override
    {
        // The remembered text is shown only for a negative value, so an unreadable entry stays
        // visible, while any other value shows its plain digits.
        return value < 0 && !m_unreadable.isEmpty() ? m_unreadable : QString::number(value);
    }
    // As wide as an edit of ports up to the highest one offered.
    QSize sizeHint() const override { return Sample()->sizeHint(); }
    QSize minimumSizeHint() const override { return Sample()->minimumSizeHint(); }

private:
    // A temporary spin box limited to 0..MaxPort, with this widget's font and style, supplies the
    // size hints, so the wide internal range does not widen the edit.
    std::unique_ptr<QSpinBox> Sample() const
    {
        auto sample = std::make_unique<QSpinBox>();
        sample->setRange(0, TMDLSetupProxy::MaxPort);
        sample->setFont(font());
        sample->setStyle(style());
        return sample;
    }

    mutable QString m_unreadable;
};

} // namespace

TMDLSetupProxy::TMDLSetupProxy(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLSetupProxy"));
    setWindowTitle(QStringLiteral("Proxy Einstellungen"));

    auto* box = new QGroupBox(QStringLiteral("Proxy-Zugangsdaten"), this);
    auto* form = new QFormLayout(box);
    EProxyServer = new QLineEdit(box);
    EProxyServer->setObjectName(QStringLiteral("EProxyServer"));
    SPEProxyPort = new TPortEdit(box);
    SPEProxyPort->setObjectName(QStringLiteral("SPEProxyPort"));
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
    const int port = SPEProxyPort->value();
    // -1 from unreadable text and any number above MaxPort fail here; the message names the text
    // as typed.
    if (port < 0 || port > MaxPort) {
        ShowMessageBox(QStringLiteral("Proxy"),
                       QStringLiteral("\"%1\" ist kein Port (Port). Bitte eine ganze Zahl von 0 bis %2 eingeben.")
                           .arg(SPEProxyPort->cleanText().trimmed())
                           .arg(MaxPort),
                       TMsgDlgType::Error);
        SPEProxyPort->setFocus();
        return false;
    }
    // A host needs a port other than 0; an empty host with port 0 is accepted.
    if (!host.isEmpty() && port == 0) {
        ShowMessageBox(QStringLiteral("Proxy"),
                       QStringLiteral("Wenn Sie einen Proxyserver eintragen,\nmüssen Sie auch ein Port angeben!"),
                       TMsgDlgType::Error);
        SPEProxyPort->setFocus();
        return false;
    }
    // Checked only after validation, so bad input is reported even without settings, but then
    // nothing is written.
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
        // Only the first refused save records the restore function, so after several refused saves
        // a cancel still goes back to the values from before the first one.
        if (!m_undoRefusedSave)
            m_undoRefusedSave = [stored, configChanged] {
                if (!GlobalLocal || !GlobalLocal->Http)
                    return;
                *GlobalLocal->Http = stored;
                GlobalLocal->ConfigChanged = configChanged;
            };
        return;
    }
    // After a successful write there is nothing left to undo.
    m_undoRefusedSave = nullptr;
    done(mrOk);
}

void TMDLSetupProxy::done(int result)
{
    // On any close other than mrOk a pending restore runs once and is cleared.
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
    // Host and port come from the built-in defaults; user and password are left as they are.
    EProxyServer->setText(DefaultDATEVProxyHost());
    SPEProxyPort->setValue(DefaultDATEVProxyPort);
}

void TMDLSetupProxy::ApplyProxyValue(const QString& value)
{
    // For an entry such as "host:8080" the host is the text before the first colon and the port
    // text the rest, giving host and 8080; with no colon the host edit is cleared and the whole
    // entry is read as port text.
    const QString entry = ParseProxyServerList(value);
    const int colon = entry.indexOf(':');
    EProxyServer->setText(colon >= 0 ? entry.left(colon) : QString());
    QString portText = colon >= 0 ? entry.mid(colon + 1) : entry;
    QString digits;
    // Only digits are kept, so "8080/" still yields 8080; with no digits the method returns
    // without any message.
    for (const QChar c : portText)
        if (c >= '0' && c <= '9')
            digits += c;
    digits = digits.trimmed();
    if (digits.isEmpty())
        return;
    bool ok = false;
    const qint64 port = digits.toLongLong(&ok);
    // toLongLong fails only for a digit string too long for qint64; a readable port is clamped
    // into 0..MaxPort, so anything larger becomes MaxPort.
    if (ok)
        SPEProxyPort->setValue(int(qBound(qint64(0), port, qint64(MaxPort))));
    else
        ShowMessageBox(cCaptionSettings, QStringLiteral("Der Port konnte nicht ermittelt werden."),
                       TMsgDlgType::Information);
    // This hint follows every run that found digits, including one whose port could not be read.
    ShowMessageBox(cCaptionSettings, QStringLiteral("Bitte ergänzen Sie den Proxy Benutzer und das Passwort."),
                   TMsgDlgType::Information);
}

void TMDLSetupProxy::SBGetWindowsSettingsClick()
{
    // An empty system value ends with a message and changes no field.
    const QString value = SystemProxyValue();
    if (value.isEmpty()) {
        ShowMessageBox(cCaptionSettings, QStringLiteral("In den Windows Einstellungen wurde kein Proxy gefunden."),
                       TMsgDlgType::Information);
        return;
    }
    ApplyProxyValue(value);
}
