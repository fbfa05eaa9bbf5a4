#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>

// Values an installation supplies instead of the program: the file
// "bellwyn-defaults.ini" in the program folder (INI format), shipped with the
// program and read at start-up.
//
//   [ERP]          DefaultPassword   password of the ERP connection when none is stored
//   [Service]      AESKey            service key, 64 hexadecimal digits
//                  URL               base address of the maker's web service (https)
//                  User, Password    its basic authentication (the password scrambled)
//   [Upload]       Host, Port        the maker's SFTP server
//                  User, Password    its login (both scrambled)
//                  HostKeySHA256     the SHA-256 fingerprint of its host key ("SHA256:..." as
//                                    ssh-keygen -l shows it); when given, only that key is accepted
//   [Installation] CustomerNo, Company, Contact, InstallationId
//                                    the customer's data the service and the upload send
//   [Edition]      SeveralClients    the client page and the switch between clients
//                  Accounting        the accounting functions in the menu
//   [Clients]      size, n\Name, n\Company
//                                    the client list of a new installation with SeveralClients
//                                    (QSettings array: the client's name and its company filter)
//                  UseCompanyFilter  a client reads by its company filter unless its settings say
//                                    otherwise ("Belege aller Firmen auslesen" starts off)
//
// A missing file or key leaves the value empty; the first use of a value that
// is missing writes a log line (ReportMissingInstallDefault).
// One client of the [Clients] list: the name shown and the company filter
// (the ERP company keys separated by ",", a leading "N" excluding them).
struct TInstallClient
{
    QString Name;
    QString CompanyFilter;
};

struct TInstallDefaults
{
    QString FileName;
    bool Found = false;
    QString ERPPassword;
    QString ServiceKeyHex;
    // [Edition] SeveralClients: the client page and the client switch (off in this edition).
    bool SeveralClients = false;
    // [Edition] Accounting: the edition with accounting (the OSS return and its
    // evaluations, the ledger and document-field setup in the menu); off in this edition.
    bool Accounting = false;
    // [Clients]: the clients a new installation starts with while the main
    // settings file holds no client list (with SeveralClients only).
    QVector<TInstallClient> Clients;
    // [Clients] UseCompanyFilter: the default of the ERP setting "ExportAllOrdersAllClients"
    // (read the documents of all companies) is off instead of on.
    bool ClientsUseCompanyFilter = false;
    QString ServiceURL;
    QString ServiceUser;
    QString ServicePassword; // scrambled form as stored
    QString UploadHost;
    qint32 UploadPort = 22;
    QString UploadUser;     // scrambled form as stored
    QString UploadPassword; // scrambled form as stored
    QString UploadHostKeySHA256;
    QString CustomerNo;
    QString Company;
    QString Contact;
    QString InstallationId;
};

constexpr const char* cInstallDefaultsFileName = "bellwyn-defaults.ini";

// The defaults of this installation; read on first use.
const TInstallDefaults& InstallDefaults();
// Reads the file again from folder (empty: the program folder).
const TInstallDefaults& ReloadInstallDefaults(const QString& folder = QString());
// Logs once per reading of the file that the named value ("ERP/DefaultPassword",
// "Service/AESKey") is missing.
void ReportMissingInstallDefault(const QString& key);

// The 32 bytes of the service key of the installation ([Service] AESKey);
// empty (and the gap logged) when the installation does not define one.
QByteArray ServiceKey();
