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
    const QString lower = text.toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("interface"))
        return 1;
    if (lower == QLatin1String("lspos"))
        return 2;
    return 0;
}

QString NoDebtorText(qint32 value)
{
    switch (value) {
    case 1: return QStringLiteral("Interface");
    case 2: return QStringLiteral("LSPos");
    default: return QStringLiteral("Debtor");
    }
}

QString ConnectionTypText(TServerType serverType)
{
    switch (serverType) {
    case TServerType::ODBC: return QStringLiteral("ODBC");
    case TServerType::MSSQLOld: return QStringLiteral("MSSQLOLD");
    case TServerType::ODBCString: return QStringLiteral("MSSQLSSL");
    default: return QStringLiteral("MSSQL");
    }
}

TServerType ConnectionTypFromText(const QString& text)
{
    if (text == QLatin1String("0") || text == QLatin1String("ODBC"))
        return TServerType::ODBC;
    // An older driver choice is read as the ODBC connection string.
    if (text == QLatin1String("1") || text == QLatin1String("MSSQLOLD") || text == QLatin1String("MSSQLSSL"))
        return TServerType::ODBCString;
    return TServerType::FreeTDS;
}

qint32 DocSelectTypeFromText(const QString& text)
{
    return text == QLatin1String("id") ? 0 : 1;
}

QString DocSelectTypeText(qint32 value)
{
    return value == 0 ? QStringLiteral("id") : QStringLiteral("daterange");
}

qint32 LedgerAssignmentFromText(const QString& text)
{
    return text == QLatin1String("Shop") ? 1 : 0;
}

QString LedgerAssignmentText(qint32 value)
{
    return value == 1 ? QStringLiteral("Shop") : QStringLiteral("Payment");
}

// The file keeps the order ledger the other way round (0 for the setting 1).
qint32 SwapOrderLedger(qint32 value)
{
    return value == 0 ? 1 : 0;
}

qint32 StoredOrderLedger(qint32 value)
{
    return value == 1 ? 0 : 1;
}

// The data-source field may hold a whole ODBC connection string with its own
// password ("DRIVER=...;UID=sa;PWD=..."). The file shows it with the password
// masked and keeps the complete text scrambled beside it; a file of an older
// version with the password in clear is read as it is and written in this form.
const QString cDBNameKey = QStringLiteral("SQLServer/DBName");
const QString cDBNameSecretKey = QStringLiteral("SQLServer/DBNameWithPassword");

void DatabaseNameKey(const TKeyLoad& k, QString& database)
{
    const TKeyReader& r = k.Reader();
    database = r.Text(cDBNameKey, QStringLiteral("eazy"));
    if (!r.Has(cDBNameSecretKey))
        return;
    const QString full = r.Scrambled(cDBNameSecretKey, QString(), QString());
    // The shown text wins when it was changed by hand: only a scrambled text
    // that still matches it is used.
    if (!full.isEmpty() && MaskConnectionPasswords(full) == database)
        database = full;
    else
        WriteLog(QStringLiteral("Die Verbindung bei <%1> passt nicht zu <%2>, es gilt <%2>.")
                     .arg(r.Path(cDBNameSecretKey), r.Path(cDBNameKey)));
}

void DatabaseNameKey(TKeySave& k, const QString& database)
{
    const QString shown = MaskConnectionPasswords(database);
    k.Writer().Text(cDBNameKey, shown);
    if (shown != database)
        k.Writer().Scrambled(cDBNameSecretKey, database);
    else
        k.Writer().Remove(cDBNameSecretKey);
}

// The keys of the section "JTL" that Load reads and Save writes; the keys that
// are only read stand in TGloJTL::Load.
template <class TKeys, class TJTL>
void JTLKeys(TKeys& k, TJTL& j)
{
    k.Coded(QStringLiteral("OS/DocSelectType"), j.DocSelectType, QStringLiteral("daterange"), DocSelectTypeFromText,
            DocSelectTypeText);
    k.DayNumber(QStringLiteral("Batch/LastDate"), j.BatchLastDate);
    k.Int(QStringLiteral("OS/InvoiceID"), j.LastInvoiceID, 0);
    k.Int(QStringLiteral("OS/VoucherID"), j.LastVoucherID, 0);
    k.Int(QStringLiteral("OS/MaxDocCount"), j.MaxDocCount, 0);

    k.Text(QStringLiteral("BillPrefix"), j.Numbers.Prefix.BillPrefix);
    k.Text(QStringLiteral("CreditPrefix"), j.Numbers.Prefix.CreditPrefix);
    k.Text(QStringLiteral("OrderPrefix"), j.Numbers.Prefix.OrderPrefix);
    k.Int(QStringLiteral("BillNofromPos"), j.Numbers.BillNoFromPos, 0);
    k.Int(QStringLiteral("Order/MaxInvoiceLength"), j.Numbers.MaxInvoiceLength, 0);
    k.Bool(QStringLiteral("onlynuminorderno"), j.Numbers.OnlyNumInOrderNo, false);
    k.Bool(QStringLiteral("DocField/Purchasing/onlynuminorderno"), j.Numbers.PurchaseOnlyNumInOrderNo, false);
    k.Bool(QStringLiteral("DocField/RulesAlsoForOrderNo"), j.Numbers.RulesAlsoForOrderNo, true);
    k.Bool(QStringLiteral("DocField/Purchasing/RulesAlsoForOrderNo"), j.Numbers.PurchaseRulesAlsoForOrderNo, true);

    k.Bool(QStringLiteral("Order/BillNofromPos"), j.Order.BillNoFromPos, false);
    k.Bool(QStringLiteral("Order/IgnoreVoucher"), j.Order.IgnoreVoucher, false);
    k.Bool(QStringLiteral("Ignore0"), j.Order.Ignore0, false);
    k.Bool(QStringLiteral("Order/IgnoreVATIDIfVATNot0"), j.Order.IgnoreVATIDIfVATNot0, false);
    k.Coded(QStringLiteral("Order/SourceVATID"), j.Order.SourceVATID, QStringLiteral("Unkown"), SourceVATIDFromText,
            SourceVATIDText);
    k.Bool(QStringLiteral("Order/CorrectionOfShipCountry"), j.Order.CorrectionOfShipCountry, true);

    k.Bool(QStringLiteral("onlynumincust"), j.OnlyNumInCust, false);
    k.Int(QStringLiteral("Cust/NofromPos"), j.CustNoFromPos, 0);

    k.Bool(QStringLiteral("Error/MixedUST"), j.ErrorMixedUST, false);
    k.Bool(QStringLiteral("Error/MixedUSTGreaterNull"), j.ErrorMixedUSTGreaterNull, false);
    k.Bool(QStringLiteral("Error/UStNull"), j.ErrorUStNull, false);
    k.Bool(QStringLiteral("Error/TaxClassNotMatch"), j.ErrorTaxClassNotMatch, true);
    k.Bool(QStringLiteral("Error/IgnoreDocsWithoutPos"), j.IgnoreDocsWithoutPos, false);

    k.Int(QStringLiteral("Payment/Ledger"), j.PaymentLedger, 1200);
    k.Bool(QStringLiteral("BelegText"), j.UseBelegText, false);
    k.Bool(QStringLiteral("EK/BelegText"), j.PurchaseUseBelegText, false);
    k.Bool(QStringLiteral("DebiTakeOver"), j.DebiTakeOver, true);
    k.Bool(QStringLiteral("CrediTakeOver"), j.CrediTakeOver, true);
    k.Bool(QStringLiteral("PaymentToLedgerPrio"), j.PaymentToLedgerPrio, false);

    k.Numbered(QStringLiteral("OrderLedger"), j.OrderLedger, 1, SwapOrderLedger, StoredOrderLedger);
    k.Bool(QStringLiteral("OrderLedgerfromArt"), j.OrderLedgerFromArt, false);
    k.Bool(QStringLiteral("OrderLedgerfromOrder"), j.OrderLedgerFromOrder, false);
    k.Bool(QStringLiteral("Order/TaxKeyoutofJTL"), j.TaxKeyOutOfJTL, false);
    k.Bool(QStringLiteral("ExportAllOrdersAllClients"), j.ExportAllOrdersAllClients,
           !InstallDefaults().ClientsUseCompanyFilter);

    k.Bool(QStringLiteral("LSPOS/IgnoreRUECKGABE"), j.LSPOSIgnoreRueckgabe, false);
    k.Bool(QStringLiteral("LSPOS/ForceDebtor"), j.LSPOSForceDebtor, false);
    k.Coded(QStringLiteral("LSPOS/NoDebtor"), j.LSPOSNoDebtor, QStringLiteral("false"), NoDebtorFromText, NoDebtorText);
    k.Int(QStringLiteral("JTLPOS/Ledger"), j.POSLedger, 1000);
    k.Bool(QStringLiteral("JTLPOS/Accumulate"), j.POSAccumulate, true);
    k.Coded(QStringLiteral("JTLPOS/LedgerAssignment"), j.POSLedgerAssignment, QStringLiteral("Payment"),
            LedgerAssignmentFromText, LedgerAssignmentText);
    k.Bool(QStringLiteral("JTLPOS/CalcPayOuts"), j.POSCalcPayOuts, false);

    k.Bool(QStringLiteral("buying/DateFromInfoField"), j.Purchase.DateFromInfoField, false);
    k.Bool(QStringLiteral("buying/ForeignCurreny"), j.Purchase.ForeignCurrency, false);
    k.Bool(QStringLiteral("buying/WithShippingDate"), j.Purchase.WithShippingDate, false);
    k.Bool(QStringLiteral("buying/ReleasedForPayment"), j.Purchase.ReleasedForPayment, false);
    k.Text(QStringLiteral("buying/ExcludeSupplier"), j.Purchase.ExcludeSupplier);
    k.Bool(QStringLiteral("Payment/SearchValueIgnore"), j.PaymentSearchValueIgnore, false);
    k.Text(QStringLiteral("Fibu/OrderAttribNoVatID"), j.OrderAttribNoVatID);

    k.Bool(QStringLiteral("KPMGSeperateCountries"), j.KPMGSeperateCountries, false);
    k.Bool(QStringLiteral("KPMG/OrderDateEQBillDate"), j.KPMGOrderDateEQBillDate, false);
    k.Int(QStringLiteral("KPMG/DateFormat"), j.KPMGDateFormat, 0);

    k.Coded(QStringLiteral("Voucher/Belegfeld1"), j.Belegfeld1, QString(), DocFieldSourceFromKey, DocFieldSourceKey);
    k.Coded(QStringLiteral("Voucher/Belegfeld2"), j.Belegfeld2, QString(), DocFieldSourceFromKey, DocFieldSourceKey);
    k.Coded(QStringLiteral("Voucher/BelegText"), j.BelegText, QString(), DocFieldSourceFromKey, DocFieldSourceKey);
    k.Bool(QStringLiteral("Voucher/BookPositive"), j.BookPositive, false);
    k.Bool(QStringLiteral("Voucher/Ignore0"), j.VoucherIgnore0, false);

    k.Int(QStringLiteral("CustNoOrg"), j.CustNoOrg, 0);
    k.Int(QStringLiteral("Precision"), j.Precision, 4);

    k.Text(QStringLiteral("Fibu/CostUnit/Attribut1"), j.CostUnit.Attribut1);
    k.Text(QStringLiteral("Fibu/CostUnit/Attribut2"), j.CostUnit.Attribut2);
    k.Text(QStringLiteral("Fibu/CostUnit/OrderAttribut1"), j.CostUnit.OrderAttribut1);
    k.Text(QStringLiteral("Fibu/CostUnit/OrderAttribut2"), j.CostUnit.OrderAttribut2);
    k.Int(QStringLiteral("Fibu/CostUnit/Priority"), j.CostUnit.Priority, 0);
    k.Int(QStringLiteral("Fibu/CostUnit/Source"), j.CostUnit.Source, 0);
    k.Bool(QStringLiteral("Fibu/Ledger/CheckPrio"), j.LedgerCheckPrio, false);
    k.Bool(QStringLiteral("Amazon/SettlementFromDB"), j.SettlementFromDB, false);

    k.Coded(QStringLiteral("ConnectionTyp"), j.SQLServer.ServerType, QStringLiteral("ODBC"), ConnectionTypFromText,
            ConnectionTypText);
    k.Text(QStringLiteral("SQLServer/Server"), j.SQLServer.Server, QStringLiteral("localhost"));
    DatabaseNameKey(k, j.SQLServer.Database);
    k.Text(QStringLiteral("SQLServer/User"), j.SQLServer.User, QStringLiteral("sa"));
    k.Scrambled(QStringLiteral("SQLServer/Password"), j.SQLServer.Password, &TGloJTL::DefaultPassword);
    k.Int(QStringLiteral("SQLServer/LoginTimeout"), j.SQLServer.LoginTimeout, TMSSQLParam::kDefaultLoginTimeout);

    k.Int(QStringLiteral("PayPal/AddTransAID"), j.AddTransAID, 0);
}
}

QString TGloJTL::DefaultPassword()
{
    const QString password = InstallDefaults().ERPPassword;
    if (password.isEmpty())
        ReportMissingInstallDefault(QStringLiteral("ERP/DefaultPassword"));
    return password;
}

void TGloJTL::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyLoad k(config, base);
    JTLKeys(k, *this);
    // Every amount of the program is scaled by this one value: what cannot be a
    // scale becomes the default here, so that no reader chooses on its own.
    if (Precision < 2 || Precision > 6) {
        WriteLog(QStringLiteral("Ungültige Nachkommastellen (Precision %1): es wird %2 verwendet")
                     .arg(Precision)
                     .arg(DefaultPrecision));
        Precision = DefaultPrecision;
    }

    const TKeyReader& r = k.Reader();
    if (Order.SourceVATID == cSourceVATIDNotStored)
        Order.SourceVATID = r.Bool(QStringLiteral("Order/OnlyShippingVATID"), false) ? 0 : 1;
    // Read, never written: their stored values stay.
    UseBelegfeld2 = r.Bool(QStringLiteral("Belegfeld2"), false);
    CreditBillAsBillNo = r.Bool(QStringLiteral("CreditBillasBillno"), false);
    IgnoreLSPOSOrder = r.Bool(QStringLiteral("IgnoreLSPOSOrder"), false);
}

void TGloJTL::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base);
    JTLKeys(k, *this);
}

void TGloJTL::SetDefaults()
{
    DocSelectType = 1;
    Numbers.Prefix.BillPrefix.clear();
    Numbers.Prefix.CreditPrefix.clear();
    Numbers.Prefix.OrderPrefix = QStringLiteral("AU-");
    Numbers.BillNoFromPos = 0;
    Numbers.MaxInvoiceLength = 0;
    Numbers.OnlyNumInOrderNo = false;
    Numbers.PurchaseOnlyNumInOrderNo = false;
    Numbers.RulesAlsoForOrderNo = true;
    Numbers.PurchaseRulesAlsoForOrderNo = true;
    Order.Ignore0 = false;
    Order.IgnoreVATIDIfVATNot0 = false;
    Order.SourceVATID = 1;
    Order.CorrectionOfShipCountry = true;
    OnlyNumInCust = false;
    CustNoFromPos = 0;
    ErrorMixedUST = false;
    ErrorMixedUSTGreaterNull = false;
    ErrorUStNull = false;
    ErrorTaxClassNotMatch = true;
    IgnoreDocsWithoutPos = false;
    PaymentLedger = 1200;
    UseBelegfeld2 = false;
    UseBelegText = false;
    PurchaseUseBelegText = false;
    DebiTakeOver = true;
    CrediTakeOver = true;
    PaymentToLedgerPrio = false;
    CreditBillAsBillNo = false;
    OrderLedger = 0;
    OrderLedgerFromArt = false;
    OrderLedgerFromOrder = false;
    TaxKeyOutOfJTL = false;
    // All companies' documents, unless the installation's clients read by their company filters.
    ExportAllOrdersAllClients = !InstallDefaults().ClientsUseCompanyFilter;
    IgnoreLSPOSOrder = false;
    LSPOSIgnoreRueckgabe = false;
    LSPOSForceDebtor = false;
    LSPOSNoDebtor = 0;
    POSLedger = 1000;
    POSAccumulate = true;
    POSLedgerAssignment = 0;
    POSCalcPayOuts = false;
    Purchase = RPurchase();
    PaymentSearchValueIgnore = false;
    OrderAttribNoVatID.clear();
    KPMGSeperateCountries = false;
    KPMGOrderDateEQBillDate = false;
    KPMGDateFormat = 0;
    Belegfeld1 = dfsUnknown;
    Belegfeld2 = dfsUnknown;
    BelegText = dfsNoEntry;
    BookPositive = false;
    VoucherIgnore0 = false;
    CustNoOrg = 0;
    Precision = 4;
    CostUnit = RCostUnit();
    LedgerCheckPrio = false;
    SettlementFromDB = false;
    SQLServer.ServerType = TServerType::ODBC;
    SQLServer.Server = QStringLiteral("localhost");
    SQLServer.Database = QStringLiteral("eazy");
    SQLServer.User = QStringLiteral("sa");
    SQLServer.Password = DefaultPassword();
}
