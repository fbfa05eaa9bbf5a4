/*
 * Holds the module TAXLEDGER. The sales rules are kept in TTaxLedger; cached tables hold the
 * simple rules, purchase rules, article prices, currency rates, VAT ids, further purchase ledgers
 * and commingling ledgers, and Source finds the grid model of each. The constructor builds the
 * lookups, the schema history and the datasets with their event handlers. OpenTables then opens
 * the sales rules and binds the other tables to the current client. A purchase rule that the user
 * inserts sets RowInserted, so its post writes all tables and reopens the dataset at that row.
 */
#include "taxrules/ConfigDBTaxLedger.h"

#include "settings/GlobalCommon.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/MemTableXML.h"
#include "taxrules/DBConfig.h"
#include "taxrules/TaxLedger.h"
#include "taxrules/TaxLedgerLookups.h"
#include "base/AppEnv.h"
#include "base/DayNumbers.h"

#include <QCoreApplication>

namespace {
using L = QLatin1String;

// The columns that the rebuilds of TAXLEDGER carry over (every column but ID).
const char* const kLedgerColumns29 =
    "\"CLIENT\", \"VAT\", \"SOURCEISO\", \"TARGETISO\", \"TAXISO\", \"USTID\", \"LEDGER\", \"ISSUE\", "
    "\"AUTOMATIC\", \"REMARK\", \"IGOODSGROUP\", \"PLATFORMID\", \"PLATFORM\", \"ICUSTGROUP\", \"ISEU\", "
    "\"SGOODSGROUP\", \"ISSUE2\", \"CUR\", \"DOCTYPE\", \"VALIDFROM\", \"VALIDTO\"";

// A table in a new layout (SQLite changes no column): the old table is renamed,
// the new one created, the rows copied over in ID order (selected: what the
// old table gives for the columns) and the old table dropped.
QStringList RebuildTable(const QString& table, const QString& create, const QString& columns,
                         const QString& selected)
{
    // For table X the four statements are: rename to XOLD, the given CREATE, INSERT INTO X
    // (columns) SELECT selected FROM XOLD, and DROP TABLE XOLD. columns and selected must match
    // one to one. ID is not in either list, so the new table assigns the IDs itself. Indexes of
    // the old table are dropped with it, so a caller that needs an index adds its CREATE INDEX
    // after this list, as step 14 does.
    const QString old = table + QStringLiteral("OLD");
    return {QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(table, old), create,
            QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %3 from \"%4\" ORDER BY \"ID\"")
                .arg(table, columns, selected, old),
            QStringLiteral("DROP TABLE \"%1\"").arg(old)};
}

}  // namespace

TConfigDBTaxLedger::TConfigDBTaxLedger(TDBConfig* config)
    : TCommonConfigDB(config)
{
    ModuleName = QStringLiteral("TAXLEDGER");
    BuildSteps();
    // The VAT-id lookup of the purchase side is used by the LUSTID field of the purchase rules and
    // by the one that DeriveFields adds to the further purchase ledgers.
    TAUstIDTypePur = CreateVatIdLookup(QStringLiteral("TAUstIDTypePur"));
    // The keys 0, 10, 20 and 30 are the values of ARTPRICE.VATTYPE shown through LVATTYPE. Step 17
    // gives existing articles 0, which shows as "unbekannt".
    TAVatType.Name = QStringLiteral("TAVatType");
    TAVatType.Add(0, QCoreApplication::translate("UNClassConfigDBTaxLedger", "unbekannt"));
    TAVatType.Add(10, QCoreApplication::translate("UNClassConfigDBTaxLedger", "keine Steuer"));
    TAVatType.Add(20, QCoreApplication::translate("UNClassConfigDBTaxLedger", "ermässigte Steuer"));
    TAVatType.Add(30, QCoreApplication::translate("UNClassConfigDBTaxLedger", "volle Steuer"));
    // Source and ApplyTables dereference TaxLedger, so it is created and its dataset made before
    // the other datasets and their models.
    TaxLedger = std::make_unique<TTaxLedger>(*this);
    TaxLedger->CreateDataset();
    CreateDatasets();
}

TConfigDBTaxLedger::~TConfigDBTaxLedger()
{
    // The grid models are released here, while the datasets they point at are still alive.
    m_sources.clear();
}

namespace {
int TodayNumber()
{
    // CREATED and MODIFIED of ARTPRICE hold this day number as an integer column.
    return DateToDays(TAppEnv::Today());
}


// Simple assignment by article number: a rule with an own tax key is never
// automatic; a rule that is neither automatic nor keyed holds no condition.
bool SimpleRuleBeforePost(TCachedTable& t)
{
    // The order matters. A filled ISSUE first forces AUTOMATIC off, and only then does a null
    // AUTOMATIC become true. Example: ISSUE of two blanks is not empty, so AUTOMATIC turns false;
    // trimmed it is empty, so USTID, COUNTRY and VAT are cleared and the rule carries no
    // condition. With an empty ISSUE and a null AUTOMATIC, AUTOMATIC becomes true, USTID becomes
    // "egal" and VAT becomes 0. The function returns true on every path, so it never refuses a
    // post.
    auto f = [&t](const char* name) { return t.FieldByName(QLatin1String(name)); };
    if (!f("ISSUE").AsString().isEmpty())
        f("AUTOMATIC").SetValue(false);
    if (f("AUTOMATIC").IsNull())
        f("AUTOMATIC").SetValue(true);
    if (!f("AUTOMATIC").AsBoolean() && f("ISSUE").AsString().trimmed().isEmpty()) {
        f("USTID").Clear();
        f("COUNTRY").Clear();
        f("VAT").Clear();
        return true;
    }
    if (f("USTID").IsNull())
        f("USTID").SetValue(QStringLiteral("egal"));
    if (f("VAT").IsNull())
        f("VAT").SetValue(0.0);
    return true;
}
}  // namespace

void TConfigDBTaxLedger::CreateDatasets()
{
    // All seven tables must exist before the SetUp calls, which attach handlers to them and add
    // fields.
    QUTaxLedgerSimple = std::make_unique<TCachedTable>(QStringLiteral("QUTaxLedgerSimple"));
    QUTaxLedgerPur = std::make_unique<TCachedTable>(QStringLiteral("QUTaxLedgerPur"));
    QUArtPrice = std::make_unique<TCachedTable>(QStringLiteral("QUArtPrice"));
    QUTaxCurrency = std::make_unique<TCachedTable>(QStringLiteral("QUTaxCurrency"));
    QUVatIds = std::make_unique<TCachedTable>(QStringLiteral("QUVatIds"));
    QUTaxAddLedger = std::make_unique<TCachedTable>(QStringLiteral("QUTaxAddLedger"));
    QUTaxCommingling = std::make_unique<TCachedTable>(QStringLiteral("QUTaxCommingling"));

    SetUpSimpleRules();
    SetUpPurchaseRules();
    SetUpArticlePrices();
    SetUpFurtherDatasets();

    // The sales rules bring their own grid source.
    for (TCachedTable* t : {QUTaxLedgerSimple.get(), QUTaxLedgerPur.get(), QUArtPrice.get(), QUVatIds.get(),
                            QUTaxCurrency.get(), QUTaxAddLedger.get(), QUTaxCommingling.get()})
        m_sources.emplace_back(t, std::make_unique<TCachedTableModel>(t));
}

void TConfigDBTaxLedger::SetClient(TCachedTable& row) const
{
    row.FieldByName(QStringLiteral("CLIENT")).SetValue(DBConfig->Client);
}

void TConfigDBTaxLedger::SetUpSimpleRules()
{
    // New simple rules start as automatic with USTID "egal" and SOURCEISO "-". Step 33 gives the
    // same "-" to rows that existed before.
    QUTaxLedgerSimple->OnNewRecord = [this](TCachedTable& t) {
        SetClient(t);
        t.FieldByName(QStringLiteral("USTID")).SetValue(QStringLiteral("egal"));
        t.FieldByName(QStringLiteral("AUTOMATIC")).SetValue(true);
        t.FieldByName(QStringLiteral("SOURCEISO")).SetValue(QStringLiteral("-"));
    };
    QUTaxLedgerSimple->BeforePost = &SimpleRuleBeforePost;
}

void TConfigDBTaxLedger::SetUpPurchaseRules()
{
    using F = TCachedFieldType;
    TCachedTable& t = *QUTaxLedgerPur;
    const QString p = QStringLiteral("QUTaxLedgerPur");
    // Each field gets the name p plus the suffix, and the suffix also serves as its column.
    // display and edit are passed to AddRuleField as the formats; they are empty unless given.
    auto add = [&](const char* suffix, F type, int size = 0, const QString& display = QString(),
                   const QString& edit = QString()) {
        AddRuleField(t, p, QLatin1String(suffix), QLatin1String(suffix), type, size, display, edit);
    };
    add("ID", F::AutoInc);
    add("CLIENT", F::Integer);
    add("VAT", F::Float, 0, QStringLiteral("0.0%"), QStringLiteral("0.0"));
    add("SOURCEISO", F::String, 5);
    add("TARGETISO", F::String, 10);
    add("TAXISO", F::String, 5);
    add("USTID", F::Integer);
    add("LEDGER", F::Integer);
    add("REMARK", F::String, 100);
    add("ISSUE", F::String, 10);
    add("ISSUE2", F::String, 10);
    add("AUTOMATIC", F::Boolean);
    add("IGOODSGROUP", F::Integer);
    add("SGOODSGROUP", F::String, 50);
    // The stored USTID is the number that steps 2 and 14 made from "nein", "ja" and "egal" (0, 1
    // and 2). LUSTID shows it through TAUstIDTypePur.
    t.AddLookupField(p + QStringLiteral("LUSTID"), QStringLiteral("LUSTID"), QStringLiteral("USTID"),
                     &TAUstIDTypePur);
    add("ISEU", F::Boolean);
    add("CUR", F::String, 3);
    add("DOCTYPE", F::Integer);
    add("VALIDFROM", F::Date);
    add("VALIDTO", F::Date);
    t.OnNewRecord = [this](TCachedTable& r) { SetNewRuleDefaults(r, DBConfig->Client); };
    // The row first goes through ApplyRuleBeforePost. Its TAXISO then goes to ListFilterAdd with
    // PurchaseCountryFilter, the list that PurchaseAccepts checks. The post is never refused here.
    t.BeforePost = [this](TCachedTable& r) {
        ApplyRuleBeforePost(r);
        ListFilterAdd(PurchaseCountryFilter, r.FieldByName(QStringLiteral("TAXISO")).AsString());
        return true;
    };
    // Rows appended by AppendPurchaseRows run while GeneratingPur is set. They leave RowInserted
    // alone, so a generated row does not start the write and reopen in AfterPost.
    t.AfterInsert = [this](TCachedTable&) {
        if (!GeneratingPur)
            RowInserted = true;
    };
    // RowInserted is read before ReReadAfterInsert resets it. TAXISO is read before the reopen
    // moves the cursor. OnTaxCountryPosted fires only for an insert by the user, and only when
    // writing and reopening succeeded.
    t.AfterPost = [this](TCachedTable& r) {
        const bool inserted = RowInserted;
        const QString country = r.FieldByName(QStringLiteral("TAXISO")).AsString();
        if (ReReadAfterInsert(r) && inserted && OnTaxCountryPosted)
            OnTaxCountryPosted(country);
    };
    // The callback gets the storage row index, so PurchaseAccepts reads the values straight from
    // the table row rather than from the cursor.
    t.OnFilterRecord = [this](const TCachedTable& table, int row) { return PurchaseAccepts(table, row); };
}

void TConfigDBTaxLedger::SetUpArticlePrices()
{
    using F = TCachedFieldType;
    TCachedTable& t = *QUArtPrice;
    const QString p = QStringLiteral("QUArtPrice");
    const QString money = QStringLiteral("0.00");
    auto add = [&](const char* suffix, F type, int size = 0, const QString& format = QString()) {
        AddRuleField(t, p, QLatin1String(suffix), QLatin1String(suffix), type, size, format, format);
    };
    add("ID", F::AutoInc);
    add("CLIENT", F::Integer);
    add("ARTNO", F::String, 50);
    add("ARTNAME", F::String, 200);
    add("PURCHASINGPRICE", F::Float, 0, money);
    add("RETAILPRICE", F::Float, 0, money);
    // The validity bounds and dates are plain integers. A new row gets 0 for VALIDFROM and VALIDTO
    // and today's day number for CREATED.
    add("VALIDFROM", F::Integer);
    add("VALIDTO", F::Integer);
    add("CREATED", F::Integer);
    add("MODIFIED", F::Integer);
    add("TARIC", F::String, 20);
    add("COO", F::String, 2);
    add("WEIGHT", F::Float, 0, money);
    add("VATTYPE", F::Integer);
    add("COUNTRY", F::String, 2);
    t.AddLookupField(p + QStringLiteral("LVATTYPE"), QStringLiteral("LVATTYPE"), QStringLiteral("VATTYPE"),
                     &TAVatType);
    t.OnNewRecord = [this](TCachedTable& r) {
        SetClient(r);
        r.FieldByName(QStringLiteral("VALIDFROM")).SetValue(0);
        r.FieldByName(QStringLiteral("VALIDTO")).SetValue(0);
        r.FieldByName(QStringLiteral("CREATED")).SetValue(TodayNumber());
    };
    // Every post stamps MODIFIED with today, for new and changed articles alike.
    t.BeforePost = [](TCachedTable& r) {
        r.FieldByName(QStringLiteral("MODIFIED")).SetValue(TodayNumber());
        return true;
    };
    // ReReadAfterInsert returns true at once unless RowInserted is set.
    t.AfterPost = [this](TCachedTable& r) { ReReadAfterInsert(r); };
}

void TConfigDBTaxLedger::SetUpFurtherDatasets()
{
    QUVatIds->OnNewRecord = [this](TCachedTable& r) { SetClient(r); };
    QUVatIds->AfterInsert = [this](TCachedTable&) { RowInserted = true; };
    QUTaxCommingling->OnNewRecord = [this](TCachedTable& r) { SetClient(r); };
    QUTaxAddLedger->OnNewRecord = [this](TCachedTable& r) {
        SetClient(r);
        // 2 is the number that steps 2 and 14 gave "egal", so a new further ledger starts without
        // a VAT-id condition.
        r.FieldByName(QStringLiteral("USTID")).SetValue(2);
        r.FieldByName(QStringLiteral("AUTOMATIC")).SetValue(false);
        r.FieldByName(QStringLiteral("ISEU")).SetValue(false);
    };
}

TCachedTableModel* TConfigDBTaxLedger::Source(TCachedTable* dataset) const
{
    // The sales-rule dataset and its model live in TTaxLedger. The others are searched in
    // m_sources, and an unknown or null dataset yields nullptr.
    if (dataset == TaxLedger->QUTaxLedger.get())
        return TaxLedger->DSTaxLedger();
    for (const auto& s : m_sources)
        if (s.first == dataset)
            return s.second.get();
    return nullptr;
}

void TConfigDBTaxLedger::DeriveFields()
{
    // When QUTaxAddLedger is open or already has fields, the method returns, so the LUSTID lookup
    // is not added twice. If loading gave no fields, a later call tries again.
    if (QUTaxAddLedger->HasPersistentFields() || QUTaxAddLedger->Active())
        return;
    DBConfig->LoadTableFieldDefs(QStringLiteral("TAXADDLEDGERPURCHASE"), QStringLiteral("QUTaxAddLedger"),
                                 *QUTaxAddLedger);
    if (QUTaxAddLedger->HasPersistentFields())
        QUTaxAddLedger->AddLookupField(QStringLiteral("QUTaxAddLedgerPurchaseLUSTID"), QStringLiteral("LUSTID"),
                                       QStringLiteral("USTID"), &TAUstIDTypePur);
}

bool TConfigDBTaxLedger::PurchaseAccepts(const TCachedTable& table, int storageRow) const
{
    // Both tests must pass. An empty country list accepts every country, and an empty VAT list
    // accepts every rate. Rates are compared in the VatTenths form, the same form
    // GetPurchaseVatRates collects.
    bool accept = PurchaseCountryFilter.isEmpty()
        || ListFilterHas(PurchaseCountryFilter, table.RowValue(storageRow, QStringLiteral("TAXISO")).toString());
    if (!PurchaseVatFilter.isEmpty())
        accept = accept
            && PurchaseVatFilter.contains(VatTenths(table.RowValue(storageRow, QStringLiteral("VAT")).toDouble()));
    return accept;
}

bool TConfigDBTaxLedger::ReReadAfterInsert(TCachedTable& dataset)
{
    if (!RowInserted)
        return true;
    // The flag is cleared before the writes, so the same insert is not handled twice.
    RowInserted = false;
    if (!ApplyDataset(dataset))
        return false;
    // The ID is taken before Close. After the reopen it puts the cursor back on the row just
    // written.
    const QVariant id = dataset.FieldByName(QStringLiteral("ID")).Value();
    dataset.Close();
    // The dataset is closed while ApplyTables runs and opened again even when ApplyTables fails.
    // In that case the result is false, but the dataset is open again.
    const bool applied = ApplyTables();
    if (!dataset.Open()) {
        m_lastError = dataset.LastError();
        return false;
    }
    if (id.isValid() && !id.isNull())
        dataset.Locate(QStringLiteral("ID"), id);
    return applied;
}

bool TConfigDBTaxLedger::PrepareDataset(TCachedTable& dataset, const QString& table, const QStringList& sql, bool open)
{
    if (!AttachDataset(dataset))
        return false;
    dataset.SQL = sql;
    // CLIENT is read at call time, so reopening after a client switch shows that client's rows.
    dataset.Params = {{QStringLiteral("CLIENT"), DBConfig->Client}};
    if (!PrepareModifySQL(table, dataset))
        return false;
    // Only an Open failure is copied into m_lastError here. Failures of AttachDataset and
    // PrepareModifySQL are left to those methods.
    if (open && !dataset.Open()) {
        m_lastError = dataset.LastError();
        return false;
    }
    return true;
}

bool TConfigDBTaxLedger::OpenTables(bool connect)
{
    // Connects only when connect is true. The sales rules are opened first, and DeriveFields runs
    // before TAXADDLEDGERPURCHASE is prepared. select("VATIDS", "ISO") gives "Select * from
    // VATIDS", "where (CLIENT = :CLIENT)" and "ORDER BY ISO". The && chain stops at the first
    // failure, which leaves the later datasets unprepared. ARTPRICE, TAXADDLEDGERPURCHASE and
    // TAXCOMMINGLINGLEDGER are prepared but stay closed. TAXCURRENCY has no client condition and
    // lists the newest MONTHYEAR first.
    m_lastError.clear();
    if (connect)
        DBConfig->Connect();
    if (!TaxLedger->Open()) {
        m_lastError = TaxLedger->LastError();
        return false;
    }
    DeriveFields();
    const QString where = QStringLiteral("where (CLIENT = :CLIENT)");
    auto select = [&](const char* table, const char* order) {
        return QStringList{QStringLiteral("Select * from ") + QLatin1String(table), where,
                           QStringLiteral("ORDER BY ") + QLatin1String(order)};
    };
    return PrepareDataset(*QUTaxLedgerSimple, QStringLiteral("TAXLEDGERSIMPLE"), select("TAXLEDGERSIMPLE", "ID"), true)
        && PrepareDataset(*QUTaxLedgerPur, QStringLiteral("TAXLEDGERPURCHASE"), select("TAXLEDGERPURCHASE", "ID"), true)
        && PrepareDataset(*QUArtPrice, QStringLiteral("ARTPRICE"), select("ARTPRICE", "ARTNO"), false)
        && PrepareDataset(*QUTaxCurrency, QStringLiteral("TAXCURRENCY"),
                          {QStringLiteral("Select * from TAXCURRENCY"), QStringLiteral("ORDER BY MONTHYEAR desc")}, true)
        && PrepareDataset(*QUVatIds, QStringLiteral("VATIDS"), select("VATIDS", "ISO"), true)
        && PrepareDataset(*QUTaxAddLedger, QStringLiteral("TAXADDLEDGERPURCHASE"),
                          select("TAXADDLEDGERPURCHASE", "ID"), false)
        && PrepareDataset(*QUTaxCommingling, QStringLiteral("TAXCOMMINGLINGLEDGER"),
                          select("TAXCOMMINGLINGLEDGER", "ISO"), false);
}

bool TConfigDBTaxLedger::ApplyTables(const QList<TCachedTable*>& further)
{
    // QUTaxAddLedger and QUTaxCommingling are not in the base list, so they are written only when
    // they are passed in further.
    QList<TCachedTable*> tables{TaxLedger->QUTaxLedger.get(), QUTaxLedgerSimple.get(), QUTaxLedgerPur.get(),
                                QUArtPrice.get(), QUTaxCurrency.get(), QUVatIds.get()};
    tables += further;
    return SaveDatasets(tables);
}

bool TConfigDBTaxLedger::SaveTables()
{
    // Closed datasets are skipped. Each open one is applied, filtered again and refreshed. The
    // first failure returns before the single commit at the end, so that commit is skipped.
    for (TCachedTable* t : {TaxLedger->QUTaxLedger.get(), QUTaxLedgerPur.get(), QUArtPrice.get(), QUVatIds.get()}) {
        if (!t->Active())
            continue;
        if (!ApplyDataset(*t))
            return false;
        t->SetFiltered(true);
        t->RefilterRows();
        if (!t->Refresh()) {
            m_lastError = t->LastError();
            return false;
        }
    }
    QString error;
    if (!DBConfig->Commit(&error)) {
        m_lastError = error;
        return false;
    }
    return true;
}

QStringList TConfigDBTaxLedger::GetPurchaseTaxCountries()
{
    QStringList list;
    // Because Active is part of the loop test, a closed dataset gives an empty list. Countries are
    // collected once each, in row order, and the cursor is moved to the first row afterwards.
    for (int i = 0; QUTaxLedgerPur->Active() && i < QUTaxLedgerPur->RecordCount(); ++i) {
        const QString iso = QUTaxLedgerPur->FieldAt(i, QStringLiteral("TAXISO")).AsString();
        if (!list.contains(iso))
            list << iso;
    }
    QUTaxLedgerPur->First();
    return list;
}

QVector<int> TConfigDBTaxLedger::GetPurchaseVatRates()
{
    QVector<int> rates;
    // Rates are kept in the VatTenths form that PurchaseAccepts compares against. Each rate
    // appears once, in the order first seen.
    for (int i = 0; QUTaxLedgerPur->Active() && i < QUTaxLedgerPur->RecordCount(); ++i) {
        const int vat = VatTenths(QUTaxLedgerPur->FieldAt(i, QStringLiteral("VAT")).AsFloat());
        if (!rates.contains(vat))
            rates << vat;
    }
    QUTaxLedgerPur->First();
    return rates;
}

bool TConfigDBTaxLedger::AddGeneratedPurchaseRules(int count, const ARLedgerMappingPur& rows,
                                                   const TAskUser& ask)
{
    // The purchase rules are opened with a connect if they are closed. generated becomes true when
    // any existing rule has AUTOMATIC set. ConfirmDefaultRulesAgain decides with that and ask, and
    // false returns without appending anything.
    if (!QUTaxLedgerPur->Active() && !OpenTables(true))
        return false;
    bool generated = false;
    for (int i = 0; !generated && i < QUTaxLedgerPur->RecordCount(); ++i)
        generated = QUTaxLedgerPur->FieldAt(i, QStringLiteral("AUTOMATIC")).AsBoolean();
    if (!ConfirmDefaultRulesAgain(generated, ask))
        return false;
    return AppendPurchaseRows(count, rows);
}

bool TConfigDBTaxLedger::AppendPurchaseRows(int count, const ARLedgerMappingPur& rows)
{
    m_lastError.clear();
    TCachedTable& t = *QUTaxLedgerPur;
    if (!t.Active() && !OpenTables(true))
        return false;
    // GeneratingPur stays set for the whole loop and is reset even on failure, so none of these
    // rows sets RowInserted.
    GeneratingPur = true;
    bool ok = true;
    // count is capped by rows.size(), so count 5 with 3 rows appends 3. A failed Append or Post
    // stops the loop; a failed Post also records the error and cancels only that row. Rows posted
    // earlier remain.
    for (int i = 0; ok && i < count && i < int(rows.size()); ++i) {
        const RLedgerMappingPur& r = rows.at(i);
        if (!(ok = t.Append()))
            break;
        SetGeneratedRuleValues(t, r);
        // LEDGER is set after SetGeneratedRuleValues, so this value wins. Ledger text that is not
        // a number converts to 0.
        t.FieldByName(QStringLiteral("LEDGER")).SetValue(r.Ledger.toLongLong());
        if (!(ok = t.Post())) {
            m_lastError = t.LastError();
            t.Cancel();
        }
    }
    GeneratingPur = false;
    return ok;
}

void TConfigDBTaxLedger::BuildSteps()
{
    // The stretches of the history follow each other by their step numbers.
    m_steps = FirstTablesSteps();
    m_steps += PurchaseRulesSteps();
    m_steps += FurtherLedgersSteps();
    m_steps += ValidityAndCompanySteps();
}

// Step 2 copies the text condition into IUSTID as 2, 1 and 0 for "egal", "ja" and "nein"; any
// other text leaves IUSTID null. The rebuild then reads IUSTID into the new smallint USTID by
// putting IUSTID in place of USTID in the select list. IUSTID itself is not carried over.
QVector<TSchemaStep> TConfigDBTaxLedger::FirstTablesSteps()
{
    // The columns of the sales rules before the goods groups (step 2) carry over.
    const QString earlyColumns = QStringLiteral(
        "\"CLIENT\", \"VAT\", \"SOURCEISO\", \"TARGETISO\", \"TAXISO\", \"USTID\", \"LEDGER\", \"ISSUE\", "
        "\"AUTOMATIC\", \"REMARK\", \"IGOODSGROUP\", \"PLATFORMID\", \"PLATFORM\"");
    // Step 3 widens TARGETISO to 10 characters and carries the same columns. Steps 2, 3, 29 and 31
    // create no TAXLEDGER_CLIENT index after their rebuilds. Step 7 runs EnsureTaxCurrency with
    // logging, so an existing TAXCURRENCY is only reported.
    return {
        {1,
         {L("CREATE TABLE \"TAXLEDGER\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
            "\"VAT\" smallint, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(5), \"TAXISO\" varchar(5), "
            "\"USTID\" varchar(10), \"LEDGER\" integer, \"ISSUE\" varchar(5), \"AUTOMATIC\" boolean, "
            "\"REMARK\" varchar(100), \"PLATFORMID\" integer, \"PLATFORM\" varchar(100))"),
          L("CREATE INDEX \"TAXLEDGER_CLIENT\" ON \"TAXLEDGER\"( \"CLIENT\" );")},
         {}},
        // The VAT-id condition becomes its number (IUSTID, then USTID again).
        {2,
         QStringList{L("ALTER TABLE \"TAXLEDGER\" ADD \"IUSTID\" smallint"),
                     L("ALTER TABLE \"TAXLEDGER\" ADD \"IGOODSGROUP\" integer"),
                     L("UPDATE \"TAXLEDGER\" SET \"IGOODSGROUP\" = 0"),
                     L("UPDATE \"TAXLEDGER\" SET \"IUSTID\" = 2 where (\"USTID\" = 'egal')"),
                     L("UPDATE \"TAXLEDGER\" SET \"IUSTID\" = 1 where (\"USTID\" = 'ja')"),
                     L("UPDATE \"TAXLEDGER\" SET \"IUSTID\" = 0 where (\"USTID\" = 'nein')")}
             + RebuildTable(
                 L("TAXLEDGER"),
                 L("CREATE TABLE \"TAXLEDGER\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
                   "\"VAT\" REAL, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(5), \"TAXISO\" varchar(5), "
                   "\"USTID\" smallint, \"LEDGER\" integer, \"ISSUE\" varchar(5), \"AUTOMATIC\" boolean, "
                   "\"REMARK\" varchar(100), \"IGOODSGROUP\" integer, \"PLATFORMID\" integer, \"PLATFORM\" varchar(100))"),
                 earlyColumns, QString(earlyColumns).replace(L("\"USTID\""), L("\"IUSTID\""))),
         {}},
        {3,
         RebuildTable(
             L("TAXLEDGER"),
             L("CREATE TABLE \"TAXLEDGER\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
               "\"VAT\" REAL, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(10), \"TAXISO\" varchar(5), "
               "\"USTID\" smallint, \"LEDGER\" integer, \"ISSUE\" varchar(5), \"AUTOMATIC\" boolean, "
               "\"REMARK\" varchar(100), \"IGOODSGROUP\" integer, \"PLATFORMID\" integer, \"PLATFORM\" varchar(100))"),
             earlyColumns, earlyColumns),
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
        {7, {}, [this](QString& error) { return EnsureTaxCurrency(error, true); }},
        {8,
         {L("ALTER TABLE \"TAXLEDGER\" ADD \"ISEU\" boolean"), L("UPDATE \"TAXLEDGER\" SET \"ISEU\" = 0")},
         {}},
        // After step 8, on every run: a missing TAXCURRENCY is created again.
        {8, {}, [this](QString& error) { return EnsureTaxCurrency(error, false); }, true},
    };
}

QVector<TSchemaStep> TConfigDBTaxLedger::PurchaseRulesSteps()
{
    // Step 12 gives every sales rule without PLATFORMID the value 0. Step 14 casts VAT to real and
    // maps the text condition to 2, 1 or 0; any other USTID value passes through unchanged. Step
    // 14 also creates its index again after the rebuild.
    return {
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
         RebuildTable(
             L("TAXLEDGERPURCHASE"),
             L("CREATE TABLE \"TAXLEDGERPURCHASE\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
               "\"CLIENT\" integer, \"VAT\" real, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(10), "
               "\"TAXISO\" varchar(5), \"USTID\" smallint, \"LEDGER\" integer, \"ISSUE\" varchar(10), "
               "\"AUTOMATIC\" boolean, \"REMARK\" varchar(100), \"ISEU\" boolean, \"IGOODSGROUP\" integer, "
               "\"SGOODSGROUP\" varchar(50))"),
             L("\"CLIENT\", \"VAT\", \"SOURCEISO\", \"TARGETISO\", \"TAXISO\", \"USTID\", \"LEDGER\", \"ISSUE\", "
               "\"AUTOMATIC\", \"REMARK\", \"ISEU\", \"IGOODSGROUP\", \"SGOODSGROUP\""),
             L("\"CLIENT\", CAST(\"VAT\" AS REAL), \"SOURCEISO\", \"TARGETISO\", \"TAXISO\", "
               "CASE \"USTID\" WHEN 'egal' THEN 2 WHEN 'ja' THEN 1 WHEN 'nein' THEN 0 ELSE \"USTID\" END, "
               "\"LEDGER\", \"ISSUE\", \"AUTOMATIC\", \"REMARK\", \"ISEU\", \"IGOODSGROUP\", \"SGOODSGROUP\""))
             << L("CREATE INDEX \"TAXLEDGERPURCHASE_CLIENT\" ON \"TAXLEDGERPURCHASE\"( \"CLIENT\" );"),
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
    };
}

QVector<TSchemaStep> TConfigDBTaxLedger::FurtherLedgersSteps()
{
    // Step 24 renames the target "Dritt" to "Drittl.". Step 25 gives existing rules DOCTYPE 0.
    // Step 27 fills TAXLEDGERSIMPLE, which step 26 created just before, from the older settings.
    return {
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
    };
}

QVector<TSchemaStep> TConfigDBTaxLedger::ValidityAndCompanySteps()
{
    // The same column list serves as both target and select in steps 29 and 31. Step 29 widens
    // ISSUE and ISSUE2 to 30 characters, and step 31 stores LEDGER as varchar(20). SCOMPANY and
    // SSTORAGE come later (steps 35 and 36) and are not in the list, so a further rebuild must
    // extend it.
    const QString cols29 = QString::fromLatin1(kLedgerColumns29);
    // Step 30 rewrites "IX" to "XI" in both country columns. Step 32 assigns client 1 to VAT ids
    // that have none. Steps 35 and 36 give existing rows an empty text.
    return {
        {28,
         {L("ALTER TABLE \"TAXLEDGER\" ADD \"VALIDFROM\" date"), L("ALTER TABLE \"TAXLEDGER\" ADD \"VALIDTO\" date"),
          L("ALTER TABLE \"TAXLEDGERPURCHASE\" ADD \"VALIDFROM\" date"),
          L("ALTER TABLE \"TAXLEDGERPURCHASE\" ADD \"VALIDTO\" date")},
         {}},
        {29,
         RebuildTable(
             L("TAXLEDGER"),
             L("CREATE TABLE \"TAXLEDGER\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
               "\"VAT\" REAL, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(10), \"TAXISO\" varchar(5), "
               "\"USTID\" smallint, \"LEDGER\" integer, \"ISSUE\" varchar(30), \"AUTOMATIC\" boolean, "
               "\"REMARK\" varchar(100), \"IGOODSGROUP\" integer, \"PLATFORMID\" integer, \"PLATFORM\" varchar(100), "
               "\"ICUSTGROUP\" integer, \"ISEU\" boolean, \"SGOODSGROUP\" varchar(50), \"ISSUE2\" varchar(30), "
               "\"CUR\" varchar(3), \"DOCTYPE\" integer, \"VALIDFROM\" date, \"VALIDTO\" date)"),
             cols29, cols29),
         {}},
        {30,
         {L("UPDATE \"TAXLEDGER\" SET \"TARGETISO\" = 'XI' where (\"TARGETISO\" = 'IX')"),
          L("UPDATE \"TAXLEDGER\" SET \"TAXISO\" = 'XI' where (\"TAXISO\" = 'IX')")},
         {}},
        // The ledger account becomes text.
        {31,
         RebuildTable(
             L("TAXLEDGER"),
             L("CREATE TABLE \"TAXLEDGER\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
               "\"VAT\" REAL, \"SOURCEISO\" varchar(5), \"TARGETISO\" varchar(10), \"TAXISO\" varchar(5), "
               "\"USTID\" smallint, \"LEDGER\" varchar(20), \"ISSUE\" varchar(30), \"AUTOMATIC\" boolean, "
               "\"REMARK\" varchar(100), \"IGOODSGROUP\" integer, \"PLATFORMID\" integer, \"PLATFORM\" varchar(100), "
               "\"ICUSTGROUP\" integer, \"ISEU\" boolean, \"SGOODSGROUP\" varchar(50), \"ISSUE2\" varchar(30), "
               "\"CUR\" varchar(3), \"DOCTYPE\" integer, \"VALIDFROM\" date, \"VALIDTO\" date)"),
             cols29, cols29),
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

bool TConfigDBTaxLedger::EnsureTaxCurrency(QString& error, bool logWhenPresent)
{
    bool ok = false;
    // If TAXCURRENCY exists, the step succeeds. If it is missing and ok is true, it is created and
    // filled. If ok stays false, the check itself counts as failed, and m_lastError is copied into
    // error.
    if (TableExists(QStringLiteral("TAXCURRENCY"), &ok)) {
        if (logWhenPresent)
            WriteLog(QStringLiteral("Version TaxLedger wurde auf 7 gesetzt"));
        return true;
    }
    if (!ok) {
        error = m_lastError;
        return false;
    }
    return CreateTaxCurrency(error);
}

bool TConfigDBTaxLedger::CreateTaxCurrency(QString& error)
{
    if (!DBConfig->ExecSQL(QStringLiteral("CREATE TABLE \"TAXCURRENCY\"( \"ID\" integer NOT NULL PRIMARY KEY "
                                          "AUTOINCREMENT, \"CUR\" varchar(5), \"FACTOR\" REAL, \"MONTHYEAR\" integer, "
                                          "\"DATERANGE\" varchar(10))"),
                           {}, &error))
        return false;
    // The table is created first and then filled; a failed import returns false after the CREATE
    // has run.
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
    TUserMessages notices;
    // The "global" section of the settings file is read into the memory table. Notices reach the
    // user in every case, and any error text returns before an insert.
    ReadXmlTableRows(DBConfig->ImportSettingsFile(), rates, QStringLiteral("global"), &error, &notices);
    TellUser(DBConfig->Tell, notices);
    if (!error.isEmpty())
        return false;
    for (rates.First(); !rates.Eof(); rates.Next()) {
        // Rows without Zeit are skipped. Each other row is one INSERT with bound values, and the
        // first failing insert stops after the earlier rows were written.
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
    // Without clients the user is told, and the step still returns true, so TAXLEDGERSIMPLE stays
    // empty.
    if (clients <= 0) {
        AskUser(DBConfig->Tell, {QString(),
                                 QCoreApplication::translate("UNClassConfigDBTaxLedger",
                                                             "Interner Fehler: Anzahl der Mandanten 0!"),
                                 TMsgDlgType::Custom});
        return true;
    }
    const QString file = DBConfig->ImportSettingsFile();
    // Clients 1 to N are read each from their own section. The memory table is emptied first, so
    // rows of one client do not carry into the next. Example: with 3 clients, an error at client 2
    // returns false after the rows of client 1 were inserted.
    for (int client = 1; client <= clients; ++client) {
        simple.EmptyTable();
        error.clear();
        TUserMessages notices;
        ReadXmlTableRows(file, simple, TGlobalCommon::ClientKey(client), &error, &notices);
        TellUser(DBConfig->Tell, notices);
        if (!error.isEmpty())
            return false;
        for (simple.First(); !simple.Eof(); simple.Next()) {
            // CLIENT is the loop number, not DBConfig->Client. AUTOMATIC is stored as 1 or 0.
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
