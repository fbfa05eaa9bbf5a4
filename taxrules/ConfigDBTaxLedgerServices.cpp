/*
 * Reads exchange rates, rule counts and the simple assignments on connections of their own, and
 * runs the row and table operations of the set-up grids on the datasets of the tax-ledger module.
 * GetCurrencyFactor looks a rate up in TAXCURRENCY, asks RateQuestion when it is missing, and
 * stores the answer through the shared connection of the configuration, which it then closes. The
 * grid operations post the pending edit first, then copy rule values with RuleValues and
 * PostRuleValues, keeping any failure text in m_lastError for LastError. Built from the
 * configuration alone, every method that needs the module returns false.
 */
#include "taxrules/ConfigDBTaxLedgerServices.h"

#include "settings/AbrechZeitraum.h"
#include "settings/GloDATEV.h"
#include "base/Log.h"
#include "taxrules/CachedTable.h"
#include "taxrules/DBConfig.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/TaxLedger.h"
#include "taxrules/TaxLedgerLookups.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The hourglass of the caller gives way to the normal cursor while the user is asked.
class TNormalCursor
{
public:
    // The cursor is touched only when the application is a QGuiApplication, so a plain
    // QCoreApplication, as in console runs, leaves it alone; the destructor restores only what the
    // constructor set, which keeps the override stack balanced.
    explicit TNormalCursor(bool active) : m_active(active && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        if (m_active)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~TNormalCursor()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_active;
};

} // namespace

TConfigDBTaxLedgerServices::TConfigDBTaxLedgerServices(TDBConfig* config) : m_config(config) {}

TConfigDBTaxLedgerServices::TConfigDBTaxLedgerServices(TConfigDBTaxLedger& module)
    : m_config(module.DBConfig), m_module(&module)
{
}

double TConfigDBTaxLedgerServices::GetCurrencyFactor(const QString& currency, int monthIndex, int& direction,
                                                     bool hourglassOn, const QString& baseCurrency, bool force)
{
    // Without a configuration, or with conversion off and force not set, the result is 0 and the
    // user is not asked.
    if (!m_config || !(CalcForeignCurrency || force))
        return 0.0;

    double result = 0.0;
    bool found = false;
    {
        QString error;
        std::unique_ptr<TConfigConnection> reader = m_config->NewConnection(&error);
        if (reader) {
            QSqlQuery query(reader->Database());
            if (reader->Select(query,
                               QStringLiteral("Select * from TAXCURRENCY\nwhere (MONTHYEAR = :MONTHYEAR)\nand (CUR = :CUR)"),
                               {{QStringLiteral("MONTHYEAR"), monthIndex}, {QStringLiteral("CUR"), SqlText(currency)}},
                               &error)
                && query.next()) {
                // Only a row whose CUR text equals currency exactly counts as found; any other
                // outcome, a failed read included, falls through to the question.
                found = query.value(QStringLiteral("CUR")).toString() == currency;
                result = query.value(QStringLiteral("FACTOR")).toDouble();
            }
            query.finish();
            // The read is ended with a rollback, since nothing was written on this connection.
            reader->Rollback();
        }
    }
    if (found)
        return result;
    result = 0.0;

    // With no question object a missing rate stays 0 and nothing is stored.
    ICurrencyRateQuestion* question = RateQuestion;
    if (!question)
        return 0.0;
    TNormalCursor cursor(hourglassOn);
    // The question starts from the caller's direction; direction is updated only when the user
    // confirms.
    int chosen = direction;
    double rate = 0.0;
    if (!question->Ask(monthIndex, currency, baseCurrency, chosen, rate))
        return 0.0;
    result = rate;
    direction = chosen;
    // A confirmed rate of 0 is refused with a warning and not stored, although direction has
    // already taken the user's choice.
    if (result == 0.0) {
        AskUser(m_config->Tell, {QStringLiteral("Einstellungen"),
                                 QStringLiteral("Ein Kurs mit dem Wert 0 kann nicht abgespeichert werden!"),
                                 TMsgDlgType::Warning});
        return 0.0;
    }

    QString error;
    // DATERANGE holds the text form of the month index; the insert counts as stored only when the
    // commit succeeds as well.
    const bool stored =
        m_config->ExecSQL(QStringLiteral("INSERT INTO TAXCURRENCY (\"CUR\", \"MONTHYEAR\", \"DATERANGE\", \"FACTOR\") "
                                         "values (:CUR, :MONTHYEAR, :DATERANGE, :FACTOR)"),
                          {{QStringLiteral("CUR"), SqlText(currency)},
                           {QStringLiteral("MONTHYEAR"), monthIndex},
                           {QStringLiteral("DATERANGE"), MonthIndexToText(monthIndex, false)},
                           {QStringLiteral("FACTOR"), result}},
                          &error)
        && m_config->Commit(&error);
    // A failed store is rolled back, logged and shown, yet the entered rate is still returned, so
    // the current call can use it.
    if (!stored) {
        m_config->Rollback();
        WriteLog(QStringLiteral("Kurs %1 %2 konnte nicht gespeichert werden: %3")
                     .arg(currency, MonthIndexToText(monthIndex, false), error));
        AskUser(m_config->Tell, {QStringLiteral("Einstellungen"),
                                 QStringLiteral("Der Kurs konnte nicht gespeichert werden:\n%1").arg(error),
                                 TMsgDlgType::Error});
    }
    // The shared connection is closed on both paths after a question.
    m_config->Close();
    return result;
}

bool TConfigDBTaxLedgerServices::HasLedgerRows(bool sales, bool* ok)
{
    // ok starts as true when a configuration exists and turns false when the connection or the
    // count fails.
    if (ok)
        *ok = m_config != nullptr;
    if (!m_config)
        return false;
    const QString table = sales ? QStringLiteral("TAXLEDGER") : QStringLiteral("TAXLEDGERPURCHASE");
    QString error;
    std::unique_ptr<TConfigConnection> reader = m_config->NewConnection(&error);
    if (!reader) {
        if (ok)
            *ok = false;
        return false;
    }
    bool result = false;
    {
        QSqlQuery query(reader->Database());
        // The table name is one of the two fixed literals above; only the client is passed as a
        // parameter, and any count above 0 means the client has rules.
        const bool read = reader->Select(query, QStringLiteral("select count(*) as ANZAHL from ") + table
                                                    + QStringLiteral("\nwhere (CLIENT = :CLIENT)"),
                                         {{QStringLiteral("CLIENT"), m_config->Client}}, &error)
                          && query.next();
        if (read)
            result = query.value(QStringLiteral("ANZAHL")).toLongLong() > 0;
        else if (ok)
            *ok = false;
        query.finish();
    }
    reader->Rollback();
    return result;
}

bool TConfigDBTaxLedgerServices::LoadSimpleLedgerRows()
{
    // The list is cleared first, so a failed read leaves it empty with SimpleCount 0.
    SimpleRows.clear();
    SimpleCount = 0;
    if (!m_config)
        return false;
    QString error;
    std::unique_ptr<TConfigConnection> reader = m_config->NewConnection(&error);
    bool ok = reader != nullptr;
    if (reader) {
        QSqlQuery query(reader->Database());
        ok = reader->Select(query, QStringLiteral("Select * from TAXLEDGERSIMPLE\nwhere (CLIENT = :CLIENT)\nORDER BY ID"),
                            {{QStringLiteral("CLIENT"), m_config->Client}}, &error);
        while (ok && query.next()) {
            const QSqlRecord r = query.record();
            RLedgerSimple row;
            row.Ledger = r.value(QStringLiteral("LEDGER")).toString();
            row.ArtNo = r.value(QStringLiteral("ARTNO")).toString();
            row.Issue = r.value(QStringLiteral("ISSUE")).toString();
            const QVariant vat = r.value(QStringLiteral("VAT"));
            // A null or empty VAT reads as 0 percent.
            row.Vat = vat.isNull() || vat.toString().isEmpty() ? 0.0 : vat.toDouble();
            row.Automatic = r.value(QStringLiteral("AUTOMATIC")).toInt() != 0;
            row.Country = r.value(QStringLiteral("COUNTRY")).toString();
            row.UstId = r.value(QStringLiteral("USTID")).toString();
            const QString source = r.value(QStringLiteral("SOURCEISO")).toString().trimmed().toUpper();
            // After trimming and upper-casing, "-" and "EGAL" both become empty, meaning any
            // source country; " de " becomes "DE".
            row.SourceISO = source == QLatin1String("-") || source == QLatin1String("EGAL") ? QString() : source;
            SimpleRows.push_back(row);
            // Updated on every row, so SimpleCount always equals the size of SimpleRows.
            SimpleCount = int(SimpleRows.size());
        }
        query.finish();
        reader->Rollback();
    }
    if (!ok)
        WriteLog(QStringLiteral("Einfache Kontenzuordnung konnte nicht gelesen werden: ") + error);
    return ok;
}

// ---- Row and table operations of the set-up grids -------------------------

bool TConfigDBTaxLedgerServices::DuplicateRow(bool sales)
{
    if (!m_module)
        return false;
    TCachedTable& t = sales ? *m_module->TaxLedger->QUTaxLedger : *m_module->QUTaxLedgerPur;
    // Posting first writes a pending edit; with an inactive table, a failed post or an empty table
    // nothing is copied and the table's own error is kept.
    if (!t.Active() || !t.Post() || t.IsEmpty()) {
        m_lastError = t.LastError();
        return false;
    }
    // The values come from the storage row behind the current record, so the copy matches what the
    // grid shows.
    QVariantMap values = RuleValues(t, t.StorageRow(t.RecNo()));
    values.insert(QStringLiteral("REMARK"),
                  QStringLiteral("Kopie ") + values.value(QStringLiteral("REMARK")).toString());
    return t.Append() && PostRuleValues(t, values, m_lastError);
}

bool TConfigDBTaxLedgerServices::MoveDatasetRow(TCachedTable& t, int direction)
{
    if (!t.Active())
        return false;
    if (!t.Post()) {
        m_lastError = t.LastError();
        return false;
    }
    const int here = t.RecNo();
    // Any direction other than 1 moves towards the previous row.
    const int there = direction == 1 ? here + 1 : here - 1;
    // At either end nothing moves and the call still succeeds: with the first row current and
    // direction 0, there is -1.
    if (here < 0 || there < 0 || there >= t.RecordCount())
        return true;
    // Both value sets are read before anything is written, because the first write overwrites the
    // row at there.
    const QVariantMap first = RuleValues(t, t.StorageRow(here));
    const QVariantMap second = RuleValues(t, t.StorageRow(there));
    auto write = [&](int row, const QVariantMap& values) {
        return t.SetRecNo(row) && t.Edit() && PostRuleValues(t, values, m_lastError);
    };
    if (!write(there, first) || !write(here, second))
        return false;
    // The cursor is left on there, where the moved rule's values now are.
    t.SetRecNo(there);
    return true;
}

bool TConfigDBTaxLedgerServices::MoveRow(int direction, bool sales)
{
    if (!m_module)
        return false;
    return MoveDatasetRow(sales ? *m_module->TaxLedger->QUTaxLedger : *m_module->QUTaxLedgerPur, direction);
}

bool TConfigDBTaxLedgerServices::MoveAddPurchaseRow(int direction)
{
    return m_module && MoveDatasetRow(*m_module->QUTaxAddLedger, direction);
}

bool TConfigDBTaxLedgerServices::MoveSimpleRow(int direction)
{
    return m_module && MoveDatasetRow(*m_module->QUTaxLedgerSimple, direction);
}

TCachedTable* TConfigDBTaxLedgerServices::AddTable(int kind) const
{
    // Only kinds 0 and 1 map to a dataset; any other kind makes the open and close calls return
    // false.
    if (!m_module || (kind != 0 && kind != 1))
        return nullptr;
    return kind == 0 ? m_module->QUTaxAddLedger.get() : m_module->QUTaxCommingling.get();
}

bool TConfigDBTaxLedgerServices::OpenAddTable(int kind)
{
    TCachedTable* table = AddTable(kind);
    if (!table)
        return false;
    m_config->Connect();
    // An empty SQL on the added purchase ledgers means the datasets were never prepared, so
    // OpenTables prepares them all, whichever kind is asked for.
    if (m_module->QUTaxAddLedger->SQL.isEmpty() && !m_module->OpenTables(true)) {
        m_lastError = m_module->LastError();
        return false;
    }
    if (!table->Open()) {
        m_lastError = table->LastError();
        return false;
    }
    return true;
}

bool TConfigDBTaxLedgerServices::CloseAddTable(int kind, bool apply)
{
    TCachedTable* table = AddTable(kind);
    if (!table)
        return false;
    TCachedTable& t = *table;
    if (apply) {
        // With apply the pending changes are saved first; if saving fails the table stays open
        // with its changes.
        if (!m_module->SaveDatasets({&t})) {
            m_lastError = m_module->LastError();
            return false;
        }
    }
    t.Close();
    return true;
}

bool TConfigDBTaxLedgerServices::ReopenAddPurchaseLedger(const QString& orderBy)
{
    if (!m_module)
        return false;
    TCachedTable& t = *m_module->QUTaxAddLedger;
    QVariant id;
    // The ID of the current row is kept so the cursor can return to it after the re-read.
    if (t.Active() && !t.IsEmpty())
        id = t.FieldByName(QStringLiteral("ID")).Value();
    // Pending changes are applied before the close; on failure the table stays open as it was.
    if (t.Active() && !m_module->ApplyDataset(t)) {
        m_lastError = m_module->LastError();
        return false;
    }
    // The order column comes from the table's own columns, never from the text as given.
    QString column = QStringLiteral("ID");
    // The given text is trimmed and compared without case against the data columns, and the stored
    // column name is used: " remark " orders by REMARK, while an unknown text keeps ID.
    for (int i = 0; i < t.FieldCount(); ++i)
        if (t.FieldDef(i).IsData() && t.FieldDef(i).FieldName.compare(orderBy.trimmed(), Qt::CaseInsensitive) == 0)
            column = t.FieldDef(i).FieldName;
    t.Close();
    t.SQL = QStringList{QStringLiteral("Select * from TAXADDLEDGERPURCHASE"), QStringLiteral("where (CLIENT = :CLIENT)"),
                        QStringLiteral("ORDER BY \"") + column + QStringLiteral("\"")};
    t.Params = {{QStringLiteral("CLIENT"), m_config->Client}};
    if (!t.Open()) {
        m_lastError = t.LastError();
        return false;
    }
    // Only a valid, non-null, non-negative ID is located again.
    if (id.isValid() && !id.isNull() && id.toLongLong() >= 0)
        t.Locate(QStringLiteral("ID"), id);
    return true;
}

bool TConfigDBTaxLedgerServices::CopySimpleLedgerFromClient(int client)
{
    if (!m_module)
        return false;
    TCachedTable& t = *m_module->QUTaxLedgerSimple;
    // If the simple assignments are not open yet, all module datasets are opened first.
    if (!t.Active() && !m_module->OpenTables(true)) {
        m_lastError = m_module->LastError();
        return false;
    }
    QVector<QVariantMap> rows;
    {
        // The other client's rows are read into memory on the shared database, and the query ends
        // before any row is appended to the current dataset.
        QSqlDatabase db = m_config->SharedDatabase(&m_lastError);
        QSqlQuery q(db);
        if (!db.isOpen()
            || !m_config->SelectSQL(q, QStringLiteral("select * from TAXLEDGERSIMPLE\nwhere (CLIENT = :CLIENT)\nORDER BY ID"),
                                    {{QStringLiteral("CLIENT"), client}}, &m_lastError))
            return false;
        while (q.next()) {
            QVariantMap values;
            // ID and CLIENT are not among the copied columns.
            for (const char* column : {"VAT", "COUNTRY", "USTID", "ARTNO", "LEDGER", "ISSUE", "REMARK", "SOURCEISO",
                                       "AUTOMATIC"})
                values.insert(QLatin1String(column), q.value(QLatin1String(column)));
            rows << values;
        }
    }
    // Rows are appended one at a time; the first failure stops the copy, and rows already appended
    // stay in the dataset.
    for (const QVariantMap& values : std::as_const(rows))
        if (!t.Append() || !PostRuleValues(t, values, m_lastError))
            return false;
    return true;
}
