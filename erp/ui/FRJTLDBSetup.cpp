/*
 * Lets the user pick how the ERP database is reached and enter its server, database or ODBC data
 * source, user and password, then test them, list the server's databases or fill in defaults. The
 * radio buttons decide which of the MS-SQL and ODBC panels is visible. The values move between the
 * widgets and GlobalLocal->JTL->SQLServer through LoadFromSettings and SaveToSettings. While the
 * code fills boxes itself, m_loading keeps the Changed flag from being set. The connection test
 * runs on a detached thread with a copy of the parameters, while a cancellable, window-modal wait
 * dialog (held in m_checking) is up.
 */
#include "erp/ui/FRJTLDBSetup.h"

#include "settings/ui/ProgramReadSettings.h"
#include "erp/reader/COMJTL.h"
#include "erp/ui/MDLSQLshow.h"
#include "erp/sql/ODBCDataSources.h"

#include "settings/Flags.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/ui/Prompt.h"
#include "base/DetachedWork.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The database box lists the server's databases when it is opened while empty.
class TDropDownCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    // OnDropDown runs before the base popup opens, so items it adds are already in the list the
    // popup shows.
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
};

// Returns the same widget, typed as passed, so a widget can be created, named and stored in one
// expression.
template <class T>
T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLineEdit* PasswordEdit(QWidget* parent, const char* name)
{
    auto* e = Named(new QLineEdit(parent), name);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// Sets a busy cursor for the scope of the object; the destructor restores it on every way out of
// that scope, exceptions included.
class TSQLWaitCursor
{
public:
    TSQLWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }
    ~TSQLWaitCursor() { QApplication::restoreOverrideCursor(); }
};
}

TFRJTLDBSetup::TFRJTLDBSetup(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FRJTLDBSetup"));
    auto* main = new QVBoxLayout(this);

    PDBConnection = Named(new QGroupBox(QStringLiteral("Datenbank-Verbindung"), this), "PDBConnection");
    auto* kinds = new QVBoxLayout(PDBConnection);
    RBSQLOverODBC = Named(new QRadioButton(QStringLiteral("über ODBC"), PDBConnection), "RBSQLOverODBC");
    RBSQLMS2016 = Named(new QRadioButton(QStringLiteral("MS-SQL 2008  -  MS-SQL 2016"), PDBConnection), "RBSQLMS2016");
    RBSQLMSOLD = Named(new QRadioButton(QStringLiteral("über MS-SQL Treiber (veraltet Server <= 2008)"), PDBConnection),
                       "RBSQLMSOLD");
    RBSQLMSSSL = Named(new QRadioButton(QStringLiteral(">= MS-SQL 2016 (mit und ohne SSL)"), PDBConnection),
                       "RBSQLMSSSL");
    // The group lets only one of the four buttons be checked at a time.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* rb : {RBSQLOverODBC, RBSQLMS2016, RBSQLMSOLD, RBSQLMSSSL}) {
        group->addButton(rb);
        kinds->addWidget(rb);
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            // A switch emits toggled(false) on the old button and toggled(true) on the new one;
            // reacting only to true runs the panel switch once per change.
            if (on)
                RGSQLConnectionTypClick();
        });
    }
    main->addWidget(PDBConnection);

    PFRJTLDBSetupMSSQLParam = Named(new QGroupBox(QStringLiteral("Datenbanken-Verbindung"), this),
                                    "PFRJTLDBSetupMSSQLParam");
    auto* ms = new QGridLayout(PFRJTLDBSetupMSSQLParam);
    EMSSQLHost = Named(new QLineEdit(PFRJTLDBSetupMSSQLParam), "EMSSQLHost");
    auto* database = Named(new TDropDownCombo(PFRJTLDBSetupMSSQLParam), "EFBMSSQLDatabase");
    database->setEditable(true);
    // The drop-down fills the list only while it is empty; see EFBMSSQLDatabaseDropDown.
    database->OnDropDown = [this] { EFBMSSQLDatabaseDropDown(); };
    EFBMSSQLDatabase = database;
    EFBMSSQLUser = Named(new QLineEdit(QStringLiteral("sa"), PFRJTLDBSetupMSSQLParam), "EFBMSSQLUser");
    EFBMSSQLPasswort = PasswordEdit(PFRJTLDBSetupMSSQLParam, "EFBMSSQLPasswort");
    EFBMSSQLServer = Named(new QComboBox(PFRJTLDBSetupMSSQLParam), "EFBMSSQLServer");
    EFBMSSQLServer->hide();
    BBODBCServer = Named(new QPushButton(QStringLiteral("Server-Name aus dem ODBC-DSN auslesen"),
                                         PFRJTLDBSetupMSSQLParam),
                         "BBODBCServer");
    BBGetMSDatabase = Named(new QPushButton(QStringLiteral("Datenbank-Namen ermitteln"), PFRJTLDBSetupMSSQLParam),
                            "BBGetMSDatabase");
    BBJTLDefault1 = Named(new QPushButton(QStringLiteral("JTL-Default Werte für Benutzer und Passwort setzen"),
                                          PFRJTLDBSetupMSSQLParam),
                          "BBJTLDefault1");
    SBSQLQuery = Named(new QPushButton(QStringLiteral("SQL Query"), PFRJTLDBSetupMSSQLParam), "SBSQLQuery");
    SBDBCheck = Named(new QPushButton(QStringLiteral("Verbindung prüfen"), PFRJTLDBSetupMSSQLParam), "SBDBCheck");
    ms->addWidget(new QLabel(QStringLiteral("Server Name"), PFRJTLDBSetupMSSQLParam), 0, 0);
    ms->addWidget(EMSSQLHost, 0, 1);
    ms->addWidget(BBODBCServer, 0, 2);
    ms->addWidget(new QLabel(QStringLiteral("DB-Name"), PFRJTLDBSetupMSSQLParam), 1, 0);
    ms->addWidget(EFBMSSQLDatabase, 1, 1);
    ms->addWidget(BBGetMSDatabase, 1, 2);
    ms->addWidget(new QLabel(QStringLiteral("Benutzer"), PFRJTLDBSetupMSSQLParam), 2, 0);
    ms->addWidget(EFBMSSQLUser, 2, 1);
    ms->addWidget(BBJTLDefault1, 2, 2);
    ms->addWidget(new QLabel(QStringLiteral("Passwort"), PFRJTLDBSetupMSSQLParam), 3, 0);
    ms->addWidget(EFBMSSQLPasswort, 3, 1);
    auto* msButtons = new QHBoxLayout;
    msButtons->addWidget(SBSQLQuery);
    msButtons->addStretch(1);
    msButtons->addWidget(SBDBCheck);
    ms->addLayout(msButtons, 4, 0, 1, 3);
    main->addWidget(PFRJTLDBSetupMSSQLParam);

    PFRJTLDBSetupODBCParam = Named(new QGroupBox(QStringLiteral("Datenbanken ODBC-Verbindung"), this),
                                   "PFRJTLDBSetupODBCParam");
    auto* odbc = new QGridLayout(PFRJTLDBSetupODBCParam);
    CB_ODBC_DSN = Named(new QComboBox(PFRJTLDBSetupODBCParam), "CB_ODBC_DSN");
    CB_ODBC_DSN->setEditable(true);
    EFBODBCUser = Named(new QLineEdit(QStringLiteral("sa"), PFRJTLDBSetupODBCParam), "EFBODBCUser");
    EFBODBCPasswort = PasswordEdit(PFRJTLDBSetupODBCParam, "EFBODBCPasswort");
    BBJTLDefault = Named(new QPushButton(QStringLiteral("JTL-Default Werte für Datenbank, Benutzer und Passwort setzen"),
                                         PFRJTLDBSetupODBCParam),
                         "BBJTLDefault");
    odbc->addWidget(new QLabel(QStringLiteral("DSN-Name"), PFRJTLDBSetupODBCParam), 0, 0);
    odbc->addWidget(CB_ODBC_DSN, 0, 1);
    odbc->addWidget(new QLabel(QStringLiteral("Benutzer"), PFRJTLDBSetupODBCParam), 1, 0);
    odbc->addWidget(EFBODBCUser, 1, 1);
    odbc->addWidget(new QLabel(QStringLiteral("Passwort"), PFRJTLDBSetupODBCParam), 2, 0);
    odbc->addWidget(EFBODBCPasswort, 2, 1);
    odbc->addWidget(BBJTLDefault, 3, 0, 1, 2);
    main->addWidget(PFRJTLDBSetupODBCParam);

    PDBCreateIndex = Named(new QGroupBox(QStringLiteral("Datenbanken Index"), this), "PDBCreateIndex");
    auto* index = new QHBoxLayout(PDBCreateIndex);
    SpeedButton1 = Named(new QPushButton(QStringLiteral("Zusätzliche Amazon Indices erstellen"), PDBCreateIndex),
                         "SpeedButton1");
    index->addWidget(SpeedButton1);
    main->addWidget(PDBCreateIndex);
    main->addStretch(1);

    connect(SBDBCheck, &QPushButton::clicked, this, &TFRJTLDBSetup::SBDBCheckClick);
    connect(BBGetMSDatabase, &QPushButton::clicked, this, &TFRJTLDBSetup::BBGetMSDatabaseClick);
    connect(BBJTLDefault1, &QPushButton::clicked, this, &TFRJTLDBSetup::BBJTLDefault1Click);
    connect(BBJTLDefault, &QPushButton::clicked, this, &TFRJTLDBSetup::BBJTLDefaultClick);
    connect(BBODBCServer, &QPushButton::clicked, this, &TFRJTLDBSetup::BBODBCServerClick);
    connect(SBSQLQuery, &QPushButton::clicked, this, &TFRJTLDBSetup::SBSQLQueryClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFRJTLDBSetup::SpeedButton1Click);
    // Only edits made while m_loading is false count, so the code's own setEditText calls in
    // LoadFromSettings and the list refills leave Changed alone. Only the data-source box and the
    // database box are connected; the user, password and host fields never set Changed.
    auto markChanged = [this] {
        if (!m_loading)
            Changed = true;
    };
    connect(CB_ODBC_DSN, &QComboBox::editTextChanged, this, markChanged);
    connect(EFBMSSQLDatabase, &QComboBox::editTextChanged, this, markChanged);
    // No button is checked yet, so this shows the MS-SQL panel and hides the ODBC one until
    // LoadFromSettings checks a button.
    RGSQLConnectionTypClick();
    FillDataSourceList();
}

void TFRJTLDBSetup::InitFrame(bool showSQLButton)
{
    RBSQLMSOLD->hide();
    // Without GlobalLocal the button stays hidden whatever showSQLButton says.
    SBSQLQuery->setVisible(showSQLButton && GlobalLocal && GlobalLocal->Flags->DebugFull);
    PDBCreateIndex->hide();
}

TServerType TFRJTLDBSetup::SelectedServerType() const
{
    if (RBSQLOverODBC->isChecked())
        return TServerType::ODBC;
    if (RBSQLMSOLD->isChecked())
        return TServerType::MSSQLOld;
    if (RBSQLMSSSL->isChecked())
        return TServerType::ODBCString;
    // This is also the result when no button is checked, the same as when RBSQLMS2016 is checked.
    return TServerType::FreeTDS;
}

void TFRJTLDBSetup::LoadFromSettings()
{
    if (!GlobalLocal)
        return;
    const TMSSQLParam& p = GlobalLocal->JTL->SQLServer;
    m_loading = true;
    // FreeTDS and any other type not listed check RBSQLMS2016. Checking a button emits toggled,
    // but a button that was already checked emits nothing, hence the explicit
    // RGSQLConnectionTypClick at the end.
    switch (p.ServerType) {
    case TServerType::ODBC: RBSQLOverODBC->setChecked(true); break;
    case TServerType::MSSQLOld: RBSQLMSOLD->setChecked(true); break;
    case TServerType::ODBCString: RBSQLMSSSL->setChecked(true); break;
    default: RBSQLMS2016->setChecked(true); break;
    }
    // One TMSSQLParam feeds both panels: the stored Database fills both the DSN box and the
    // database box, and the user and password appear in both panels.
    CB_ODBC_DSN->setEditText(p.Database);
    EFBODBCUser->setText(p.User);
    EFBODBCPasswort->setText(p.Password);
    EMSSQLHost->setText(p.Server);
    EFBMSSQLDatabase->setEditText(p.Database);
    EFBMSSQLUser->setText(p.User);
    EFBMSSQLPasswort->setText(p.Password);
    m_loading = false;
    RGSQLConnectionTypClick();
}

void TFRJTLDBSetup::SaveToSettings()
{
    if (!GlobalLocal)
        return;
    TMSSQLParam& p = GlobalLocal->JTL->SQLServer;
    p.ServerType = SelectedServerType();
    // For ODBC, Database holds the data-source name and Server keeps its stored value; the MS-SQL
    // panel is ignored.
    if (p.ServerType == TServerType::ODBC) {
        p.Database = CB_ODBC_DSN->currentText();
        p.User = EFBODBCUser->text();
        p.Password = EFBODBCPasswort->text();
    } else {
        p.Server = EMSSQLHost->text();
        p.Database = EFBMSSQLDatabase->currentText();
        p.User = EFBMSSQLUser->text();
        p.Password = EFBMSSQLPasswort->text();
    }
}

TMSSQLParam TFRJTLDBSetup::MSSQLParams() const
{
    TMSSQLParam p;
    // The login time-out is the only value taken from the settings; every other field comes from
    // the MS-SQL panel, not yet saved.
    if (GlobalLocal)
        p.LoginTimeout = GlobalLocal->JTL->SQLServer.LoginTimeout;
    p.ServerType = SelectedServerType();
    p.Server = EMSSQLHost->text();
    p.Database = EFBMSSQLDatabase->currentText();
    p.User = EFBMSSQLUser->text();
    p.Password = EFBMSSQLPasswort->text();
    return p;
}

void TFRJTLDBSetup::RGSQLConnectionTypClick()
{
    const bool odbc = RBSQLOverODBC->isChecked();
    PFRJTLDBSetupODBCParam->setVisible(odbc);
    PFRJTLDBSetupMSSQLParam->setVisible(!odbc);
}

void TFRJTLDBSetup::SBDBCheckClick()
{
    // The test runs on a thread of its own with a container of its own, so that
    // the frame stays usable while a server keeps it waiting and "Abbrechen"
    // ends the wait at once (the thread is left to run out alone, at the
    // connection's login time-out). What it has to tell is shown here afterwards.
    struct TResult {
        bool Ok = false;
        QString ServerText;
        QVector<TUserMessage> Messages;
    };
    // The result is shared with the thread, so the thread can still write to it after this method
    // has returned on a cancel. The parameters are copied for the same reason.
    auto result = std::make_shared<TResult>();
    const TMSSQLParam params = MSSQLParams();
    TDetachedWork work([params, result] {
        TSQLCont cont(params, QStringLiteral("CheckDBConnection"), false, true);
        // On the thread, messages are collected instead of shown, and NoWindowAnswer supplies the
        // answer. They are shown at the end, on this thread.
        cont.SetMessageWindow([result](const TUserMessage& message) {
            result->Messages << message;
            return NoWindowAnswer(message.Buttons);
        });
        result->Ok = cont.TestConnection(result->ServerText);
        cont.Disconnect();
    });
    QProgressDialog wait(QStringLiteral("Die Verbindung wird geprüft …"), QStringLiteral("Abbrechen"), 0, 0, this);
    wait.setObjectName(QStringLiteral("DBCheckWait"));
    wait.setWindowTitle(QStringLiteral("Einstellungen"));
    wait.setWindowModality(Qt::WindowModal);
    // With a range of 0 to 0 the dialog is a busy indicator; without auto-reset and auto-close
    // only the code below hides it.
    wait.setAutoReset(false);
    wait.setAutoClose(false);
    // Shown only when the test takes longer than a moment.
    QTimer::singleShot(400, &wait, [&wait] { wait.show(); });
    // Abandon makes Wait return at once with false; the thread keeps running with its own
    // container and the shared result.
    connect(&wait, &QProgressDialog::canceled, this, [&work] { work.Abandon(); });
    // While set, CancelConnectionTest can cancel the wait and ConnectionTestRunning reports true;
    // it is cleared once Wait returns.
    m_checking = &wait;
    SBDBCheck->setEnabled(false);
    // Wait keeps handling events, so the frame may be deleted meanwhile; the guard then ends the
    // method without touching any member.
    QPointer<TFRJTLDBSetup> self(this);
    const bool finished = work.Wait();
    if (!self)
        return;
    m_checking = nullptr;
    SBDBCheck->setEnabled(true);
    wait.hide();
    if (!finished)
        return; // cancelled: nothing to tell
    // The collected messages are replayed in the order the thread produced them, before the
    // success or error message.
    for (const TUserMessage& message : std::as_const(result->Messages))
        AskByPrompt(message);
    if (result->Ok)
        MessageDlg(QStringLiteral("Einstellungen"),
                   QStringLiteral("Verbindung erfolgreich aufgebaut.\n\n%1").arg(result->ServerText),
                   TMsgDlgType::Information, {Btn::OK});
    else
        MessageDlg(QStringLiteral("Einstellungen"), QStringLiteral("Verbindung konnte nicht aufgebaut werden!"),
                   TMsgDlgType::Error, {Btn::OK});
}

void TFRJTLDBSetup::CancelConnectionTest()
{
    if (m_checking)
        m_checking->cancel();
}

void TFRJTLDBSetup::FillDatabaseList()
{
    if (!GlobalLocal)
        return;
    // The container is built from the stored settings, so the entered values are saved and the
    // configuration written first; listing databases therefore also persists the current entries.
    TSQLWaitCursor wait;
    SaveToSettings();
    GlobalLocal->ConfigChanged = true;
    GlobalLocal->SaveConfig();
    // The connection goes to the "master" database, so listing works even when the entered
    // database name is wrong or empty.
    TSQLCont cont(GlobalLocal->JTL->SQLServer, QStringLiteral("getMSDatabase"), false, false,
                  QStringLiteral("master"));
    cont.SetMessageWindow(&AskByPrompt);
    QStringList names;
    cont.ListDatabases(names);
    cont.Disconnect();
    // The entered name stays; only the list changes.
    const QString current = EFBMSSQLDatabase->currentText();
    // m_loading is saved and restored rather than reset to false, so a refill during a load does
    // not end that load's protection early. If ListDatabases yields nothing, the list is emptied
    // and the typed name still stays.
    const bool loading = m_loading;
    m_loading = true;
    EFBMSSQLDatabase->clear();
    EFBMSSQLDatabase->addItems(names);
    EFBMSSQLDatabase->setEditText(current);
    m_loading = loading;
}

void TFRJTLDBSetup::BBGetMSDatabaseClick()
{
    FillDatabaseList();
}

void TFRJTLDBSetup::EFBMSSQLDatabaseDropDown()
{
    // Only an empty list is filled on opening; a later refresh needs the "Datenbank-Namen
    // ermitteln" button.
    if (EFBMSSQLDatabase->count() == 0)
        FillDatabaseList();
}

bool TFRJTLDBSetup::AskOverrideDefaults()
{
    return MessageDlg(QStringLiteral("JTL-Setup"),
                      QStringLiteral("Sollen die MS-SQL Zugangangsdaten mit den JTL-Default-Werten überschrieben "
                                     "werden?"),
                      TMsgDlgType::Confirmation, {Btn::Yes, Btn::No})
           == Btn::Yes;
}

// Fills the MS-SQL panel only. The database text change happens outside m_loading, so it sets
// Changed.
void TFRJTLDBSetup::BBJTLDefault1Click()
{
    if (!AskOverrideDefaults())
        return;
    EFBMSSQLDatabase->setEditText(QStringLiteral("eazybusiness"));
    EFBMSSQLUser->setText(QStringLiteral("sa"));
    EFBMSSQLPasswort->setText(TGloJTL::DefaultPassword());
}

// Fills the ODBC panel only, with "eazy" as the data-source name; this too sets Changed through
// the DSN box.
void TFRJTLDBSetup::BBJTLDefaultClick()
{
    if (!AskOverrideDefaults())
        return;
    CB_ODBC_DSN->setEditText(QStringLiteral("eazy"));
    EFBODBCUser->setText(QStringLiteral("sa"));
    EFBODBCPasswort->setText(TGloJTL::DefaultPassword());
}

void TFRJTLDBSetup::FillDataSourceList()
{
    // The typed data-source name is kept across the refill, and m_loading keeps the refill from
    // counting as an edit.
    const QString current = CB_ODBC_DSN->currentText();
    const bool loading = m_loading;
    m_loading = true;
    CB_ODBC_DSN->clear();
    CB_ODBC_DSN->addItems(ODBCDataSourceNames());
    CB_ODBC_DSN->setEditText(current);
    m_loading = loading;
}

void TFRJTLDBSetup::BBODBCServerClick()
{
    // The server of the chosen data source's entry, unless the caller knows better.
    QString server = ODBCServerName ? ODBCServerName() : QString();
    // The data-source box is looked up, with its text trimmed, only when the callback is unset or
    // returns empty.
    if (server.isEmpty())
        server = ODBCDataSourceServer(CB_ODBC_DSN->currentText().trimmed());
    // When neither source yields a server, the host field keeps its text.
    if (!server.isEmpty())
        EMSSQLHost->setText(server);
}

void TFRJTLDBSetup::SBSQLQueryClick()
{
    TMDLSQLshow window(this);
    window.exec();
}

void TFRJTLDBSetup::SpeedButton1Click()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    {
        // The inner scope destroys the reader before the cursor is restored, so the wait cursor
        // covers its teardown too.
        TCOMJTL reader(ProgramReadSettings());
        reader.Tell = &AskByPrompt;
        reader.CreateIndex();
    }
    QGuiApplication::restoreOverrideCursor();
}
