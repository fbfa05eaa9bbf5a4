#pragma once
#include "erp/sql/SQLCont.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QRadioButton;

// The frame in which the user enters the connection to the ERP database: the kind
// of connection, server, database (or ODBC data source), user and password. It
// can test the entered values, list the server's databases and fill in the ERP's
// usual defaults. The frame holds no connection: every test or list opens and
// releases its own query container.
class TFRJTLDBSetup : public QWidget
{
    Q_OBJECT
public:
    explicit TFRJTLDBSetup(QWidget* parent = nullptr);

    // Hides the older MS-SQL driver choice and the index panel; shows "SQL Query"
    // (the debug SQL window) only with the flag and "-DEBUGFULL".
    void InitFrame(bool showSQLButton);
    // Shows the stored connection values of the ERP settings.
    void LoadFromSettings();
    // Writes the frame's values into the ERP settings (writing the file is the caller's business).
    void SaveToSettings();
    // The server type of the checked radio button: 0 ODBC, 7 old driver, 9 SSL, otherwise 8.
    TServerType SelectedServerType() const;
    // Connection parameters of the MS-SQL panel (not stored).
    TMSSQLParam MSSQLParams() const;

    // Handlers.
    void RGSQLConnectionTypClick();
    // "Verbindung prüfen": runs while the frame goes on taking events; the wait
    // ("Die Verbindung wird geprüft …") can be cancelled.
    void SBDBCheckClick();
    // Cancels a running connection test (as its "Abbrechen" does).
    void CancelConnectionTest();
    bool ConnectionTestRunning() const { return m_checking != nullptr; }
    void FillDatabaseList();
    void BBGetMSDatabaseClick();
    void EFBMSSQLDatabaseDropDown();
    void BBJTLDefault1Click();
    void BBJTLDefaultClick();
    void BBODBCServerClick();
    // The data sources the driver manager knows, into the data-source box (the
    // typed name stays).
    void FillDataSourceList();
    void SBSQLQueryClick();
    // Creates the missing extra indexes in the ERP database.
    void SpeedButton1Click();

    // Set when the data source or the database name is edited.
    bool Changed = false;

    // The server name of the ERP's ODBC data source, when known (empty: not known).
    std::function<QString()> ODBCServerName;

private:
    bool AskOverrideDefaults();
    bool m_loading = false;
    QProgressDialog* m_checking = nullptr;

    QGroupBox* PDBConnection = nullptr;
    QRadioButton* RBSQLOverODBC = nullptr;
    QRadioButton* RBSQLMS2016 = nullptr;
    QRadioButton* RBSQLMSOLD = nullptr;
    QRadioButton* RBSQLMSSSL = nullptr;
    QGroupBox* PFRJTLDBSetupMSSQLParam = nullptr;
    QLineEdit* EMSSQLHost = nullptr;
    QComboBox* EFBMSSQLDatabase = nullptr;
    QLineEdit* EFBMSSQLUser = nullptr;
    QLineEdit* EFBMSSQLPasswort = nullptr;
    QComboBox* EFBMSSQLServer = nullptr;
    QPushButton* BBODBCServer = nullptr;
    QPushButton* BBGetMSDatabase = nullptr;
    QPushButton* BBJTLDefault1 = nullptr;
    QPushButton* SBSQLQuery = nullptr;
    QPushButton* SBDBCheck = nullptr;
    QGroupBox* PFRJTLDBSetupODBCParam = nullptr;
    QComboBox* CB_ODBC_DSN = nullptr;
    QLineEdit* EFBODBCUser = nullptr;
    QLineEdit* EFBODBCPasswort = nullptr;
    QPushButton* BBJTLDefault = nullptr;
    QGroupBox* PDBCreateIndex = nullptr;
    QPushButton* SpeedButton1 = nullptr;
};
