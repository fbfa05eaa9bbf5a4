#include "settings/GloJTL.h"

#include "settings/AppEnv.h"
#include "settings/DayNumbers.h"
#include "settings/ConstTables.h"
#include "settings/KeyValues.h"
#include "settings/InstallDefaults.h"
#include "settings/XMLConfig.h"

namespace {

QString SourceVATIDText(qint32 source)
{
    switch (source) {
    case 0: return QStringLiteral("SHIPPING");
    case 2: return QStringLiteral("ALL");
    default: return QStringLiteral("SHIPPING_BILL");
    }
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
    const TKeyReader r(config, base);

    DocSelectType = r.Text(QStringLiteral("OS/DocSelectType"), QStringLiteral("daterange")) == QLatin1String("id") ? 0 : 1;
    // A day number (days since 30.12.1899); one outside the years 1 to 9999 is today.
    const qint32 today = DateToDays(TAppEnv::Today());
    const qint32 lastDate = r.Int(QStringLiteral("Batch/LastDate"), today);
    BatchLastDate = DaysToDate(lastDate);
    if (!BatchLastDate.isValid() || BatchLastDate.year() < 1 || BatchLastDate.year() > 9999) {
        LogBadSettingsValue(r.Path(QStringLiteral("Batch/LastDate")), QString::number(lastDate), QString::number(today));
        BatchLastDate = DaysToDate(today);
    }
    LastInvoiceID = r.Int64(QStringLiteral("OS/InvoiceID"), 0);
    LastVoucherID = r.Int64(QStringLiteral("OS/VoucherID"), 0);
    MaxDocCount = r.Int64(QStringLiteral("OS/MaxDocCount"), 0);

    Numbers.Prefix.BillPrefix = r.Text(QStringLiteral("BillPrefix"));
    Numbers.Prefix.CreditPrefix = r.Text(QStringLiteral("CreditPrefix"));
    Numbers.Prefix.OrderPrefix = r.Text(QStringLiteral("OrderPrefix"));
    Numbers.BillNoFromPos = r.Int(QStringLiteral("BillNofromPos"), 0);
    Numbers.MaxInvoiceLength = r.Int(QStringLiteral("Order/MaxInvoiceLength"), 0);
    Numbers.OnlyNumInOrderNo = r.Bool(QStringLiteral("onlynuminorderno"), false);
    Numbers.PurchaseOnlyNumInOrderNo = r.Bool(QStringLiteral("DocField/Purchasing/onlynuminorderno"), false);
    Numbers.RulesAlsoForOrderNo = r.Bool(QStringLiteral("DocField/RulesAlsoForOrderNo"), true);
    Numbers.PurchaseRulesAlsoForOrderNo = r.Bool(QStringLiteral("DocField/Purchasing/RulesAlsoForOrderNo"), true);

    Order.BillNoFromPos = r.Bool(QStringLiteral("Order/BillNofromPos"), false);
    Order.IgnoreVoucher = r.Bool(QStringLiteral("Order/IgnoreVoucher"), false);
    Order.Ignore0 = r.Bool(QStringLiteral("Ignore0"), false);
    Order.IgnoreVATIDIfVATNot0 = r.Bool(QStringLiteral("Order/IgnoreVATIDIfVATNot0"), false);
    const QString source = r.Text(QStringLiteral("Order/SourceVATID"), QStringLiteral("Unkown")).toUpper();
    if (source == QLatin1String("UNKOWN"))
        Order.SourceVATID = r.Bool(QStringLiteral("Order/OnlyShippingVATID"), false) ? 0 : 1;
    else if (source == QLatin1String("SHIPPING"))
        Order.SourceVATID = 0;
    else if (source == QLatin1String("ALL"))
        Order.SourceVATID = 2;
    else
        Order.SourceVATID = 1;
    Order.CorrectionOfShipCountry = r.Bool(QStringLiteral("Order/CorrectionOfShipCountry"), true);

    OnlyNumInCust = r.Bool(QStringLiteral("onlynumincust"), false);
    CustNoFromPos = r.Int(QStringLiteral("Cust/NofromPos"), 0);

    ErrorMixedUST = r.Bool(QStringLiteral("Error/MixedUST"), false);
    ErrorMixedUSTGreaterNull = r.Bool(QStringLiteral("Error/MixedUSTGreaterNull"), false);
    ErrorUStNull = r.Bool(QStringLiteral("Error/UStNull"), false);
    ErrorTaxClassNotMatch = r.Bool(QStringLiteral("Error/TaxClassNotMatch"), true);
    IgnoreDocsWithoutPos = r.Bool(QStringLiteral("Error/IgnoreDocsWithoutPos"), false);

    PaymentLedger = r.Int(QStringLiteral("Payment/Ledger"), 1200);
    UseBelegfeld2 = r.Bool(QStringLiteral("Belegfeld2"), false);
    UseBelegText = r.Bool(QStringLiteral("BelegText"), false);
    PurchaseUseBelegText = r.Bool(QStringLiteral("EK/BelegText"), false);
    DebiTakeOver = r.Bool(QStringLiteral("DebiTakeOver"), true);
    CrediTakeOver = r.Bool(QStringLiteral("CrediTakeOver"), true);
    PaymentToLedgerPrio = r.Bool(QStringLiteral("PaymentToLedgerPrio"), false);
    CreditBillAsBillNo = r.Bool(QStringLiteral("CreditBillasBillno"), false);

    OrderLedger = r.Int(QStringLiteral("OrderLedger"), 1) == 0 ? 1 : 0;
    OrderLedgerFromArt = r.Bool(QStringLiteral("OrderLedgerfromArt"), false);
    OrderLedgerFromOrder = r.Bool(QStringLiteral("OrderLedgerfromOrder"), false);
    TaxKeyOutOfJTL = r.Bool(QStringLiteral("Order/TaxKeyoutofJTL"), false);
    ExportAllOrdersAllClients = r.Bool(QStringLiteral("ExportAllOrdersAllClients"), true);

    IgnoreLSPOSOrder = r.Bool(QStringLiteral("IgnoreLSPOSOrder"), false);
    LSPOSIgnoreRueckgabe = r.Bool(QStringLiteral("LSPOS/IgnoreRUECKGABE"), false);
    LSPOSForceDebtor = r.Bool(QStringLiteral("LSPOS/ForceDebtor"), false);
    const QString noDebtor = r.Text(QStringLiteral("LSPOS/NoDebtor"), QStringLiteral("false")).toLower();
    if (noDebtor == QLatin1String("true") || noDebtor == QLatin1String("interface"))
        LSPOSNoDebtor = 1;
    else if (noDebtor == QLatin1String("lspos"))
        LSPOSNoDebtor = 2;
    else
        LSPOSNoDebtor = 0;

    POSLedger = r.Int(QStringLiteral("JTLPOS/Ledger"), 1000);
    POSAccumulate = r.Bool(QStringLiteral("JTLPOS/Accumulate"), true);
    POSLedgerAssignment =
        r.Text(QStringLiteral("JTLPOS/LedgerAssignment"), QStringLiteral("Payment")) == QLatin1String("Shop") ? 1 : 0;
    POSCalcPayOuts = r.Bool(QStringLiteral("JTLPOS/CalcPayOuts"), false);

    Purchase.DateFromInfoField = r.Bool(QStringLiteral("buying/DateFromInfoField"), false);
    Purchase.ForeignCurrency = r.Bool(QStringLiteral("buying/ForeignCurreny"), false);
    Purchase.WithShippingDate = r.Bool(QStringLiteral("buying/WithShippingDate"), false);
    Purchase.ReleasedForPayment = r.Bool(QStringLiteral("buying/ReleasedForPayment"), false);
    Purchase.ExcludeSupplier = r.Text(QStringLiteral("buying/ExcludeSupplier"));
    PaymentSearchValueIgnore = r.Bool(QStringLiteral("Payment/SearchValueIgnore"), false);
    OrderAttribNoVatID = r.Text(QStringLiteral("Fibu/OrderAttribNoVatID"));

    KPMGSeperateCountries = r.Bool(QStringLiteral("KPMGSeperateCountries"), false);
    KPMGOrderDateEQBillDate = r.Bool(QStringLiteral("KPMG/OrderDateEQBillDate"), false);
    KPMGDateFormat = r.Int16(QStringLiteral("KPMG/DateFormat"), 0);

    Belegfeld1 = DocFieldSourceFromKey(r.Text(QStringLiteral("Voucher/Belegfeld1")));
    Belegfeld2 = DocFieldSourceFromKey(r.Text(QStringLiteral("Voucher/Belegfeld2")));
    BelegText = DocFieldSourceFromKey(r.Text(QStringLiteral("Voucher/BelegText")));
    BookPositive = r.Bool(QStringLiteral("Voucher/BookPositive"), false);
    VoucherIgnore0 = r.Bool(QStringLiteral("Voucher/Ignore0"), false);

    CustNoOrg = r.Int16(QStringLiteral("CustNoOrg"), 0);
    Precision = r.Int16(QStringLiteral("Precision"), 4);

    CostUnit.Attribut1 = r.Text(QStringLiteral("Fibu/CostUnit/Attribut1"));
    CostUnit.Attribut2 = r.Text(QStringLiteral("Fibu/CostUnit/Attribut2"));
    CostUnit.OrderAttribut1 = r.Text(QStringLiteral("Fibu/CostUnit/OrderAttribut1"));
    CostUnit.OrderAttribut2 = r.Text(QStringLiteral("Fibu/CostUnit/OrderAttribut2"));
    CostUnit.Priority = r.Int(QStringLiteral("Fibu/CostUnit/Priority"), 0);
    CostUnit.Source = r.Int(QStringLiteral("Fibu/CostUnit/Source"), 0);
    LedgerCheckPrio = r.Bool(QStringLiteral("Fibu/Ledger/CheckPrio"), false);
    SettlementFromDB = r.Bool(QStringLiteral("Amazon/SettlementFromDB"), false);

    SQLServer.ServerType = ConnectionTypFromText(r.Text(QStringLiteral("ConnectionTyp"), QStringLiteral("ODBC")));
    SQLServer.Server = r.Text(QStringLiteral("SQLServer/Server"), QStringLiteral("localhost"));
    SQLServer.Database = r.Text(QStringLiteral("SQLServer/DBName"), QStringLiteral("eazy"));
    SQLServer.User = r.Text(QStringLiteral("SQLServer/User"), QStringLiteral("sa"));
    SQLServer.Password = r.Scrambled(QStringLiteral("SQLServer/Password"), DefaultPassword(), DefaultPassword());

    AddTransAID = r.Int16(QStringLiteral("PayPal/AddTransAID"), 0);
}

void TGloJTL::Save(TXMLConfig& config, const QString& base) const
{
    TKeyWriter w(config, base);

    w.Text(QStringLiteral("OS/DocSelectType"), DocSelectType == 0 ? QStringLiteral("id") : QStringLiteral("daterange"));
    w.Int(QStringLiteral("Batch/LastDate"), DateToDays(BatchLastDate.isValid() ? BatchLastDate : TAppEnv::Today()));
    w.Int(QStringLiteral("OS/InvoiceID"), LastInvoiceID);
    w.Int(QStringLiteral("OS/VoucherID"), LastVoucherID);
    w.Int(QStringLiteral("OS/MaxDocCount"), MaxDocCount);

    w.Text(QStringLiteral("BillPrefix"), Numbers.Prefix.BillPrefix);
    w.Text(QStringLiteral("CreditPrefix"), Numbers.Prefix.CreditPrefix);
    w.Text(QStringLiteral("OrderPrefix"), Numbers.Prefix.OrderPrefix);
    w.Int(QStringLiteral("BillNofromPos"), Numbers.BillNoFromPos);
    w.Int(QStringLiteral("Order/MaxInvoiceLength"), Numbers.MaxInvoiceLength);
    w.Bool(QStringLiteral("onlynuminorderno"), Numbers.OnlyNumInOrderNo);
    w.Bool(QStringLiteral("DocField/Purchasing/onlynuminorderno"), Numbers.PurchaseOnlyNumInOrderNo);
    w.Bool(QStringLiteral("DocField/RulesAlsoForOrderNo"), Numbers.RulesAlsoForOrderNo);
    w.Bool(QStringLiteral("DocField/Purchasing/RulesAlsoForOrderNo"), Numbers.PurchaseRulesAlsoForOrderNo);

    w.Bool(QStringLiteral("Order/BillNofromPos"), Order.BillNoFromPos);
    w.Bool(QStringLiteral("Order/IgnoreVoucher"), Order.IgnoreVoucher);
    w.Bool(QStringLiteral("Ignore0"), Order.Ignore0);
    w.Bool(QStringLiteral("Order/IgnoreVATIDIfVATNot0"), Order.IgnoreVATIDIfVATNot0);
    w.Text(QStringLiteral("Order/SourceVATID"), SourceVATIDText(Order.SourceVATID));
    w.Bool(QStringLiteral("Order/CorrectionOfShipCountry"), Order.CorrectionOfShipCountry);

    w.Bool(QStringLiteral("onlynumincust"), OnlyNumInCust);
    w.Int(QStringLiteral("Cust/NofromPos"), CustNoFromPos);

    w.Bool(QStringLiteral("Error/MixedUST"), ErrorMixedUST);
    w.Bool(QStringLiteral("Error/MixedUSTGreaterNull"), ErrorMixedUSTGreaterNull);
    w.Bool(QStringLiteral("Error/UStNull"), ErrorUStNull);
    w.Bool(QStringLiteral("Error/TaxClassNotMatch"), ErrorTaxClassNotMatch);
    w.Bool(QStringLiteral("Error/IgnoreDocsWithoutPos"), IgnoreDocsWithoutPos);

    w.Int(QStringLiteral("Payment/Ledger"), PaymentLedger);
    w.Bool(QStringLiteral("BelegText"), UseBelegText);
    w.Bool(QStringLiteral("EK/BelegText"), PurchaseUseBelegText);
    w.Bool(QStringLiteral("DebiTakeOver"), DebiTakeOver);
    w.Bool(QStringLiteral("CrediTakeOver"), CrediTakeOver);
    w.Bool(QStringLiteral("PaymentToLedgerPrio"), PaymentToLedgerPrio);

    w.Int(QStringLiteral("OrderLedger"), OrderLedger == 1 ? 0 : 1);
    w.Bool(QStringLiteral("OrderLedgerfromArt"), OrderLedgerFromArt);
    w.Bool(QStringLiteral("OrderLedgerfromOrder"), OrderLedgerFromOrder);
    w.Bool(QStringLiteral("Order/TaxKeyoutofJTL"), TaxKeyOutOfJTL);
    w.Bool(QStringLiteral("ExportAllOrdersAllClients"), ExportAllOrdersAllClients);

    w.Bool(QStringLiteral("LSPOS/IgnoreRUECKGABE"), LSPOSIgnoreRueckgabe);
    w.Bool(QStringLiteral("LSPOS/ForceDebtor"), LSPOSForceDebtor);
    w.Text(QStringLiteral("LSPOS/NoDebtor"), NoDebtorText(LSPOSNoDebtor));
    w.Int(QStringLiteral("JTLPOS/Ledger"), POSLedger);
    w.Bool(QStringLiteral("JTLPOS/Accumulate"), POSAccumulate);
    w.Text(QStringLiteral("JTLPOS/LedgerAssignment"),
           POSLedgerAssignment == 1 ? QStringLiteral("Shop") : QStringLiteral("Payment"));
    w.Bool(QStringLiteral("JTLPOS/CalcPayOuts"), POSCalcPayOuts);

    w.Bool(QStringLiteral("buying/DateFromInfoField"), Purchase.DateFromInfoField);
    w.Bool(QStringLiteral("buying/ForeignCurreny"), Purchase.ForeignCurrency);
    w.Bool(QStringLiteral("buying/WithShippingDate"), Purchase.WithShippingDate);
    w.Bool(QStringLiteral("buying/ReleasedForPayment"), Purchase.ReleasedForPayment);
    w.Text(QStringLiteral("buying/ExcludeSupplier"), Purchase.ExcludeSupplier);
    w.Bool(QStringLiteral("Payment/SearchValueIgnore"), PaymentSearchValueIgnore);
    w.Text(QStringLiteral("Fibu/OrderAttribNoVatID"), OrderAttribNoVatID);

    w.Bool(QStringLiteral("KPMGSeperateCountries"), KPMGSeperateCountries);
    w.Bool(QStringLiteral("KPMG/OrderDateEQBillDate"), KPMGOrderDateEQBillDate);
    w.Int(QStringLiteral("KPMG/DateFormat"), KPMGDateFormat);

    w.Text(QStringLiteral("Voucher/Belegfeld1"), DocFieldSourceKey(Belegfeld1));
    w.Text(QStringLiteral("Voucher/Belegfeld2"), DocFieldSourceKey(Belegfeld2));
    w.Text(QStringLiteral("Voucher/BelegText"), DocFieldSourceKey(BelegText));
    w.Bool(QStringLiteral("Voucher/BookPositive"), BookPositive);
    w.Bool(QStringLiteral("Voucher/Ignore0"), VoucherIgnore0);

    w.Int(QStringLiteral("CustNoOrg"), CustNoOrg);
    w.Int(QStringLiteral("Precision"), Precision);

    w.Text(QStringLiteral("Fibu/CostUnit/Attribut1"), CostUnit.Attribut1);
    w.Text(QStringLiteral("Fibu/CostUnit/Attribut2"), CostUnit.Attribut2);
    w.Text(QStringLiteral("Fibu/CostUnit/OrderAttribut1"), CostUnit.OrderAttribut1);
    w.Text(QStringLiteral("Fibu/CostUnit/OrderAttribut2"), CostUnit.OrderAttribut2);
    w.Int(QStringLiteral("Fibu/CostUnit/Priority"), CostUnit.Priority);
    w.Int(QStringLiteral("Fibu/CostUnit/Source"), CostUnit.Source);
    w.Bool(QStringLiteral("Fibu/Ledger/CheckPrio"), LedgerCheckPrio);
    w.Bool(QStringLiteral("Amazon/SettlementFromDB"), SettlementFromDB);

    w.Text(QStringLiteral("ConnectionTyp"), ConnectionTypText(SQLServer.ServerType));
    w.Text(QStringLiteral("SQLServer/Server"), SQLServer.Server);
    w.Text(QStringLiteral("SQLServer/DBName"), SQLServer.Database);
    w.Text(QStringLiteral("SQLServer/User"), SQLServer.User);
    w.Scrambled(QStringLiteral("SQLServer/Password"), SQLServer.Password);

    w.Int(QStringLiteral("PayPal/AddTransAID"), AddTransAID);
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
    ExportAllOrdersAllClients = true;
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
