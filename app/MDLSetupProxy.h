#pragma once
#include <QDialog>

class QLineEdit;
class QSpinBox;
class QPushButton;
class TOwnPosition;

// The dialog "Proxy Einstellungen": the proxy through which the service client
// reaches the maker's web service (host, port, user, password of the HTTP settings).
class TMDLSetupProxy : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLSetupProxy(QWidget* parent = nullptr);

    void Init(const TOwnPosition& position);
    void Load();
    // Copies the controls into the HTTP settings. Refuses (and copies nothing)
    // when a host is given without a port.
    bool Store();

    // One "host:port" out of a proxy list: a single entry is taken as it is,
    // otherwise the entry of the protocol "http" (else "https") without its
    // "protocol=" prefix; empty when there is none. A single entry with a
    // protocol prefix follows the same rule.
    static QString ParseProxyServerList(const QString& value);
    // The system proxy of this platform (http_proxy, https_proxy) in the same
    // list form: "host:port" for one, "http=host:port;https=host:port" for both;
    // empty when none is set.
    static QString SystemProxyValue();
    // Puts host and port of a proxy list into the controls and asks for the
    // missing user and password.
    void ApplyProxyValue(const QString& value);

    // Host name of the accounting vendor's network proxy (port 8880).
    static QString DefaultDATEVProxyHost();

    QLineEdit* EProxyServer = nullptr;
    QSpinBox* SPEProxyPort = nullptr;
    QLineEdit* EProxyUser = nullptr;
    QLineEdit* EProxyPasswort = nullptr;
    QPushButton* SPSetDefaultDATEVProxy = nullptr;
    QPushButton* SBGetWindowsSettings = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;
    QPushButton* BBProxyHelp = nullptr;

    void BBSaveClick();
    void BBAbortClick();
    void BBProxyHelpClick();
    void SPSetDefaultDATEVProxyClick();
    void SBGetWindowsSettingsClick();

public slots:
    void reject() override;
};
