/*
 * Edits the current client's tax-ledger rules, the TAXLEDGER rows, through one cached table and a
 * grid model over it. Open builds the table once through CreateDataset, attaches it to the module,
 * selects the rows by client and opens it. Callbacks on the table set defaults for new rows, feed
 * CountryFilter, and re-read after an interactive insert; Accepts decides which rows the filter
 * shows. CopyFromClient and AppendRows add rows through the same table. CreateEUVatRows instead
 * updates matching rows directly in SQL.
 */
#include "taxrules/TaxLedger.h"

#include "base/AppEnv.h"
#include "base/DayNumbers.h"
#include "taxrules/CommonConfigDB.h"
#include "taxrules/DBConfig.h"
#include "taxrules/TaxLedgerLookups.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace {
// The lookup fields are named kPrefix plus a suffix (for example "QUTaxLedgerLUSTID"), and
// AddRuleField is given the same prefix.
const QString kPrefix = QStringLiteral("QUTaxLedger");
}  // namespace

// m_module is held by reference, so the module must outlive the ledger.
TTaxLedger::TTaxLedger(TCommonConfigDB& module)
    : TAUstIDType(CreateVatIdLookup(QStringLiteral("TAUstIDType"))),
      NADocType(CreateDocTypeLookup(QStringLiteral("NADocType"))),
      TAGoodsGroup(QStringLiteral("TAGoodsGroup")),
      TACustGroup(QStringLiteral("TACustGroup")),
      TAPlatformGroup(QStringLiteral("TAPlatformGroup")),
      m_module(module)
{
}

TTaxLedger::~TTaxLedger()
{
    // The model holds a pointer to QUTaxLedger and is released here, before the table.
    m_source.reset();
}

// Open calls this only while QUTaxLedger is null; a second call would replace both the table and
// the model.
void TTaxLedger::CreateDataset()
{
    QUTaxLedger = std::make_unique<TCachedTable>(QStringLiteral("QUTaxLedger"));
    TCachedTable& t = *QUTaxLedger;
    using F = TCachedFieldType;
    auto add = [&](const char* suffix, const char* column, F type, int size = 0, const QString& display = QString(),
                   const QString& edit = QString()) {
        AddRuleField(t, kPrefix, QLatin1String(suffix), QLatin1String(column), type, size, display, edit);
    };
    add("ID", "ID", F::AutoInc);
    add("CLIENT", "CLIENT", F::Integer);
    // VAT is held as a percent with one decimal. CreateEUVatRows divides tenths by 10 to get it,
    // and Accepts and GetVatRates turn it back into tenths with VatTenths.
    add("VAT", "VAT", F::Float, 0, QStringLiteral("0.0%"), QStringLiteral("0.0"));
    add("SOURCEISO", "SOURCEISO", F::String, 5);
    add("TARGETISO", "TARGETISO", F::String, 10);
    add("TAXISO", "TAXISO", F::String, 5);
    add("SSTORAGE", "SSTORAGE", F::String, 30);
    add("USTID", "USTID", F::Integer);
    add("LEDGER", "LEDGER", F::String, 20);
    add("ISSUE", "ISSUE", F::String, 30);
    add("ISSUE2", "ISSUE2", F::String, 30);
    add("AUTOMATIC", "AUTOMATIC", F::Boolean);
    add("REMARK", "REMARK", F::String, 100);
    add("PLATFORMID", "PLATFORMID", F::Integer);
    // The group fields are named GOODSGROUP and CUSTGROUP but stand on the columns IGOODSGROUP and
    // ICUSTGROUP; the lookups below are keyed on those column names.
    add("GOODSGROUP", "IGOODSGROUP", F::Integer);
    add("CUSTGROUP", "ICUSTGROUP", F::Integer);
    add("SCOMPANY", "SCOMPANY", F::String, 20);
    add("SGOODSGROUP", "SGOODSGROUP", F::String, 50);
    add("PLATFORM", "PLATFORM", F::String, 100);
    t.AddLookupField(kPrefix + QStringLiteral("LUSTID"), QStringLiteral("LUSTID"), QStringLiteral("USTID"), &TAUstIDType);
    t.AddLookupField(kPrefix + QStringLiteral("LGOODSGROUP"), QStringLiteral("LGOODSGROUP"),
                     QStringLiteral("IGOODSGROUP"), &TAGoodsGroup);
    t.AddLookupField(kPrefix + QStringLiteral("LCUSTGROUP"), QStringLiteral("LCUSTGROUP"),
                     QStringLiteral("ICUSTGROUP"), &TACustGroup);
    t.AddLookupField(kPrefix + QStringLiteral("LPLATFORM"), QStringLiteral("LPLATFORM"), QStringLiteral("PLATFORMID"),
                     &TAPlatformGroup);
    add("ISEU", "ISEU", F::Boolean);
    add("CUR", "CUR", F::String, 3);
    add("DOCTYPE", "DOCTYPE", F::Integer);
    t.AddLookupField(kPrefix + QStringLiteral("LDOCTYPE"), QStringLiteral("LDOCTYPE"), QStringLiteral("DOCTYPE"),
                     &NADocType);
    add("VALIDFROM", "VALIDFROM", F::Date);
    add("VALIDTO", "VALIDTO", F::Date);

    // Group and platform of a new row start at 0 rather than empty, after the client's rule
    // defaults have been set.
    t.OnNewRecord = [this](TCachedTable& r) {
        SetNewRuleDefaults(r, m_module.DBConfig->Client);
        r.FieldByName(QStringLiteral("ICUSTGROUP")).SetValue(0);
        r.FieldByName(QStringLiteral("PLATFORMID")).SetValue(0);
    };
    // ApplyRuleBeforePost runs first. The row's TAXISO then goes into CountryFilter, which Accepts
    // reads. Returning true lets every post go ahead.
    t.BeforePost = [this](TCachedTable& r) {
        ApplyRuleBeforePost(r);
        ListFilterAdd(CountryFilter, r.FieldByName(QStringLiteral("TAXISO")).AsString());
        return true;
    };
    // An interactive insert marks a re-read. AppendRows sets Generating so that a batch of rows
    // does not trigger one re-read per row.
    t.AfterInsert = [this](TCachedTable&) {
        if (!Generating)
            RefreshNeeded = true;
    };
    // RefreshNeeded is cleared even when ReRead fails. The failure is then visible only in
    // m_lastError, which CopyFromClient checks after each post.
    t.AfterPost = [this](TCachedTable&) {
        if (RefreshNeeded)
            ReRead();
        RefreshNeeded = false;
    };
    t.OnFilterRecord = [this](const TCachedTable& table, int row) { return Accepts(table, row); };
    m_source = std::make_unique<TCachedTableModel>(QUTaxLedger.get());
}

// All three conditions must hold. An empty CountryFilter or VatFilter lets every row through, and
// so does a false ValidOnly. Both date bounds are inclusive, and a missing bound is open. Example:
// VALIDFROM empty and VALIDTO 2020-12-31 rejects the row on any day in 2021 while ValidOnly is
// set.
bool TTaxLedger::Accepts(const TCachedTable& table, int storageRow) const
{
    bool accept = CountryFilter.isEmpty()
        || ListFilterHas(CountryFilter, table.RowValue(storageRow, QStringLiteral("TAXISO")).toString());
    if (!VatFilter.isEmpty())
        accept = accept && VatFilter.contains(VatTenths(table.RowValue(storageRow, QStringLiteral("VAT")).toDouble()));
    if (ValidOnly) {
        const QDate today = TAppEnv::Today();
        const QDate from = table.RowValue(storageRow, QStringLiteral("VALIDFROM")).toDate();
        const QDate to = table.RowValue(storageRow, QStringLiteral("VALIDTO")).toDate();
        const bool valid = (!from.isValid() || from <= today) && (!to.isValid() || to >= today);
        accept = accept && valid;
    }
    return accept;
}

// Pending changes are written first. If that fails, the table stays open as it is. The current
// row's ID is taken before Close, so the cursor can return to that row after the reopen.
bool TTaxLedger::ReRead()
{
    TCachedTable& t = *QUTaxLedger;
    if (!t.ApplyUpdates()) {
        m_lastError = t.LastError();
        return false;
    }
    const QVariant id = t.FieldByName(QStringLiteral("ID")).Value();
    t.Close();
    if (!t.Open()) {
        m_lastError = t.LastError();
        return false;
    }
    if (id.isValid() && !id.isNull())
        t.Locate(QStringLiteral("ID"), id);
    return true;
}

// The order matters: the table is attached before its SQL and parameters are set, and the modify
// statements are prepared before Open. The client is read once per open, so a change of client
// takes effect only after the table is reopened. Each failure leaves its message in m_lastError.
bool TTaxLedger::Open()
{
    if (!QUTaxLedger)
        CreateDataset();
    m_lastError.clear();
    if (!m_module.AttachDataset(*QUTaxLedger)) {
        m_lastError = m_module.LastError();
        return false;
    }
    QUTaxLedger->SQL = QStringList{QStringLiteral("Select * from TAXLEDGER"), QStringLiteral("where (CLIENT = :CLIENT)"),
                                   QStringLiteral("ORDER BY ID")};
    QUTaxLedger->Params = {{QStringLiteral("CLIENT"), m_module.DBConfig->Client}};
    if (!m_module.PrepareModifySQL(QStringLiteral("TAXLEDGER"), *QUTaxLedger)) {
        m_lastError = m_module.LastError();
        return false;
    }
    if (!QUTaxLedger->Open()) {
        m_lastError = QUTaxLedger->LastError();
        return false;
    }
    return true;
}

// Returns an empty list while the table is not open. Duplicates are checked case-sensitively, but
// the sort ignores case. As a side effect the cursor moves to the first record.
QStringList TTaxLedger::GetTaxCountries()
{
    QStringList list;
    if (!QUTaxLedger || !QUTaxLedger->Active())
        return list;
    for (int i = 0; i < QUTaxLedger->RecordCount(); ++i) {
        const QString iso = QUTaxLedger->FieldAt(i, QStringLiteral("TAXISO")).AsString();
        if (!list.contains(iso))
            list << iso;
    }
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QUTaxLedger->First();
    return list;
}

// The rates come in tenths, each once, in the order they first appear; the list is not sorted.
QVector<int> TTaxLedger::GetVatRates()
{
    QVector<int> rates;
    if (!QUTaxLedger || !QUTaxLedger->Active())
        return rates;
    for (int i = 0; i < QUTaxLedger->RecordCount(); ++i) {
        const int vat = VatTenths(QUTaxLedger->FieldAt(i, QStringLiteral("VAT")).AsFloat());
        if (!rates.contains(vat))
            rates << vat;
    }
    return rates;
}

// The other client's rows are read by a separate query on the shared database, ordered by ID. ID
// and CLIENT are left out, so each copy gets its own ID and keeps the client that OnNewRecord gave
// it. The copies are added to the current rules; nothing is replaced. The first failing row ends
// the copy, and rows already posted stay.
bool TTaxLedger::CopyFromClient(int client)
{
    m_lastError.clear();
    if (!QUTaxLedger || !QUTaxLedger->Active())
        if (!Open())
            return false;
    // The other client's rules are read first, in the order of their priority.
    QVector<QVariantMap> rows;
    {
        QString error;
        QSqlDatabase db = m_module.DBConfig->SharedDatabase(&error);
        QSqlQuery q(db);
        if (!db.isOpen()
            || !m_module.DBConfig->SelectSQL(
                q, QStringLiteral("select * from TAXLEDGER\nwhere (CLIENT = :CLIENT)\nORDER BY ID"),
                {{QStringLiteral("CLIENT"), client}}, &error)) {
            m_lastError = error;
            return false;
        }
        while (q.next()) {
            const QSqlRecord rec = q.record();
            QVariantMap values;
            for (int i = 0; i < rec.count(); ++i) {
                const QString name = rec.fieldName(i);
                if (name == QLatin1String("ID") || name == QLatin1String("CLIENT"))
                    continue;
                QVariant v = rec.value(i);
                // Dates are converted from their stored form before they are posted.
                if (name == QLatin1String("VALIDFROM") || name == QLatin1String("VALIDTO"))
                    v = StoredDateToDate(v);
                values.insert(name, v);
            }
            rows << values;
        }
    }
    for (const QVariantMap& values : std::as_const(rows)) {
        // Generating is false here, so every post re-reads the table through AfterPost.
        if (!QUTaxLedger->Append() || !PostRuleValues(*QUTaxLedger, values, m_lastError))
            return false;
        // A re-read after the post may have failed.
        if (!m_lastError.isEmpty())
            return false;
    }
    return true;
}

// ConfirmDefaultRulesAgain learns whether any row is already marked AUTOMATIC. When it returns
// false, no rows are added.
bool TTaxLedger::AddGeneratedRules(int count, const ARLedgerMapping& rows, const TAskUser& ask)
{
    if (!QUTaxLedger->Active() && !Open())
        return false;
    bool generated = false;
    for (int i = 0; !generated && i < QUTaxLedger->RecordCount(); ++i)
        generated = QUTaxLedger->FieldAt(i, QStringLiteral("AUTOMATIC")).AsBoolean();
    if (!ConfirmDefaultRulesAgain(generated, ask))
        return false;
    return AppendRows(count, rows);
}

// At most count rows are appended, and never more than rows holds. Generating keeps AfterInsert
// from marking a re-read, so the batch is not re-read. A failed post cancels its row and ends the
// loop; rows posted before it stay.
bool TTaxLedger::AppendRows(int count, const ARLedgerMapping& rows)
{
    m_lastError.clear();
    if (!QUTaxLedger || !QUTaxLedger->Active())
        if (!Open())
            return false;
    Generating = true;
    bool ok = true;
    for (int i = 0; ok && i < count && i < int(rows.size()); ++i) {
        const RLedgerMapping& r = rows.at(i);
        TCachedTable& t = *QUTaxLedger;
        if (!(ok = t.Append()))
            break;
        SetGeneratedRuleValues(t, r);
        // SetGeneratedRuleValues sets the common rule fields first; these five columns then come
        // from the mapping row.
        auto set = [&t](const char* column, const QVariant& value) { t.FieldByName(QLatin1String(column)).SetValue(value); };
        set("LEDGER", r.Ledger);
        set("ISSUE2", r.Issue2);
        set("PLATFORM", r.Platform);
        set("PLATFORMID", r.PlatformId);
        set("SCOMPANY", r.Company);
        if (!(ok = t.Post())) {
            m_lastError = t.LastError();
            t.Cancel();
        }
    }
    Generating = false;
    return ok;
}

bool TTaxLedger::LoadTaxLedgerRows(int& count, ARLedgerMapping& rows, bool load)
{
    // The free function of the same name does the work on the module's database configuration.
    return ::LoadTaxLedgerRows(*m_module.DBConfig, count, rows, load);
}

// No row is inserted here. The function counts the rules that match client, source, target, VAT
// (tenths turned into a percent, so 190 becomes 19.0) and USTID 0, and returns false when there
// are none. With matches, mode 0 sets VALIDTO and mode 1 sets LEDGER; any other mode returns true
// without a change.
bool TTaxLedger::CreateEUVatRows(const QString& source, const QString& target, double vat, const QDate& validFrom,
                                 const QDate& validTo, const QString& ledger, int mode)
{
    m_lastError.clear();
    TDBConfig& db = *m_module.DBConfig;
    const QVariantMap key{
        {QStringLiteral("CLIENT"), db.Client},
        {QStringLiteral("SOURCEISO"), SqlText(source)},
        {QStringLiteral("TARGETISO"), SqlText(target)},
        {QStringLiteral("VAT"), TDBConfig::FloatToSQL(vat / 10.0, 1).toDouble()},
        {QStringLiteral("VALIDFROM"), validFrom.isValid() ? DateToJulianDay(validFrom) : 0.0},
        {QStringLiteral("VALIDFROMTEXT"), validFrom.toString(Qt::ISODate)},
    };
    const QString where = QStringLiteral(
        " where (\"CLIENT\" = :CLIENT) and (\"SOURCEISO\" = :SOURCEISO) and (\"TARGETISO\" = :TARGETISO)"
        " and (\"USTID\" = 0) and (\"VAT\" = :VAT)");
    // Dates may stand in the file as day numbers or, from older versions, as text.
    const QString fromCut = validFrom.isValid()
        ? QStringLiteral(" and ((VALIDFROM = :VALIDFROM) or (VALIDFROM = :VALIDFROMTEXT))")
        : QString();
    int count = 0;
    {
        QSqlDatabase shared = db.SharedDatabase(&m_lastError);
        if (!shared.isOpen())
            return false;
        QSqlQuery q(shared);
        if (!db.SelectSQL(q, QStringLiteral("select count(*) as anzahl from \"TAXLEDGER\"") + where
                                 + fromCut,
                          key, &m_lastError))
            return false;
        if (q.next())
            count = q.value(0).toInt();
    }
    // When nothing matches, the result is false with m_lastError left empty, which tells this case
    // apart from a database error.
    if (count < 1)
        return false;
    if (mode == 0 && validTo.isValid()) {
        QVariantMap params = key;
        params.insert(QStringLiteral("VALIDTO"), DateToJulianDay(validTo));
        if (!db.ExecSQL(QStringLiteral("UPDATE \"TAXLEDGER\" set VALIDTO = :VALIDTO") + where
                            + QStringLiteral(" and (VALIDFROM is null) and (VALIDTO is null)"),
                        params, &m_lastError))
            return false;
    }
    if (mode == 1 && !ledger.isEmpty()) {
        QVariantMap params = key;
        params.insert(QStringLiteral("LEDGER"), SqlText(ledger));
        if (!db.ExecSQL(QStringLiteral("UPDATE \"TAXLEDGER\" set LEDGER = :LEDGER") + where + fromCut, params,
                        &m_lastError))
            return false;
    }
    return true;
}
