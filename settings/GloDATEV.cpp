/*
 * Loads and saves one client's accounting export settings below the client's section: the ledger
 * accounts and VAT rates of the sales and the purchase side, tax lines, deposits, personal
 * accounts, XML interface options, the service token and the folders. Small key-list templates run
 * once with a loading and once with a saving key set, so both directions share key names and
 * defaults, which come from a freshly built TGloDATEV. Load reads the rates before the accounts
 * because missing account keys default from the rate read, and then applies the row rules.
 * LoadOptions checks the personal accounts and collects LoadNotices. Folders are handled apart in
 * LoadFolders and SaveFolders.
 */
#include "settings/GloDATEV.h"

#include "base/AppEnv.h"
#include "settings/GloInventoryBooking.h"
#include "settings/Personenkonto.h"
#include "settings/ConstTables.h"
#include "settings/DATEVEXTF.h"
#include "settings/DATEVVorlauf.h"
#include "settings/KeyValues.h"
#include "settings/QuantitativeThresholdValues.h"
#include "base/XMLConfig.h"

#include <cmath>

namespace {
// Default rates of the six rate rows, tenths of a percent.
constexpr qint32 cDefaultVat[6] = {0, 70, 190, 106, 50, 160};

// Chart SKR03 of the rows 0..3: sales domestic, sales EU, purchase domestic, purchase EU.
constexpr qint32 cDefaultAccounts[4][4] = {
    {8100, 8100, 3100, 3100},
    {8300, 8310, 3300, 3310},
    {8400, 8315, 3400, 3315},
    {8340, 8330, 3340, 3330},
};

// Default first level of both XML sides; LoadOptions also compares it against its doubly encoded
// form.
const QString cBuchfuehrung = QStringLiteral("Buchführung");

QString Num(qint64 value)
{
    return QString::number(value);
}

// Rows 4 and 5 take the accounts of rows 1 and 2 when all four of theirs are "0";
// a row 3 with the rate 16 % is the other rate 10.6 %.
void ApplyRowRules(RKontenrahmen& side)
{
    // Run after the row's keys are read, so a stored 160 in row 3 always reads as 106.
    if (side.Rates[3].Vat == 160)
        side.Rates[3].Vat = 106;
    const QString zero = QStringLiteral("0");
    // Example: on the sales side, rows 4 and 5 all "0" with row 1 "8300"/"8310" and row 2
    // "8400"/"8315" take those four values.
    if (side.Rates[4].Ledger == zero && side.Rates[4].LedgerEU == zero && side.Rates[5].Ledger == zero
        && side.Rates[5].LedgerEU == zero) {
        side.Rates[4].Ledger = side.Rates[1].Ledger;
        side.Rates[4].LedgerEU = side.Rates[1].LedgerEU;
        side.Rates[5].Ledger = side.Rates[2].Ledger;
        side.Rates[5].LedgerEU = side.Rates[2].LedgerEU;
    }
}

// Default account text of a rate row at load time: rows 0..3 from the rate read,
// rows 4 and 5 "0" (the row rule fills them).
QString RowDefault(int kind, int region, int row, qint32 vat)
{
    if (row >= 4)
        return QStringLiteral("0");
    // Example: row 2 with Vat 190 asks DefaultLedger for 19.0; a rate that matches no row gives 0
    // and so the text "0".
    return Num(DefaultLedger(kind, region, vat / 10.0));
}

// The stored key that reads as a default document-field source; the unknown
// source is what a missing key gives.
QString DocFieldDefaultKey(int source)
{
    return source == dfsUnknown ? QString() : DocFieldSourceKey(source);
}

QString WithDelimiter(const QString& folder)
{
    // Either separator counts, so a Windows path does not get a second one.
    if (folder.endsWith('/') || folder.endsWith('\\'))
        return folder;
    return folder + '/';
}

QString LedgerOrderRelationText(qint32 value)
{
    switch (value) {
    case 1: return QStringLiteral("CustGrp");
    case 2: return QStringLiteral("GoodsGrp");
    case 3: return QStringLiteral("Company");
    case 4: return QStringLiteral("Storage");
    // 0 and every unknown value are written as "Platform".
    default: return QStringLiteral("Platform");
    }
}

qint32 LedgerOrderRelationFromText(const QString& text)
{
    const QString t = text.toLower();
    // Numbers 1 to 3 and the names written by LedgerOrderRelationText are accepted in any letter
    // case; anything else reads as 0.
    if (t == QLatin1String("1") || t == QLatin1String("custgrp"))
        return 1;
    if (t == QLatin1String("2") || t == QLatin1String("goodsgrp"))
        return 2;
    if (t == QLatin1String("3") || t == QLatin1String("company"))
        return 3;
    if (t == QLatin1String("storage"))
        return 4;
    return 0;
}

QString XMLVersionText(qint32 value)
{
    switch (value) {
    case 1: return QStringLiteral("400");
    case 2: return QStringLiteral("500");
    case 3: return QStringLiteral("500B");
    // 0 and unknown values are written as "300".
    default: return QStringLiteral("300");
    }
}

// The time stamp is kept as a number with a decimal comma.
QString TimestampText(double value)
{
    // 15 significant digits keep the value through a round trip; for example 45123.5 is written as
    // "45123,5".
    return QString::number(value, 'g', 15).replace('.', ',');
}

double TimestampFromText(const QString& text)
{
    // Text holding a point reads as 0; only the comma form written by TimestampText, or a bare
    // integer, is accepted.
    if (text.contains('.'))
        return 0;
    QString t = text.trimmed();
    t.replace(',', '.');
    bool ok = false;
    const double value = t.toDouble(&ok);
    // Text that cannot be parsed, and an infinite or NaN value, read as 0.
    return ok && std::isfinite(value) ? value : 0;
}

// Customer origins other than 1 and 2 are 0.
qint32 KnownCustOrigin(qint32 origin)
{
    return origin == 1 || origin == 2 ? origin : 0;
}

bool AlwaysProduction(const QString&)
{
    return true;
}

QString RESTTypeText(bool production)
{
    return production ? QStringLiteral("prod") : QStringLiteral("sandbox");
}

qint32 TransfersFromText(const QString& text)
{
    // Only "Docs+EXTF" reads as 0; any other text reads as 1.
    return text == QLatin1String("Docs+EXTF") ? 0 : 1;
}

QString TransfersText(qint32 transfers)
{
    return transfers == 0 ? QStringLiteral("Docs+EXTF") : QStringLiteral("EXTF");
}

// The VAT rates of the six rows, sales and purchase, in tenths of a percent.
template <class TKeys, class TDATEV>
void RateKeys(TKeys& k, TDATEV& s, const TGloDATEV& d)
{
    // Sales rates come before purchase rates; each key defaults to the rate of the same row of d.
    for (int i = 0; i < 6; ++i)
        k.Int(QStringLiteral("Tax/USt%1").arg(i), s.Sales.Rates[i].Vat, d.Sales.Rates[i].Vat);
    for (int i = 0; i < 6; ++i)
        k.Int(QStringLiteral("TaxEK/USt%1").arg(i), s.Purchase.Rates[i].Vat, d.Purchase.Rates[i].Vat);
}

template <class TKeys, class TDATEV>
void TaxLineKeys(TKeys& k, TDATEV& s, const TGloDATEV& d)
{
    // Used only when the settings were built with the tax-line option; Load and Save both check
    // it.
    for (int i = 0; i < 6; ++i)
        k.Text(QStringLiteral("WinlineTAxLine/Deu/USt%1").arg(i), s.TaxLines.Rows[i].Ledger, d.TaxLines.Rows[i].Ledger);
    // EU tax lines use the same row numbers under "EU/", followed by the two tax-free lines.
    for (int i = 0; i < 6; ++i)
        k.Text(QStringLiteral("WinlineTAxLine/EU/USt%1").arg(i), s.TaxLines.Rows[i].LedgerEU,
               d.TaxLines.Rows[i].LedgerEU);
    k.Text(QStringLiteral("WinlineTAxLine/EU/UStfree"), s.TaxLines.UStfree, d.TaxLines.UStfree);
    k.Text(QStringLiteral("WinlineTAxLine/EU/UStfreeDritt"), s.TaxLines.UStfreeDritt, d.TaxLines.UStfreeDritt);
}

template <class TKeys, class TDATEV>
void DepositKeys(TKeys& k, TDATEV& s, const TGloDATEV& d)
{
    // Two deposit rows, numbered 0 and 1 in the key names.
    for (int n = 0; n < 2; ++n) {
        k.Int(QStringLiteral("LedgerDeposits/USt%1").arg(n), s.Deposits.Rows[n].Vat, d.Deposits.Rows[n].Vat);
        k.Text(QStringLiteral("LedgerDeposits/Ledger%1").arg(n), s.Deposits.Rows[n].Ledger, d.Deposits.Rows[n].Ledger);
    }
    k.Text(QStringLiteral("LedgerDeposits/LedgerOther"), s.Deposits.LedgerOther, d.Deposits.LedgerOther);
    k.Text(QStringLiteral("LedgerDeposits/Attribut"), s.Deposits.Attribut, d.Deposits.Attribut);
}

// The options' keys that Load reads and Save writes, in the order of the file:
// those before the XML interface's, those after it, the service's token.
template <class TKeys, class TDATEV>
void OptionKeys(TKeys& k, TDATEV& s, const TGloDATEV& d)
{
    // Load reads and Save writes these names, so renaming a key here means an existing file's
    // value is no longer found.
    k.Bool(QStringLiteral("LOGasCSV"), s.LOGasCSV, d.LOGasCSV);
    k.Bool(QStringLiteral("ASCIIUnternehmenOnline"), s.ASCIIUnternehmenOnline, d.ASCIIUnternehmenOnline);
    k.Bool(QStringLiteral("ExportOrderNo"), s.ExportOrderNo, d.ExportOrderNo);
    k.Text(QStringLiteral("Bank"), s.Bank, d.Bank);
    k.Bool(QStringLiteral("BillNotoCustNo"), s.BillNotoCustNo, d.BillNotoCustNo);
    k.Bool(QStringLiteral("CalcForeignCurrency"), s.CalcForeignCurrency, d.CalcForeignCurrency);
    k.Bool(QStringLiteral("ExchangeRateFromSystem"), s.ExchangeRateFromSystem, d.ExchangeRateFromSystem);
    k.Bool(QStringLiteral("EUCountryCodes"), s.EUCountryCodes, d.EUCountryCodes);
    k.Bool(QStringLiteral("HelgolandAsThirdCountry"), s.HelgolandAsThirdCountry, d.HelgolandAsThirdCountry);
    // Stored as text; LedgerOrderRelationFromText also accepts the numbers 1 to 3.
    k.Coded(QStringLiteral("LedgerOrderRelation"), s.Sales.LedgerOrderRelation,
            LedgerOrderRelationText(d.Sales.LedgerOrderRelation),
            LedgerOrderRelationFromText, LedgerOrderRelationText);
    k.Bool(QStringLiteral("ThirdCountryISOCost1"), s.Sales.ThirdCountryISOCost1, d.Sales.ThirdCountryISOCost1);
    k.Bool(QStringLiteral("UseTaxableIn"), s.Sales.UseTaxableIn, d.Sales.UseTaxableIn);
    k.Bool(QStringLiteral("Credit/GetBillDate"), s.Sales.CreditGetBillDate, d.Sales.CreditGetBillDate);
    k.Coded(QStringLiteral("Belegfeld1"), s.Belegfeld1, DocFieldDefaultKey(d.Belegfeld1), DocFieldSourceFromKey,
            DocFieldSourceKey);
    k.Coded(QStringLiteral("Belegfeld2"), s.Belegfeld2, DocFieldDefaultKey(d.Belegfeld2), DocFieldSourceFromKey,
            DocFieldSourceKey);
    k.Coded(QStringLiteral("BelegText"), s.BelegText, DocFieldDefaultKey(d.BelegText), DocFieldSourceFromKey,
            DocFieldSourceKey);
    k.Bool(QStringLiteral("BelegText/PaymentInfo"), s.BelegTextPaymentInfo, d.BelegTextPaymentInfo);
    k.Bool(QStringLiteral("BelegText/PurchasePrice"), s.BelegTextPurchasePrice, d.BelegTextPurchasePrice);
    k.Coded(QStringLiteral("EK/Belegfeld1"), s.EKBelegfeld1, DocFieldDefaultKey(d.EKBelegfeld1), DocFieldSourceFromKey,
            DocFieldSourceKey);
    k.Coded(QStringLiteral("EK/Belegfeld2"), s.EKBelegfeld2, DocFieldDefaultKey(d.EKBelegfeld2), DocFieldSourceFromKey,
            DocFieldSourceKey);
    k.Coded(QStringLiteral("EK/BelegText"), s.EKBelegText, DocFieldDefaultKey(d.EKBelegText), DocFieldSourceFromKey,
            DocFieldSourceKey);

    // Personal accounts.
    auto& b = *s.Debtor;
    // Debtor and Creditor are owned pointers that the constructor always creates, for this object
    // and for the default object alike, so they are dereferenced without a check.
    const TPersonenkonto& bd = *d.Debtor;
    k.Bool(QStringLiteral("translate_customer_no"), b.translate_customer_no, bd.translate_customer_no);
    k.Int(QStringLiteral("sub_ledger_account_type"), b.sub_ledger_account_type, bd.sub_ledger_account_type);
    k.Text(QStringLiteral("customer_account_default"), b.customer_account_default, bd.customer_account_default);
    k.Int(QStringLiteral("customer_account_plus"), b.customer_account_plus, bd.customer_account_plus);
    k.Text(QStringLiteral("PKCustNoFrom"), b.PKCustNoFrom, bd.PKCustNoFrom);
    k.Bool(QStringLiteral("PKSmaller10000"), b.PKSmaller10000, bd.PKSmaller10000);
    k.Bool(QStringLiteral("PKIgnoreDebitorenStamm"), b.PKIgnoreDebitorenStamm, bd.PKIgnoreDebitorenStamm);
    k.Int(QStringLiteral("PKPaymentCompare"), b.PKPaymentCompare, bd.PKPaymentCompare);
    k.Bool(QStringLiteral("PK/TransferAllDebtors"), b.TransferAllDebtors, bd.TransferAllDebtors);
    k.Bool(QStringLiteral("bankdata"), b.bankdata, bd.bankdata);
    k.Text(QStringLiteral("bank_data/DetailsIndicator"), b.DetailsIndicator, bd.DetailsIndicator);
    // Both directions pass through KnownCustOrigin, so an origin other than 1 and 2 becomes 0,
    // whether stored or held.
    k.Numbered(QStringLiteral("cust_origin"), b.cust_origin, bd.cust_origin, KnownCustOrigin, KnownCustOrigin);
    k.Bool(QStringLiteral("due"), b.due, bd.due);
    k.Int(QStringLiteral("duedays"), b.duedays, bd.duedays);
    auto& c = *s.Creditor;
    const TPersonenkonto& cd = *d.Creditor;
    // The creditor side keeps only these three keys, under "EK/".
    k.Int(QStringLiteral("EK/sub_ledger_account_type"), c.sub_ledger_account_type, cd.sub_ledger_account_type);
    k.Text(QStringLiteral("EK/customer_account_default"), c.customer_account_default, cd.customer_account_default);
    k.Int(QStringLiteral("EK/customer_account_plus"), c.customer_account_plus, cd.customer_account_plus);
}

template <class TKeys, class TDATEV>
void FormatKeys(TKeys& k, TDATEV& s, const TGloDATEV& d)
{
    k.Bool(QStringLiteral("ledger_accumulate"), s.LedgerAccumulate, d.LedgerAccumulate);
    k.Int(QStringLiteral("Format"), s.Format, d.Format);
    k.Bool(QStringLiteral("LedgerTitleNoDE"), s.LedgerTitleNoDE, d.LedgerTitleNoDE);
    k.Bool(QStringLiteral("ConvertMLtoNL"), s.ConvertMLtoNL, d.ConvertMLtoNL);
    k.Int(QStringLiteral("ZipPostversand"), s.ZipPostversand, d.ZipPostversand);
    k.Bool(QStringLiteral("ExportPerformanceDate"), s.ExportPerformanceDate, d.ExportPerformanceDate);
    k.Coded(QStringLiteral("SepBookingStacks"), s.SepBookingStacks, TGloDATEV::SepBookingStacksText(d.SepBookingStacks),
            TGloDATEV::SepBookingStacksFromText, TGloDATEV::SepBookingStacksText);
}

template <class TKeys, class TDATEV>
void TokenKeys(TKeys& k, TDATEV& s, const TGloDATEV& d)
{
    auto& t = s.Connect.Token;
    // The refresh and access tokens are stored scrambled and have no default.
    k.Scrambled(QStringLiteral("Connect/Token/refresh"), t.refresh);
    k.Int(QStringLiteral("Connect/Token/refresh_expires_in"), t.refresh_expires_in, d.Connect.Token.refresh_expires_in);
    k.Scrambled(QStringLiteral("Connect/Token/access"), t.access);
    k.Text(QStringLiteral("Connect/Token/type"), t.type, d.Connect.Token.type);
    k.Int(QStringLiteral("Connect/Token/expires_in"), t.expires_in, d.Connect.Token.expires_in);
    k.Coded(QStringLiteral("Connect/Token/Timestamp"), t.Timestamp, TimestampText(d.Connect.Token.Timestamp),
            TimestampFromText,
            TimestampText);
    // The stored choice is read but not followed: the program always talks to the
    // production service and stores that.
    k.Coded(QStringLiteral("Token/RESTType"), t.RESTType, RESTTypeText(d.Connect.Token.RESTType), AlwaysProduction,
            RESTTypeText);
    k.Coded(QStringLiteral("Connect/Transfers"), s.Connect.Transfers, TransfersText(d.Connect.Transfers),
            TransfersFromText,
            TransfersText);
}
}

// Maps a rate in percent to the default account of the table: kinds 0 and 1 take the sales
// columns, 2 and 3 the purchase columns, and region picks domestic (0) or EU (1). Example: kind 0,
// region 0, rate 19.0 gives r 190, row 2, column 0, account 8400; kind 3, region 1, rate 7.0 gives
// row 1, column 3, then 3310 + 2000 = 5310.
qint32 DefaultLedger(int kind, int region, double rate)
{
    // Half to even, as the rates were always rounded.
    const double r = std::nearbyint(rate * 10.0);
    int row = -1;
    for (int i = 0; i < 6; ++i) {
        if (r == double(cDefaultVat[i])) {
            row = i;
            break;
        }
    }
    // An unknown rate, region or kind gives 0, which RowDefault stores as the account text "0".
    if (row < 0 || (region != 0 && region != 1) || kind < 0 || kind > 3)
        return 0;
    // Rows 4 and 5 share the accounts of rows 1 and 2, so 5.0 % gives the same account as 7.0 %.
    if (row == 4)
        row = 1;
    else if (row == 5)
        row = 2;
    const int column = (kind >= 2 ? 2 : 0) + region;
    qint32 account = cDefaultAccounts[row][column];
    // Kind 1 moves the sales account down by 4000 (8400 becomes 4400), and kind 3 moves the
    // purchase account up by 2000 (3400 becomes 5400).
    if (kind == 1)
        account -= 4000;
    else if (kind == 3)
        account += 2000;
    return account;
}

QString TGloDATEV::SepBookingStacksText(qint32 value)
{
    switch (value) {
    case NotSeparatelyWithDate: return QStringLiteral("NotSeparatelyWithDate");
    case WithoutDate: return QStringLiteral("WithoutDate");
    case ForcePerformanceDate: return QStringLiteral("ForcePerformanceDate");
    default: return QStringLiteral("SeparatelyWithDate");
    }
}

qint32 TGloDATEV::SepBookingStacksFromText(const QString& text)
{
    // The text "false" also reads as NotSeparatelyWithDate; any unknown text, the empty one
    // included, reads as SeparatelyWithDate.
    if (text == QLatin1String("NotSeparatelyWithDate") || text == QLatin1String("false"))
        return NotSeparatelyWithDate;
    if (text == QLatin1String("WithoutDate"))
        return WithoutDate;
    if (text == QLatin1String("ForcePerformanceDate"))
        return ForcePerformanceDate;
    return SeparatelyWithDate;
}

// Every owned part is created before SetConstructionValues runs, so the load and save methods use
// them without checks.
TGloDATEV::TGloDATEV(const QString&, bool taxLineOption)
    : Thresholds(std::make_unique<TQuantitativeThresholdValues>())
    , Debtor(std::make_unique<TPersonenkonto>(0))
    , Creditor(std::make_unique<TPersonenkonto>(1))
    , Forerun(std::make_unique<TDATEVVorlauf>())
    , EXTF(std::make_unique<TDATEVEXTF>())
    , InventoryBooking(std::make_unique<TGloInventoryBooking>())
    , TaxLineOption(taxLineOption)
{
    SetConstructionValues();
}

TGloDATEV::~TGloDATEV() = default;

// Sets the accounts and rates of all six rows of both sides, the tax-free, third-country, UStS and
// split-entry accounts, and the XML levels and PDF prefixes.
void TGloDATEV::SetConstructionValues()
{
    for (int i = 0; i < 6; ++i) {
        // Rows 4 and 5 take the accounts of rows 1 and 2 but keep their own rates, 50 and 160.
        const int row = i == 4 ? 1 : i == 5 ? 2 : i;
        Sales.Rates[i] = {Num(cDefaultAccounts[row][0]), Num(cDefaultAccounts[row][1]), cDefaultVat[i]};
        Purchase.Rates[i] = {Num(cDefaultAccounts[row][2]), Num(cDefaultAccounts[row][3]), cDefaultVat[i]};
        // Every row starts with the same tax-free account: "8125" for sales and "3125" for
        // purchase.
        Sales.TaxFree[i] = QStringLiteral("8125");
        Purchase.TaxFree[i] = QStringLiteral("3125");
        TaxLines.Rows[i].Ledger = QStringLiteral("1");
        TaxLines.Rows[i].LedgerEU = QStringLiteral("1");
    }
    TaxLines.UStfree = QStringLiteral("1");
    TaxLines.UStfreeDritt = QStringLiteral("1");
    Sales.ThirdCountryFree = QStringLiteral("8120");
    Purchase.ThirdCountryFree = QStringLiteral("3120");
    Sales.UStS.Ledger = Sales.UStS.LedgerEU = QStringLiteral("8990");
    Purchase.UStS.Ledger = Purchase.UStS.LedgerEU = QStringLiteral("3990");
    Sales.SplitEntry = QStringLiteral("8990");
    Purchase.SplitEntry = QStringLiteral("8990");

    for (TXMLParaTyp* side : {&XMLParameter.Sales, &XMLParameter.Purchase}) {
        side->Level1 = cBuchfuehrung;
        side->Level2 = QStringLiteral("Import");
        side->BillPDFPrefix = QStringLiteral("Rechnung");
        side->VoucherPDFPrefix = QStringLiteral("Rechnungskorrektur");
    }
}

void TGloDATEV::Load(const TXMLConfig& config, const QString& client, bool xmlInterface, bool withThresholds)
{
    const QString base = SectionPath(client, QStringLiteral("DATEV"));
    // Cleared on each load, so only the notices of this load remain.
    LoadNotices.clear();

    // Thresholds are read only on request and otherwise keep their current values; the inventory
    // booking part is read on every load.
    if (withThresholds)
        Thresholds->Load(config, base);
    InventoryBooking->Load(config, base);

    const TGloDATEV d;
    // k and r read below the same base; r serves the keys that are read one by one with defaults
    // derived along the way.
    const TKeyLoad k(config, base);
    const TKeyReader& r = k.Reader();
    RateKeys(k, *this, d);
    // Without the option the tax lines keep their current values.
    if (TaxLineOption)
        TaxLineKeys(k, *this, d);

    // The account defaults follow the rates just read, before the row rules.
    for (int i = 0; i < 6; ++i)
        Sales.Rates[i].Ledger = r.Text(QStringLiteral("Ledger/Deu/USt%1").arg(i),
                                       RowDefault(0, 0, i, Sales.Rates[i].Vat));
    Sales.UStS.Ledger = r.Text(QStringLiteral("Ledger/Deu/UStS"), d.Sales.UStS.Ledger);
    Sales.SplitEntry = r.Text(QStringLiteral("Ledger/Deu/SplitEntry"), d.Sales.SplitEntry);

    for (int i = 0; i < 6; ++i)
        Purchase.Rates[i].Ledger =
            r.Text(QStringLiteral("LedgerEK/Deu/USt%1").arg(i), RowDefault(2, 0, i, Purchase.Rates[i].Vat));
    Purchase.UStS.Ledger = r.Text(QStringLiteral("LedgerEK/Deu/UStS"), d.Purchase.UStS.Ledger);

    for (int i = 0; i < 6; ++i)
        Sales.Rates[i].LedgerEU = r.Text(QStringLiteral("Ledger/EU/USt%1").arg(i),
                                         RowDefault(0, 1, i, Sales.Rates[i].Vat));
    // Run once both sales columns are read, because it needs all four values of rows 4 and 5,
    // domestic and EU.
    ApplyRowRules(Sales);
    Sales.UStS.LedgerEU = r.Text(QStringLiteral("Ledger/EU/UStS"), d.Sales.UStS.LedgerEU);
    Sales.TaxFree[0] = r.Text(QStringLiteral("Ledger/EU/UStfree"), d.Sales.TaxFree[0]);
    Sales.ThirdCountryFree = r.Text(QStringLiteral("Ledger/EU/UStfreeDritt"), d.Sales.ThirdCountryFree);
    Sales.FixCostUnit = r.Text(QStringLiteral("Ledger/EU/FixCostUnit"), d.Sales.FixCostUnit);

    for (int i = 0; i < 6; ++i)
        Purchase.Rates[i].LedgerEU =
            r.Text(QStringLiteral("LedgerEK/EU/USt%1").arg(i), RowDefault(2, 1, i, Purchase.Rates[i].Vat));
    Purchase.UStS.LedgerEU = r.Text(QStringLiteral("LedgerEK/EU/UStS"), d.Purchase.UStS.LedgerEU);
    Purchase.FixCostUnit = r.Text(QStringLiteral("LedgerEK/EU/FixCostUnit"), d.Purchase.FixCostUnit);
    Purchase.TaxFree[0] = r.Text(QStringLiteral("LedgerEK/EU/UStfree"), d.Purchase.TaxFree[0]);
    // Per rate row; a missing row 0 is the account just read, a missing row 4 or
    // 5 (not kept by older versions) that of its row 1 or 2.
    for (int i = 0; i < 6; ++i)
        Purchase.TaxFree[i] = r.Text(QStringLiteral("LedgerEK/EU/UStfree/St%1").arg(i),
                                     i == 0 ? Purchase.TaxFree[0] : i < 4 ? d.Purchase.TaxFree[i] : QString());
    if (Purchase.TaxFree[5].isEmpty())
        Purchase.TaxFree[5] = Purchase.TaxFree[2];
    if (Purchase.TaxFree[4].isEmpty())
        Purchase.TaxFree[4] = Purchase.TaxFree[1];
    // Runs once the purchase accounts of both regions and the tax-free rows are in place.
    ApplyRowRules(Purchase);

    DepositKeys(k, *this, d);

    Purchase.ThirdCountryFree = r.Text(QStringLiteral("LedgerEK/EU/UStfreeDritt"), d.Purchase.ThirdCountryFree);

    LoadOptions(config, base, xmlInterface);
}

// Reads the general options and checks the personal accounts, then the XML interface options, the
// format and token keys, and finally the forerun and export-file parts. Without xmlInterface the
// XML settings are reset to fixed values instead of read.
void TGloDATEV::LoadOptions(const TXMLConfig& config, const QString& base, bool xmlInterface)
{
    const TGloDATEV d;
    const TKeyLoad k(config, base);
    const TKeyReader& r = k.Reader();

    // The option keys include the personal accounts, which are checked right after.
    OptionKeys(k, *this, d);
    // The personal accounts are read as the dialogs read them: "70.000" is the
    // account 70000 (as earlier versions stored it), an empty or "0" debtor
    // account the collective account. What is no account stays as it is, and
    // the user learns which value it is.
    auto notice = [&](const QString& what, const QString& key, const QString& value, const QString& used) {
        // Each account that is not accepted adds one warning naming the file, the full key path
        // and the dialog page, which is chosen by the "EK/" prefix of the key.
        LoadNotices.append({QStringLiteral("Einstellungen"),
                            QStringLiteral("%1 \"%2\" in der Datei\n%3\n(%4) ist keine Kontonummer.\n%5\n"
                                           "Bitte korrigieren Sie es unter Setup > Finanzbuchhaltung > %6.")
                                .arg(what, value, config.FileName(), base + key, used,
                                     key.startsWith(QLatin1String("EK/")) ? QStringLiteral("Personenkonten EK")
                                                                         : QStringLiteral("Personenkonten")),
                            TMsgDlgType::Warning});
    };
    TPersonenkonto& debtor = *Debtor;
    // An accepted debtor account replaces the stored text with the returned form; otherwise the
    // text stays and a notice is added.
    if (const std::optional<QString> account = DefaultDebtorAccountText(debtor.customer_account_default))
        debtor.customer_account_default = *account;
    else
        notice(QStringLiteral("Das Default-Debitorenkonto"), QStringLiteral("customer_account_default"),
               debtor.customer_account_default,
               QStringLiteral("Ohne Korrektur werden die Belege auf das Sammelkonto gebucht."));
    TPersonenkonto& c = *Creditor;
    // The creditor account is checked with ReadAccountOrTemplate; a value that is not accepted
    // stays as stored and gets a notice.
    if (const std::optional<QString> account = ReadAccountOrTemplate(c.customer_account_default))
        c.customer_account_default = *account;
    else
        notice(QStringLiteral("Das Default-Kreditorenkonto"), QStringLiteral("EK/customer_account_default"),
               c.customer_account_default, QStringLiteral("Es wird so, wie es gespeichert ist, übernommen."));

    TXMLParameter& x = XMLParameter;
    // With the interface each option has a fixed default here rather than d's value, for example
    // MaxDocCount 2000.
    if (xmlInterface) {
        x.generating_info = r.Text(QStringLiteral("XML/generating_info"));
        x.Account_info_header = r.Bool(QStringLiteral("XML/Account_info_header"), false);
        x.ShippingDateEqualInvoicedate = r.Bool(QStringLiteral("XML/ShippingDateEqualInvoicedate"), false);
        x.BookRoundingDifferences = r.Bool(QStringLiteral("XML/BookRoundingDifferences"), false);
        x.BookingText = r.Bool(QStringLiteral("XML/BookingText"), false);
        x.MaxDocCount = r.Int(QStringLiteral("XML/MaxDocCount"), 2000);
        x.PurchaseCalcNet = r.Bool(QStringLiteral("XML/Purchase/CalcNet"), false);
        x.SetDocField1 = r.Bool(QStringLiteral("XML/SetDocField1"), false);
        x.DocNoCut = r.Bool(QStringLiteral("XML/DocNoCut"), false);
        const QString version = r.Text(QStringLiteral("XML/XMLVersion"), QStringLiteral("400"));
        // Example: "500" gives 2, "500B" 3, "400" (also the missing-key default) 1, and any other
        // text, such as "300", gives 0.
        x.XMLVersion = version == QLatin1String("500") ? 2
            : version == QLatin1String("500B")         ? 3
            : version == QLatin1String("400")          ? 1
                                                       : 0;
        // The older layout first; the newer keys fill what it left empty.
        x.Sales.Level1 = r.Text(QStringLiteral("XML/Level1"));
        x.Sales.Level2 = r.Text(QStringLiteral("XML/Level2"));
        x.Sales.Level3 = r.Text(QStringLiteral("XML/Level3"));
        // Each level falls back on its own: a stored "XML/Level1" with an empty "XML/Level2" still
        // takes "XML/VK/Level2".
        if (x.Sales.Level1.isEmpty())
            x.Sales.Level1 = r.Text(QStringLiteral("XML/VK/Level1"), cBuchfuehrung);
        if (x.Sales.Level2.isEmpty())
            x.Sales.Level2 = r.Text(QStringLiteral("XML/VK/Level2"), QStringLiteral("Import"));
        if (x.Sales.Level3.isEmpty())
            x.Sales.Level3 = r.Text(QStringLiteral("XML/VK/Level3"));
        // Repairs a value that an older version stored encoded twice.
        if (x.Sales.Level1 == QString::fromLatin1(cBuchfuehrung.toUtf8()))
            x.Sales.Level1 = cBuchfuehrung;
        x.Sales.BillPDFPrefix = r.Text(QStringLiteral("XML/VK/BillPDFPrefix"), QStringLiteral("Rechnung"));
        x.Sales.VoucherPDFPrefix = r.Text(QStringLiteral("XML/VK/VoucherPDFPrefix"),
                                          QStringLiteral("Rechnungskorrektur"));
        // The purchase side has only the "XML/EK/" keys.
        x.Purchase.Level1 = r.Text(QStringLiteral("XML/EK/Level1"), cBuchfuehrung);
        x.Purchase.Level2 = r.Text(QStringLiteral("XML/EK/Level2"), QStringLiteral("Import"));
        x.Purchase.Level3 = r.Text(QStringLiteral("XML/EK/Level3"));
    } else {
        // Without the interface the listed fields are reset rather than kept from an earlier load.
        x.generating_info.clear();
        x.PathCashDesk.clear();
        x.Account_info_header = false;
        x.ShippingDateEqualInvoicedate = false;
        x.BookRoundingDifferences = false;
        for (TXMLParaTyp* side : {&x.Sales, &x.Purchase}) {
            side->Path.clear();
            side->PDFPath.clear();
            side->Level1 = cBuchfuehrung;
            side->Level2 = QStringLiteral("Import");
            side->Level3.clear();
        }
    }

    FormatKeys(k, *this, d);
    TokenKeys(k, *this, d);

    // chopped(1) drops the trailing "/" of base, because the forerun and export-file parts append
    // "/forerun/" and "/EXTF/" themselves.
    const QString forerunBase = base.chopped(1);
    Forerun->Load(config, forerunBase);
    EXTF->Load(config, forerunBase);
}

void TGloDATEV::Save(TXMLConfig& config, const QString& client, bool xmlInterface, bool withThresholds) const
{
    const QString base = SectionPath(client, QStringLiteral("DATEV"));
    const TGloDATEV d;
    TKeySave k(config, base);
    TKeyWriter& w = k.Writer();

    // Thresholds are written only on request, as Load reads them.
    if (withThresholds)
        Thresholds->Save(config, base);
    InventoryBooking->Save(config, base);

    // Without the option no tax-line key is written.
    if (TaxLineOption)
        TaxLineKeys(k, *this, d);

    // Both sides share one loop, with the key prefixes "Ledger/" and "LedgerEK/".
    const struct {
        const RKontenrahmen& side;
        QString prefix;
    } sides[] = {{Sales, QStringLiteral("Ledger/")}, {Purchase, QStringLiteral("LedgerEK/")}};

    // The domestic accounts of both sides come first, then the EU accounts.
    for (const auto& s : sides) {
        for (int i = 0; i < 6; ++i)
            w.Text(s.prefix + QStringLiteral("Deu/USt%1").arg(i), s.side.Rates[i].Ledger);
        w.Text(s.prefix + QStringLiteral("Deu/UStS"), s.side.UStS.Ledger);
        w.Text(s.prefix + QStringLiteral("Deu/SplitEntry"), s.side.SplitEntry);
    }
    // UStfree holds row 0, and UStfree/St0 holds it again, which matches Load's fallback from St0
    // to UStfree.
    for (const auto& s : sides) {
        for (int i = 0; i < 6; ++i)
            w.Text(s.prefix + QStringLiteral("EU/USt%1").arg(i), s.side.Rates[i].LedgerEU);
        w.Text(s.prefix + QStringLiteral("EU/UStS"), s.side.UStS.LedgerEU);
        w.Text(s.prefix + QStringLiteral("EU/UStfree"), s.side.TaxFree[0]);
        for (int i = 0; i < 6; ++i)
            w.Text(s.prefix + QStringLiteral("EU/UStfree/St%1").arg(i), s.side.TaxFree[i]);
        w.Text(s.prefix + QStringLiteral("EU/UStfreeDritt"), s.side.ThirdCountryFree);
        w.Text(s.prefix + QStringLiteral("EU/FixCostUnit"), s.side.FixCostUnit);
    }

    DepositKeys(k, *this, d);
    RateKeys(k, *this, d);

    SaveOptions(config, base, xmlInterface);
}

void TGloDATEV::SaveOptions(TXMLConfig& config, const QString& base, bool xmlInterface) const
{
    const TGloDATEV d;
    TKeySave k(config, base);
    TKeyWriter& w = k.Writer();

    OptionKeys(k, *this, d);
    // Without the XML interface none of its keys are written.
    if (xmlInterface) {
        const TXMLParameter& x = XMLParameter;
        w.Text(QStringLiteral("XML/generating_info"), x.generating_info);
        w.Text(QStringLiteral("XML/VK/Level1"), x.Sales.Level1);
        w.Text(QStringLiteral("XML/VK/Level2"), x.Sales.Level2);
        w.Text(QStringLiteral("XML/VK/Level3"), x.Sales.Level3);
        w.Text(QStringLiteral("XML/VK/BillPDFPrefix"), x.Sales.BillPDFPrefix);
        w.Text(QStringLiteral("XML/VK/VoucherPDFPrefix"), x.Sales.VoucherPDFPrefix);
        w.Text(QStringLiteral("XML/EK/Level1"), x.Purchase.Level1);
        w.Text(QStringLiteral("XML/EK/Level2"), x.Purchase.Level2);
        w.Text(QStringLiteral("XML/EK/Level3"), x.Purchase.Level3);
        // The plain level keys are blanked so that LoadOptions, which reads them first, falls
        // through to the "XML/VK/" keys.
        w.Text(QStringLiteral("XML/Level1"), QString());
        w.Text(QStringLiteral("XML/Level2"), QString());
        w.Text(QStringLiteral("XML/Level3"), QString());
        w.Bool(QStringLiteral("XML/Account_info_header"), x.Account_info_header);
        w.Bool(QStringLiteral("XML/ShippingDateEqualInvoicedate"), x.ShippingDateEqualInvoicedate);
        w.Int(QStringLiteral("XML/MaxDocCount"), x.MaxDocCount);
        w.Bool(QStringLiteral("XML/Purchase/CalcNet"), x.PurchaseCalcNet);
        w.Bool(QStringLiteral("XML/BookingText"), x.BookingText);
        w.Bool(QStringLiteral("XML/SetDocField1"), x.SetDocField1);
        w.Bool(QStringLiteral("XML/DocNoCut"), x.DocNoCut);
        w.Bool(QStringLiteral("XML/BookRoundingDifferences"), x.BookRoundingDifferences);
        // Written as text: 0 and unknown values become "300", which Load reads back as 0.
        w.Text(QStringLiteral("XML/XMLVersion"), XMLVersionText(x.XMLVersion));
    }

    FormatKeys(k, *this, d);

    // The same trimmed base as in LoadOptions.
    const QString forerunBase = base.chopped(1);
    Forerun->Save(config, forerunBase);
    EXTF->Save(config, forerunBase);

    // Token keys come last here, while LoadOptions reads them before the forerun and export-file
    // parts.
    TokenKeys(k, *this, d);
}

void TGloDATEV::LoadFolders(const TXMLConfig& config, const QString& client, bool xmlInterface,
                            const QString& appFolder, const QString& exportDefault)
{
    // Folders use their own reader over the same section path, apart from Load.
    const TKeyReader r(config, SectionPath(client, QStringLiteral("DATEV")));

    // An empty export folder is the default folder, never the root of the drive.
    QString exportFolder = r.Text(QStringLiteral("Postversand/Path"), exportDefault);
    if (exportFolder.isEmpty())
        exportFolder = exportDefault;
    // The export folder gets a trailing separator unless it stays empty, that is when there is no
    // default either.
    Paths.Postversand = exportFolder.isEmpty() ? QString() : WithDelimiter(exportFolder);
    Paths.Archiv = WithDelimiter(r.Text(QStringLiteral("Archiv/Path")));

    TXMLParameter& x = XMLParameter;
    if (xmlInterface) {
        // The application folder gets a separator before the subfolder names are appended.
        const QString d = WithDelimiter(appFolder);
        const QString xmlFolder = d + QStringLiteral("DATEVXML/");
        const QString pdfFolder = d + QStringLiteral("DATEVPDF/");
        // Each XML folder defaults below the application folder, such as "<app>/DATEVXML/"; for
        // the sales side "XML/Path" and "XML/PDFPath" are tried first, and the "XML/VK/" keys only
        // when those are empty.
        x.PathCashDesk = r.Text(QStringLiteral("XML/PathCashDesk"), xmlFolder);
        x.Sales.Path = r.Text(QStringLiteral("XML/Path"));
        x.Sales.PDFPath = r.Text(QStringLiteral("XML/PDFPath"));
        if (x.Sales.Path.isEmpty())
            x.Sales.Path = r.Text(QStringLiteral("XML/VK/Path"), xmlFolder);
        if (x.Sales.PDFPath.isEmpty())
            x.Sales.PDFPath = r.Text(QStringLiteral("XML/VK/PDFPath"), pdfFolder);
        x.Purchase.Path = r.Text(QStringLiteral("XML/EK/Path"), xmlFolder);
        x.Purchase.PDFPath = r.Text(QStringLiteral("XML/EK/PDFPath"), pdfFolder);
    } else {
        // Without the interface all XML folders are emptied.
        x.PathCashDesk.clear();
        x.Sales.Path.clear();
        x.Sales.PDFPath.clear();
        x.Purchase.Path.clear();
        x.Purchase.PDFPath.clear();
    }
}

void TGloDATEV::SaveFolders(TXMLConfig& config, const QString& client, bool xmlInterface) const
{
    // The folders are written apart from Save.
    TKeyWriter w(config, SectionPath(client, QStringLiteral("DATEV")));
    w.Text(QStringLiteral("Postversand/Path"), Paths.Postversand);
    w.Text(QStringLiteral("Archiv/Path"), Paths.Archiv);
    if (xmlInterface) {
        const TXMLParameter& x = XMLParameter;
        w.Text(QStringLiteral("XML/PathCashDesk"), x.PathCashDesk);
        // Blanked so that LoadFolders falls through to "XML/VK/Path" and "XML/VK/PDFPath".
        w.Text(QStringLiteral("XML/Path"), QString());
        w.Text(QStringLiteral("XML/PDFPath"), QString());
        w.Text(QStringLiteral("XML/VK/Path"), x.Sales.Path);
        w.Text(QStringLiteral("XML/VK/PDFPath"), x.Sales.PDFPath);
        w.Text(QStringLiteral("XML/EK/Path"), x.Purchase.Path);
        w.Text(QStringLiteral("XML/EK/PDFPath"), x.Purchase.PDFPath);
    }
}

QString TGloDATEV::GetExportFolder(bool xmlInterface, int kind, const QString& current) const
{
    // Without the XML interface every kind gets Paths.Postversand.
    if (!xmlInterface)
        return Paths.Postversand;
    // Kind 0 is the sales folder, 2 the purchase folder and 3 the cash-desk folder of the XML
    // interface; kind 1 and any other value give back current.
    switch (kind) {
    case 0: return XMLParameter.Sales.Path;
    case 2: return XMLParameter.Purchase.Path;
    case 3: return XMLParameter.PathCashDesk;
    default: return current;
    }
}
