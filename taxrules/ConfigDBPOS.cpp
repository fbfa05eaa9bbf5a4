/*
 * Sets up the module POS with three cached tables for the registers, the payment methods and the
 * shops. Each table is wrapped by a grid model, and a schema history builds its SQLite tables step
 * by step. All three tables share one new-row handler that stamps the current client, so their
 * rows are kept per client. DeriveFields passes each table name and its dataset to
 * EnsureFieldDefs.
 */
#include "taxrules/ConfigDBPOS.h"

#include "taxrules/DBConfig.h"

namespace {
using L = QLatin1String;
}

TConfigDBPOS::TConfigDBPOS(TDBConfig* config)
    : TCommonConfigDB(config)
{
    ModuleName = QStringLiteral("POS");
    QUPos = std::make_unique<TCachedTable>(QStringLiteral("QUPos"));
    PosLedger = std::make_unique<TCachedTable>(QStringLiteral("PosLedger"));
    PosJTLShop = std::make_unique<TCachedTable>(QStringLiteral("PosJTLShop"));
    // The client is read from DBConfig each time a row is created, not once when the constructor
    // runs, so a client chosen later still lands in new rows.
    const auto newRecord = [this](TCachedTable& t) {
        t.FieldByName(QStringLiteral("CLIENT")).SetValue(DBConfig->Client);
    };
    for (TCachedTable* t : {QUPos.get(), PosLedger.get(), PosJTLShop.get()})
        t->OnNewRecord = newRecord;
    // Each model keeps the raw pointer of its table, so the table must outlive the model.
    m_posSource = std::make_unique<TCachedTableModel>(QUPos.get());
    m_ledgerSource = std::make_unique<TCachedTableModel>(PosLedger.get());
    m_shopSource = std::make_unique<TCachedTableModel>(PosJTLShop.get());
    BuildSteps();
}

// The body runs before any member is destroyed, so the models are gone while the tables they point
// at still exist.
TConfigDBPOS::~TConfigDBPOS()
{
    m_posSource.reset();
    m_ledgerSource.reset();
    m_shopSource.reset();
}

void TConfigDBPOS::DeriveFields()
{
    EnsureFieldDefs(QStringLiteral("POINTOFSALE"), QStringLiteral("QUPos"), *QUPos);
    EnsureFieldDefs(QStringLiteral("POSPAYMENTLEDGER"), QStringLiteral("PosLedger"), *PosLedger);
    EnsureFieldDefs(QStringLiteral("POSJTLSHOPS"), QStringLiteral("PosJTLShop"), *PosJTLShop);
}

void TConfigDBPOS::BuildSteps()
{
    // Each entry holds a step number, its SQL in order and an empty function. Step 6 turns LEDGER
    // from integer into varchar(20) by renaming, creating, copying and dropping, in that order.
    // The index is created again because it was dropped together with the old table. In step 8
    // every existing payment row gets EXPORT true.
    m_steps = {
        {1,
         {L("CREATE TABLE \"POINTOFSALE\"( \"id\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"PID\" integer, \"PNAME\" varchar(255), \"LEDGER\" integer, \"DEFLEDGER\" integer)"),
          L("CREATE INDEX \"POINTOFSALE_CLIENT\" ON \"POINTOFSALE\"( \"CLIENT\" );"),
          L("CREATE INDEX \"POINTOFSALE_PID\" ON \"POINTOFSALE\"( \"PID\" );")},
         {}},
        {2, {L("ALTER TABLE \"POINTOFSALE\" ADD \"INOUTLEDGER\" integer")}, {}},
        {3,
         {L("CREATE TABLE \"POSPAYMENTLEDGER\"( \"id\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"PID\" integer, \"PNAME\" varchar(255), \"LEDGER\" integer)"),
          L("CREATE INDEX \"POSPAYMENTLEDGER_CLIENT\" ON \"POSPAYMENTLEDGER\"( \"CLIENT\" );")},
         {}},
        {4,
         {L("ALTER TABLE \"POINTOFSALE\" ADD \"DEFLEDGERIN\" integer"),
          L("ALTER TABLE \"POINTOFSALE\" ADD \"DEFLEDGEROUT\" integer")},
         {}},
        {5, {L("ALTER TABLE \"POINTOFSALE\" ADD \"BANKTRANSFER\" integer")}, {}},
        {6,
         {L("ALTER TABLE \"POSPAYMENTLEDGER\" RENAME TO \"POSPAYMENTLEDGEROLD\""),
          L("CREATE TABLE \"POSPAYMENTLEDGER\"( \"id\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"PID\" integer, \"PNAME\" varchar(255), \"LEDGER\" varchar(20))"),
          L("INSERT INTO \"POSPAYMENTLEDGER\" (\"CLIENT\", \"PID\", \"PNAME\", \"LEDGER\") SELECT \"CLIENT\", \"PID\", "
            "\"PNAME\", \"LEDGER\" from \"POSPAYMENTLEDGEROLD\" ORDER BY \"id\""),
          L("DROP TABLE \"POSPAYMENTLEDGEROLD\""),
          L("CREATE INDEX \"POSPAYMENTLEDGER_CLIENT\" ON \"POSPAYMENTLEDGER\"( \"CLIENT\" );")},
         {}},
        {7, {L("ALTER TABLE \"POINTOFSALE\" ADD \"DEFTRANSFER\" integer")}, {}},
        {8,
         {L("ALTER TABLE \"POSPAYMENTLEDGER\" ADD \"EXPORT\" BOOLEAN"),
          L("UPDATE \"POSPAYMENTLEDGER\" set \"EXPORT\"= true"),
          L("CREATE TABLE \"POSJTLSHOPS\"( \"id\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"SID\" integer, \"SNAME\" varchar(255), \"LEDGER\" integer)"),
          L("CREATE INDEX \"POSJTLSHOPS_CLIENT\" ON \"POSJTLSHOPS\"( \"CLIENT\" );")},
         {}},
    };
}
