/*
 * Holds the small fixed tables that the settings and export code look up by number or by text.
 * Document-field sources map both ways between their enum numbers and stored keys through one
 * array indexed by the number. Booking texts are picked from a document's values by the configured
 * source. ERP position types fill an empty article code and its caption. The country table, built
 * once on first use, turns vehicle codes into ISO codes. No function keeps state between calls.
 */
#include "settings/ConstTables.h"


#include <array>

namespace {

// Position i holds the stored key of source number i, so the order must follow the TDocFieldSource
// numbers. Reordering or inserting would change how existing settings files are read. Keys mix
// letter case ("ConfirmationNumber", "SourceISO" beside lower-case ones) and are compared exactly.
const std::array<const char*, 13> kDocFieldKeys = {
    "orderno", "billno", "custno", "afterbuycustno", "reasonforpayment", "voucherno", "text",
    "noentry", "amaorderid", "paymenttarget", "extorderno", "ConfirmationNumber", "SourceISO"};

// One special position type: the ERP type number, its article code and a German caption held as
// UTF-8.
struct TPositionTypeRow {
    int Type;
    const char* Code;
    const char* Caption;
};

// Type 1 has no row, so it keeps an empty code. Type 0 fills the code but gives an empty caption.
const std::array<TPositionTypeRow, 10> kPositionTypes = {{
    {0, "jtl_freearticle", ""},
    {2, "jtl_shipping", "Versand"},
    {3, "jtl_coupon", "Gutschein"},
    {4, "jtl_voucher", "Gutschrift"},
    {5, "jtl_payment", "Zahlungsgebühr"},
    {6, "jtl_add_shipping", "zusätz. Versandgebühr"},
    {7, "jtl_new_customer_coupon", "Gutschein Neukunde"},
    {8, "jtl_COD_charge", "Nachnahme"},
    {9, "jtl_shipping_per_art", "Versand pro Artikel"},
    {10, "jtl_packaging", "Verpackung"},
}};

// Appends the separating blank only to a non-empty value, so an empty value adds nothing to the
// booking text.
QString WithBlank(const QString& value)
{
    return value.isEmpty() ? QString() : value + QLatin1Char(' ');
}

}

QString DocFieldSourceKey(int source)
{
    // Covers dfsUnknown (13) and negative numbers. Source 7 reaches the array and yields the same
    // "noentry".
    if (source < 0 || source >= int(kDocFieldKeys.size()))
        return QStringLiteral("noentry");
    // The keys are plain ASCII, so Latin-1 conversion keeps them unchanged.
    return QString::fromLatin1(kDocFieldKeys[size_t(source)]);
}

int DocFieldSourceFromKey(const QString& key)
{
    // Linear search over the keys. "noentry" gives 7, while "NoEntry" matches nothing because
    // letter case counts.
    for (size_t i = 0; i < kDocFieldKeys.size(); ++i) {
        if (key == QLatin1String(kDocFieldKeys[i]))
            return int(i);
    }
    // A 13 can later be settled with SettleUnknownDocFieldChoices, or written back, in which case
    // DocFieldSourceKey turns it into "noentry".
    return dfsUnknown;
}

bool SettleUnknownDocFieldChoices(TDocFieldChoices& choices, bool creditBillAsBillNo, bool olderField2)
{
    bool changed = false;
    // Each check is independent, so both fields may be settled in one call, and changed reports
    // either of them.
    if (choices.InvoiceField1 == dfsUnknown) {
        choices.InvoiceField1 = dfsBillNo;
        changed = true;
    }
    // Credit-note field 2 is rewritten only together with an unknown field 1. An unknown field 2
    // under a known field 1 stays 13.
    if (choices.CreditNoteField1 == dfsUnknown) {
        if (creditBillAsBillNo) {
            choices.CreditNoteField1 = dfsBillNo;
            // Example: creditBillAsBillNo true and olderField2 false give field 1 = 1 (invoice
            // number) and field 2 = 5 (credit-note number).
            choices.CreditNoteField2 = olderField2 ? dfsNoEntry : dfsVoucherNo;
        } else {
            choices.CreditNoteField1 = dfsVoucherNo;
            choices.CreditNoteField2 = dfsNoEntry;
        }
        changed = true;
    }
    return changed;
}

// customerName and platform are accepted but not read.
void SelectBookingTextSource(QString& result, const QString& docType, const QString& orderNo,
                             const QString& invoiceNo, const QString& creditNoteNo,
                             const QString& customerNo, const QString& /*customerName*/,
                             const QString& inetOrderNo, const QString& originCountry,
                             const QString& /*platform*/, int kind, const TBookingTextSources& sources)
{
    // Clearing first makes every path that picks nothing return an empty text, even when the
    // caller passes in a filled string.
    result.clear();
    // Credit notes and cancellations use only the voucher setting, whatever kind is. The
    // credit-note number can be selected only here.
    if (docType == QLatin1String("V")) {
        switch (sources.VoucherBelegText) {
        case dfsOrderNo: result = WithBlank(orderNo); break;
        case dfsBillNo: result = WithBlank(invoiceNo); break;
        case dfsCustNo: result = WithBlank(customerNo); break;
        case dfsVoucherNo: result = WithBlank(creditNoteNo); break;
        case dfsExtOrderNo: result = WithBlank(inetOrderNo); break;
        // Sources such as text or payment target have no value among the parameters, so they leave
        // the result empty.
        default: break;
        }
        // Returning here keeps the sales and purchase sources from being consulted for credit
        // notes.
        return;
    }
    // Purchase documents (kind 2) read EKBelegText; all other kinds read BelegText. Example: kind
    // 1 with BelegText 1 and invoice number "RE-100" gives "RE-100 ".
    const int source = kind == 2 ? sources.EKBelegText : sources.BelegText;
    switch (source) {
    case dfsOrderNo: result = WithBlank(orderNo); break;
    case dfsBillNo: result = WithBlank(invoiceNo); break;
    case dfsCustNo: result = WithBlank(customerNo); break;
    case dfsExtOrderNo: result = WithBlank(inetOrderNo); break;
    // Example: kind 2 with EKBelegText 12 returns an empty text even when originCountry is set.
    case dfsSourceISO:
        // The origin country is a choice of sales documents only.
        if (kind != 2)
            result = WithBlank(originCountry);
        break;
    default: break;
    }
}

// Example: type 5 with an empty code gives code "jtl_payment" and caption "Zahlungsgebühr". The
// same type with code "X" keeps "X" and gets caption "Ware".
void PositionTypeCode(int positionType, QString& code, QString& caption)
{
    // The caption is set before the early return, so a code that is already set always comes back
    // with "Ware".
    caption = QStringLiteral("Ware");
    if (!code.isEmpty())
        return;
    // When no row matches, the code stays empty and the caption stays "Ware".
    for (const TPositionTypeRow& row : kPositionTypes) {
        if (row.Type == positionType) {
            code = QString::fromLatin1(row.Code);
            // Captions contain umlauts, so they are decoded as UTF-8; codes are ASCII.
            caption = QString::fromUtf8(row.Caption);
            return;
        }
    }
}

void GetAdditionalPositionCodes(QStringList& codes, int sourceSystem, int& count)
{
    // The list is cleared first, so any source system other than 0 gets it back empty with count
    // 0.
    codes.clear();
    if (sourceSystem == 0) {
        // This list includes "jtl_voucher_order", which has no position type row, and it places
        // "jtl_freearticle" near the end rather than first.
        codes << QStringLiteral("jtl_shipping") << QStringLiteral("jtl_coupon")
              << QStringLiteral("jtl_voucher") << QStringLiteral("jtl_payment")
              << QStringLiteral("jtl_add_shipping") << QStringLiteral("jtl_new_customer_coupon")
              << QStringLiteral("jtl_COD_charge") << QStringLiteral("jtl_shipping_per_art")
              << QStringLiteral("jtl_packaging") << QStringLiteral("jtl_freearticle")
              << QStringLiteral("jtl_voucher_order");
    }
    // count is always the list's size: 11 for source system 0, otherwise 0.
    count = int(codes.size());
}

const QVector<TCountryRow>& CountryTable()
{
    // A function-local static, built on the first call in a thread-safe way and then returned by
    // reference. Vehicle codes can equal other rows' ISO codes: "ET" is the vehicle code of one
    // row and the ISO code of another.
    static const QVector<TCountryRow> table = {
        {QStringLiteral("Afghanistan"), QStringLiteral("AF"), QStringLiteral("AFG"), QStringLiteral("0")},
        {QStringLiteral("Ägypten"), QStringLiteral("EG"), QStringLiteral("ET"), QStringLiteral("0")},
        {QStringLiteral("Andorra"), QStringLiteral("AD"), QStringLiteral("AND"), QStringLiteral("0")},
        {QStringLiteral("Angola"), QStringLiteral("AO"), QStringLiteral("ANG"), QStringLiteral("0")},
        {QStringLiteral("Argentinien"), QStringLiteral("AR"), QStringLiteral("RA"), QStringLiteral("0")},
        {QStringLiteral("Äthiopien"), QStringLiteral("ET"), QStringLiteral("ETH"), QStringLiteral("0")},
        {QStringLiteral("Australien"), QStringLiteral("AU"), QStringLiteral("AUS"), QStringLiteral("0")},
        {QStringLiteral("Bahrain"), QStringLiteral("BH"), QStringLiteral("BRN"), QStringLiteral("0")},
        {QStringLiteral("Barbados"), QStringLiteral("BB"), QStringLiteral("BDS"), QStringLiteral("0")},
        {QStringLiteral("Belgien"), QStringLiteral("BE"), QStringLiteral("B"), QStringLiteral("2")},
        {QStringLiteral("Belize"), QStringLiteral("BZ"), QStringLiteral("BH"), QStringLiteral("0")},
        {QStringLiteral("Benin"), QStringLiteral("BJ"), QStringLiteral("DY"), QStringLiteral("0")},
        {QStringLiteral("Bolivien"), QStringLiteral("BO"), QStringLiteral("BOL"), QStringLiteral("0")},
        {QStringLiteral("Bosnien und Herzegowina"), QStringLiteral("BA"), QStringLiteral("BIH"), QStringLiteral("0")},
        {QStringLiteral("Botsuana"), QStringLiteral("BW"), QStringLiteral("RB"), QStringLiteral("0")},
        {QStringLiteral("Bulgarien"), QStringLiteral("BG"), QStringLiteral("BG"), QStringLiteral("2")},
        {QStringLiteral("Brasilien"), QStringLiteral("BR"), QStringLiteral("BRL"), QStringLiteral("0")},
        {QStringLiteral("Brunei Darussalam"), QStringLiteral("BN"), QStringLiteral("BRU"), QStringLiteral("0")},
        {QStringLiteral("Chile"), QStringLiteral("CL"), QStringLiteral("RCH"), QStringLiteral("0")},
        {QStringLiteral("Deutschland"), QStringLiteral("DE"), QStringLiteral("D"), QStringLiteral("1")},
        {QStringLiteral("Dänemark"), QStringLiteral("DK"), QStringLiteral("DK"), QStringLiteral("2")},
        {QStringLiteral("Dominica"), QStringLiteral("DM"), QStringLiteral("WD"), QStringLiteral("0")},
        {QStringLiteral("Dominikanische Republik"), QStringLiteral("DO"), QStringLiteral("DOM"), QStringLiteral("0")},
        {QStringLiteral("El Salvador"), QStringLiteral("SV"), QStringLiteral("ES"), QStringLiteral("0")},
        {QStringLiteral("Estland"), QStringLiteral("EE"), QStringLiteral("EST"), QStringLiteral("2")},
        {QStringLiteral("Färöer"), QStringLiteral("FO"), QStringLiteral("FR"), QStringLiteral("0")},
        {QStringLiteral("Fidschi"), QStringLiteral("FJ"), QStringLiteral("FJI"), QStringLiteral("0")},
        {QStringLiteral("Finnland"), QStringLiteral("FI"), QStringLiteral("FIN"), QStringLiteral("2")},
        {QStringLiteral("Frankreich"), QStringLiteral("FR"), QStringLiteral("F"), QStringLiteral("0")},
        {QStringLiteral("Gambia"), QStringLiteral("GM"), QStringLiteral("WAG"), QStringLiteral("2")},
        {QStringLiteral("Gibraltar"), QStringLiteral("GI"), QStringLiteral("GBZ"), QStringLiteral("0")},
        {QStringLiteral("Grenada"), QStringLiteral("GD"), QStringLiteral("WG"), QStringLiteral("0")},
        {QStringLiteral("Griechenland"), QStringLiteral("GR"), QStringLiteral("GR"), QStringLiteral("2")},
        {QStringLiteral("Gross-Britannien"), QStringLiteral("GB"), QStringLiteral("GB"), QStringLiteral("2")},
        {QStringLiteral("Guatemala"), QStringLiteral("GT"), QStringLiteral("GCA"), QStringLiteral("0")},
        {QStringLiteral("Guyana"), QStringLiteral("GY"), QStringLiteral("GUY"), QStringLiteral("0")},
        {QStringLiteral("Haiti"), QStringLiteral("HT"), QStringLiteral("RH"), QStringLiteral("0")},
        {QStringLiteral("Indien"), QStringLiteral("IN"), QStringLiteral("IND"), QStringLiteral("0")},
        {QStringLiteral("Indonesien"), QStringLiteral("ID"), QStringLiteral("RI"), QStringLiteral("0")},
        {QStringLiteral("Irak"), QStringLiteral("IQ"), QStringLiteral("IRQ"), QStringLiteral("0")},
        {QStringLiteral("Irland"), QStringLiteral("IE"), QStringLiteral("IRL"), QStringLiteral("2")},
        {QStringLiteral("Island"), QStringLiteral("IS"), QStringLiteral("IS"), QStringLiteral("2")},
        {QStringLiteral("Italien"), QStringLiteral("IT"), QStringLiteral("I"), QStringLiteral("2")},
        {QStringLiteral("Jamaika"), QStringLiteral("JM"), QStringLiteral("JA"), QStringLiteral("0")},
        {QStringLiteral("Japan"), QStringLiteral("JP"), QStringLiteral("J"), QStringLiteral("0")},
        {QStringLiteral("Jemen"), QStringLiteral("YE"), QStringLiteral("ADN"), QStringLiteral("0")},
        {QStringLiteral("Jordanien"), QStringLiteral("JO"), QStringLiteral("HKJ"), QStringLiteral("0")},
        {QStringLiteral("Kambodscha"), QStringLiteral("KH"), QStringLiteral("K"), QStringLiteral("0")},
        {QStringLiteral("Kanada"), QStringLiteral("CA"), QStringLiteral("CDN"), QStringLiteral("0")},
        {QStringLiteral("Katar"), QStringLiteral("QA"), QStringLiteral("Q"), QStringLiteral("0")},
        {QStringLiteral("Kenia"), QStringLiteral("KE"), QStringLiteral("EAH"), QStringLiteral("0")},
        {QStringLiteral("Kirgisische Republik"), QStringLiteral("KG"), QStringLiteral("KS"), QStringLiteral("0")},
        {QStringLiteral("Kroatien"), QStringLiteral("HR"), QStringLiteral("HRV"), QStringLiteral("0")},
        {QStringLiteral("Kuba"), QStringLiteral("CU"), QStringLiteral("C"), QStringLiteral("0")},
        {QStringLiteral("Kuwait"), QStringLiteral("KW"), QStringLiteral("KWT"), QStringLiteral("0")},
        {QStringLiteral("Lettland"), QStringLiteral("LV"), QStringLiteral("LV"), QStringLiteral("2")},
        {QStringLiteral("Libanon"), QStringLiteral("LB"), QStringLiteral("RL"), QStringLiteral("0")},
        {QStringLiteral("Liechtenstein"), QStringLiteral("LI"), QStringLiteral("FL"), QStringLiteral("0")},
        {QStringLiteral("Litauen"), QStringLiteral("LT"), QStringLiteral("LT"), QStringLiteral("2")},
        {QStringLiteral("Luxemburg"), QStringLiteral("LU"), QStringLiteral("L"), QStringLiteral("2")},
        {QStringLiteral("Madagaskar"), QStringLiteral("MG"), QStringLiteral("RM"), QStringLiteral("0")},
        {QStringLiteral("Malaysia"), QStringLiteral("MY"), QStringLiteral("MAL"), QStringLiteral("0")},
        {QStringLiteral("Mali"), QStringLiteral("ML"), QStringLiteral("RMM"), QStringLiteral("0")},
        {QStringLiteral("Malta"), QStringLiteral("MT"), QStringLiteral("M"), QStringLiteral("2")},
        {QStringLiteral("Mauretanien"), QStringLiteral("MR"), QStringLiteral("RIM"), QStringLiteral("0")},
        {QStringLiteral("Mauritius"), QStringLiteral("MU"), QStringLiteral("MS"), QStringLiteral("0")},
        {QStringLiteral("Mexiko"), QStringLiteral("MX"), QStringLiteral("MEX"), QStringLiteral("0")},
        {QStringLiteral("Montenegro"), QStringLiteral("ME"), QStringLiteral("MNE"), QStringLiteral("0")},
        {QStringLiteral("Mosambik"), QStringLiteral("MZ"), QStringLiteral("MOC"), QStringLiteral("0")},
        {QStringLiteral("Namibia"), QStringLiteral("NA"), QStringLiteral("NAM"), QStringLiteral("0")},
        {QStringLiteral("Nicaragua"), QStringLiteral("NI"), QStringLiteral("NIC"), QStringLiteral("0")},
        {QStringLiteral("Niederlande"), QStringLiteral("NL"), QStringLiteral("ML"), QStringLiteral("2")},
        {QStringLiteral("Niger"), QStringLiteral("NE"), QStringLiteral("RN"), QStringLiteral("0")},
        {QStringLiteral("Nigeria"), QStringLiteral("NG"), QStringLiteral("WAN"), QStringLiteral("0")},
        {QStringLiteral("Norwegen"), QStringLiteral("NO"), QStringLiteral("N"), QStringLiteral("0")},
        {QStringLiteral("Österreich"), QStringLiteral("AT"), QStringLiteral("A"), QStringLiteral("2")},
        {QStringLiteral("Papua-Neuguinea"), QStringLiteral("PG"), QStringLiteral("PNG"), QStringLiteral("0")},
        {QStringLiteral("Philippinen"), QStringLiteral("PH"), QStringLiteral("RP"), QStringLiteral("0")},
        {QStringLiteral("Polen"), QStringLiteral("PL"), QStringLiteral("PL"), QStringLiteral("2")},
        {QStringLiteral("Portugal"), QStringLiteral("PT"), QStringLiteral("P"), QStringLiteral("2")},
        {QStringLiteral("Ruanda"), QStringLiteral("RW"), QStringLiteral("RWA"), QStringLiteral("0")},
        {QStringLiteral("Rumänien"), QStringLiteral("RO"), QStringLiteral("RO"), QStringLiteral("2")},
        {QStringLiteral("Russische Föderation"), QStringLiteral("RU"), QStringLiteral("RUS"), QStringLiteral("0")},
        {QStringLiteral("Sambia"), QStringLiteral("ZM"), QStringLiteral("RNR"), QStringLiteral("0")},
        {QStringLiteral("San Marino"), QStringLiteral("SM"), QStringLiteral("RSM"), QStringLiteral("0")},
        {QStringLiteral("Schweden"), QStringLiteral("SE"), QStringLiteral("S"), QStringLiteral("2")},
        {QStringLiteral("Seychellen"), QStringLiteral("SC"), QStringLiteral("SY"), QStringLiteral("0")},
        {QStringLiteral("Serbien"), QStringLiteral("RS"), QStringLiteral("SRB"), QStringLiteral("0")},
        {QStringLiteral("Sierra Leone"), QStringLiteral("SL"), QStringLiteral("WAL"), QStringLiteral("0")},
        {QStringLiteral("Singapur"), QStringLiteral("SG"), QStringLiteral("SGP"), QStringLiteral("0")},
        {QStringLiteral("Slowakische Republik"), QStringLiteral("SK"), QStringLiteral("SK"), QStringLiteral("2")},
        {QStringLiteral("Slowenien"), QStringLiteral("SI"), QStringLiteral("SLO"), QStringLiteral("2")},
        {QStringLiteral("Somalia"), QStringLiteral("SO"), QStringLiteral("SP"), QStringLiteral("0")},
        {QStringLiteral("Spanien"), QStringLiteral("ES"), QStringLiteral("E"), QStringLiteral("2")},
        {QStringLiteral("Sri Lanka"), QStringLiteral("LK"), QStringLiteral("CL"), QStringLiteral("0")},
        {QStringLiteral("St. Lucia"), QStringLiteral("LC"), QStringLiteral("WL"), QStringLiteral("0")},
        {QStringLiteral("St. Vincent"), QStringLiteral("VC"), QStringLiteral("WV"), QStringLiteral("0")},
        {QStringLiteral("Surinam"), QStringLiteral("SR"), QStringLiteral("SME"), QStringLiteral("0")},
        {QStringLiteral("Thailand"), QStringLiteral("TH"), QStringLiteral("T"), QStringLiteral("0")},
        {QStringLiteral("Tschechische Republik"), QStringLiteral("CZ"), QStringLiteral("CZ"), QStringLiteral("2")},
        {QStringLiteral("Türkei"), QStringLiteral("TR"), QStringLiteral("TUR"), QStringLiteral("2")},
        {QStringLiteral("Uganda"), QStringLiteral("UG"), QStringLiteral("EAU"), QStringLiteral("0")},
        {QStringLiteral("Ungarn"), QStringLiteral("HU"), QStringLiteral("H"), QStringLiteral("2")},
        {QStringLiteral("Uruguay"), QStringLiteral("UY"), QStringLiteral("ROU"), QStringLiteral("0")},
        {QStringLiteral("Ukraine"), QStringLiteral("UA"), QStringLiteral("UKR"), QStringLiteral("2")},
        {QStringLiteral("Vatikanstadt"), QStringLiteral("VA"), QStringLiteral("V"), QStringLiteral("0")},
        {QStringLiteral("Venezuela"), QStringLiteral("VE"), QStringLiteral("YV"), QStringLiteral("0")},
        {QStringLiteral("Vereinigte Staaten"), QStringLiteral("US"), QStringLiteral("USA"), QStringLiteral("0")},
        {QStringLiteral("Zentralafrikanische Republik"), QStringLiteral("CF"), QStringLiteral("RCA"), QStringLiteral("0")},
        {QStringLiteral("Zypern"), QStringLiteral("CY"), QStringLiteral("CY"), QStringLiteral("2")},
    };
    return table;
}

// Example: " D " trims to "D" and gives "DE". "ET" gives "EG", because only vehicle codes are
// compared. "d" gives "d", because the match is case-sensitive.
QString VehicleCodeToISO(const QString& code)
{
    const QString trimmed = code.trimmed();
    // Rows are scanned in table order, so if two rows ever share a vehicle code the earlier row
    // wins.
    for (const TCountryRow& row : CountryTable()) {
        if (row.VehicleCode == trimmed)
            return row.ISO;
    }
    // An unknown code falls back to itself, trimmed. An ISO code passed in therefore comes back
    // unchanged unless it equals some row's vehicle code; for example "ES" gives "SV".
    return trimmed;
}
