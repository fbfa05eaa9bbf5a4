/*
 * Builds the SQL statements that read sales documents (invoices, cancellations and credit notes),
 * their positions, alternative addresses and lookup rows from the ERP database into a TSQLCont.
 * BuildDocumentQuery is the entry point for document reads: it sets m_orderKey, clears the
 * container and hands off to one of three builders. Each builder appends, in a fixed order, the
 * select frame, the columns, the from line and joins, the where selection, the client's filters
 * and the order by; the invoice and cancellation builders also add a bank OUTER APPLY. Nearly
 * every piece branches on the ERP version reported through m_erp. That choice decides between the
 * older order/invoice tables and the newer generation's tables, and puts constant columns where a
 * version lacks a field. Selection, the settings reached through m_erp and the payment filter from
 * BuildPaymentFilter together decide which rows are read.
 */
#include "erp/reader/SalesStatements.h"
#include "erp/reader/COMJTL.h"
#include "erp/reader/COMJTLSalesCommon.h"
#include "erp/sql/SQLCont.h"

#include "settings/GloDATEV.h"
#include "settings/GloInventoryBooking.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "base/COMObj.h"
#include "base/Log.h"
#include "base/MemTable.h"

namespace {

using namespace SalesCommon;

// True only when the settings carry the Debtor block and its bankdata flag is set; a null pointer
// at either level gives false. Wherever the bank columns are emitted, the bd OUTER APPLY block is
// emitted too, because both are gated on this test.
bool BankData(const TSalesReadSettings& settings)
{
    return settings.DATEV && settings.DATEV->Debtor && settings.DATEV->Debtor->bankdata;
}

// Name of the order attribute holding the deposit. It is an empty string when the settings have no
// such block, and AddDepositColumn then writes the constant column Deposit = '0' instead of a
// subquery.
QString DepositAttribute(const TSalesReadSettings& settings)
{
    return settings.DATEV ? settings.DATEV->Deposits.Attribut : QString();
}

// "OS/DocSelectType" is "id" and the read selects by key. A read by period
// (the OSS quarter's) takes every document of its period, whatever the setting.
bool SelectById(const TSalesReadSettings& settings, const TSalesReadRequest& selection)
{
    // When true, AddFrameStart may add TOP MaxDocCount and AddOrder sorts by the key column, so
    // each read takes the lowest keys above the last one. Under ByLastKey with another setting,
    // keys still select the rows, but the rows are sorted by date and there is no TOP.
    return settings.JTL.DocSelectType == 0 && selection.SelectionMode == TSelectionMode::ByLastKey;
}

} // namespace

// Only a reference to erp is kept. Every settings, version and table-alias lookup below goes
// through it, so the TCOMJTL must outlive this object.
TSalesStatements::TSalesStatements(TCOMJTL& erp)
    : m_erp(erp)
{
}

// All settings reads in this class pass through here or through JTL() and Edition(), which reach
// into the same settings object of m_erp.
const TSalesReadSettings& TSalesStatements::Settings() const
{
    return m_erp.Settings();
}

const TGloJTL& TSalesStatements::JTL() const
{
    return m_erp.Settings().JTL;
}

const TEditionSwitches& TSalesStatements::Edition() const
{
    return m_erp.Settings().Edition;
}

// Most version branches below ask through this method with one of the kERPVersion gates. The
// credit-note platform tests and one VAT-id test compare m_erp's raw version key text instead.
bool TSalesStatements::VersionAtLeast(QAnyStringView gate) const
{
    return m_erp.VersionAtLeast(gate);
}

// Returns the table reference for a from or join line with the given alias; callers append their
// ON conditions themselves. With an empty alias (AddBankBlock, OrderAttributeStatement), the
// surrounding SQL uses the bare table name or unqualified columns.
QString TSalesStatements::ERPTableAlias(TERPTable table, const QString& alias) const
{
    return m_erp.ERPTableAlias(table, alias);
}

// The order key differs by generation: au.kAuftrag in the newer order table, au.kBestellung in the
// older one. BuildDocumentQuery caches the result in m_orderKey, which AddPaymentColumns and the
// older invoices' dVersandt2 subquery splice into their SQL.
QString TSalesStatements::OrderKeyColumn() const
{
    return VersionAtLeast(kERPVersionNewTables) ? QStringLiteral("au.kAuftrag") : QStringLiteral("au.kBestellung");
}

// Turns a comma list of platform numbers into a list that is inserted into an SQL in (...). Each
// part is trimmed, kept only if IsDigitsOnly accepts it and toLongLong parses it, and then
// rewritten by QString::number; other non-empty parts are logged and dropped. Example: " 12,abc,"
// splits into " 12" and "abc" because the empty tail is skipped; "abc" fails toLongLong, so it is
// logged. An empty or all-invalid input gives an empty string, which every caller treats as no
// exclusion.
QString TSalesStatements::ValidatedKeyList(const QString& list)
{
    QStringList keys;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // A part made only of blanks trims to empty. It fails the parse and is skipped without a
        // log line.
        const QString t = part.trimmed();
        bool ok = false;
        const qint64 value = t.toLongLong(&ok);
        // toLongLong accepts a leading sign such as "-3" and reports overflow through ok. A part
        // past the 64-bit range is therefore dropped even if IsDigitsOnly accepts it.
        if (IsDigitsOnly(t) && ok) {
            // Writing the parsed value back normalises the text; for example, a part "007" that
            // passes would become "7".
            keys.append(QString::number(value));
        } else if (!t.isEmpty()) {
            WriteLog(QStringLiteral("Ungültige Plattform-Nr. <") + t + QStringLiteral("> wird nicht berücksichtigt"));
        }
    }
    return keys.join(QLatin1Char(','));
}

// Builds the payment-method condition without its leading "and", which AddPaymentLine adds. The
// column follows the generation: inv.kZahlungsArt on the newer invoice table, au.kZahlungsArt on
// the older order table, so the condition needs that alias to be joined. Example: keys 3 and 7
// with newerGeneration true give "inv.kZahlungsArt in (3,7)". No keys give an empty string,
// meaning no payment restriction.
QString TSalesStatements::PaymentFilterOf(const QList<qint64>& keys, bool newerGeneration)
{
    if (keys.isEmpty())
        return QString();
    QStringList list;
    for (qint64 key : keys)
        list.append(QString::number(key));
    return (newerGeneration ? QStringLiteral("inv.kZahlungsArt in (") : QStringLiteral("au.kZahlungsArt in ("))
        + list.join(QLatin1Char(',')) + QLatin1Char(')');
}

void TSalesStatements::BuildPaymentFilter(QString& filter)
{
    // Cleared first, so that a missing or inactive table cannot leave a filter behind from an
    // earlier call.
    filter.clear();
    TMemTable* table = m_erp.Context().PaymentFilter;
    // No table, or a table that is not open, means the client restricts no payment methods.
    if (!table || !table->Active())
        return;
    QList<qint64> keys;
    // The loop moves the table's cursor from First to Eof between DisableControls and
    // EnableControls, and the cursor stays at the end afterwards.
    table->DisableControls();
    table->First();
    while (!table->Eof()) {
        const TMemRecord row = table->CurrentRecord();
        // Only rows flagged in the Filter column count. A row whose ID is invalid or not a number
        // is skipped rather than failing the whole filter.
        if (row.AsBoolean(QStringLiteral("Filter"))) {
            const QVariant id = row.Value(QStringLiteral("ID"));
            bool ok = false;
            const qint64 key = id.toLongLong(&ok);
            if (id.isValid() && ok)
                keys.append(key);
        }
        table->Next();
    }
    table->EnableControls();
    // Uses the same generation test as OrderKeyColumn, so the filter's column matches the tables
    // the query builders join.
    filter = PaymentFilterOf(keys, VersionAtLeast(kERPVersionNewTables));
}

// m_orderKey must be set before the builders run, because AddPaymentColumns and the older invoice
// columns splice it into subqueries. Calling a builder directly would use whatever key the last
// call left. countOnly makes the builders emit select count(*) and drop the joins and conditions
// that only the column list needs. expectedRows is only passed on to ReadInParts.
void TSalesStatements::BuildDocumentQuery(TSQLCont& cont, TQueryKind queryKind, const QString& paymentFilter,
                                      bool countOnly, qint64 expectedRows)
{
    m_orderKey = OrderKeyColumn();
    // The container is cleared here, so each builder only appends.
    cont.ClearSQL();
    switch (queryKind) {
    case TQueryKind::Invoices: BuildInvoiceQuery(cont, paymentFilter, countOnly); break;
    case TQueryKind::CreditNotes: BuildCreditNoteQuery(cont, paymentFilter, countOnly); break;
    case TQueryKind::Cancellations: BuildCancellationQuery(cont, paymentFilter, countOnly); break;
    }
    // AddSelection writes the parameters orderfromdate and ordertodate into the where clause only
    // for period reads, so they are bound only then; key reads put a literal key in the SQL
    // instead.
    if (Selection.SelectionMode == TSelectionMode::ByPeriod) {
        // The end date counts as a whole day.
        cont.SetParamDateTime(QStringLiteral("orderfromdate"), Selection.FromDate.startOfDay());
        // Example: a ToDate of day D becomes midnight at the start of D+1. AddSelection's strict <
        // then keeps every time on D, while FromDate counts from midnight of its own day.
        cont.SetParamDateTime(QStringLiteral("ordertodate"), Selection.ToDate.addDays(1).startOfDay());
        // Ordered by the date it selects on and without TOP: the rows may come in parts.
        if (!countOnly && !SelectById(Settings(), Selection)) {
            cont.ReadInParts(QStringLiteral("orderfromdate"), QStringLiteral("ordertodate"), expectedRows);
            // Parts cut by the documents' own table: each holds a few hundred
            // documents, however they crowd into busy hours.
            switch (queryKind) {
            // The cut column is the one each builder selects and orders on (inv.dErstellt,
            // gu.dErstellt, invs.dStorniert). The table is the builder's own from table, chosen
            // for invoices by the same version test BuildInvoiceQuery uses. Changing a builder's
            // date column or table means changing it here as well.
            case TQueryKind::Invoices:
                cont.CutPartsByRows(ERPTableAlias(VersionAtLeast(kERPVersionNewTables) ? TERPTable::Rechnung
                                                                                       : TERPTable::RechnungAlt,
                                                  QStringLiteral("inv")),
                                    QStringLiteral("inv.dErstellt"));
                break;
            case TQueryKind::CreditNotes:
                cont.CutPartsByRows(ERPTableAlias(TERPTable::Gutschrift, QStringLiteral("gu")),
                                    QStringLiteral("gu.dErstellt"));
                break;
            case TQueryKind::Cancellations:
                // The cancellation table is written out literally, with the same text as
                // BuildCancellationQuery's from line.
                cont.CutPartsByRows(QStringLiteral("Rechnung.tRechnungStorno as invs (NOLOCK)"),
                                    QStringLiteral("invs.dStorniert"));
                break;
            }
            // The next part is read while the documents of this one are worked through.
            if (ReadAhead)
                cont.ReadPartsAhead();
        }
    }
}

// Opens every document statement. TOP appears only in key mode with a positive MaxDocCount, so 0
// or less means no limit; MaxDocCount 500 gives "select TOP 500". In count mode, the count column
// is the whole select list, which is why the builders skip their columns then. In read mode, the
// builder's first column line must come without a leading comma.
void TSalesStatements::AddFrameStart(TSQLCont& cont, bool countOnly)
{
    cont.AddSQL(QStringLiteral("select"));
    if (SelectById(Settings(), Selection) && JTL().MaxDocCount > 0)
        cont.AddSQL(QStringLiteral("TOP ") + QString::number(JTL().MaxDocCount));
    if (countOnly)
        cont.AddSQL(QStringLiteral("count(*) as anzahl"));
}

// Writes the where keyword, so every condition added after it starts with "and", and it must
// follow all joins and the bank OUTER APPLY. Period mode compares the date column with the two
// parameters BuildDocumentQuery binds. Key mode writes the last key as a number: lastKey 1500
// gives "where (inv.kRechnung > 1500)", which reads only documents after the last one read.
void TSalesStatements::AddSelection(TSQLCont& cont, const QString& dateColumn, const QString& keyColumn, qint64 lastKey)
{
    if (Selection.SelectionMode == TSelectionMode::ByPeriod) {
        cont.AddSQL(QStringLiteral("where (") + dateColumn + QStringLiteral(" >= :orderfromdate)"));
        cont.AddSQL(QStringLiteral("and (") + dateColumn + QStringLiteral(" < :ordertodate)"));
    } else {
        cont.AddSQL(QStringLiteral("where (") + keyColumn + QStringLiteral(" > ") + QString::number(lastKey)
                    + QLatin1Char(')'));
    }
}

// No order by in count mode, because SQL Server rejects ordering an aggregate-only select by a
// column that is neither grouped nor aggregated. Otherwise the sort column follows SelectById, so
// key reads with TOP take the lowest keys above the last one.
void TSalesStatements::AddOrder(TSQLCont& cont, const QString& dateColumn, const QString& keyColumn, bool countOnly)
{
    if (!countOnly)
        cont.AddSQL(QStringLiteral("order by ") + (SelectById(Settings(), Selection) ? keyColumn : dateColumn));
}

// Restricts the rows to one customer number, bound as the parameter custno. The condition refers
// to alias k, so the invoice builders skip it in count mode, where k is not joined.
void TSalesStatements::AddCustomerLine(TSQLCont& cont)
{
    if (Selection.CustomerNo.isEmpty())
        return;
    cont.AddSQL(QStringLiteral("and (k.cKundenNr = :custno)"));
    cont.SetParamString(QStringLiteral("custno"), Selection.CustomerNo);
}

// The filter already carries its column from PaymentFilterOf; an empty filter means all payment
// methods.
void TSalesStatements::AddPaymentLine(TSQLCont& cont, const QString& paymentFilter)
{
    if (!paymentFilter.isEmpty())
        cont.AddSQL(QStringLiteral("and (") + paymentFilter + QLatin1Char(')'));
}

// OUTER APPLY keeps documents that have no payment info, with null bd columns, and TOP 1 keeps a
// document from repeating when several info rows exist; each outer row yields exactly one row.
// orderKey is the generation's order key column, compared with the table's kBestellung. The block
// must come after the joins that define au and before AddSelection writes the where.
void TSalesStatements::AddBankBlock(TSQLCont& cont, const QString& orderKey)
{
    cont.AddSQL(QStringLiteral("OUTER APPLY ("));
    cont.AddSQL(QStringLiteral("SELECT  TOP 1 tinetzahlungsinfo.cBankName, tinetzahlungsinfo.cBLZ,"));
    cont.AddSQL(QStringLiteral("tinetzahlungsinfo.cKontoNr, tinetzahlungsinfo.cInhaber, tinetzahlungsinfo.cIBAN, "
                               "tinetzahlungsinfo.cBIC"));
    cont.AddSQL(QStringLiteral("FROM    ") + ERPTableAlias(TERPTable::InetZahlungsInfo, QString()));
    cont.AddSQL(QStringLiteral("WHERE   tinetzahlungsinfo.kBestellung = ") + orderKey + QStringLiteral(" ) bd"));
}

// From the kERPVersionCustomerAddresses gate on, the customer columns come from the address table
// ka; before it, they come from the customer row k. Wherever the ka branch is chosen, the calling
// builder also joins ka through AddCustomerAddressJoin. The newer address table has no cZHaenden
// column, so cuzh is empty there, and the mail column is cMail rather than cEMail.
void TSalesStatements::AddCustomerAddressColumns(TSQLCont& cont)
{
    if (VersionAtLeast(kERPVersionCustomerAddresses)) {
        cont.AddSQL(QStringLiteral(",ka.cFirma as cufirma, ka.cAnrede as cuanrede, ka.cTitel as cutitel, ka.cVorname as "
                                   "cuvorname, ka.cName as cuname"));
        cont.AddSQL(QStringLiteral(",ka.cStrasse as custr, ka.cPLZ as cuplz, ka.cOrt as cuort, ka.cLand as culand, "
                                   "ka.cTel as cutel, ka.cFax as cufax"));
        cont.AddSQL(QStringLiteral(",'' as cuzh, ka.cISO as cuiso, ka.cMail as email, ka.cUSTID as cuvat"));
    } else {
        cont.AddSQL(QStringLiteral(",k.cFirma as cufirma, k.cAnrede as cuanrede, k.cTitel as cutitel, k.cVorname as "
                                   "cuvorname, k.cName as cuname"));
        cont.AddSQL(QStringLiteral(",k.cStrasse as custr, k.cPLZ as cuplz, k.cOrt as cuort, k.cLand as culand, "
                                   "k.cTel as cutel, k.cFax as cufax"));
        cont.AddSQL(QStringLiteral(",k.cZHaenden as cuzh, k.cISO as cuiso, k.cEMail as email, k.cUSTID as cuvat"));
    }
}

// A column with the value of the order attribute of that name; the name is bound.
void TSalesStatements::AddAttributeColumn(TSQLCont& cont, const QString& column, const QString& attribute,
                                      const QString& parameter)
{
    // In the newer generation the value sits in one of four typed columns, and the CASE turns it
    // into text by nDatenTyp. Type 0 is an integer, type 1 a decimal formatted with FORMAT 'G' in
    // de-de (so with a decimal comma), type 2 text, and type 3 a date time in style 120,
    // yyyy-mm-dd hh:mi:ss. Any other type leaves the CASE as NULL. Both the value and the
    // attribute name are read in language 0 only.
    if (VersionAtLeast(kERPVersionNewTables)) {
        cont.AddSQL(QStringLiteral(",(select top 1 CASE WHEN tFeldTyp.nDatenTyp = 0 THEN"));
        cont.AddSQL(QStringLiteral(
            "CONVERT(NVARCHAR(MAX), tAuftragAttributSprache.nWertInt) WHEN tFeldTyp.nDatenTyp = 1 THEN "
            "CONVERT(NVARCHAR(MAX), FORMAT(tAuftragAttributSprache.fWertDecimal, 'G', 'de-de')) WHEN "
            "tFeldTyp.nDatenTyp = 2 THEN CONVERT(NVARCHAR(MAX),"));
        cont.AddSQL(QStringLiteral(
            "tAuftragAttributSprache.cWertVarchar) WHEN tFeldTyp.nDatenTyp = 3 THEN CONVERT(NVARCHAR(MAX), "
            "tAuftragAttributSprache.dWertDateTime, 120) END AS cValue"));
        cont.AddSQL(QStringLiteral("FROM Verkauf.tAuftragAttribut"));
        cont.AddSQL(QStringLiteral("JOIN Verkauf.tAuftragAttributSprache ON tAuftragAttributSprache.kAuftragAttribut = "
                                   "tAuftragAttribut.kAuftragAttribut AND tAuftragAttributSprache.kSprache = 0"));
        cont.AddSQL(QStringLiteral("JOIN ") + ERPTableAlias(TERPTable::Attribut, QStringLiteral("at"))
                    + QStringLiteral(" ON at.kAttribut = tAuftragAttribut.kAttribut"));
        cont.AddSQL(QStringLiteral("JOIN ") + ERPTableAlias(TERPTable::AttributSprache, QStringLiteral("ats"))
                    + (column == QLatin1String("Cost2")
                           ? QStringLiteral(" ON (ats.kAttribut = at.kAttribut) AND (ats.kSprache = 0)")
                           : QStringLiteral(" ON ats.kAttribut = (at.kAttribut) AND (ats.kSprache = 0)")));
        cont.AddSQL(QStringLiteral("JOIN dbo.tFeldTyp ON tFeldTyp.kFeldTyp = at.kFeldTyp"));
        cont.AddSQL(QStringLiteral("where (tAuftragAttribut.kAuftrag = au.kAuftrag)"));
        // The attribute name is compared through a bound parameter, so its text never becomes part
        // of the SQL. Each caller passes its own parameter name (costunit1, costunit2,
        // depositattribute), because parameters bind by name and two columns sharing one name
        // would share one value.
        cont.AddSQL(QStringLiteral("and (ats.cName = :") + parameter + QStringLiteral(")) as ") + column);
    } else {
        // Older generation: attributes are name/value rows keyed by the order's kBestellung, and
        // the subquery takes the value of one row whose name matches.
        const QString ba = column == QLatin1String("Cost2") ? QStringLiteral("ba2") : QStringLiteral("ba1");
        cont.AddSQL(QStringLiteral(",(select top 1 ") + ba + QStringLiteral(".cValue from ")
                    + ERPTableAlias(TERPTable::BestellungAttribute, ba));
        cont.AddSQL(QStringLiteral("where (") + ba + QStringLiteral(".kBestellung = au.kBestellung) and (") + ba
                    + QStringLiteral(".cName = :") + parameter + QStringLiteral(")) as ") + column);
    }
    // Bound once per column, after the SQL lines that name the parameter.
    cont.SetParamString(parameter, attribute);
}

// Always yields both columns Cost1 and Cost2. An empty setting gives an empty-string constant, so
// the row layout does not depend on the settings.
void TSalesStatements::AddCostUnitColumns(TSQLCont& cont)
{
    const RCostUnit& cost = JTL().CostUnit;
    if (cost.OrderAttribut1.isEmpty())
        cont.AddSQL(QStringLiteral(",Cost1 = ''"));
    else
        AddAttributeColumn(cont, QStringLiteral("Cost1"), cost.OrderAttribut1, QStringLiteral("costunit1"));
    if (cost.OrderAttribut2.isEmpty())
        cont.AddSQL(QStringLiteral(",Cost2 = ''"));
    else
        AddAttributeColumn(cont, QStringLiteral("Cost2"), cost.OrderAttribut2, QStringLiteral("costunit2"));
}

// Same pattern for the Deposit column, with the constant '0' when no attribute is configured.
void TSalesStatements::AddDepositColumn(TSQLCont& cont)
{
    const QString attribute = DepositAttribute(Settings());
    if (attribute.isEmpty())
        cont.AddSQL(QStringLiteral(",Deposit = '0'"));
    else
        AddAttributeColumn(cont, QStringLiteral("Deposit"), attribute, QStringLiteral("depositattribute"));
}

// The delivery address; the credit notes' column list puts its commas at the line
// ends, so its first line comes without one.
void TSalesStatements::AddDeliveryAddressColumns(TSQLCont& cont, bool leadingComma)
{
    // Only the first line's comma depends on leadingComma; the two following lines always start
    // with one.
    cont.AddSQL((leadingComma ? QStringLiteral(",") : QString())
                + QStringLiteral("al.cFirma as alfirma, al.cAnrede as alanrede, al.cTitel as altitel, al.cVorname as "
                                 "alvorname, al.cName as alname"));
    cont.AddSQL(QStringLiteral(",al.cStrasse as alstr, al.cPLZ as alplz, al.cOrt as alort, al.cLand as alland, al.cTel as "
                               "altel, al.cFax as alfax"));
    cont.AddSQL(QStringLiteral(",al.cZusatz as alzh, al.cISO as aliso"));
}

// The invoice address of an invoice; the column of its extra line changed its name
// with the newer generation.
void TSalesStatements::AddInvoiceAddressColumns(TSQLCont& cont, const QString& extraLineColumn)
{
    // Callers pass cAdresszusatz (AddInvoiceColumns) or cZHaenden (AddOlderInvoiceColumns); both
    // land in arzh, and the other columns are the same for both.
    cont.AddSQL(QStringLiteral(",ar.cFirma as arfirma, ar.cAnrede as aranrede, ar.cTitel as artitel, ar.cVorname as "
                               "arvorname, ar.cName as arname"));
    cont.AddSQL(QStringLiteral(",ar.cStrasse as arstr, ar.cPLZ as arplz, ar.cOrt as arort, ar.cLand as arland, ar.cTel as "
                               "artel, ar.cFax as arfax"));
    cont.AddSQL(QStringLiteral(",ar.") + extraLineColumn + QStringLiteral(" as arzh"));
    cont.AddSQL(QStringLiteral(",ar.cISO as ariso"));
}

void TSalesStatements::AddShippingCurrencyColumns(TSQLCont& cont)
{
    // Versions before kERPVersionShippingCurrency get 'EUR' with factor 1, so both shipping
    // currency columns exist in every row.
    if (VersionAtLeast(kERPVersionShippingCurrency))
        cont.AddSQL(QStringLiteral(",au.cVersandlandWaehrung as ShippingCur, au.fVersandlandWaehrungFaktor as "
                                   "ShippingCurFactor"));
    else
        cont.AddSQL(QStringLiteral(",'EUR' as ShippingCur, 1 as ShippingCurFactor"));
}

// The payment method of the order's first payment, as key and as name.
void TSalesStatements::AddPaymentColumns(TSQLCont& cont)
{
    // Both subqueries read the payment table by m_orderKey, so BuildDocumentQuery must have set it
    // for the current generation. iPayment2 and Payment2 come from two separate TOP 1 subqueries,
    // one value each.
    cont.AddSQL(QStringLiteral(",(SELECT TOP 1 zah.kZahlungsart from ")
                + ERPTableAlias(TERPTable::Zahlung, QStringLiteral("zah"))
                + QStringLiteral(" where (zah.kBestellung = ") + m_orderKey + QStringLiteral(")) as iPayment2"));
    cont.AddSQL(QStringLiteral(",(SELECT TOP 1 zah.cName from ") + ERPTableAlias(TERPTable::Zahlung, QStringLiteral("zah"))
                + QStringLiteral(" where (zah.kBestellung = ") + m_orderKey + QStringLiteral(")) as Payment2"));
}

// Gross value and tax of the older generation; before 1.4 the order knows no net
// value, so the tax is summed over its positions.
void TSalesStatements::AddOlderValueColumns(TSQLCont& cont)
{
    // Both branches need bed to be joined, which the older invoice and older credit-note joins do
    // through BestellungEckdaten; the branch without a net value also needs inv on the older
    // invoice table. Example for that branch: positions 2 × (11.90 − 10.00) and 1 × (5.95 − 5.00)
    // sum to 3.80 + 0.95 = 4.75 tax.
    if (VersionAtLeast(kERPVersionCustomerAddresses))
        cont.AddSQL(QStringLiteral(",bed.fWert as gValue, bed.fWert - bed.fWertNetto as gTaxValue"));
    else
        cont.AddSQL(QStringLiteral(",bed.fWert as gValue, (select sum(tbp.nAnzahl * (tbp.fVKPreis - tbp.fVKNetto)) from "
                                   "tbestellpos as tbp where (tbp.tBestellung_kBestellung = inv.tBestellung_kBestellung)) "
                                   "as gTaxValue"));
}

void TSalesStatements::AddCustomerAddressJoin(TSQLCont& cont)
{
    // Left join on the customer's address of type 1 marked as standard. A customer without such a
    // row still appears, with null ka columns.
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Adresse, QStringLiteral("ka"))
                + QStringLiteral(" on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)"));
}

void TSalesStatements::AddPlatformExclusion(TSQLCont& cont, const QString& platforms)
{
    if (!platforms.isEmpty())
        cont.AddSQL(QStringLiteral("and (not(inv.kPlattform in (") + platforms + QStringLiteral(")))"));
}

// Invoices of the newer generation without value, when the settings leave them out.
void TSalesStatements::AddIgnoreZeroLine(TSQLCont& cont, bool countOnly)
{
    // Skipped in count mode because bed is not joined there. From kERPVersionGrossTotal on, the
    // gross total decides; before that, fWert does.
    if (!countOnly && JTL().Order.Ignore0)
        cont.AddSQL(VersionAtLeast(kERPVersionGrossTotal) ? QStringLiteral("and (bed.fVkBruttoGesamt <> 0)")
                                                          : QStringLiteral("and (bed.fWert <> 0)"));
}

// Column list shared by current invoices (cancellation false) and cancellations (true). A
// cancellation takes BillDate and Bill2Date from its dStorniert and needs alias invs; its BelegTyp
// is 171 instead of 160, and PaidAt moves to another line but exists in both. The columns rely on
// the aliases AddInvoiceJoins defines (au, aueck, al, ar, bed, k, ka, fh, pf), and on bd when
// BankData holds.
void TSalesStatements::AddInvoiceColumns(TSQLCont& cont, bool cancellation)
{
    // L only shortens the many AddSQL calls. Lines are emitted in order, and every line after the
    // first one, including those from the helpers, starts with a comma.
    const auto L = [&](const QString& line) { cont.AddSQL(line); };
    L(QStringLiteral("inv.kRechnung as PosID, fh.kFirma as kFirma, inv.nZahlungszielTage as Zahlungsziel"));
    L(QStringLiteral(",CASE WHEN (bed.nZahlungStatus = 2) THEN 'Y' ELSE 'N' END AS cBezahlt"));
    if (cancellation)
        L(QStringLiteral(",inv.kRechnung as BillID, inv.cRechnungsNr as cBillNo, '' as cVoucherNo, invs.dStorniert as "
                         "BillDate, invs.dStorniert as Bill2Date"));
    else
        L(QStringLiteral(",inv.kRechnung as BillID, inv.cRechnungsNr as cBillNo, '' as cVoucherNo, inv.dErstellt as "
                         "BillDate, inv.dErstellt as Bill2Date"));
    L(QStringLiteral(",'' as OrderLedger"));
    L(QStringLiteral(",au.fFaktor"));
    L(QStringLiteral(",inv.cExterneAuftragsnummer as cInetBestellNr"));
    if (cancellation)
        L(QStringLiteral(",inv.kVersandArt, inv.kVersandArt as Versandart, inv.dValutadatum as PaidAt"));
    else
        L(QStringLiteral(",inv.kVersandArt, inv.kVersandArt as Versandart"));
    L(QStringLiteral(",au.cAuftragsNr as cOrderNo"));
    L(QStringLiteral(",au.kKunde as kkey, inv.kPlattform as nPlatform"));
    L(QStringLiteral(",au.nSteuereinstellung as nUStFrei"));
    // Gutschein is a constant zero cast to DECIMAL(25, 13), so the column keeps a decimal type
    // rather than the type of a bare literal.
    L(QStringLiteral(",ISNULL(CAST(0.0 AS DECIMAL(25, 13)), 0.0) AS Gutschein"));
    L(QStringLiteral(",au.dVoraussichtlichesLieferdatum as dLieferdatum"));
    if (cancellation)
        L(QStringLiteral(",aueck.dLetzterVersand as dVersandt"));
    else
        L(QStringLiteral(",aueck.dLetzterVersand as dVersandt, inv.dValutadatum as PaidAt"));
    L(QStringLiteral(",inv.kZahlungsArt as iPayment"));
    L(QStringLiteral(",inv.cKundeUstId as SVatID, inv.cVersandlandISO, inv.cUstId as CountryVatID"));
    L(QStringLiteral(",inv.cZahlungsart as Payment"));
    L(QStringLiteral(",inv.cWaehrung as Cur"));
    L(QStringLiteral(",au.cVersandlandWaehrung as ShippingCur, au.fVersandlandWaehrungFaktor as ShippingCurFactor"));
    L(QStringLiteral(", pf.cID as Platform, au.dErstellt as OrderDate"));
    AddDeliveryAddressColumns(cont, true);
    // The order's customer VAT id exists only from kERPVersionOrderCustomerVatId on; older
    // versions get an empty alvat.
    if (!VersionAtLeast(kERPVersionOrderCustomerVatId))
        L(QStringLiteral(",'' as alvat"));
    else if (cancellation)
        L(QStringLiteral(",au.cKundeUstId as alvat"));
    else
        L(QStringLiteral(",au.cKundeUstId  as alvat"));
    L(QStringLiteral(",k.nDebitorennr as debino"));
    AddCustomerAddressColumns(cont);
    L(QStringLiteral(",k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay"));
    L(QStringLiteral(",inv.cKundennr as custno"));
    AddInvoiceAddressColumns(cont, QStringLiteral("cAdresszusatz"));
    L(QStringLiteral(",inv.cKundeUstId as arvat, inv.cUstId as CountryVatID"));
    if (BankData(Settings()))
        L(QStringLiteral(",bd.cBankName, bd.cBLZ, bd.cKontoNr, bd.cInhaber, bd.cIBAN, bd.cBIC"));
    // Gross value and tax come from the invoice's own totals; for example, gross 119.00 and net
    // 100.00 give gTaxValue 19.00.
    L(QStringLiteral(",bed.fVkBruttoGesamt as gValue, bed.fVkBruttoGesamt - bed.fVkNettoGesamt as gTaxValue"));
    AddCostUnitColumns(cont);
    AddDepositColumn(cont);
    // The document kind is a fixed number per builder: 160 for invoices, 171 for cancellations,
    // and 170 in the credit-note value columns.
    L(cancellation ? QStringLiteral(",BelegTyp = 171") : QStringLiteral(",BelegTyp = 160"));
    // TOP 1 keeps the subquery scalar, since SQL Server fails a select-list subquery that returns
    // more than one row.
    L(QStringLiteral(",(SELECT TOP 1 dVersanddatum from tVersandInfo as vi where (vi.kBestellung = au.kAuftrag)) as "
                     "dVersandt2"));
    AddPaymentColumns(cont);
    // auliso is the ISO code of the order's address of type 0; the older builders and the credit
    // notes write '' instead.
    L(QStringLiteral(",(select TOP 1 aul.cISO from ") + ERPTableAlias(TERPTable::AuftragAdresse, QStringLiteral("aul"))
      + QStringLiteral(" where (aul.kAuftrag = au.kAuftrag) and (aul.nTyp = 0)) as auliso"));
}

// Joins 2 to 10 of the invoices (after the from line).
void TSalesStatements::AddInvoiceJoins(TSQLCont& cont, bool countOnly, bool)
{
    const auto L = [&](const QString& line) { cont.AddSQL(line); };
    // The invoice is linked to its order through its positions: au is the order of one position
    // picked by TOP 1. The left join lets an invoice without positions keep its row, with null
    // order columns.
    L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Auftrag, QStringLiteral("au")));
    L(QStringLiteral("on au.kAuftrag = (SELECT TOP 1 invpos.kAuftrag from ")
      + ERPTableAlias(TERPTable::RechnungPosition, QStringLiteral("invpos"))
      + QStringLiteral(" where (invpos.kRechnung = inv.kRechnung))"));
    L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::AuftragEckdaten, QStringLiteral("aueck"))
      + QStringLiteral(" on aueck.kAuftrag = au.kAuftrag"));
    // al and ar are inner joins on the invoice's address rows of types 0 and 1, so only invoices
    // having both rows are read. They stay in count mode and therefore restrict counts as well.
    L(QStringLiteral("join ") + ERPTableAlias(TERPTable::RechnungAdresse, QStringLiteral("al"))
      + QStringLiteral(" on (al.kRechnung = inv.kRechnung) and (al.nTyp = 0)"));
    L(QStringLiteral("join ") + ERPTableAlias(TERPTable::RechnungAdresse, QStringLiteral("ar"))
      + QStringLiteral(" on (ar.kRechnung = inv.kRechnung) and (ar.nTyp = 1)"));
    // bed and k feed only columns and read-mode conditions, so a count leaves them out.
    // AddIgnoreZeroLine and AddCustomerLine are skipped in count mode for the same reason.
    if (!countOnly) {
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::RechnungEckdaten, QStringLiteral("bed"))
          + QStringLiteral(" on (bed.kRechnung = inv.kRechnung)"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Kunde, QStringLiteral("k"))
          + QStringLiteral(" on k.kKunde = inv.kKunde+0"));
    }
    // fh supplies kFirma and is joined in count mode too.
    L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::FirmaHistory, QStringLiteral("fh"))
      + QStringLiteral(" on (fh.kFirmaHistory = inv.kFirmaHistory)"));
    // ka, za and pf are needed only by the column list, so they are left out of counts.
    if (!countOnly) {
        AddCustomerAddressJoin(cont);
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Zahlungsart, QStringLiteral("za"))
          + QStringLiteral(" on (za.kZahlungsart = au.kZahlungsArt)"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Plattform, QStringLiteral("pf"))
          + QStringLiteral(" on (pf.nPlattform = inv.kPlattform)"));
    }
}

// Current-generation invoices from the newer invoice table. The pieces follow the fixed SQL order:
// columns, from, joins, bank OUTER APPLY, where with the selection, company filter, platform and
// payment exclusions, the nIstEntwurf = 0 condition, zero values, customer, order by.
// m_erp.BuildInFilter writes the company filter on inv.kFirmaHistory with the prefix "and ", so it
// slots in after the where.
void TSalesStatements::BuildCurrentInvoiceQuery(TSQLCont& cont, const QString& paymentFilter, bool countOnly,
                                                const QString& platforms)
{
    const auto L = [&](const QString& line) { cont.AddSQL(line); };
    QString companyFilter;
    if (!countOnly)
        AddInvoiceColumns(cont, false);
    L(QStringLiteral("from ") + ERPTableAlias(TERPTable::Rechnung, QStringLiteral("inv")));
    AddInvoiceJoins(cont, countOnly, false);
    if (BankData(Settings()))
        AddBankBlock(cont, QStringLiteral("au.kAuftrag"));
    AddSelection(cont, QStringLiteral("inv.dErstellt"), QStringLiteral("inv.kRechnung"), Selection.LastInvoiceID);
    m_erp.BuildInFilter(companyFilter, QStringLiteral("and "), QStringLiteral("inv.kFirmaHistory"), false, true);
    L(companyFilter);
    AddPlatformExclusion(cont, platforms);
    AddPaymentLine(cont, paymentFilter);
    L(QStringLiteral("and (inv.nIstEntwurf = 0)"));
    AddIgnoreZeroLine(cont, countOnly);
    if (!countOnly)
        AddCustomerLine(cont);
    AddOrder(cont, QStringLiteral("inv.dErstellt"), QStringLiteral("inv.kRechnung"), countOnly);
}

// Older-generation counterpart of AddInvoiceColumns: the older invoice table is joined to the
// order table, and most fields are read from the order au. Columns a version lacks become
// constants: alvat and arvat '' and dVersandt2 null before kERPVersionAddressVatIds. SVatID and
// cVersandlandISO are only present from kERPVersionShipFromCountry on.
void TSalesStatements::AddOlderInvoiceColumns(TSQLCont& cont)
{
    const auto L = [&](const QString& line) { cont.AddSQL(line); };
    const bool v10001 = VersionAtLeast(kERPVersionShipFromCountry);
    const bool v10051 = VersionAtLeast(kERPVersionAddressVatIds);
    // PosID is the order key here, whereas the current columns use the invoice key.
    // PositionDocumentKey likewise selects older invoice positions by bp.tBestellung_kBestellung.
    L(QStringLiteral("au.kBestellung as PosID, inv.kFirma, inv.nZahlungsziel as Zahlungsziel"));
    L(QStringLiteral(",inv.cBezahlt"));
    L(QStringLiteral(",inv.kRechnung as BillID, inv.cRechnungsNr as cBillNo, '' as cVoucherNo, inv.dErstellt as "
                     "BillDate, inv.dErstellt as Bill2Date"));
    L(QStringLiteral(",inv.cErloeskonto as OrderLedger"));
    L(QStringLiteral(",au.fFaktor"));
    L(QStringLiteral(",au.cInetBestellNr"));
    L(QStringLiteral(",au.tVersandArt_kVersandArt as kVersandArt, au.tVersandArt_kVersandArt as Versandart"));
    L(QStringLiteral(",au.cBestellNr as cOrderNo"));
    L(QStringLiteral(",au.tKunde_kKunde as kkey, au.nPlatform"));
    L(QStringLiteral(",au.nUStFrei,au.fGutschein as Gutschein"));
    L(QStringLiteral(",au.dLieferdatum, au.dVersandt, au.dBezahlt as PaidAt"));
    L(QStringLiteral(",au.kZahlungsArt as iPayment"));
    if (v10001)
        L(QStringLiteral(",au.cUstId as SVatID, au.cVersandlandISO"));
    L(QStringLiteral(",za.cName as Payment"));
    L(QStringLiteral(",au.cWaehrung as Cur"));
    AddShippingCurrencyColumns(cont);
    L(QStringLiteral(", pf.cID as Platform, au.dErstellt as OrderDate"));
    AddDeliveryAddressColumns(cont, true);
    if (v10051)
        L(QStringLiteral(",(select liadr.cUSTID from ") + ERPTableAlias(TERPTable::Adresse, QStringLiteral("liadr"))
          + QStringLiteral(" where (liadr.kAdresse = au.tAdresse_kAdresse)) as alvat"));
    else
        L(QStringLiteral(",'' as alvat"));
    L(QStringLiteral(",k.nDebitorennr as debino"));
    AddCustomerAddressColumns(cont);
    L(QStringLiteral(",k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay"));
    L(QStringLiteral(",ar.cKundenNr as custno"));
    AddInvoiceAddressColumns(cont, QStringLiteral("cZHaenden"));
    L(v10051 ? QStringLiteral(", ka.cUSTID as arvat") : QStringLiteral(", '' as arvat"));
    if (BankData(Settings()))
        L(QStringLiteral(",bd.cBankName, bd.cBLZ, bd.cKontoNr, bd.cInhaber, bd.cIBAN, bd.cBIC"));
    AddOlderValueColumns(cont);
    AddCostUnitColumns(cont);
    AddDepositColumn(cont);
    L(QStringLiteral(",BelegTyp = 160"));
    if (v10051)
        L(QStringLiteral(",(SELECT TOP 1 dVersanddatum from tVersandInfo as vi where (vi.kBestellung = ")
          + m_orderKey + QStringLiteral(")) as dVersandt2"));
    else
        L(QStringLiteral(",null as dVersandt2"));
    AddPaymentColumns(cont);
    L(QStringLiteral(",'' as auliso"));
}

// Dispatches by generation after the shared select frame. The platform list is validated once,
// then handed to the current builder or used in the older join.
void TSalesStatements::BuildInvoiceQuery(TSQLCont& cont, const QString& paymentFilter, bool countOnly)
{
    const auto L = [&](const QString& line) { cont.AddSQL(line); };
    const TGloJTL& jtl = JTL();
    const QString platforms = ValidatedKeyList(Selection.ExcludedPlatforms);
    QString companyFilter;
    AddFrameStart(cont, countOnly);

    // The frame is already written, so both generations continue right after it, with the columns
    // or, in count mode, with the from line.
    if (VersionAtLeast(kERPVersionNewTables)) {
        BuildCurrentInvoiceQuery(cont, paymentFilter, countOnly, platforms);
        return;
    }

    // Older generation: orders in tBestellung, invoices in tRechnung.
    const bool v1004 = VersionAtLeast(kERPVersionCustomerAddresses);
    if (!countOnly)
        AddOlderInvoiceColumns(cont);
    L(QStringLiteral("from ") + ERPTableAlias(TERPTable::RechnungAlt, QStringLiteral("inv")));
    // Inner join: an older invoice whose order row is missing is not read.
    L(QStringLiteral("join ") + ERPTableAlias(TERPTable::Bestellung, QStringLiteral("au"))
      + QStringLiteral(" on au.kBestellung = inv.tBestellung_kBestellung+0"));
    // The platform exclusion is an extra condition of this inner join, so it drops invoices
    // exactly as a where line would.
    if (!platforms.isEmpty())
        L(QStringLiteral("and (not(au.nPlatform in (") + platforms + QStringLiteral(")))"));
    // The older order row points to its delivery and invoice address rows by key; left joins keep
    // orders lacking one.
    L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Lieferadresse, QStringLiteral("al"))
      + QStringLiteral(" on (al.kLieferAdresse = au.kLieferAdresse)"));
    L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Rechnungsadresse, QStringLiteral("ar"))
      + QStringLiteral(" on (ar.kRechnungsAdresse = au.kRechnungsAdresse)"));
    if (!countOnly) {
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::BestellungEckdaten, QStringLiteral("bed"))
          + QStringLiteral(" on (bed.kBestellung = au.kBestellung)"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Kunde, QStringLiteral("k"))
          + QStringLiteral(" on k.kKunde = au.tKunde_kKunde+0"));
        if (v1004)
            AddCustomerAddressJoin(cont);
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Zahlungsart, QStringLiteral("za"))
          + QStringLiteral(" on (za.kZahlungsart = au.kZahlungsArt)"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Plattform, QStringLiteral("pf"))
          + QStringLiteral(" on (pf.nPlattform = au.nPlatform)"));
    }
    // Added in count mode too; the OUTER APPLY with TOP 1 yields exactly one row per invoice, so
    // it does not change the count.
    if (BankData(Settings()))
        AddBankBlock(cont, QStringLiteral("au.kBestellung"));
    AddSelection(cont, QStringLiteral("inv.dErstellt"), QStringLiteral("inv.kRechnung"), Selection.LastInvoiceID);
    // The filter column is inv.kFirma here, while the newer builders filter on inv.kFirmaHistory.
    m_erp.BuildInFilter(companyFilter, QStringLiteral("and "), QStringLiteral("inv.kFirma"), true, false);
    L(companyFilter);
    AddPaymentLine(cont, paymentFilter);
    // Same zero-value rule as AddIgnoreZeroLine's fWert form, and likewise skipped in count mode,
    // where bed is not joined.
    if (!countOnly && jtl.Order.Ignore0)
        L(QStringLiteral("and (bed.fWert <> 0)"));
    if (!countOnly)
        AddCustomerLine(cont);
    AddOrder(cont, QStringLiteral("inv.dErstellt"), QStringLiteral("inv.kRechnung"), countOnly);
}

// Cancellations are read from the cancellation table, joined to the invoice they belong to, and
// then share AddInvoiceColumns and AddInvoiceJoins with current invoices. The selection and sort
// date is the cancellation date, while key mode still compares inv.kRechnung with LastInvoiceID.
// Only newer-generation tables appear here.
void TSalesStatements::BuildCancellationQuery(TSQLCont& cont, const QString& paymentFilter, bool countOnly)
{
    const auto L = [&](const QString& line) { cont.AddSQL(line); };
    const QString platforms = ValidatedKeyList(Selection.ExcludedPlatforms);
    QString companyFilter;
    AddFrameStart(cont, countOnly);
    if (!countOnly)
        AddInvoiceColumns(cont, true);
    L(QStringLiteral("from Rechnung.tRechnungStorno as invs (NOLOCK)"));
    L(QStringLiteral("join ") + ERPTableAlias(TERPTable::Rechnung, QStringLiteral("inv"))
      + QStringLiteral(" on inv.kRechnung = invs.kRechnung"));
    AddInvoiceJoins(cont, countOnly, true);
    // Unlike the current invoices, the bank block is left out in count mode.
    if (!countOnly && BankData(Settings()))
        AddBankBlock(cont, QStringLiteral("au.kAuftrag"));
    AddSelection(cont, QStringLiteral("invs.dStorniert"), QStringLiteral("inv.kRechnung"), Selection.LastInvoiceID);
    // Cancellations that carry a kStornoGutschrift are not selected here.
    L(QStringLiteral("and (invs.kStornoGutschrift is null)"));
    m_erp.BuildInFilter(companyFilter, QStringLiteral("and "), QStringLiteral("inv.kFirmaHistory"), false, true);
    L(companyFilter);
    AddPlatformExclusion(cont, platforms);
    AddPaymentLine(cont, paymentFilter);
    AddIgnoreZeroLine(cont, countOnly);
    if (!countOnly)
        AddCustomerLine(cont);
    AddOrder(cont, QStringLiteral("invs.dStorniert"), QStringLiteral("inv.kRechnung"), countOnly);
}

// Built in four parts that must run in this order, since each appends to the same statement: the
// head, address and value columns (all skipped in count mode), then the from line and joins, then
// the conditions and order by. The credit-note joins do not change in count mode, so
// AddCustomerLine applies to counts too.
void TSalesStatements::BuildCreditNoteQuery(TSQLCont& cont, const QString& paymentFilter, bool countOnly)
{
    AddFrameStart(cont, countOnly);
    if (!countOnly) {
        AddCreditNoteHeadColumns(cont);
        AddCreditNoteAddressColumns(cont);
        AddCreditNoteValueColumns(cont);
    }
    AddCreditNoteJoins(cont);
    AddCreditNoteConditions(cont, paymentFilter, countOnly);
}

// The credit note's keys, numbers, dates and order values.
void TSalesStatements::AddCreditNoteHeadColumns(TSQLCont& cont)
{
    const auto L = [&](const QString& line) { cont.AddSQL(line); };
    const bool v16 = VersionAtLeast(kERPVersionNewTables);
    // True only for version key texts that sort strictly after kERPVersionBeforePlatforms.
    // Together with v16, it decides whether the platform columns come from gu and pf or are the
    // constant 0.
    const bool platformColumn = m_erp.WawiInfo().VersionKey.compare(kERPVersionBeforePlatforms) > 0;
    L(QStringLiteral("gu.kGutschrift as PosID, gu.cWaehrung as Cur, gu.fFaktor, "));
    L(QStringLiteral("gu.kFirma, gu.kGutschrift as BillID, gu.cGutschriftNr as cVoucherNo, gu.dErstellt as BillDate,"));
    // The head lines put their commas at the line ends, so this line ends without one and every
    // later line starts with a comma.
    L(QStringLiteral("inv.cRechnungsNr as cBillNo, inv.dErstellt as Bill2Date"));
    if (v16) {
        L(QStringLiteral(",au.kVersandArt"));
        L(QStringLiteral(",au.dVoraussichtlichesLieferdatum as dLieferdatum, au.dAuslieferdatum as dVersandt"));
        L(QStringLiteral(",inv.cExterneAuftragsnummer as cInetBestellNr"));
        L(QStringLiteral(",au.cAuftragsNr as cOrderNo, au.nSteuereinstellung as nUStFrei, 0 as PaidAt"));
    } else {
        L(QStringLiteral(",au.tVersandArt_kVersandArt as kVersandArt, au.dLieferdatum, au.dVersandt, 0 as PaidAt"));
        L(QStringLiteral(",au.cInetBestellNr, au.cBestellNr as cOrderNo, au.nUStFrei"));
    }
    L(QStringLiteral(", '' as Versandart"));
    L(QStringLiteral(", au.dErstellt as OrderDate"));
    L(QStringLiteral(",'' as cBezahlt"));
    L(QStringLiteral(",gu.cErloeskonto as OrderLedger"));
    L(v16 ? QStringLiteral(",au.cUstId as SVatID, inv.cVersandlandISO")
          : QStringLiteral(",au.cUstId as SVatID, au.cVersandlandISO"));
    L(QStringLiteral(",0 as Gutschein"));
    AddShippingCurrencyColumns(cont);
    // pf is joined in AddCreditNoteJoins under the same test, v16 or platformColumn, so the two
    // tests must stay in step.
    if (v16 || platformColumn)
        L(QStringLiteral(",gu.kPlattform as nPlatform, pf.cID as Platform"));
    else
        L(QStringLiteral(",0 as nPlatform, 0 as Platform"));
    L(QStringLiteral(",k.nDebitorennr as debino "));
}

// The customer's, the delivery and the invoice address.
void TSalesStatements::AddCreditNoteAddressColumns(TSQLCont& cont)
{
    const auto L = [&](const QString& line) { cont.AddSQL(line); };
    const bool v16 = VersionAtLeast(kERPVersionNewTables);
    const bool v10051 = VersionAtLeast(kERPVersionAddressVatIds);
    // The alvat subquery below is used only for version keys that sort strictly after
    // kERPVersionAddressVatIds; arvat further down uses VersionAtLeast with that gate.
    const bool afterV10051 = m_erp.WawiInfo().VersionKey.compare(kERPVersionAddressVatIds) > 0;
    AddCustomerAddressColumns(cont);
    // This line ends with a comma, which is why AddDeliveryAddressColumns is called without its
    // leading one.
    L(QStringLiteral(",k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay,"));
    AddDeliveryAddressColumns(cont, false);
    if (v16)
        L(VersionAtLeast(kERPVersionOrderCustomerVatId) ? QStringLiteral(",au.cKundeUstId  as alvat")
                                                        : QStringLiteral(",'' as alvat"));
    else if (afterV10051)
        L(QStringLiteral(",(select liadr.cUSTID from ") + ERPTableAlias(TERPTable::Adresse, QStringLiteral("liadr"))
          + QStringLiteral(" where (liadr.kAdresse = au.tAdresse_kAdresse)) as alvat"));
    else
        L(QStringLiteral(",'' as alvat"));
    // custno comes from the invoice in the newer generation and from the invoice address row in
    // the older one.
    L(v16 ? QStringLiteral(",inv.cKundenNr as custno") : QStringLiteral(",ar.cKundenNr as custno"));
    L(QStringLiteral(",ar.cFirma as arfirma, ar.cAnrede as aranrede, ar.cTitel as artitel, ar.cVorname as "
                     "arvorname, ar.cName as arname,"));
    L(QStringLiteral("ar.cStrasse as arstr, ar.cPLZ as arplz, ar.cOrt as arort, ar.cLand as arland, ar.cTel as "
                     "artel, ar.cFax as arfax,"));
    L(v16 ? QStringLiteral("ar.cZusatz as arzh,") : QStringLiteral("ar.cZHaenden as arzh,"));
    L(QStringLiteral("ar.cISO as ariso"));
    // In the newer generation, both VAT ids come from the invoice the credit note refers to.
    if (v16)
        L(QStringLiteral(",inv.cKundeUstId as arvat, inv.cUstId as CountryVatID"));
    else
        L(v10051 ? QStringLiteral(", ka.cUSTID as arvat") : QStringLiteral(", '' as arvat"));
}

// Payment, amounts, kind and cost units.
void TSalesStatements::AddCreditNoteValueColumns(TSQLCont& cont)
{
    const auto L = [&](const QString& line) { cont.AddSQL(line); };
    const bool v16 = VersionAtLeast(kERPVersionNewTables);
    L(QStringLiteral(",au.kZahlungsArt as iPayment, za.cName as Payment"));
    L(QStringLiteral(",gu.fPreis as gValue"));
    L(QStringLiteral(",BelegTyp = 170"));
    L(QStringLiteral(",null as dVersandt2"));
    if (v16) {
        L(QStringLiteral(",aueck.fWertBrutto as gValue, aueck.fWertBrutto - aueck.fWertNetto as gTaxValue"));
        L(QStringLiteral(",'' as auliso"));
        AddPaymentColumns(cont);
        // iPayment3 follows the credit note's positions to the invoice positions they refer to,
        // and from there to those invoices. It takes one payment method and is correlated on
        // gu.kGutschrift, so it is evaluated for each credit note.
        L(QStringLiteral(",(select distinct TOP 1 bill.kZahlungsart from tgutschrift as gu1"));
        L(QStringLiteral("join tGutschriftPos as gp on gp.tGutschrift_kGutschrift = gu1.kGutschrift"));
        L(QStringLiteral("join ") + ERPTableAlias(TERPTable::RechnungPosition, QStringLiteral("rp"))
          + QStringLiteral(" on rp.kRechnungPosition = gp.kRechnungPosition"));
        L(QStringLiteral("join ") + ERPTableAlias(TERPTable::Rechnung, QStringLiteral("bill"))
          + QStringLiteral(" on bill.kRechnung = rp.kRechnung"));
        L(QStringLiteral("where (gu1.kGutschrift = gu.kGutschrift)) as iPayment3"));
    } else {
        // Gross value and tax are taken as for older invoices, through bed and inv, which
        // AddCreditNoteJoins joins in its older branch.
        AddOlderValueColumns(cont);
        AddPaymentColumns(cont);
        L(QStringLiteral(",''as auliso"));
    }
    AddCostUnitColumns(cont);
    AddDepositColumn(cont);
}

// The credit notes with their customer, invoice, order, addresses and payment.
void TSalesStatements::AddCreditNoteJoins(TSQLCont& cont)
{
    const auto L = [&](const QString& line) { cont.AddSQL(line); };
    const bool v16 = VersionAtLeast(kERPVersionNewTables);
    const bool v1004 = VersionAtLeast(kERPVersionCustomerAddresses);
    const bool platformColumn = m_erp.WawiInfo().VersionKey.compare(kERPVersionBeforePlatforms) > 0;
    // Every join here is a left join, so a credit note without invoice, order, address or payment
    // method still yields a row, with nulls in those columns.
    L(QStringLiteral("from ") + ERPTableAlias(TERPTable::Gutschrift, QStringLiteral("gu")));
    L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Kunde, QStringLiteral("k"))
      + QStringLiteral(" on (k.kKunde = gu.kKunde)"));
    if (v16) {
        AddCustomerAddressJoin(cont);
        // In the newer generation the order is reached as for invoices, through one position of
        // the credit note's invoice picked by TOP 1.
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Rechnung, QStringLiteral("inv"))
          + QStringLiteral(" on inv.kRechnung = gu.kRechnung"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Auftrag, QStringLiteral("au")));
        L(QStringLiteral("on au.kAuftrag = (SELECT TOP 1 invpos.kAuftrag from ")
          + ERPTableAlias(TERPTable::RechnungPosition, QStringLiteral("invpos"))
          + QStringLiteral(" where (invpos.kRechnung = inv.kRechnung))"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Rechnungsadresse, QStringLiteral("ar"))
          + QStringLiteral(" on (ar.kRechnungsAdresse = gu.kRechnungsAdresse)"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::RechnungAdresse, QStringLiteral("al"))
          + QStringLiteral(" on (al.kRechnung = inv.kRechnung) and (al.nTyp = 0)"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Zahlungsart, QStringLiteral("za"))
          + QStringLiteral(" on za.kZahlungsart = au.kZahlungsArt"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Plattform, QStringLiteral("pf"))
          + QStringLiteral(" on (gu.kPlattform = pf.nPlattform)"));
        // aueck supplies fWertBrutto and fWertNetto for the newer value columns.
        L(QStringLiteral("left join Verkauf.tAuftragEckdaten as aueck on aueck.kAuftrag = au.kAuftrag"));
    } else {
        if (v1004)
            AddCustomerAddressJoin(cont);
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::RechnungAlt, QStringLiteral("inv"))
          + QStringLiteral(" on inv.kRechnung = gu.kRechnung"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Bestellung, QStringLiteral("au"))
          + QStringLiteral(" on au.kBestellung = inv.tBestellung_kBestellung"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Rechnungsadresse, QStringLiteral("ar"))
          + QStringLiteral(" on ar.kRechnungsAdresse = gu.kRechnungsAdresse"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Lieferadresse, QStringLiteral("al"))
          + QStringLiteral(" on (al.kLieferAdresse = au.kLieferAdresse+0)"));
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Zahlungsart, QStringLiteral("za"))
          + QStringLiteral(" on za.kZahlungsart = au.kZahlungsArt"));
        if (platformColumn)
            L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Plattform, QStringLiteral("pf"))
              + QStringLiteral(" on (gu.kPlattform = pf.nPlattform)"));
        // bed is joined only in the older branch, where AddOlderValueColumns reads it.
        L(QStringLiteral("left join ") + ERPTableAlias(TERPTable::BestellungEckdaten, QStringLiteral("bed"))
          + QStringLiteral(" on (bed.kBestellung = au.kBestellung)"));
    }
}

// The selected period or keys, the filters of the client and the order.
void TSalesStatements::AddCreditNoteConditions(TSQLCont& cont, const QString& paymentFilter, bool countOnly)
{
    const auto L = [&](const QString& line) { cont.AddSQL(line); };
    const TGloJTL& jtl = JTL();
    const QString platforms = ValidatedKeyList(Selection.ExcludedPlatforms);
    const bool v16 = VersionAtLeast(kERPVersionNewTables);
    const bool platformColumn = m_erp.WawiInfo().VersionKey.compare(kERPVersionBeforePlatforms) > 0;
    QString companyFilter;
    AddSelection(cont, QStringLiteral("gu.dErstellt"), QStringLiteral("gu.kGutschrift"), Selection.LastVoucherID);
    // In the newer generation, credit notes with an empty number are skipped.
    if (v16)
        L(QStringLiteral("and (gu.cGutschriftNr <> '')"));
    // Zero-value credit notes are judged by gu.fPreis under VoucherIgnore0, a setting separate
    // from the invoices' Order.Ignore0; this line also applies to counts.
    if (jtl.VoucherIgnore0)
        L(QStringLiteral("and (gu.fPreis <> 0)"));
    // The is null test keeps credit notes without a platform, which not(... in ...) alone would
    // drop because a comparison with NULL is unknown. Without the platform column, no exclusion is
    // written.
    if (platformColumn && !platforms.isEmpty())
        L(QStringLiteral("and (not(gu.kPlattform in (") + platforms + QStringLiteral(")) or gu.kPlattform is null)"));
    // Credit notes carry kFirma in both generations, so the company filter uses gu.kFirma.
    m_erp.BuildInFilter(companyFilter, QStringLiteral("and "), QStringLiteral("gu.kFirma"), true, false);
    L(companyFilter);
    AddPaymentLine(cont, paymentFilter);
    AddCustomerLine(cont);
    AddOrder(cont, QStringLiteral("gu.dErstellt"), QStringLiteral("gu.kGutschrift"), countOnly);
}

// Price, discount, quantity, name, article number, VAT rate, tax class and
// ERP ledger of a position; p: the alias of the position table with its dot.
QStringList TSalesStatements::PositionValueColumns(int variant, const QString& p) const
{
    QStringList sql;
    // PositionSQL sets the variant: 1 and 2 are the older and newer credit-note positions, 3 and 4
    // the older and newer positions of prefixes R and S. Variant 4 derives its unit price from the
    // gross total: fVKBruttoGesamt 59.50 over fAnzahl 5 gives 11.90, and quantity 0 gives 0
    // instead of a division by zero. Its discount is the constant 0.
    if (variant == 4)
        sql << QStringLiteral("CASE bp.fAnzahl WHEN 0 THEN 0 ELSE bpe.fVKBruttoGesamt / bp.fAnzahl END as fVKPreis")
            << QStringLiteral(",0 as fRabatt");
    else
        sql << p + QStringLiteral("fVKPreis as fVKPreis") << QLatin1Char(',') + p + QStringLiteral("fRabatt as fRabatt");
    sql << QLatin1Char(',') + p + QStringLiteral("fVKNetto as fVKNetto");
    sql << (variant == 4 ? QStringLiteral(",bp.fAnzahl as nAnzahl") : QLatin1Char(',') + p + QStringLiteral("nAnzahl as nAnzahl"));
    sql << (variant == 4 ? QStringLiteral(",bp.cName as cString") : QLatin1Char(',') + p + QStringLiteral("cString as cString"));
    sql << QLatin1Char(',') + p + QStringLiteral("cArtNr as cArtNr") << QLatin1Char(',') + p + QStringLiteral("fMwSt as fMwSt");
    // The tax class comes from the position in variant 4 and from the article otherwise, using the
    // art join that PositionFrom adds for every variant.
    sql << (variant == 4 ? QStringLiteral(",bp.kSteuerklasse as kSteuerklasse") : QStringLiteral(",art.kSteuerklasse as kSteuerklasse"));
    // Only variant 3 reads a revenue ledger, from the article; the other variants get ''.
    sql << (variant == 3 ? QStringLiteral(",art.cErloeskonto as cErloeskonto") : QStringLiteral(",'' as cErloeskonto"));
    return sql;
}

// Item type, purchase prices, article key and part-list key.
QStringList TSalesStatements::PositionKeyColumns(int variant) const
{
    QStringList sql;
    switch (variant) {
    // Credit-note variants 1 and 2 negate both purchase prices, and the article key comes from the
    // credit position gp.
    case 1:
        sql << QStringLiteral(",bp.nType as nType") << QStringLiteral(",-bp.fEKNetto as bEKNetto")
            << QStringLiteral(",gp.tArtikel_kArtikel as ArtID") << QStringLiteral(",bp.kBestellStueckliste as kBestellStueckliste")
            << QStringLiteral(",-art.fEKNetto as aEKNetto");
        break;
    case 2:
        // Variant 2 falls back to the invoice position rp when the order position bp has no value:
        // bp.fEKNetto null with rp.fEkNetto 4.20 gives bEKNetto -4.20. Each IIF tests its own
        // column, so nType and the price can come from different rows.
        sql << QStringLiteral(",IIF (bp.nType is null, rp.nType, bp.nType) as nType")
            << QStringLiteral(",IIF (bp.fEKNetto is null, -rp.fEkNetto, -bp.fEKNetto) as bEKNetto")
            << QStringLiteral(",gp.tArtikel_kArtikel as ArtID") << QStringLiteral(",bp.kAuftragStueckliste as kBestellStueckliste")
            << QStringLiteral(",-art.fEKNetto as aEKNetto");
        break;
    case 3:
        sql << QStringLiteral(",bp.nType as nType") << QStringLiteral(",bp.fEKNetto as bEKNetto")
            << QStringLiteral(",bp.tArtikel_kArtikel as ArtID") << QStringLiteral(",bp.kBestellStueckliste as kBestellStueckliste")
            << QStringLiteral(",art.fEKNetto as aEKNetto");
        break;
    // Variant 4 reads the newer invoice position, whose part-list key column is
    // kStuecklisteRechnungPos, aliased kBestellStueckliste like the others.
    default:
        sql << QStringLiteral(",bp.nType as nType") << QStringLiteral(",bp.fEKNetto as bEKNetto")
            << QStringLiteral(",bp.kArtikel as ArtID") << QStringLiteral(",bp.kStuecklisteRechnungPos as kBestellStueckliste")
            << QStringLiteral(",art.fEKNetto as aEKNetto");
        break;
    }
    return sql;
}

// The warehouse the position left from (where the edition keeps warehouses).
QStringList TSalesStatements::PositionWarehouseColumn(const QString& warehouseKey) const
{
    QStringList sql;
    if (Edition().Warehouse) {
        // Follows the position through its delivery note position and stock issue to the storage
        // bin, and takes the bin's warehouse; TOP 1 keeps one value when several issue rows match.
        // warehouseKey is the order position key chosen by PositionSQL, for example
        // rp.kAuftragPosition for newer credit notes.
        sql << QStringLiteral(",(select top 1 wlp.kWarenLager from tLieferscheinPos as lsp")
            << QStringLiteral("join tWarenLagerAusgang as wla on (wla.kLieferscheinPos = lsp.kLieferscheinPos)")
            << QStringLiteral("join ") + ERPTableAlias(TERPTable::WarenlagerPlatz, QStringLiteral("wlp"))
                   + QStringLiteral(" on (wlp.kWarenLagerPlatz = wla.kWarenLagerPlatz)")
            << QStringLiteral("where (lsp.kBestellPos = ") + warehouseKey + QStringLiteral(")) as kWarenLager");
    } else {
        // Without the warehouse edition the column is the constant 0, so it is present in every
        // variant.
        sql << QStringLiteral(", 0 as kWarenLager");
    }
    return sql;
}

// The purchase price of a part list per unit (where the client books inventory in the sale).
QStringList TSalesStatements::PositionPartListPriceColumn(int variant) const
{
    QStringList sql;
    const TGloDATEV* datev = Settings().DATEV;
    // Only variant 4 qualifies, and only when both the edition and the settings switch inventory
    // booking in the sale on. A null settings block or inventory block gives the constant 0.
    const bool partListPrice = variant == 4 && Edition().InventoryBooking && datev && datev->InventoryBooking
                               && datev->InventoryBooking->InventoryPostingInSale;
    // The sum runs over every position sharing the head's part-list key and is divided by the
    // head's quantity. Example: head quantity 2 with parts 2 × 3.00 and 4 × 1.50 gives (6.00 +
    // 6.00) / 2 = 6.00 per unit.
    if (partListPrice) {
        // The quantity is tested as well: a part-list head with quantity 0 must
        // not fail the whole statement on SQL Server.
        sql << QStringLiteral(",CASE WHEN bp.kStuecklisteRechnungPos > 0 AND bp.fAnzahl <> 0 THEN")
            << QStringLiteral("(select sum(art1.fEKNetto * bp1.fAnzahl) from ")
                   + ERPTableAlias(TERPTable::RechnungPosition, QStringLiteral("bp1"))
            << QStringLiteral("join ") + ERPTableAlias(TERPTable::Artikel, QStringLiteral("art1"))
                   + QStringLiteral(" on (art1.kArtikel = bp1.kArtikel)")
            << QStringLiteral("where (bp1.kStuecklisteRechnungPos = bp.kStuecklisteRechnungPos)) / bp.fAnzahl")
            << QStringLiteral("ELSE 0") << QStringLiteral("END as sEKNetto");
    } else {
        sql << QStringLiteral(",0 as sEKNetto");
    }
    return sql;
}

// Customs number, weight, volume and goods group of the article.
QStringList TSalesStatements::PositionArticleColumns() const
{
    QStringList sql;
    // The volume is the product of the three dimensions and is NULL if any one of them is NULL. wg
    // is the goods group joined in PositionFrom.
    sql << QStringLiteral(",art.cTaric as cTaric, art.fArtGewicht as artgewicht")
        << QStringLiteral(",art.fBreite * art.fHoehe * art.fLaenge as artvolume")
        << QStringLiteral(",art.kWarenGruppe as kWarenGruppe, wg.cName as WarenGruppe");
    return sql;
}

// The position table of the variant with its joins, the document's key and the order.
QString TSalesStatements::PositionDocumentKey(int variant)
{
    // Variants 1 and 2 select credit positions by the credit note key, 3 selects older positions
    // by the order key, and any other variant, which PositionSQL only makes 4, selects invoice
    // positions by kRechnung.
    switch (variant) {
    case 1:
    case 2: return QStringLiteral("gp.tGutschrift_kGutschrift");
    case 3: return QStringLiteral("bp.tBestellung_kBestellung");
    default: return QStringLiteral("bp.kRechnung");
    }
}

// Writes numbered parameter markers in parentheses: name posid with count 3 gives "(:posid0,
// :posid1, :posid2)". Only the markers are written here, and their values must be bound under
// these names. Both callers use it only when batch > 0; a count of 0 would give "()".
QString TSalesStatements::BatchKeyList(const QString& name, int count)
{
    QStringList marks;
    marks.reserve(count);
    for (int i = 0; i < count; ++i)
        marks << QLatin1Char(':') + name + QString::number(i);
    return QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// A single read compares the key with id as it stands, so id must already be SQL text such as a
// number. A batch compares with the markers and sorts by document key first, so each document's
// rows arrive together and keep their own order within it.
QStringList TSalesStatements::PositionFrom(int variant, const QString& id, int batch) const
{
    // One document: its key; a batch: the documents' keys as parameters, the rows by document.
    const QString key = PositionDocumentKey(variant);
    const QString match = batch > 0 ? QStringLiteral(" in ") + BatchKeyList(QStringLiteral("posid"), batch)
                                    : QStringLiteral(" = ") + id;
    const QString byDocument = batch > 0 ? key + QStringLiteral(", ") : QString();
    QStringList sql;
    const QString groupJoin = QStringLiteral("left join ") + ERPTableAlias(TERPTable::Warengruppe, QStringLiteral("wg"))
                              + QStringLiteral(" on (wg.kWarenGruppe = art.kWarenGruppe)");
    switch (variant) {
    case 1:
        // Variant 1: older credit positions, each linked to its order position through kBestellPos
        // and sorted by that position's nSort.
        sql << QStringLiteral("from ") + ERPTableAlias(TERPTable::GutschriftPos, QStringLiteral("gp"))
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::BestellPos, QStringLiteral("bp"))
                   + QStringLiteral(" on (bp.kBestellPos = gp.kBestellPos)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Artikel, QStringLiteral("art"))
                   + QStringLiteral(" on (art.kArtikel = gp.tArtikel_kArtikel)")
            << groupJoin << QStringLiteral("where (") + key + match + QLatin1Char(')')
            << QStringLiteral("order by ") + byDocument + QStringLiteral("bp.nSort, gp.kBestellPos");
        break;
    case 2:
        // Variant 2: newer credit positions linked to both the invoice position rp and the order
        // position, which is aliased bp because the shared column lists rely on that alias. Only
        // positions whose kGutschriftStueckliste is 0 or equals their own kGutschriftPos are read.
        sql << QStringLiteral("from ") + ERPTableAlias(TERPTable::GutschriftPos, QStringLiteral("gp"))
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::RechnungPosition, QStringLiteral("rp"))
                   + QStringLiteral(" on (rp.kRechnungPosition = gp.kRechnungPosition)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::AuftragPosition, QStringLiteral("bp"))
                   + QStringLiteral(" on (bp.kAuftragPosition = gp.kBestellPos)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Artikel, QStringLiteral("art"))
                   + QStringLiteral(" on (art.kArtikel = gp.tArtikel_kArtikel)")
            << groupJoin << QStringLiteral("where (") + key + match
                                + QStringLiteral(") and ((gp.kGutschriftStueckliste = 0) or (gp.kGutschriftStueckliste = gp.kGutschriftPos))")
            << QStringLiteral("order by ") + byDocument + QStringLiteral("bp.nSort, gp.kBestellPos");
        break;
    case 3:
        sql << QStringLiteral("from ") + ERPTableAlias(TERPTable::BestellPos, QStringLiteral("bp"))
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Artikel, QStringLiteral("art"))
                   + QStringLiteral(" on (art.kArtikel = bp.tArtikel_kArtikel)")
            << groupJoin << QStringLiteral("where (") + key + match + QLatin1Char(')')
            << QStringLiteral("order by ") + byDocument + QStringLiteral("bp.nSort, bp.kBestellPos");
        break;
    default:
        // The position totals table bpe supplies the gross total; the join is inner, so a position
        // without a bpe row is not read.
        sql << QStringLiteral("from ") + ERPTableAlias(TERPTable::RechnungPosition, QStringLiteral("bp"))
            << QStringLiteral("join ") + ERPTableAlias(TERPTable::RechnungPositionEckdaten, QStringLiteral("bpe"))
                   + QStringLiteral(" on (bpe.kRechnungPosition = bp.kRechnungPosition)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Artikel, QStringLiteral("art"))
                   + QStringLiteral(" on (art.kArtikel = bp.kArtikel)")
            << groupJoin << QStringLiteral("where (") + key + match + QLatin1Char(')')
            << QStringLiteral("order by ") + byDocument + QStringLiteral("bp.nSort");
        break;
    }
    return sql;
}

// Assembles the position select: prefix R or S gives variants 3 and 4, and any other prefix gives
// credit-note variants 1 and 2, each split by generation. The pieces rely on each other's aliases:
// gp, bp, rp, bpe, art and wg all come from PositionFrom. Example: prefix S on a
// current-generation database gives variant 4, p "bp." and warehouse key bp.kAuftragPosition;
// another prefix on an older one gives variant 1, p "gp." and bp.kBestellPos.
QStringList TSalesStatements::PositionSQL(const QString& prefix, const QString& id, int batch) const
{
    const bool current = VersionAtLeast(kERPVersionNewTables);
    const bool creditNote = prefix != QLatin1String("R") && prefix != QLatin1String("S");
    // Variant and the key of the position for the warehouse subquery.
    int variant;
    QString warehouseKey;
    if (creditNote) {
        variant = current ? 2 : 1;
        warehouseKey = current ? QStringLiteral("rp.kAuftragPosition") : QStringLiteral("bp.kBestellPos");
    } else {
        variant = current ? 4 : 3;
        warehouseKey = current ? QStringLiteral("bp.kAuftragPosition") : QStringLiteral("bp.kBestellPos");
    }
    // Credit variants read price, quantity and names from the credit position gp, the other
    // variants from bp.
    const QString p = variant <= 2 ? QStringLiteral("gp.") : QStringLiteral("bp.");

    QStringList sql;
    sql << QStringLiteral("select");
    sql << PositionValueColumns(variant, p);
    sql << PositionKeyColumns(variant);
    sql << PositionWarehouseColumn(warehouseKey);
    sql << PositionPartListPriceColumn(variant);
    sql << PositionArticleColumns();
    // A batch names the document of each row.
    if (batch > 0)
        sql << QLatin1Char(',') + PositionDocumentKey(variant) + QStringLiteral(" as BelegKey");
    sql << PositionFrom(variant, id, batch);
    return sql;
}

// Reads addresses and customer data of orders found by their external order number, for one number
// (parameter :orderno) or a batch (:orderno0 and on). Rows are sorted by order key descending, so
// the first row for a number is its highest-keyed order; batches also return BatchOrderNo and sort
// by it first. The newer generation reads both addresses from the order address table (types 0 and
// 1).
QStringList TSalesStatements::AlternativeAddressSQL(int batch) const
{
    const bool v16 = VersionAtLeast(kERPVersionNewTables);
    QStringList sql;
    sql << QStringLiteral("select")
        << QStringLiteral("al.cFirma as alfirma, al.cAnrede as alanrede, al.cTitel as altitel, al.cVorname as "
                          "alvorname, al.cName as alname")
        << QStringLiteral(",al.cStrasse as alstr, al.cPLZ as alplz, al.cOrt as alort, al.cLand as alland, al.cTel "
                          "as altel, al.cFax as alfax")
        << QStringLiteral(",al.cZusatz as alzh, al.cISO as aliso");
    if (v16)
        sql << (VersionAtLeast(kERPVersionOrderCustomerVatId) ? QStringLiteral(",au.cKundeUstId  as alvat")
                                                              : QStringLiteral(",'' as alvat"));
    else if (VersionAtLeast(kERPVersionAddressVatIds))
        sql << QStringLiteral(",(select liadr.cUSTID from ") + ERPTableAlias(TERPTable::Adresse, QStringLiteral("liadr"))
                   + QStringLiteral(" where (liadr.kAdresse = au.tAdresse_kAdresse)) as alvat");
    else
        sql << QStringLiteral(",'' as alvat");
    sql << QStringLiteral(",k.nDebitorennr as debino");
    // Before 1.4 the customer's address is part of the customer row.
    const bool customerAddress = v16 || VersionAtLeast(kERPVersionCustomerAddresses);
    // From kERPVersionCustomerAddresses or the newer generation on, the customer columns come from
    // ka, which is joined further down under the same flag.
    if (customerAddress)
        sql << QStringLiteral(",ka.cFirma as cufirma, ka.cAnrede as cuanrede, ka.cTitel as cutitel, ka.cVorname as "
                              "cuvorname, ka.cName as cuname")
            << QStringLiteral(",ka.cStrasse as custr, ka.cPLZ as cuplz, ka.cOrt as cuort, ka.cLand as culand, ka.cTel "
                              "as cutel, ka.cFax as cufax")
            << QStringLiteral(",'' as cuzh, ka.cISO as cuiso, ka.cMail as email, ka.cUSTID as cuvat");
    else
        sql << QStringLiteral(",k.cFirma as cufirma, k.cAnrede as cuanrede, k.cTitel as cutitel, k.cVorname as "
                              "cuvorname, k.cName as cuname")
            << QStringLiteral(",k.cStrasse as custr, k.cPLZ as cuplz, k.cOrt as cuort, k.cLand as culand, "
                              "k.cTel as cutel, k.cFax as cufax")
            << QStringLiteral(",k.cZHaenden as cuzh, k.cISO as cuiso, k.cEMail as email, k.cUSTID as cuvat");
    // In the newer generation, custno is the customer's own number and arzh is empty; the older
    // generation reads both from the invoice address row.
    sql << QStringLiteral(",k.cKundenNr as custnok, k.kKundenGruppe as KundenGruppe, k.nZahlungsziel as TermPay")
        << (v16 ? QStringLiteral(",k.cKundenNr as custno") : QStringLiteral(",ar.cKundenNr as custno"))
        << QStringLiteral(",ar.cFirma as arfirma, ar.cAnrede as aranrede, ar.cTitel as artitel, ar.cVorname as "
                          "arvorname, ar.cName as arname")
        << QStringLiteral(",ar.cStrasse as arstr, ar.cPLZ as arplz, ar.cOrt as arort, ar.cLand as arland, ar.cTel "
                          "as artel, ar.cFax as arfax")
        << (v16 ? QStringLiteral(",'' as arzh") : QStringLiteral(",ar.cZHaenden as arzh"))
        << QStringLiteral(",ar.cISO as ariso");
    // The VAT ids of the addresses are taken from the document row in any case.
    sql << (customerAddress ? QStringLiteral(", ka.cUSTID as arvat") : QStringLiteral(", k.cUSTID as arvat"));
    const QString numberColumn = v16 ? QStringLiteral("au.cExterneAuftragsnummer") : QStringLiteral("au.cInetBestellNr");
    if (batch > 0)
        sql << QLatin1Char(',') + numberColumn + QStringLiteral(" as BatchOrderNo");
    // In the newer generation, both addresses come from the order address table by type; the older
    // one follows the order's address keys.
    if (v16) {
        sql << QStringLiteral("from ") + ERPTableAlias(TERPTable::Auftrag, QStringLiteral("au"))
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::AuftragAdresse, QStringLiteral("al"))
                   + QStringLiteral(" on (al.kAuftrag = au.kAuftrag) and (al.nTyp = 0)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::AuftragAdresse, QStringLiteral("ar"))
                   + QStringLiteral(" on (ar.kAuftrag = au.kAuftrag) and (ar.nTyp = 1)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Kunde, QStringLiteral("k"))
                   + QStringLiteral(" on k.kKunde = au.kKunde+0");
    } else {
        sql << QStringLiteral("from ") + ERPTableAlias(TERPTable::Bestellung, QStringLiteral("au"))
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Lieferadresse, QStringLiteral("al"))
                   + QStringLiteral(" on (al.kLieferAdresse = au.kLieferAdresse)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Rechnungsadresse, QStringLiteral("ar"))
                   + QStringLiteral(" on (ar.kRechnungsAdresse = au.kRechnungsAdresse)")
            << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Kunde, QStringLiteral("k"))
                   + QStringLiteral(" on (k.kKunde = au.tKunde_kKunde)");
    }
    // ka is joined under the same flag that chose the ka customer columns, so those columns always
    // have their table.
    if (customerAddress)
        sql << QStringLiteral("left join ") + ERPTableAlias(TERPTable::Adresse, QStringLiteral("ka"))
                   + QStringLiteral(" on (ka.kKunde = k.kKunde) and (ka.nStandard = 1) and (ka.nTyp = 1)");
    // One order number, or a batch of them with the rows by number.
    const QString match = batch > 0 ? QStringLiteral(" in ") + BatchKeyList(QStringLiteral("orderno"), batch)
                                    : QStringLiteral(" = :orderno");
    const QString byNumber = batch > 0 ? numberColumn + QStringLiteral(", ") : QString();
    // au.nType >= 0 and au.cType = 'B' limit which order rows match; in batch mode the sort by
    // number comes before the key.
    if (v16)
        sql << QStringLiteral("where (au.cExterneAuftragsnummer") + match + QStringLiteral(") and (au.nType >= 0)")
            << QStringLiteral("order by ") + byNumber + QStringLiteral("al.kAuftrag desc");
    else
        sql << QStringLiteral("where (au.cInetBestellNr") + match + QStringLiteral(") and (au.cType = 'B')")
            << QStringLiteral("order by ") + byNumber + QStringLiteral("au.kBestellung desc");
    return sql;
}

// Lists every tax rate with three tax keys, each joined to the key table under its own alias (st,
// stIGL, stUStIGL), and each giving a ledger, key number and automatic flag. Left joins keep rates
// lacking a key, with null columns. The rate's column for the main key is kStSchl from
// kERPVersionTaxRateTable on and kSteuerschluessel before. Rows come sorted by zone, then tax
// class.
void TSalesStatements::TaxLedgerStatement(TSQLCont& cont) const
{
    const QString keyColumn =
        VersionAtLeast(kERPVersionTaxRateTable) ? QStringLiteral("kStSchl") : QStringLiteral("kSteuerschluessel");
    cont.ClearSQL();
    cont.AddSQL(QStringLiteral("select ss.kSteuersatz, ss.kSteuerzone, ss.kSteuerklasse, ss.fSteuersatz, ss.nPrio"));
    cont.AddSQL(QStringLiteral(", st.cSteuerkonto as Ledger, st.nSchluesselnummer as stkey, st.nAutomatik as nauto"));
    cont.AddSQL(QStringLiteral(
        ", stIGL.cSteuerkonto as LedgerIGL, stIGL.nSchluesselnummer as stkeyIGL, stIGL.nAutomatik as nautoIGL"));
    cont.AddSQL(QStringLiteral(", stUStIGL.cSteuerkonto as LedgerUStIGL, stUStIGL.nSchluesselnummer as stkeyUStIGL, "
                               "stUStIGL.nAutomatik as nautoUStIGL"));
    cont.AddSQL(QStringLiteral(" from ") + ERPTableAlias(TERPTable::Steuersatz, QStringLiteral("ss")));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Steuerschluessel, QStringLiteral("st"))
                + QStringLiteral(" on (st.kSteuerschluessel = ss.") + keyColumn + QStringLiteral(")"));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Steuerschluessel, QStringLiteral("stIGL"))
                + QStringLiteral(" on (stIGL.kSteuerschluessel = ss.kStSchlIGL)"));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Steuerschluessel, QStringLiteral("stUStIGL"))
                + QStringLiteral(" on (stUStIGL.kSteuerschluessel = ss.kStSchlUStIGL)"));
    cont.AddSQL(QStringLiteral("order by ss.kSteuerzone, ss.kSteuerklasse"));
}

// Bank accounts of one customer, highest kKontoDaten first, so the first row is the highest-keyed
// account. The customer key is written into the SQL as a number.
void TSalesStatements::BankAccountStatement(TSQLCont& cont, qint64 customerKey) const
{
    cont.ClearSQL();
    cont.AddSQL(QStringLiteral("select k.cBankName, k.cBLZ, k.cKontoNr, k.cInhaber, k.cIBAN, k.cBIC from ")
                + ERPTableAlias(TERPTable::Kontodaten, QStringLiteral("k")));
    cont.AddSQL(QStringLiteral("where (k.kKunde = ") + QString::number(customerKey) + QLatin1Char(')'));
    cont.AddSQL(QStringLiteral("order by k.kKontoDaten desc"));
}

// Counts the order's attribute rows named attributeName whose value is the text '1'. It does not
// call ClearSQL, so it appends to whatever the container already holds, and the caller must pass
// an empty one. It reads the older per-order attribute table keyed by kBestellung.
void TSalesStatements::OrderAttributeStatement(TSQLCont& cont, qint64 orderKey, const QString& attributeName) const
{
    cont.AddSQL(QStringLiteral("select count(*) as anzahl from ")
                + ERPTableAlias(TERPTable::BestellungAttribute, QString()));
    cont.AddSQL(QStringLiteral("where (kBestellung = ") + QString::number(orderKey) + QLatin1Char(')'));
    cont.AddSQL(QStringLiteral("and (cName = :attrname)"));
    cont.AddSQL(QStringLiteral("and (cValue = '1')"));
    cont.SetParamString(QStringLiteral("attrname"), attributeName);
}

// Finds the order key of a document as kOrder. In the newer generation, it reads one invoice
// position, either of the invoice itself or, for a credit note, of the invoice named by the credit
// note's kRechnung. The older branch reads it off the invoice joined to the credit note with key
// documentKey. This method appends without clearing.
void TSalesStatements::DocumentOrderStatement(TSQLCont& cont, TDocumentKind kind, qint64 documentKey) const
{
    const QString key = QString::number(documentKey);
    if (VersionAtLeast(kERPVersionNewTables)) {
        cont.AddSQL(QStringLiteral("select TOP 1 invpos.kAuftrag as kOrder from ")
                    + ERPTableAlias(TERPTable::RechnungPosition, QStringLiteral("invpos")));
        if (kind == TDocumentKind::CreditNote)
            cont.AddSQL(QStringLiteral("join ") + ERPTableAlias(TERPTable::Gutschrift, QStringLiteral("gu"))
                        + QStringLiteral(" on (gu.kRechnung = invpos.kRechnung) and (gu.kGutschrift = ") + key + QStringLiteral(")"));
        else
            cont.AddSQL(QStringLiteral("where (invpos.kRechnung = ") + key + QLatin1Char(')'));
    } else {
        cont.AddSQL(QStringLiteral("select TOP 1 inv.tBestellung_kBestellung as kOrder from ")
                    + ERPTableAlias(TERPTable::Rechnung, QStringLiteral("inv")));
        cont.AddSQL(QStringLiteral("join ") + ERPTableAlias(TERPTable::Gutschrift, QStringLiteral("gu"))
                    + QStringLiteral(" on (gu.kRechnung = inv.kRechnung) and (gu.kGutschrift = ") + key + QStringLiteral(")"));
    }
}

// Counts positions with a non-zero VAT rate, picking the table as PositionSQL picks its variant:
// credit positions for prefixes other than R and S, otherwise older order positions or newer
// invoice positions. A result of 0 means no position carries VAT or there are no positions. This
// method appends without clearing.
void TSalesStatements::TaxedPositionCountStatement(TSQLCont& cont, const QString& prefix, qint64 documentKey) const
{
    cont.AddSQL(QStringLiteral("select count(*) as anzahl"));
    const QString id = QString::number(documentKey);
    if (prefix != QLatin1String("R") && prefix != QLatin1String("S")) {
        cont.AddSQL(QStringLiteral("from ") + ERPTableAlias(TERPTable::GutschriftPos, QStringLiteral("gp")));
        cont.AddSQL(QStringLiteral("where (gp.tGutschrift_kGutschrift = ") + id + QStringLiteral(") and (gp.fMwSt <> 0)"));
    } else if (!VersionAtLeast(kERPVersionNewTables)) {
        cont.AddSQL(QStringLiteral("from ") + ERPTableAlias(TERPTable::BestellPos, QStringLiteral("bp")));
        cont.AddSQL(QStringLiteral("where (bp.tBestellung_kBestellung = ") + id + QStringLiteral(") and (bp.fMwSt <> 0)"));
    } else {
        cont.AddSQL(QStringLiteral("from ") + ERPTableAlias(TERPTable::RechnungPosition, QStringLiteral("bp")));
        cont.AddSQL(QStringLiteral("where (bp.kRechnung = ") + id + QStringLiteral(") and (bp.fMwSt <> 0)"));
    }
}

// Looks up one article by its number, bound as artno, with customs number, weight, volume,
// purchase price and goods group. The container is cleared first; the goods group comes through a
// left join, so an article without one is still found.
void TSalesStatements::ArticleStatement(TSQLCont& cont, const QString& articleNo) const
{
    cont.ClearSQL();
    cont.AddSQL(QStringLiteral("select art.kVaterArtikel"));
    cont.AddSQL(QStringLiteral(",art.cTaric"));
    cont.AddSQL(QStringLiteral(",art.fArtGewicht as artgewicht"));
    cont.AddSQL(QStringLiteral(",art.fBreite * art.fHoehe * art.fLaenge as artvolume"));
    cont.AddSQL(QStringLiteral(",art.kWarenGruppe, art.fEKNetto as aEKNetto, wg.cName as WarenGruppe"));
    cont.AddSQL(QStringLiteral("from ") + ERPTableAlias(TERPTable::Artikel, QStringLiteral("art")));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Warengruppe, QStringLiteral("wg"))
                + QStringLiteral(" on (wg.kWarenGruppe = art.kWarenGruppe)"));
    cont.AddSQL(QStringLiteral("where (cArtNr = :artno)"));
    cont.SetParamString(QStringLiteral("artno"), articleNo);
}
