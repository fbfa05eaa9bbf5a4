/*
 * Maps the JTL section between the XML config and TGloJTL. One key list, JTLKeys, is run by Load
 * with a TKeyLoad and by Save with a TKeySave. Helper pairs turn coded settings into stored texts
 * and back, and each reader maps unknown text to a fixed value. Load then sees to what the list
 * cannot: an out-of-range Precision, the VAT-ID source when none is stored, and keys that are only
 * read. Defaults come from a default-constructed TGloJTL, and the SQL password from the
 * installation defaults.
 */
#include "settings/GloJTL.h"

#include "settings/ConstTables.h"
#include "base/Formats.h"
#include "base/Log.h"
#include "settings/KeyValues.h"
#include "settings/InstallDefaults.h"
#include "base/XMLConfig.h"

namespace {

// A file of an older version names no source of the VAT identification number.
constexpr qint32 cSourceVATIDNotStored = -1;
// Given as the default of Order/SourceVATID. A missing key reads as this text, and
// SourceVATIDFromText turns it into cSourceVATIDNotStored so that Load can fall back to
// Order/OnlyShippingVATID.
const QString cSourceVATIDNotStoredText = QStringLiteral("Unkown");

// The stored key that reads as a default document-field source; the unknown
// source is what a missing key gives.
QString DocFieldDefaultKey(int source)
{
    return source == dfsUnknown ? QString() : DocFieldSourceKey(source);
}

// Compares without letter case. Any text but the three known ones, an empty one included, gives 1,
// which SourceVATIDText writes as "SHIPPING_BILL". Example: "all" becomes "ALL" and gives 2.
qint32 SourceVATIDFromText(const QString& text)
{
    const QString upper = text.toUpper();
    if (upper == QLatin1String("UNKOWN"))
        return cSourceVATIDNotStored;
    if (upper == QLatin1String("SHIPPING"))
        return 0;
    if (upper == QLatin1String("ALL"))
        return 2;
    return 1;
}

// Every value but 0 and 2 is written as "SHIPPING_BILL" and reads back as 1.
QString SourceVATIDText(qint32 source)
{
    switch (source) {
    case 0: return QStringLiteral("SHIPPING");
    case 2: return QStringLiteral("ALL");
    default: return QStringLiteral("SHIPPING_BILL");
    }
}

qint32 NoDebtorFromText(const QString& text)
{
    // Compares without letter case: "true" reads as 1 like "Interface", "LSPos" as 2, and
    // everything else, "Debtor" included, as 0.
    const QString lower = text.toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("interface"))
        return 1;
    if (lower == QLatin1String("lspos"))
        return 2;
    return 0;
}

QString NoDebtorText(qint32 value)
{
    // Values other than 1 and 2 are written as "Debtor", which reads back as 0.
    switch (value) {
    case 1: return QStringLiteral("Interface");
    case 2: return QStringLiteral("LSPos");
    default: return QStringLiteral("Debtor");
    }
}

QString ConnectionTypText(TServerType serverType)
{
    // Round trip through ConnectionTypFromText: ODBC and ODBCString come back unchanged. MSSQLOld
    // is written "MSSQLOLD" and loads as ODBCString. Every other type is written "MSSQL" and loads
    // as FreeTDS.
    switch (serverType) {
    case TServerType::ODBC: return QStringLiteral("ODBC");
    case TServerType::MSSQLOld: return QStringLiteral("MSSQLOLD");
    case TServerType::ODBCString: return QStringLiteral("MSSQLSSL");
    default: return QStringLiteral("MSSQL");
    }
}

TServerType ConnectionTypFromText(const QString& text)
{
    // Unlike the readers above, this comparison keeps letter case, and the digits "0" and "1" are
    // accepted too. Any other text, "MSSQL" included, gives FreeTDS.
    if (text == QLatin1String("0") || text == QLatin1String("ODBC"))
        return TServerType::ODBC;
    // An older driver choice is read as the ODBC connection string.
    if (text == QLatin1String("1") || text == QLatin1String("MSSQLOLD") || text == QLatin1String("MSSQLSSL"))
        return TServerType::ODBCString;
    return TServerType::FreeTDS;
}

qint32 DocSelectTypeFromText(const QString& text)
{
    // Only the exact text "id" gives 0; any other text, even "ID", gives 1, which is written back
    // as "daterange".
    return text == QLatin1String("id") ? 0 : 1;
}

QString DocSelectTypeText(qint32 value)
{
    return value == 0 ? QStringLiteral("id") : QStringLiteral("daterange");
}

qint32 LedgerAssignmentFromText(const QString& text)
{
    // Only the exact text "Shop" gives 1; everything else, "Payment" included, gives 0.
    return text == QLatin1String("Shop") ? 1 : 0;
}

QString LedgerAssignmentText(qint32 value)
{
    return value == 1 ? QStringLiteral("Shop") : QStringLiteral("Payment");
}

// The file keeps the order ledger the other way round (0 for the setting 1).
qint32 SwapOrderLedger(qint32 value)
{
    // Reads the stored number: 0 gives the setting 1, any other stored number the setting 0.
    return value == 0 ? 1 : 0;
}

qint32 StoredOrderLedger(qint32 value)
{
    // Writes the setting: 1 is stored as 0 and any other value as 1, so the setting 0 goes out as
    // 1 and SwapOrderLedger reads it back as 0.
    return value == 1 ? 0 : 1;
}

// The data-source field may hold a whole ODBC connection string with its own
// password ("DRIVER=...;UID=sa;PWD=..."). The file shows it with the password
// masked and keeps the complete text scrambled beside it; a file of an older
// version with the password in clear is read as it is and written in this form.
const QString cDBNameKey = QStringLiteral("SQLServer/DBName");
const QString cDBNameSecretKey = QStringLiteral("SQLServer/DBNameWithPassword");

// Load's form, chosen by overload resolution because Load hands JTLKeys a const TKeyLoad. Without
// the secret key, the shown text is taken as it is.
void DatabaseNameKey(const TKeyLoad& k, QString& database, const QString& defaultDatabase)
{
    const TKeyReader& r = k.Reader();
    database = r.Text(cDBNameKey, defaultDatabase);
    if (!r.Has(cDBNameSecretKey))
        return;
    // An empty scrambled text also fails the test below, so it is logged and the shown text is
    // kept.
    const QString full = r.Scrambled(cDBNameSecretKey, QString(), QString());
    // The shown text wins when it was changed by hand: only a scrambled text
    // that still matches it is used.
    if (!full.isEmpty() && MaskConnectionPasswords(full) == database)
        database = full;
    else
        WriteLog(QStringLiteral("Die Verbindung bei <%1> passt nicht zu <%2>, es gilt <%2>.")
                     .arg(r.Path(cDBNameSecretKey), r.Path(cDBNameKey)));
}

// Save's form; the unnamed third parameter only gives it the same call shape as the load overload
// used in JTLKeys.
void DatabaseNameKey(TKeySave& k, const QString& database, const QString&)
{
    const QString shown = MaskConnectionPasswords(database);
    k.Writer().Text(cDBNameKey, shown);
    // A masked text that differs from the full one means the string held a password, which is kept
    // scrambled. Otherwise the secret key is removed, so no earlier full text stays next to the
    // new shown one.
    if (shown != database)
        k.Writer().Scrambled(cDBNameSecretKey, database);
    else
        k.Writer().Remove(cDBNameSecretKey);
}

// The keys of the section "JTL" that Load reads and Save writes, with the
// defaults of d (a default-constructed object); the keys that are only read
// stand in TGloJTL::Load.
template <class TKeys, class TJTL>
void JTLKeys(TKeys& k, TJTL& j, const TGloJTL& d)
{
    // The default of a coded key is passed as its stored text, the form the reader function
    // decodes, here the text of d's value.
    k.Coded(QStringLiteral("OS/DocSelectType"), j.DocSelectType, DocSelectTypeText(d.DocSelectType),
            DocSelectTypeFromText,
            DocSelectTypeText);
    k.DayNumber(QStringLiteral("Batch/LastDate"), j.BatchLastDate);
    k.Int(QStringLiteral("OS/InvoiceID"), j.LastInvoiceID, d.LastInvoiceID);
    k.Int(QStringLiteral("OS/VoucherID"), j.LastVoucherID, d.LastVoucherID);
    k.Int(QStringLiteral("OS/MaxDocCount"), j.MaxDocCount, d.MaxDocCount);

    k.Text(QStringLiteral("BillPrefix"), j.Numbers.Prefix.BillPrefix, d.Numbers.Prefix.BillPrefix);
    k.Text(QStringLiteral("CreditPrefix"), j.Numbers.Prefix.CreditPrefix, d.Numbers.Prefix.CreditPrefix);
    k.Text(QStringLiteral("OrderPrefix"), j.Numbers.Prefix.OrderPrefix, d.Numbers.Prefix.OrderPrefix);
    k.Int(QStringLiteral("BillNofromPos"), j.Numbers.BillNoFromPos, d.Numbers.BillNoFromPos);
    k.Int(QStringLiteral("Order/MaxInvoiceLength"), j.Numbers.MaxInvoiceLength, d.Numbers.MaxInvoiceLength);
    k.Bool(QStringLiteral("onlynuminorderno"), j.Numbers.OnlyNumInOrderNo, d.Numbers.OnlyNumInOrderNo);
    k.Bool(QStringLiteral("DocField/Purchasing/onlynuminorderno"), j.Numbers.PurchaseOnlyNumInOrderNo,
           d.Numbers.PurchaseOnlyNumInOrderNo);
    k.Bool(QStringLiteral("DocField/RulesAlsoForOrderNo"), j.Numbers.RulesAlsoForOrderNo,
           d.Numbers.RulesAlsoForOrderNo);
    k.Bool(QStringLiteral("DocField/Purchasing/RulesAlsoForOrderNo"), j.Numbers.PurchaseRulesAlsoForOrderNo,
           d.Numbers.PurchaseRulesAlsoForOrderNo);

    k.Bool(QStringLiteral("Order/BillNofromPos"), j.Order.BillNoFromPos, d.Order.BillNoFromPos);
    k.Bool(QStringLiteral("Order/IgnoreVoucher"), j.Order.IgnoreVoucher, d.Order.IgnoreVoucher);
    k.Bool(QStringLiteral("Ignore0"), j.Order.Ignore0, d.Order.Ignore0);
    k.Bool(QStringLiteral("Order/IgnoreVATIDIfVATNot0"), j.Order.IgnoreVATIDIfVATNot0, d.Order.IgnoreVATIDIfVATNot0);
    // Unlike the other coded keys, the default is not the text of d's value but the not-stored
    // text, so a missing key leaves -1 for Load to resolve.
    k.Coded(QStringLiteral("Order/SourceVATID"), j.Order.SourceVATID, cSourceVATIDNotStoredText, SourceVATIDFromText,
            SourceVATIDText);
    k.Bool(QStringLiteral("Order/CorrectionOfShipCountry"), j.Order.CorrectionOfShipCountry,
           d.Order.CorrectionOfShipCountry);

    k.Bool(QStringLiteral("onlynumincust"), j.OnlyNumInCust, d.OnlyNumInCust);
    k.Int(QStringLiteral("Cust/NofromPos"), j.CustNoFromPos, d.CustNoFromPos);

    k.Bool(QStringLiteral("Error/MixedUST"), j.ErrorMixedUST, d.ErrorMixedUST);
    k.Bool(QStringLiteral("Error/MixedUSTGreaterNull"), j.ErrorMixedUSTGreaterNull, d.ErrorMixedUSTGreaterNull);
    k.Bool(QStringLiteral("Error/UStNull"), j.ErrorUStNull, d.ErrorUStNull);
    k.Bool(QStringLiteral("Error/TaxClassNotMatch"), j.ErrorTaxClassNotMatch, d.ErrorTaxClassNotMatch);
    k.Bool(QStringLiteral("Error/IgnoreDocsWithoutPos"), j.IgnoreDocsWithoutPos, d.IgnoreDocsWithoutPos);

    k.Int(QStringLiteral("Payment/Ledger"), j.PaymentLedger, d.PaymentLedger);
    k.Bool(QStringLiteral("BelegText"), j.UseBelegText, d.UseBelegText);
    k.Bool(QStringLiteral("EK/BelegText"), j.PurchaseUseBelegText, d.PurchaseUseBelegText);
    k.Bool(QStringLiteral("DebiTakeOver"), j.DebiTakeOver, d.DebiTakeOver);
    k.Bool(QStringLiteral("CrediTakeOver"), j.CrediTakeOver, d.CrediTakeOver);
    k.Bool(QStringLiteral("PaymentToLedgerPrio"), j.PaymentToLedgerPrio, d.PaymentToLedgerPrio);

    // Stored inverted: the default is handed over in stored form, SwapOrderLedger decodes on load
    // and StoredOrderLedger encodes on save. Example: the setting 1 is written as 0 and read back
    // as 1.
    k.Numbered(QStringLiteral("OrderLedger"), j.OrderLedger, StoredOrderLedger(d.OrderLedger), SwapOrderLedger,
               StoredOrderLedger);
    k.Bool(QStringLiteral("OrderLedgerfromArt"), j.OrderLedgerFromArt, d.OrderLedgerFromArt);
    k.Bool(QStringLiteral("OrderLedgerfromOrder"), j.OrderLedgerFromOrder, d.OrderLedgerFromOrder);
    k.Bool(QStringLiteral("Order/TaxKeyoutofJTL"), j.TaxKeyOutOfJTL, d.TaxKeyOutOfJTL);
    k.Bool(QStringLiteral("ExportAllOrdersAllClients"), j.ExportAllOrdersAllClients, d.ExportAllOrdersAllClients);

    k.Bool(QStringLiteral("LSPOS/IgnoreRUECKGABE"), j.LSPOSIgnoreRueckgabe, d.LSPOSIgnoreRueckgabe);
    k.Bool(QStringLiteral("LSPOS/ForceDebtor"), j.LSPOSForceDebtor, d.LSPOSForceDebtor);
    k.Coded(QStringLiteral("LSPOS/NoDebtor"), j.LSPOSNoDebtor, NoDebtorText(d.LSPOSNoDebtor), NoDebtorFromText,
            NoDebtorText);
    k.Int(QStringLiteral("JTLPOS/Ledger"), j.POSLedger, d.POSLedger);
    k.Bool(QStringLiteral("JTLPOS/Accumulate"), j.POSAccumulate, d.POSAccumulate);
    k.Coded(QStringLiteral("JTLPOS/LedgerAssignment"), j.POSLedgerAssignment,
            LedgerAssignmentText(d.POSLedgerAssignment),
            LedgerAssignmentFromText, LedgerAssignmentText);
    k.Bool(QStringLiteral("JTLPOS/CalcPayOuts"), j.POSCalcPayOuts, d.POSCalcPayOuts);

    k.Bool(QStringLiteral("buying/DateFromInfoField"), j.Purchase.DateFromInfoField, d.Purchase.DateFromInfoField);
    k.Bool(QStringLiteral("buying/ForeignCurreny"), j.Purchase.ForeignCurrency, d.Purchase.ForeignCurrency);
    k.Bool(QStringLiteral("buying/WithShippingDate"), j.Purchase.WithShippingDate, d.Purchase.WithShippingDate);
    k.Bool(QStringLiteral("buying/ReleasedForPayment"), j.Purchase.ReleasedForPayment, d.Purchase.ReleasedForPayment);
    k.Text(QStringLiteral("buying/ExcludeSupplier"), j.Purchase.ExcludeSupplier, d.Purchase.ExcludeSupplier);
    k.Bool(QStringLiteral("Payment/SearchValueIgnore"), j.PaymentSearchValueIgnore, d.PaymentSearchValueIgnore);
    k.Text(QStringLiteral("Fibu/OrderAttribNoVatID"), j.OrderAttribNoVatID, d.OrderAttribNoVatID);

    k.Bool(QStringLiteral("KPMGSeperateCountries"), j.KPMGSeperateCountries, d.KPMGSeperateCountries);
    k.Bool(QStringLiteral("KPMG/OrderDateEQBillDate"), j.KPMGOrderDateEQBillDate, d.KPMGOrderDateEQBillDate);
    k.Int(QStringLiteral("KPMG/DateFormat"), j.KPMGDateFormat, d.KPMGDateFormat);

    // The Voucher fields' defaults go through DocFieldDefaultKey, so the unknown source is handed
    // over as an empty text.
    k.Coded(QStringLiteral("Voucher/Belegfeld1"), j.Belegfeld1, DocFieldDefaultKey(d.Belegfeld1),
            DocFieldSourceFromKey, DocFieldSourceKey);
    k.Coded(QStringLiteral("Voucher/Belegfeld2"), j.Belegfeld2, DocFieldDefaultKey(d.Belegfeld2),
            DocFieldSourceFromKey, DocFieldSourceKey);
    k.Coded(QStringLiteral("Voucher/BelegText"), j.BelegText, DocFieldDefaultKey(d.BelegText), DocFieldSourceFromKey,
            DocFieldSourceKey);
    k.Bool(QStringLiteral("Voucher/BookPositive"), j.BookPositive, d.BookPositive);
    k.Bool(QStringLiteral("Voucher/Ignore0"), j.VoucherIgnore0, d.VoucherIgnore0);

    k.Int(QStringLiteral("CustNoOrg"), j.CustNoOrg, d.CustNoOrg);
    k.Int(QStringLiteral("Precision"), j.Precision, d.Precision);

    k.Text(QStringLiteral("Fibu/CostUnit/Attribut1"), j.CostUnit.Attribut1, d.CostUnit.Attribut1);
    k.Text(QStringLiteral("Fibu/CostUnit/Attribut2"), j.CostUnit.Attribut2, d.CostUnit.Attribut2);
    k.Text(QStringLiteral("Fibu/CostUnit/OrderAttribut1"), j.CostUnit.OrderAttribut1, d.CostUnit.OrderAttribut1);
    k.Text(QStringLiteral("Fibu/CostUnit/OrderAttribut2"), j.CostUnit.OrderAttribut2, d.CostUnit.OrderAttribut2);
    k.Int(QStringLiteral("Fibu/CostUnit/Priority"), j.CostUnit.Priority, d.CostUnit.Priority);
    k.Int(QStringLiteral("Fibu/CostUnit/Source"), j.CostUnit.Source, d.CostUnit.Source);
    k.Bool(QStringLiteral("Fibu/Ledger/CheckPrio"), j.LedgerCheckPrio, d.LedgerCheckPrio);
    k.Bool(QStringLiteral("Amazon/SettlementFromDB"), j.SettlementFromDB, d.SettlementFromDB);

    // A stored "MSSQLOLD" loads as ODBCString, which Save then writes as "MSSQLSSL".
    k.Coded(QStringLiteral("ConnectionTyp"), j.SQLServer.ServerType, ConnectionTypText(d.SQLServer.ServerType),
            ConnectionTypFromText,
            ConnectionTypText);
    k.Text(QStringLiteral("SQLServer/Server"), j.SQLServer.Server, d.SQLServer.Server);
    // Resolves to the load or save overload above by the type of k, so this one line covers the
    // connection-string secret in both directions.
    DatabaseNameKey(k, j.SQLServer.Database, d.SQLServer.Database);
    k.Text(QStringLiteral("SQLServer/User"), j.SQLServer.User, d.SQLServer.User);
    // The default is given as the function DefaultPassword rather than as a text; that function
    // logs when the installation supplies no password.
    k.Scrambled(QStringLiteral("SQLServer/Password"), j.SQLServer.Password, &TGloJTL::DefaultPassword);
    k.Int(QStringLiteral("SQLServer/LoginTimeout"), j.SQLServer.LoginTimeout, d.SQLServer.LoginTimeout);

    k.Int(QStringLiteral("PayPal/AddTransAID"), j.AddTransAID, d.AddTransAID);
}
}

// Takes the ERP password of the installation defaults. When it is empty, the missing key is
// reported and the empty text is still returned.
QString TGloJTL::DefaultPassword()
{
    const QString password = InstallDefaults().ERPPassword;
    if (password.isEmpty())
        ReportMissingInstallDefault(QStringLiteral("ERP/DefaultPassword"));
    return password;
}

// Unlike DefaultPassword it reports nothing: the connection gets the installation password, empty
// or not, and its other fields keep TMSSQLParam's own defaults.
TMSSQLParam TGloJTL::DefaultConnection()
{
    TMSSQLParam connection;
    connection.Password = InstallDefaults().ERPPassword;
    return connection;
}

void TGloJTL::Load(const TXMLConfig& config, const QString& base)
{
    const TGloJTL d;
    const TKeyLoad k(config, base);
    // JTLKeys runs first, so the checks below see decoded values.
    JTLKeys(k, *this, d);
    // Every amount of the program is scaled by this one value: what cannot be a
    // scale becomes the default here, so that no reader chooses on its own.
    if (Precision < 2 || Precision > 6) {
        // Example: a stored Precision of 1 or 7 is logged with the replacement value and then set
        // to DefaultPrecision.
        WriteLog(QStringLiteral("Ungültige Nachkommastellen (Precision %1): es wird %2 verwendet")
                     .arg(Precision)
                     .arg(DefaultPrecision));
        Precision = DefaultPrecision;
    }

    // Order.SourceVATID is -1 only when Order/SourceVATID is missing or holds "Unkown" in any
    // letter case. The boolean then decides, and its default is true only when d's source is 0.
    const TKeyReader& r = k.Reader();
    // An older file's switch "only the shipping address" stands for the source 0, else 1.
    if (Order.SourceVATID == cSourceVATIDNotStored)
        Order.SourceVATID = r.Bool(QStringLiteral("Order/OnlyShippingVATID"), d.Order.SourceVATID == 0) ? 0 : 1;
    // Read, never written: their stored values stay.
    UseBelegfeld2 = r.Bool(QStringLiteral("Belegfeld2"), d.UseBelegfeld2);
    CreditBillAsBillNo = r.Bool(QStringLiteral("CreditBillasBillno"), d.CreditBillAsBillNo);
    IgnoreLSPOSOrder = r.Bool(QStringLiteral("IgnoreLSPOSOrder"), d.IgnoreLSPOSOrder);
}

// Writes through JTLKeys only. Precision is not range-checked here, and UseBelegfeld2,
// CreditBillAsBillNo and IgnoreLSPOSOrder are not written.
void TGloJTL::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base);
    JTLKeys(k, *this, TGloJTL());
}

void TGloJTL::SetDefaults()
{
    *this = TGloJTL();
    // A first start tells the log when the installation supplies no password.
    if (SQLServer.Password.isEmpty())
        ReportMissingInstallDefault(QStringLiteral("ERP/DefaultPassword"));
}
