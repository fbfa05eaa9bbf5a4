#pragma once
#include <QDialog>
#include <functional>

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

    // The highest port the dialog takes.
    static constexpr int MaxPort = 10000;

    void Init(const TOwnPosition& position);
    void Load();
    // Copies the controls into the HTTP settings. Refuses (and copies nothing)
    // when the port is no whole number from 0 to MaxPort ("8.080" is 8080) or
    // a host is given without a port.
    bool Store();

    // Puts host and port of a proxy list (ParseProxyServerList) into the
    // controls and asks for the missing user and password.
    void ApplyProxyValue(const QString& value);

public slots:
    void reject() override;
    void done(int result) override;

private:
    // Puts back the proxy settings as they were before a save the settings
    // file refused; leaving the dialog without saving runs it.
    std::function<void()> m_undoRefusedSave;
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
};
