#include "taxrules/ConfigDBTaxLedger.h"

#include "settings/GlobalCommon.h"
#include "settings/Log.h"
#include "settings/MemTable.h"
#include "settings/Prompt.h"
#include "settings/MemTableXML.h"
#include "taxrules/DBConfig.h"

#include <QCoreApplication>

namespace {
using L = QLatin1String;

// The columns that the rebuilds of TAXLEDGER carry over (every column but ID).
const char* const kLedgerColumns29 =
    "\"CLIENT\", \"VAT\", \"SOURCEISO\", \"TARGETISO\", \"TAXISO\", \"USTID\", \"LEDGER\", \"ISSUE\", "
    "\"AUTOMATIC\", \"REMARK\", \"IGOODSGROUP\", \"PLATFORMID\", \"PLATFORM\", \"ICUSTGROUP\", \"ISEU\", "
    "\"SGOODSGROUP\", \"ISSUE2\", \"CUR\", \"DOCTYPE\", \"VALIDFROM\", \"VALIDTO\"";

}  // namespace

TConfigDBTaxLedger::TConfigDBTaxLedger(TDBConfig* config)
    : TCommonConfigDB(config)
{
    ModuleName = QStringLiteral("TAXLEDGER");
    BuildSteps();
}

TConfigDBTaxLedger::~TConfigDBTaxLedger() = default;

void TConfigDBTaxLedger::BuildSteps()
{
    const QString cols29 = QString::fromLatin1(kLedgerColumns29);
    m_steps = {
        {1,
         {L("CREATE TABLE \"TAXLEDGER\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"VAT\" smallint, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(5), \"TAXISO\" varchar(5), "
            "\"USTID\" varchar(10), \"LEDGER\" integer, \"ISSUE\" varchar(5), \"AUTOMATIC\" boolean, "
            "\"REMARK\" varchar(100), \"PLATFORMID\" integer, \"PLATFORM\" varchar(100))"),
          L("CREATE INDEX \"TAXLEDGER_CLIENT\" ON \"TAXLEDGER\"( \"CLIENT\" );")},
         {}},
        {2,
         {L("ALTER TABLE \"TAXLEDGER\" ADD \"IUSTID\" smallint"),
          L("ALTER TABLE \"TAXLEDGER\" ADD \"IGOODSGROUP\" integer"),
          L("UPDATE \"TAXLEDGER\" SET \"IGOODSGROUP\" = 0"),
          L("UPDATE \"TAXLEDGER\" SET \"IUSTID\" = 2 where (\"USTID\" = 'egal')"),
          L("UPDATE \"TAXLEDGER\" SET \"IUSTID\" = 1 where (\"USTID\" = 'ja')"),
          L("UPDATE \"TAXLEDGER\" SET \"IUSTID\" = 0 where (\"USTID\" = 'nein')"),
          L("ALTER TABLE \"TAXLEDGER\" RENAME TO \"TAXLEDGEROLD\""),
          L("CREATE TABLE \"TAXLEDGER\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"VAT\" REAL, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(5), \"TAXISO\" varchar(5), "
            "\"USTID\" smallint, \"LEDGER\" integer, \"ISSUE\" varchar(5), \"AUTOMATIC\" boolean, "
            "\"REMARK\" varchar(100), \"IGOODSGROUP\" integer, \"PLATFORMID\" integer, \"PLATFORM\" varchar(100))"),
          L("INSERT INTO \"TAXLEDGER\" (\"CLIENT\", \"VAT\", \"SOURCEISO\", \"TARGETISO\", \"TAXISO\", \"USTID\", "
            "\"LEDGER\", \"ISSUE\", \"AUTOMATIC\", \"REMARK\", \"IGOODSGROUP\", \"PLATFORMID\", \"PLATFORM\") "
            "SELECT \"CLIENT\", \"VAT\", \"SOURCEISO\", \"TARGETISO\", \"TAXISO\", \"IUSTID\", \"LEDGER\", \"ISSUE\", "
            "\"AUTOMATIC\", \"REMARK\", \"IGOODSGROUP\", \"PLATFORMID\", \"PLATFORM\" from \"TAXLEDGEROLD\" "
            "ORDER BY \"ID\""),
          L("DROP TABLE \"TAXLEDGEROLD\"")},
         {}},
        {3,
         {L("ALTER TABLE \"TAXLEDGER\" RENAME TO \"TAXLEDGEROLD\""),
          L("CREATE TABLE \"TAXLEDGER\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"VAT\" REAL, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(10), \"TAXISO\" varchar(5), "
            "\"USTID\" smallint, \"LEDGER\" integer, \"ISSUE\" varchar(5), \"AUTOMATIC\" boolean, "
            "\"REMARK\" varchar(100), \"IGOODSGROUP\" integer, \"PLATFORMID\" integer, \"PLATFORM\" varchar(100))"),
          L("INSERT INTO \"TAXLEDGER\" (\"CLIENT\", \"VAT\", \"SOURCEISO\", \"TARGETISO\", \"TAXISO\", \"USTID\", "
            "\"LEDGER\", \"ISSUE\", \"AUTOMATIC\", \"REMARK\", \"IGOODSGROUP\", \"PLATFORMID\", \"PLATFORM\") "
            "SELECT \"CLIENT\", \"VAT\", \"SOURCEISO\", \"TARGETISO\", \"TAXISO\", \"USTID\", \"LEDGER\", \"ISSUE\", "
            "\"AUTOMATIC\", \"REMARK\", \"IGOODSGROUP\", \"PLATFORMID\", \"PLATFORM\" from \"TAXLEDGEROLD\" "
            "ORDER BY \"ID\""),
          L("DROP TABLE \"TAXLEDGEROLD\"")},
         {}},
        {4,
         {L("CREATE TABLE \"ARTPRICE\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"ARTNO\" varchar(50), \"ARTNAME\" varchar(200), \"PURCHASINGPRICE\" float, \"RETAILPRICE\" float, "
            "\"VALIDFROM\" integer, \"VALIDTO\" integer, \"CREATED\" integer, \"MODIFIED\" integer)"),
          L("CREATE INDEX \"ARTPRICE_CLIENT\" ON \"ARTPRICE\"( \"CLIENT\" );"),
          L("CREATE INDEX \"ARTPRICE_ARTNO\" ON \"ARTPRICE\"( \"ARTNO\" );")},
         {}},
        {5, {L("ALTER TABLE \"ARTPRICE\" ADD \"TARIC\" varchar(20)")}, {}},
        {6,
         {L("ALTER TABLE \"TAXLEDGER\" ADD \"ICUSTGROUP\" integer"),
          L("UPDATE \"TAXLEDGER\" SET \"ICUSTGROUP\" = 0")},
         {}},
        {7, {}, [this](QString& error) {
             bool ok = false;
             if (TableExists(QStringLiteral("TAXCURRENCY"), &ok)) {
                 WriteLog(QStringLiteral("Version TaxLedger wurde auf 7 gesetzt"));
                 return true;
             }
             if (!ok) {
                 error = m_lastError;
                 return false;
             }
             return CreateTaxCurrency(error);
         }},
        {8,
         {L("ALTER TABLE \"TAXLEDGER\" ADD \"ISEU\" boolean"), L("UPDATE \"TAXLEDGER\" SET \"ISEU\" = 0")},
         {}},
        // After step 8, on every run: a missing TAXCURRENCY is created again.
        {8, {}, [this](QString& error) {
             bool ok = false;
             if (TableExists(QStringLiteral("TAXCURRENCY"), &ok))
                 return true;
             if (!ok) {
                 error = m_lastError;
                 return false;
             }
             return CreateTaxCurrency(error);
         }, true},
        {9, {L("ALTER TABLE \"TAXLEDGER\" ADD \"SGOODSGROUP\" varchar(50)")}, {}},
        {10,
         {L("CREATE TABLE \"VATIDS\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"ISO\" varchar(5), \"VATID\" varchar(50))")},
         {}},
        {11,
         {L("ALTER TABLE \"ARTPRICE\" ADD \"COO\" char(2)"), L("ALTER TABLE \"ARTPRICE\" ADD \"WEIGHT\" float")},
         {}},
        {12, {L("UPDATE TAXLEDGER SET PLATFORMID = 0 where PLATFORMID is null")}, {}},
        {13,
         {L("CREATE TABLE \"TAXLEDGERPURCHASE\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"CLIENT\" integer, \"VAT\" smallint, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(5), "
            "\"TAXISO\" varchar(5), \"USTID\" varchar(10), \"LEDGER\" integer, \"ISSUE\" varchar(5), "
            "\"AUTOMATIC\" boolean, \"REMARK\" varchar(100), \"ISEU\" boolean, \"IGOODSGROUP\" integer, "
            "\"SGOODSGROUP\" varchar(50))"),
          L("CREATE INDEX \"TAXLEDGERPURCHASE_CLIENT\" ON \"TAXLEDGERPURCHASE\"( \"CLIENT\" );")},
         {}},
        // The new layout of the purchase rules; the rules of the old layout are
        // carried over (rate as real, the VAT-id condition as its number).
        {14,
         {L("ALTER TABLE \"TAXLEDGERPURCHASE\" RENAME TO \"TAXLEDGERPURCHASEOLD\""),
          L("CREATE TABLE \"TAXLEDGERPURCHASE\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"CLIENT\" integer, \"VAT\" real, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(10), "
            "\"TAXISO\" varchar(5), \"USTID\" smallint, \"LEDGER\" integer, \"ISSUE\" varchar(10), "
            "\"AUTOMATIC\" boolean, \"REMARK\" varchar(100), \"ISEU\" boolean, \"IGOODSGROUP\" integer, "
            "\"SGOODSGROUP\" varchar(50))"),
          L("INSERT INTO \"TAXLEDGERPURCHASE\" (\"CLIENT\", \"VAT\", \"SOURCEISO\", \"TARGETISO\", \"TAXISO\", "
            "\"USTID\", \"LEDGER\", \"ISSUE\", \"AUTOMATIC\", \"REMARK\", \"ISEU\", \"IGOODSGROUP\", \"SGOODSGROUP\") "
            "SELECT \"CLIENT\", CAST(\"VAT\" AS REAL), \"SOURCEISO\", \"TARGETISO\", \"TAXISO\", "
            "CASE \"USTID\" WHEN 'egal' THEN 2 WHEN 'ja' THEN 1 WHEN 'nein' THEN 0 ELSE \"USTID\" END, "
            "\"LEDGER\", \"ISSUE\", \"AUTOMATIC\", \"REMARK\", \"ISEU\", \"IGOODSGROUP\", \"SGOODSGROUP\" "
            "from \"TAXLEDGERPURCHASEOLD\" ORDER BY \"ID\""),
          L("DROP TABLE \"TAXLEDGERPURCHASEOLD\""),
          L("CREATE INDEX \"TAXLEDGERPURCHASE_CLIENT\" ON \"TAXLEDGERPURCHASE\"( \"CLIENT\" );")},
         {}},
        {15, {L("ALTER TABLE \"TAXLEDGER\" ADD \"ISSUE2\" varchar(10)")}, {}},
        {16, {L("ALTER TABLE \"TAXLEDGERPURCHASE\" ADD \"ISSUE2\" varchar(10)")}, {}},
        {17,
         {L("ALTER TABLE \"ARTPRICE\" ADD \"VATTYPE\" integer"), L("UPDATE \"ARTPRICE\" SET \"VATTYPE\" = 0")},
         {}},
        {18,
         {L("ALTER TABLE \"TAXLEDGERPURCHASE\" ADD \"CUR\" varchar(3)"),
          L("ALTER TABLE \"TAXLEDGER\" ADD \"CUR\" varchar(3)")},
         {}},
        {19, {L("ALTER TABLE \"ARTPRICE\" ADD \"COUNTRY\" varchar(3)")}, {}},
        {20,
         {L("CREATE TABLE \"TAXADDLEDGERPURCHASE\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"CLIENT\" integer, \"AID\" integer, \"VAT\" real, \"ARTNO\" varchar(50), \"TAXISO\" varchar(10), "
            "\"USTID\" smallint, \"LEDGER\" integer, \"ISSUE1\" varchar(10), \"ISSUE2\" varchar(10), "
            "\"AUTOMATIC\" boolean, \"REMARK\" varchar(100), \"CUR\" varchar(3), \"ISEU\" boolean)"),
          L("CREATE INDEX \"TAXADDLEDGERPURCHASE_CLIENT\" ON \"TAXADDLEDGERPURCHASE\"( \"CLIENT\" );")},
         {}},
        {21,
         {L("CREATE TABLE \"TAXCOMMINGLINGLEDGER\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"CLIENT\" integer, \"ISO\" varchar(50), \"LEDGERPURCHASE\" varchar(20), \"LEDGERSALE\" varchar(20))"),
          L("CREATE INDEX \"TAXCOMMINGLINGLEDGER_CLIENT\" ON \"TAXCOMMINGLINGLEDGER\"( \"CLIENT\" );")},
         {}},
        {22, {L("ALTER TABLE \"TAXCOMMINGLINGLEDGER\" ADD \"TAX\" real")}, {}},
        {23,
         {L("ALTER TABLE \"TAXCOMMINGLINGLEDGER\" ADD \"STKEYPURCHASE\" varchar(20)"),
          L("ALTER TABLE \"TAXCOMMINGLINGLEDGER\" ADD \"STKEYSALE\" varchar(20)")},
         {}},
        {24, {L("update TAXLEDGER set TARGETISO = 'Drittl.' where (TARGETISO = 'Dritt')")}, {}},
        {25,
         {L("ALTER TABLE \"TAXLEDGER\" ADD \"DOCTYPE\" integer"), L("UPDATE \"TAXLEDGER\" SET \"DOCTYPE\" = 0"),
          L("ALTER TABLE \"TAXLEDGERPURCHASE\" ADD \"DOCTYPE\" integer"),
          L("UPDATE \"TAXLEDGERPURCHASE\" SET \"DOCTYPE\" = 0")},
         {}},
        {26,
         {L("CREATE TABLE \"TAXLEDGERSIMPLE\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"CLIENT\" integer, \"SORT\" integer, \"VAT\" real, \"COUNTRY\" varchar(10), \"USTID\" varchar(4), "
            "\"ARTNO\" varchar(50), \"LEDGER\" varchar(20), \"ISSUE\" varchar(5), \"REMARK\" varchar(100), "
            "\"AUTOMATIC\" boolean)"),
          L("CREATE INDEX \"TAXLEDGERSIMPLE_CLIENT\" ON \"TAXLEDGERSIMPLE\"( \"CLIENT\" );"),
          L("CREATE INDEX \"TAXLEDGERSIMPLE_SORT\" ON \"TAXLEDGERSIMPLE\"( \"SORT\" );")},
         {}},
        {27, {}, [this](QString& error) { return ImportSimpleLedger(error); }},
        {28,
         {L("ALTER TABLE \"TAXLEDGER\" ADD \"VALIDFROM\" date"), L("ALTER TABLE \"TAXLEDGER\" ADD \"VALIDTO\" date"),
          L("ALTER TABLE \"TAXLEDGERPURCHASE\" ADD \"VALIDFROM\" date"),
          L("ALTER TABLE \"TAXLEDGERPURCHASE\" ADD \"VALIDTO\" date")},
         {}},
        {29,
         {L("ALTER TABLE \"TAXLEDGER\" RENAME TO \"TAXLEDGEROLD\""),
          L("CREATE TABLE \"TAXLEDGER\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"VAT\" REAL, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(10), \"TAXISO\" varchar(5), "
            "\"USTID\" smallint, \"LEDGER\" integer, \"ISSUE\" varchar(30), \"AUTOMATIC\" boolean, "
            "\"REMARK\" varchar(100), \"IGOODSGROUP\" integer, \"PLATFORMID\" integer, \"PLATFORM\" varchar(100), "
            "\"ICUSTGROUP\" integer, \"ISEU\" boolean, \"SGOODSGROUP\" varchar(50), \"ISSUE2\" varchar(30), "
            "\"CUR\" varchar(3), \"DOCTYPE\" integer, \"VALIDFROM\" date, \"VALIDTO\" date)"),
          QStringLiteral("INSERT INTO \"TAXLEDGER\" (%1) SELECT %1 from \"TAXLEDGEROLD\" ORDER BY \"ID\"").arg(cols29),
          L("DROP TABLE \"TAXLEDGEROLD\"")},
         {}},
        {30,
         {L("UPDATE \"TAXLEDGER\" SET \"TARGETISO\" = 'XI' where (\"TARGETISO\" = 'IX')"),
          L("UPDATE \"TAXLEDGER\" SET \"TAXISO\" = 'XI' where (\"TAXISO\" = 'IX')")},
         {}},
        {31,
         {L("ALTER TABLE \"TAXLEDGER\" RENAME TO \"TAXLEDGEROLD\""),
          L("CREATE TABLE \"TAXLEDGER\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"VAT\" REAL, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(10), \"TAXISO\" varchar(5), "
            "\"USTID\" smallint, \"LEDGER\" varchar(20), \"ISSUE\" varchar(30), \"AUTOMATIC\" boolean, "
            "\"REMARK\" varchar(100), \"IGOODSGROUP\" integer, \"PLATFORMID\" integer, \"PLATFORM\" varchar(100), "
            "\"ICUSTGROUP\" integer, \"ISEU\" boolean, \"SGOODSGROUP\" varchar(50), \"ISSUE2\" varchar(30), "
            "\"CUR\" varchar(3), \"DOCTYPE\" integer, \"VALIDFROM\" date, \"VALIDTO\" date)"),
          QStringLiteral("INSERT INTO \"TAXLEDGER\" (%1) SELECT %1 from \"TAXLEDGEROLD\" ORDER BY \"ID\"").arg(cols29),
          L("DROP TABLE \"TAXLEDGEROLD\"")},
         {}},
        {32, {L("UPDATE \"VATIDS\" SET \"CLIENT\" = 1 where (\"CLIENT\" is null)")}, {}},
        {33,
         {L("ALTER TABLE \"TAXLEDGERSIMPLE\" ADD \"SOURCEISO\" varchar(5)"),
          L("UPDATE \"TAXLEDGERSIMPLE\" SET \"SOURCEISO\" = '-'")},
         {}},
        {34, {L("DROP INDEX \"TAXLEDGERSIMPLE_SORT\";")}, {}},
        {35,
         {L("ALTER TABLE \"TAXLEDGER\" ADD \"SCOMPANY\" varchar(20)"), L("UPDATE \"TAXLEDGER\" SET \"SCOMPANY\" = ''")},
         {}},
        {36,
         {L("ALTER TABLE \"TAXLEDGER\" ADD \"SSTORAGE\" varchar(30)"), L("UPDATE \"TAXLEDGER\" SET \"SSTORAGE\" = ''")},
         {}},
    };
}

bool TConfigDBTaxLedger::CreateTaxCurrency(QString& error)
{
    if (!DBConfig->ExecSQL(QStringLiteral("CREATE TABLE \"TAXCURRENCY\"( \"ID\" integer NOT NULL PRIMARY KEY "
                                          "AUTOINCREMENT, \"CUR\" varchar(5), \"FACTOR\" REAL, \"MONTHYEAR\" integer, "
                                          "\"DATERANGE\" varchar(10))"),
                           {}, &error))
        return false;
    return ImportCurrencyRates(error);
}

bool TConfigDBTaxLedger::ImportCurrencyRates(QString& error)
{
    TMemTable rates(QStringLiteral("TACurrency"));
    rates.AddField(QStringLiteral("Waehrung"), TFieldType::String, 5);
    rates.AddField(QStringLiteral("Kurs"), TFieldType::Float);
    rates.AddField(QStringLiteral("Zeit"), TFieldType::Integer);
    rates.AddField(QStringLiteral("Zeitraum"), TFieldType::String, 8);
    error.clear();
    ReadXmlTableRows(DBConfig->ImportSettingsFile(), rates, QStringLiteral("global"), &error);
    if (!error.isEmpty())
        return false;
    for (rates.First(); !rates.Eof(); rates.Next()) {
        if (rates.FieldByName(QStringLiteral("Zeit")).IsNull())
            continue;
        // The rate keeps its full precision.
        const QVariantMap params{
            {QStringLiteral("CUR"), SqlText(rates.FieldByName(QStringLiteral("Waehrung")).AsString())},
            {QStringLiteral("FACTOR"), rates.FieldByName(QStringLiteral("Kurs")).AsFloat()},
            {QStringLiteral("MONTHYEAR"), rates.FieldByName(QStringLiteral("Zeit")).AsLargeInt()},
            {QStringLiteral("DATERANGE"), SqlText(rates.FieldByName(QStringLiteral("Zeitraum")).AsString())},
        };
        if (!DBConfig->ExecSQL(QStringLiteral("INSERT INTO TAXCURRENCY (\"CUR\", \"FACTOR\", \"MONTHYEAR\", "
                                              "\"DATERANGE\") values (:CUR, :FACTOR, :MONTHYEAR, :DATERANGE)"),
                               params, &error))
            return false;
    }
    return true;
}

bool TConfigDBTaxLedger::ImportSimpleLedger(QString& error)
{
    TMemTable simple(QStringLiteral("TAAddLedgerSimple"));
    simple.AddField(QStringLiteral("USt"), TFieldType::SmallInt);
    simple.AddField(QStringLiteral("country"), TFieldType::String, 10);
    simple.AddField(QStringLiteral("USTID"), TFieldType::String, 4);
    simple.AddField(QStringLiteral("ArtNo"), TFieldType::String, 100);
    simple.AddField(QStringLiteral("Ledger"), TFieldType::String, 20);
    simple.AddField(QStringLiteral("Issue"), TFieldType::String, 30);
    simple.AddField(QStringLiteral("Remark"), TFieldType::String, 100);
    simple.AddField(QStringLiteral("Automatic"), TFieldType::Boolean);

    const int clients = DBConfig->ImportClientCount();
    if (clients <= 0) {
        ShowMessage(QCoreApplication::translate("UNClassConfigDBTaxLedger", "Interner Fehler: Anzahl der Mandanten 0!"));
        return true;
    }
    const QString file = DBConfig->ImportSettingsFile();
    for (int client = 1; client <= clients; ++client) {
        simple.EmptyTable();
        error.clear();
        ReadXmlTableRows(file, simple, TGlobalCommon::ClientKey(client), &error);
        if (!error.isEmpty())
            return false;
        for (simple.First(); !simple.Eof(); simple.Next()) {
            const QVariantMap params{
                {QStringLiteral("CLIENT"), client},
                {QStringLiteral("VAT"), simple.FieldByName(QStringLiteral("USt")).AsInteger()},
                {QStringLiteral("COUNTRY"), SqlText(simple.FieldByName(QStringLiteral("country")).AsString())},
                {QStringLiteral("USTID"), SqlText(simple.FieldByName(QStringLiteral("USTID")).AsString())},
                {QStringLiteral("ARTNO"), SqlText(simple.FieldByName(QStringLiteral("ArtNo")).AsString())},
                {QStringLiteral("LEDGER"), SqlText(simple.FieldByName(QStringLiteral("Ledger")).AsString())},
                {QStringLiteral("ISSUE"), SqlText(simple.FieldByName(QStringLiteral("Issue")).AsString())},
                {QStringLiteral("REMARK"), SqlText(simple.FieldByName(QStringLiteral("Remark")).AsString())},
                {QStringLiteral("AUTOMATIC"), simple.FieldByName(QStringLiteral("Automatic")).AsBoolean() ? 1 : 0},
            };
            if (!DBConfig->ExecSQL(QStringLiteral("INSERT INTO \"TAXLEDGERSIMPLE\" (\"CLIENT\", \"VAT\",\"COUNTRY\", "
                                                  "\"USTID\", \"ARTNO\",\"LEDGER\", \"ISSUE\", \"REMARK\",\"AUTOMATIC\") "
                                                  "values (:CLIENT, :VAT, :COUNTRY, :USTID, :ARTNO, :LEDGER, :ISSUE, "
                                                  ":REMARK, :AUTOMATIC)"),
                                   params, &error))
                return false;
        }
    }
    return true;
}
