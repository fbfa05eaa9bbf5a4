#pragma once
#include <QString>

// Values an installation supplies instead of the program: the file
// "bellwyn-defaults.ini" in the program folder (INI format), shipped with the
// program and read at start-up.
//
//   [ERP]      DefaultPassword   password of the ERP connection when none is stored
//   [Service]  AESKey            service key, 64 hexadecimal digits
//
// A missing file or key leaves the value empty; the first use of a value that
// is missing writes a log line (ReportMissingInstallDefault).
struct TInstallDefaults
{
    QString FileName;
    bool Found = false;
    QString ERPPassword;
    QString ServiceKeyHex;
};

constexpr const char* cInstallDefaultsFileName = "bellwyn-defaults.ini";

// The defaults of this installation; read on first use.
const TInstallDefaults& InstallDefaults();
// Reads the file again from folder (empty: the program folder).
const TInstallDefaults& ReloadInstallDefaults(const QString& folder = QString());
// Logs once per reading of the file that the named value ("ERP/DefaultPassword",
// "Service/AESKey") is missing.
void ReportMissingInstallDefault(const QString& key);
