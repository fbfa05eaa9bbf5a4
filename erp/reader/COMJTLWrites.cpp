// The reader's writes to the ERP database: the extra indexes, the invoice dates
// of the invoice-date tool and dropping the program's own table.
#include "erp/reader/COMJTL.h"

#include "erp/sql/SQLCont.h"

#include <QRegularExpression>

namespace {

// A database name that may stand in a statement as it is.
bool IsPlainName(const QString& name)
{
    // Built once and anchored at both ends, so the whole name must be a letter or underscore
    // followed by letters, digits or underscores: "Wawi_2" matches, while "my-db" or "a.b" do not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

}

// Counts the indexes on the named table, in any schema, that have the column among their key
// columns. Only clustered or nonclustered indexes (types 1 and 2) count, and not primary keys,
// unique constraints, disabled or hypothetical ones. Included columns have key_ordinal 0 and so do
// not count. It opens and closes its own connection.
bool TCOMJTL::HasIndex(const QString& table, const QString& column)
{
    TSQLCont cont(ConnectionParams(), QStringLiteral("hasIndex"), false, true);
    cont.SetMessageWindow(Tell);
    // The count comes back as "anzahl", so the query always returns one row when it opens.
    cont.AddSQL(QStringLiteral("select count(i.name) as anzahl from sys.tables t"));
    cont.AddSQL(QStringLiteral("inner join sys.indexes i on i.object_id = t.object_id"));
    cont.AddSQL(QStringLiteral("inner join sys.index_columns ic on (ic.object_id = t.object_id) and"));
    cont.AddSQL(QStringLiteral("                                   (ic.index_id = i.index_id)"));
    cont.AddSQL(QStringLiteral("inner join sys.columns c on (c.object_id = t.object_id) and"));
    cont.AddSQL(QStringLiteral("                            (ic.column_id = c.column_id)"));
    cont.AddSQL(QStringLiteral("where (i.index_id > 0)"));
    cont.AddSQL(QStringLiteral("and (t.name = :tablename)"));
    cont.AddSQL(QStringLiteral("and (i.type in (1, 2))"));
    cont.AddSQL(QStringLiteral("and (i.is_primary_key = 0)"));
    cont.AddSQL(QStringLiteral("and (i.is_unique_constraint = 0)"));
    cont.AddSQL(QStringLiteral("and (i.is_disabled = 0)"));
    cont.AddSQL(QStringLiteral("and (i.is_hypothetical = 0)"));
    cont.AddSQL(QStringLiteral("and (ic.key_ordinal > 0)"));
    cont.AddSQL(QStringLiteral("and (c.name = :columnname)"));
    // The names go in as parameters rather than as text of the statement.
    cont.SetParamString(QStringLiteral("tablename"), table);
    cont.SetParamString(QStringLiteral("columnname"), column);
    bool result = false;
    // A query that cannot open leaves the result false, so it reads as "no index"; the error goes
    // to Tell.
    if (cont.Open())
        result = !cont.Eof() && cont.FieldAsInteger(QStringLiteral("anzahl")) > 0;
    cont.Disconnect();
    return result;
}

// Creates each listed index that is missing and returns true even when a CREATE fails. The last
// two entries target the Verkauf and Rechnung schemas, so they are only tried from the new-tables
// version on.
bool TCOMJTL::CreateIndex()
{
    struct TIndex {
        const char* Table;
        const char* Column;
        const char* Statement;
        bool From16;
    };
    static const TIndex indexes[] = {
        {"pf_amazon_vcs_history", "OrderID",
         "CREATE INDEX BELLWYN_dbo_pf_amazon_vcs_history_orderID ON dbo.pf_amazon_vcs_history (OrderID)", false},
        {"pf_amazon_vcs", "OrderID", "CREATE INDEX BELLWYN_dbo_pf_amazon_vcs_orderID ON dbo.pf_amazon_vcs (OrderID)",
         false},
        {"tAuftrag", "cExterneAuftragsnummer",
         "CREATE INDEX BELLWYN_Verkauf_tAuftrag_cExterneAuftragsnummer ON Verkauf.tAuftrag (cExterneAuftragsnummer)",
         true},
        {"tRechnung", "cExterneAuftragsnummer",
         "CREATE INDEX BELLWYN_Rechnung_tRechnung_cExterneAuftragsnummer ON Rechnung.tRechnung "
         "(cExterneAuftragsnummer)",
         true},
    };
    // The version is taken once for the whole loop.
    const bool v16 = VersionAtLeast(kERPVersionNewTables);
    TSQLCont cont(ConnectionParams(), QStringLiteral("CreateIndex"), false, true);
    cont.SetMessageWindow(Tell);
    // The check is by table and column, not by index name. A column already indexed under another
    // name is skipped, and so is an index created on an earlier run.
    for (const TIndex& index : indexes) {
        if (index.From16 && !v16)
            continue;
        if (HasIndex(QString::fromLatin1(index.Table), QString::fromLatin1(index.Column)))
            continue;
        // The statement is cleared for each index; otherwise the CREATE statements would pile up
        // in one batch.
        cont.ClearSQL();
        cont.AddSQL(QString::fromLatin1(index.Statement));
        cont.ExecSQL(); // a failure is shown; the next index still runs
    }
    cont.Disconnect();
    return true;
}

// Counts the catalogue rows carrying the table's name; true for one or more, and false when the
// query cannot open.
bool TCOMJTL::ExistsTable(const QString& table)
{
    const TMSSQLParam params = ConnectionParams();
    TSQLCont cont(params, QStringLiteral("ExistsTable"), false, true);
    cont.SetMessageWindow(Tell);
    cont.AddSQL(QStringLiteral("Select count(A.TABLE_NAME) as anzahl"));
    // The database's own catalogue; a name that cannot stand in the statement
    // as it is leaves the catalogue of the connection's database.
    if (params.ServerType != TServerType::ODBC && IsPlainName(params.Database))
        cont.AddSQL(QStringLiteral("From ") + params.Database + QStringLiteral(".INFORMATION_SCHEMA.TABLES As A"));
    else
        cont.AddSQL(QStringLiteral("From INFORMATION_SCHEMA.TABLES As A"));
    // The table name goes in as a parameter. Only the database name, checked above, is written
    // into the text.
    cont.AddSQL(QStringLiteral("Where (A.TABLE_NAME = :tablename)"));
    cont.SetParamString(QStringLiteral("tablename"), table);
    bool result = false;
    if (cont.Open())
        result = !cont.Eof() && cont.FieldAsInteger(QStringLiteral("anzahl")) > 0;
    cont.Disconnect();
    return result;
}

// Drops the export table without checking that it exists; a failing DROP is shown through Tell and
// not reported to the caller.
void TCOMJTL::DropTable()
{
    TSQLCont cont(ConnectionParams(), QStringLiteral("DropTable"), false, true);
    cont.SetMessageWindow(Tell);
    cont.AddSQL(QStringLiteral("DROP TABLE ") + ERPTableName(TERPTable::EingangsRechnungExport));
    cont.ExecSQL();
    cont.Disconnect();
}

// Uses the caller's connection: it relabels it and replaces its statement, and leaves it closed.
// Before the new-tables version it counts the order's invoices directly. From that version on it
// counts distinct invoices through their positions, grouped by nStorno and highest first. With one
// cancelled and two valid invoices, the rows are (1, 1) and (0, 2), so the result is 2 and
// cancelled is true. With only cancelled invoices the result is their count and cancelled stays
// false.
qint32 TCOMJTL::GetBillCount(TSQLCont& cont, bool& cancelled, const QString& orderKey,
                             const QString& externalOrderNo)
{
    cont.SetLabel(QStringLiteral("getBillCount"));
    qint32 count = 0;
    cancelled = false;
    const bool v16 = VersionAtLeast(kERPVersionNewTables);
    bool keyOk = false;
    // An empty or non-numeric key skips the query by key. The number is written back with
    // QString::number, so "007" is sent as "7".
    const qint64 key = orderKey.toLongLong(&keyOk);
    if (!orderKey.isEmpty() && keyOk) {
        cont.ClearSQL();
        if (!v16) {
            cont.AddSQL(QStringLiteral("select count(*) as anzahl from ")
                        + ERPTableAlias(TERPTable::RechnungAlt, QString()));
            cont.AddSQL(QStringLiteral("where (tBestellung_kBestellung = :orderkey)"));
        } else {
            cont.AddSQL(QStringLiteral("select bill.nStorno, count(distinct rp.kRechnung) as anzahl from ")
                        + ERPTableAlias(TERPTable::RechnungPosition, QStringLiteral("rp")));
            cont.AddSQL(QStringLiteral("join ") + ERPTableAlias(TERPTable::Rechnung, QStringLiteral("bill"))
                        + QStringLiteral(" on bill.kRechnung = rp.kRechnung"));
            cont.AddSQL(QStringLiteral("where (rp.kAuftrag = :orderkey)"));
            cont.AddSQL(QStringLiteral("group by bill.nStorno"));
            cont.AddSQL(QStringLiteral("Order by bill.nStorno desc"));
        }
        cont.SetParamString(QStringLiteral("orderkey"), QString::number(key));
        if (cont.Open() && !cont.Eof()) {
            // Only the first row is looked at unless it is the cancelled group; in that case the
            // second row, if it is nStorno 0, replaces the count.
            if (v16 && cont.FieldAsInteger(QStringLiteral("nStorno")) == 1) {
                count = cont.FieldAsInteger(QStringLiteral("anzahl"));
                cont.Next();
                if (!cont.Eof() && cont.FieldAsInteger(QStringLiteral("nStorno")) == 0) {
                    cancelled = true;
                    count = cont.FieldAsInteger(QStringLiteral("anzahl"));
                }
            } else {
                count = cont.FieldAsInteger(QStringLiteral("anzahl"));
            }
        }
        cont.Close();
    }
    // Falls back to the external order number, but only on the new tables and only when nothing
    // was found by key. This count includes cancelled invoices.
    if (count == 0 && v16 && !externalOrderNo.isEmpty()) {
        cont.ClearSQL();
        cont.AddSQL(QStringLiteral("select count(*) as anzahl from Rechnung.tRechnung as re"));
        cont.AddSQL(QStringLiteral("where (re.cExterneAuftragsnummer = :orderno)"));
        cont.SetParamString(QStringLiteral("orderno"), externalOrderNo);
        if (cont.Open() && !cont.Eof())
            count = cont.FieldAsInteger(QStringLiteral("anzahl"));
        cont.Close();
    }
    return count;
}

// Gives the invoices of one order a new date. The lambda lets each failing step return early while
// Disconnect below still runs; result stays false unless the UPDATE runs.
bool TCOMJTL::SetBillDate(const QString& externalOrderNo, const QDateTime& date)
{
    if (externalOrderNo.isEmpty() || !date.isValid())
        return false;
    TSQLCont cont(ConnectionParams(), QStringLiteral("SetBillDate"), true, true);
    cont.SetMessageWindow(Tell);
    const QString orders = ERPTableAlias(TERPTable::Bestellung, QString());
    bool result = false;
    [&] {
        // Exactly one order with this external number.
        cont.AddSQL(QStringLiteral("select count(*) as anzahl from ") + orders);
        cont.AddSQL(QStringLiteral("where (cInetBestellNr = :orderno)"));
        cont.SetParamString(QStringLiteral("orderno"), externalOrderNo);
        // Zero or several orders with this external number leave every invoice date unchanged.
        if (!cont.Open())
            return;
        const bool single = !cont.Eof() && cont.FieldAsInteger(QStringLiteral("anzahl")) == 1;
        cont.Close();
        if (!single)
            return;

        // The count did not carry the key, so the single order is read again for it.
        cont.ClearSQL();
        cont.AddSQL(QStringLiteral("select kBestellung from ") + orders);
        cont.AddSQL(QStringLiteral("where (cInetBestellNr = :orderno)"));
        cont.SetParamString(QStringLiteral("orderno"), externalOrderNo);
        if (!cont.Open() || cont.Eof())
            return;
        const qint64 orderKey = cont.FieldAsLargeInt(QStringLiteral("kBestellung"));
        cont.Close();

        // Exactly one valid invoice of the order.
        bool cancelled = false;
        // An empty external number keeps GetBillCount from falling back to it. One valid invoice
        // beside cancelled ones still counts as 1 and passes.
        if (GetBillCount(cont, cancelled, QString::number(orderKey), QString()) != 1)
            return;

        // GetBillCount relabelled the shared connection, so the label is set back for the UPDATE's
        // messages.
        cont.SetLabel(QStringLiteral("SetBillDate"));
        cont.ClearSQL();
        // Before the new-tables version every invoice row of the order is updated, with no nStorno
        // filter.
        if (VersionAtLeast(kERPVersionNewTables)) {
            // The invoices themselves, the cancelled ones left alone.
            cont.AddSQL(QStringLiteral("update ") + ERPTableName(TERPTable::Rechnung)
                        + QStringLiteral(" set dErstellt = :billdate"));
            cont.AddSQL(QStringLiteral("where (nStorno = 0) and (kRechnung in (select rp.kRechnung from ")
                        + ERPTableName(TERPTable::RechnungPosition)
                        + QStringLiteral(" as rp where (rp.kAuftrag = :orderkey)))"));
        } else {
            cont.AddSQL(QStringLiteral("update ") + ERPTableName(TERPTable::RechnungAlt)
                        + QStringLiteral(" set dErstellt = :billdate"));
            cont.AddSQL(QStringLiteral("where (tBestellung_kBestellung = :orderkey)"));
        }
        // Only the day is kept: a time in the evening is stored as midnight of the same day.
        cont.SetParamDateTime(QStringLiteral("billdate"), QDateTime(date.date(), QTime(0, 0)));
        cont.SetParamString(QStringLiteral("orderkey"), QString::number(orderKey));
        result = cont.ExecSQL();
    }();
    cont.Disconnect();
    return result;
}
