// The demo ERP database: a small merchant's year, the same for the same seed
// and size.
#include "tools/DemoERPBuilder.h"

#include "tools/DemoERPData.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

using namespace DemoERPData;

namespace {

// Random numbers from std::mt19937, whose sequence the C++ standard fixes; the
// distributions are our own integer arithmetic, so every library gives the same
// database for the same seed.
class TDemoRandom
{
public:
    // The seed fully determines the sequence, so every draw made anywhere in the builder shifts
    // all later values. Adding, removing or reordering a call to R changes the whole database that
    // follows, even with the same seed.
    explicit TDemoRandom(quint32 seed) : m_Gen(seed) {}

    quint32 Next() { return quint32(m_Gen()); }

    // Uniform in [0, n).
    int Below(int n)
    {
        // No number is drawn for n of 0 or 1, so such calls leave the sequence untouched. Callers
        // such as Between with equal bounds and Pick on a one-element list depend on this.
        if (n <= 1)
            return 0;
        const quint32 bound = quint32(n);
        // In unsigned arithmetic this is 2^32 mod bound. Rejecting draws below it leaves a count
        // of accepted values that is a multiple of bound, so the modulo below carries no bias.
        // Example: for n = 3, 2^32 mod 3 = 1, so only r = 0 is rejected.
        const quint32 threshold = (0u - bound) % bound;
        for (;;) {
            const quint32 r = Next();
            if (r >= threshold)
                return int(r % bound);
        }
    }
    // Uniform in [lo, hi].
    int Between(int lo, int hi) { return hi <= lo ? lo : lo + Below(hi - lo + 1); }
    // Draws exactly one number. A chance of 0 never succeeds and 1000 always does, because
    // Below(1000) yields 0 to 999.
    bool PerMille(int chance) { return Below(1000) < chance; }
    // Index chosen by weights.
    int Weighted(std::initializer_list<int> weights)
    {
        // Example with weights {720, 250, 30}: the total is 1000, and a draw of r = 800 skips
        // index 0 (800 >= 720) and leaves 80, which is below 250, so index 1 is returned. If every
        // weight is zero, Below(0) gives 0 and the fallback index 0 is returned.
        int total = 0;
        for (int w : weights)
            total += w;
        int r = Below(total);
        int i = 0;
        for (int w : weights) {
            if (r < w)
                return i;
            r -= w;
            ++i;
        }
        return 0;
    }
    // An empty list returns a null string and draws nothing, which keeps the sequence the same as
    // a call that never happened.
    QString Pick(const QStringList& list) { return list.isEmpty() ? QString() : list.at(Below(int(list.size()))); }
    // Draws one number per digit, so the length of the string changes how far the generator
    // advances.
    QString Digits(int count)
    {
        QString s;
        for (int i = 0; i < count; ++i)
            s += QLatin1Char(char('0' + Below(10)));
        return s;
    }

private:
    std::mt19937 m_Gen;
};

// Platforms
enum { PfWawi = 1, PfShop = 2, PfEBay = 3, PfPOS = 6, PfAmazonDE = 51, PfAmazonFR = 52 };
// Payment methods
enum { PayInvoice = 1, PayPrepaid = 2, PayPayPal = 3, PayDebit = 4, PayAmazon = 5, PayCard = 6, PayCash = 7, PayEBay = 8 };
// Index 0 is an empty placeholder, so the payment enum values index this array directly, and so do
// the loop in MasterData and inv.PaymentName.
const char* const kPaymentNames[] = {"", "Rechnung", "Vorkasse", "PayPal", "Lastschrift", "Amazon Payments",
                                     "Kreditkarte", "Barzahlung", "eBay Managed Payments"};
// Shipping methods
enum { ShipDHL = 1, ShipDPD = 2, ShipLetter = 3, ShipPickup = 4, ShipDHLWorld = 5 };
// Indexed by the shipping enum in the same way, with an empty entry at 0.
const char* const kShippingNames[] = {"", "DHL Paket", "DPD Classic", "Deutsche Post Brief", "Abholung",
                                      "DHL Paket International"};
// Storage places: 1, 2 Leipzig; 3 Vienna; 4 Hamburg.

enum TFault {
    // These are deliberate defects in the generated data that the checks of the database are
    // expected to find; a plan carries at most one of them.
    FaultNone,
    FaultRounding,       // stored total one cent off
    FaultAmount,         // stored total several euros off
    FaultVatNoPrefix,    // VAT id without country prefix (digits)
    FaultVatMalformed,   // VAT id that cannot be completed
    FaultVatSpanish,     // Spanish VAT id without prefix
    FaultVatOtherCountry,  // VAT id of another country than the delivery
    FaultVatMissing,     // tax-free EU delivery to a company without VAT id
    FaultVatCharged,     // VAT id present, VAT charged all the same
    FaultZeroRated,      // taxable article with 0 %
    FaultCurrency,       // currency code that is not one
    FaultSellerVat,      // own VAT id of another country than the ship-from country
    FaultNoPositions,    // invoice without positions
};

// Selects how RateOf prices a sale: German rates, the delivery country's rates, or 0 % for a
// tax-free EU delivery or an export.
enum TTaxMode { TaxDomestic, TaxDestination, TaxExemptEU, TaxExport };

// A customer as the builder remembers it after writing. Key is the writer's key, Country is an
// index into kCountries, and Accounts holds the bank accounts written with it.
struct TCustomer
{
    int Key = 0;
    int Country = 0;
    bool B2B = false;
    QString VatId;
    QString CustomerNo;
    TStandInAddress Address;
    QList<TStandInBankAccount> Accounts;
};

// A sale decided before any invoice is written. MakePlans fills in every flag first and
// WriteInvoice only reads them, so flags that depend on other plans, such as WrongRate, can be set
// across the whole year.
struct TPlan
{
    QDateTime Created;
    int Company = 1;
    int Customer = 0;          // index into the customer list
    int Platform = PfShop;
    TFault Fault = FaultNone;
    bool Draft = false;
    bool PartList = false;
    bool Coupon = false;
    bool GiftVoucher = false;
    bool Mixed = false;        // a 19 % and a 7 % article
    bool OnlyReduced = false;  // only 7 % articles
    bool ShipFromAT = false;
    bool Deposit = false;
    bool CostUnit = false;
    bool PosReturn = false;
    bool DirectDebit = false;
    QString Currency;          // forced currency
    bool Fixed = false;        // mandatory scenario: never the fixed position count
    bool WrongRate = false;    // a sale to a consumer abroad charged at the German rate by mistake
};

// What WriteInvoice keeps of each non-draft invoice, so that credit notes and cancellations can
// refer to its key, company, date, currency and position indexes.
struct TWritten
{
    int Key = 0;
    int PlanIndex = 0;
    int Company = 1;
    QDateTime Created;
    int ArticlePositions = 0;
    // Indexes into the invoice's positions: top-level articles of Type 1 with a positive price. A
    // partial credit note picks one of these.
    QList<int> Creditable;     // article positions that can be credited alone
    // Positions whose PartListHead is negative or points to themselves; a full credit note lists
    // exactly these.
    QList<int> TopLevel;       // every position but part-list components
    QString Currency;
};

// From this day on the sellers report their sales to consumers in other EU
// countries through OSS: above the EU-wide threshold they charge the
// destination country's rates.
const QDate kOSSStart(2021, 7, 1);

// Builds a UTC moment from a day, seconds since midnight and milliseconds. For example 7 * 3600
// seconds and 250 ms gives 07:00:00.250.
QDateTime At(const QDate& day, int secondsOfDay, int msec)
{
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(secondsOfDay * 1000 + msec), Qt::UTC);
}

// Holds the generator, the customer list and the per-company counters shared by all steps. Run
// calls the steps in a fixed order because later steps read what earlier ones stored: customers
// before plans, and written invoices before credit notes.
class TDemoBuilder
{
public:
    TDemoBuilder(TStandInWriter& w, const TDemoERPOptions& o, TDemoERPSummary& s)
        : W(w), O(o), S(s), R(o.Seed), Year(o.Year)
    {
    }

    bool Run();

private:
    bool MasterData();
    bool Companies();
    bool MakeCustomers();
    TCustomer NewCustomer(int country, bool b2b);
    int AddCustomer(TCustomer c, int group = 0);
    QList<TPlan> MakePlans();
    QDateTime RandomMoment(int firstMonth = 1, int lastMonth = 12);
    int CustomerOf(const char* iso, bool b2b);
    bool WriteInvoice(int index, const TPlan& plan);
    bool UninvoicedOrder(const QDateTime& created);
    bool CreditNotesAndCancellations();
    bool CashBook();
    QString VatIdFor(int country);
    int GrossCents(const TArticle& a, int rate, double factor) const;
    bool OSSSale(const TPlan& plan) const;
    void MarkWrongRate(QList<TPlan>& plans) const;
    int RateOf(int taxClass, TTaxMode mode, int country, int month) const;

    // Writer, options and summary are held by reference and must outlive the builder. BuildDemoERP
    // creates all three before the builder and destroys the builder first.
    TStandInWriter& W;
    const TDemoERPOptions& O;
    TDemoERPSummary& S;
    TDemoRandom R;
    int Year;
    // Indexes into this list are the customer references used by plans; keys returned by the
    // writer are stored inside each entry.
    QList<TCustomer> Customers;
    // Customer indexes grouped by country index, appended by AddCustomer and searched by
    // CustomerOf. Country indexes must stay below 32.
    QList<int> ByCountry[32];
    QList<TWritten> Written;
    // The per-company counters are indexed by company 1 to 3, and slot 0 is unused. Each counter
    // starts at 0 and is incremented before use, so the first number of each kind is 00001.
    int InvoiceCounter[4] = {0, 0, 0, 0};
    int OrderCounter[4] = {0, 0, 0, 0};
    int CreditCounter[4] = {0, 0, 0, 0};
    QString CompanyVat[4];
    // Filled by Companies from the keys the writer returns; WriteInvoice takes the first or last
    // entry depending on the month.
    QList<int> CompanyHistory[4];  // history keys of each company, in creation order
    // Holds the customer index created for each Sp slot, or -1 if the writer rejected it. Only the
    // first SpCount entries are used.
    int SpecialCustomer[16] = {};
};

// Slots for the purpose-made customers that MakeCustomers creates first and in this order;
// MakePlans and CustomerOf refer to them by slot.
enum {
    SpItDigits, SpItMalformed, SpEsNoPrefix, SpAtGermanId, SpFrNoVat, SpNlValid, SpNoNumber, SpAlphaNumber,
    SpHelgoland, SpSalutationAsCompany, SpCount
};

// Each branch draws only the digits its format needs, so the country decides how many random
// numbers are consumed. A country not listed returns an empty id without drawing, and such a
// business customer then counts as having no VAT id.
QString TDemoBuilder::VatIdFor(int country)
{
    const QString iso = QString::fromLatin1(kCountries[country].ISO);
    if (iso == QLatin1String("DE")) return QStringLiteral("DE") + R.Digits(9);
    if (iso == QLatin1String("AT")) return QStringLiteral("ATU") + R.Digits(8);
    if (iso == QLatin1String("FR")) return QStringLiteral("FR") + R.Digits(11);
    if (iso == QLatin1String("NL")) return QStringLiteral("NL") + R.Digits(9) + QStringLiteral("B01");
    if (iso == QLatin1String("IT")) return QStringLiteral("IT") + R.Digits(11);
    if (iso == QLatin1String("ES")) return QStringLiteral("ESB") + R.Digits(8);
    if (iso == QLatin1String("PL")) return QStringLiteral("PL") + R.Digits(10);
    if (iso == QLatin1String("BE")) return QStringLiteral("BE0") + R.Digits(9);
    if (iso == QLatin1String("DK")) return QStringLiteral("DK") + R.Digits(8);
    if (iso == QLatin1String("SE")) return QStringLiteral("SE") + R.Digits(10) + QStringLiteral("01");
    if (iso == QLatin1String("CZ")) return QStringLiteral("CZ") + R.Digits(8);
    if (iso == QLatin1String("GR")) return QStringLiteral("EL") + R.Digits(9);
    if (iso == QLatin1String("CH"))
        return QStringLiteral("CHE-%1.%2.%3 MWST").arg(R.Digits(3), R.Digits(3), R.Digits(3));
    if (iso == QLatin1String("GB")) return QStringLiteral("GB") + R.Digits(9);
    if (iso == QLatin1String("NO")) return QStringLiteral("NO") + R.Digits(9) + QStringLiteral("MVA");
    return QString();
}

// Returns the rate in tenths of a percent, for example 190 for 19 % and 70 for 7 %. Tax class 3
// and the tax-free modes give 0 whatever the country.
int TDemoBuilder::RateOf(int taxClass, TTaxMode mode, int country, int month) const
{
    // This check must come first, so that tax-free positions stay at 0 % even in the second half
    // of 2020.
    if (taxClass == 3 || mode == TaxExemptEU || mode == TaxExport)
        return 0;
    // Germany lowered its rates to 16 % and 5 % from July to December 2020.
    if (mode != TaxDestination && Year == 2020 && month >= 7)
        return taxClass == 2 ? 50 : 160;
    // Every mode other than TaxDestination takes its rates from the first entry of kCountries, so
    // the domestic and charged-in-error cases use the same rates.
    const TCountry& c = mode == TaxDestination ? kCountries[country] : kCountries[0];
    // Czechia's reduced rates of 15 % and 10 % became one 12 % rate on 1 January 2024.
    if (taxClass == 2 && mode == TaxDestination && Year < 2024 && std::strcmp(c.ISO, "CZ") == 0)
        return 150;
    // Class 2 takes the country's reduced rate and every other taxed class takes the normal rate.
    return taxClass == 2 ? c.Reduced : c.Normal;
}

// A sale to a consumer in another EU country that goes into the OSS return.
bool TDemoBuilder::OSSSale(const TPlan& plan) const
{
    // Company, platform and the seller's ship-from country do not enter this test; it looks only
    // at the date and the customer.
    const TCustomer& c = Customers.at(plan.Customer);
    return plan.Created.date() >= kOSSStart && kCountries[c.Country].EU && c.Country != CountryIndex("DE")
           && (!c.B2B || c.VatId.isEmpty());
}

// One sale of the last quarter, to France where the year has one, carries the
// German rate by mistake: the one group of the OSS return whose rate does not
// fit its country. Years before OSS have none.
void TDemoBuilder::MarkWrongRate(QList<TPlan>& plans) const
{
    // Only a plain sale of company 1 in October to December qualifies, with no fault, draft,
    // foreign currency, Austrian shipping or POS return. These exclusions keep the marked sale
    // from mixing with other deliberate oddities.
    auto fits = [&](const TPlan& p, bool france) {
        return p.Created.date().month() >= 10 && OSSSale(p) && p.Company == 1 && !p.Draft && p.Fault == FaultNone
               && !p.ShipFromAT && p.Currency.isEmpty() && !p.PosReturn
               && (!france || std::strcmp(kCountries[Customers.at(p.Customer).Country].ISO, "FR") == 0);
    };
    // The French pass runs first, and the second pass takes any qualifying country only when no
    // French sale exists. Within a pass the earliest plan wins because MakePlans sorts by date
    // before calling this, and the early return marks at most one plan in total.
    for (const bool france : {true, false})
        for (TPlan& p : plans)
            if (fits(p, france)) {
                p.WrongRate = true;
                return;
            }
}

// Rates are in tenths of a percent and factor is the currency factor; the result is in cents of
// the invoice currency.
int TDemoBuilder::GrossCents(const TArticle& a, int rate, double factor) const
{
    const int germanRate = a.TaxClass == 1 ? 190 : a.TaxClass == 2 ? 70 : 0;
    // When neither the rate nor the currency changes, the catalogue price is returned unchanged,
    // so domestic euro invoices carry exactly the prices in kArticles.
    if (rate == germanRate && factor == 1.0)
        return a.GrossCents;
    // Net price in 1/10000 euro, then the rate and the currency.
    const qint64 net4 = (qint64(a.GrossCents) * 100 * 1000 * 2 + (1000 + germanRate)) / (2 * (1000 + germanRate));
    // net4 is in 1/10000 euro, so multiplying by (1000 + rate) and dividing by 100000 gives cents,
    // rounded half up. Example: a 1190-cent article at 190 has net4 = 100000, and at a rate of 200
    // this gives (100000 * 1200 + 50000) / 100000 = 1200 cents.
    const qint64 grossEuroCents = (net4 * (1000 + rate) + 50000) / 100000;
    // The currency factor is applied last, to the rounded euro cents, and the result is rounded
    // once more.
    return int(qRound64(double(grossEuroCents) * factor));
}

// The day is uniform over the whole months firstMonth to lastMonth of Year, and the time of day
// falls between 07:00:00.000 and 21:59:59.999. Example: months 1 to 2 of 2021 span 59 days.
QDateTime TDemoBuilder::RandomMoment(int firstMonth, int lastMonth)
{
    const QDate from(Year, firstMonth, 1);
    const QDate to = QDate(Year, lastMonth, 1).addMonths(1);
    const QDate day = from.addDays(R.Below(int(from.daysTo(to))));
    return At(day, 7 * 3600 + R.Below(15 * 3600), R.Below(1000));
}

// Writes the reference tables in a fixed order and returns false at the first insert the writer
// rejects. Later steps only use keys that are written here, such as article, platform, payment and
// storage place keys.
bool TDemoBuilder::MasterData()
{
    if (!W.SetVersion(O.Version))
        return false;
    // Countries
    for (int i = 0; i < kCountryCount; ++i) {
        const TCountry& c = kCountries[i];
        // Countries of the first table are labelled European when they are in the EU or are CH, NO
        // or GB, and every other one gets the North American label.
        if (!W.Insert(QStringLiteral("tland"),
                      {QStringLiteral("cISO"), QStringLiteral("cName"), QStringLiteral("cEnglisch"),
                       QStringLiteral("nEU"), QStringLiteral("cKontinent")},
                      {QString::fromLatin1(c.ISO), QString::fromUtf8(c.Name), QString::fromUtf8(c.English), c.EU ? 1 : 0,
                       QString::fromLatin1(c.EU || std::strcmp(c.ISO, "CH") == 0 || std::strcmp(c.ISO, "NO") == 0
                                                   || std::strcmp(c.ISO, "GB") == 0
                                               ? "Europa"
                                               : "Nordamerika")}))
            return false;
    }
    // Countries of the second table have no English name of their own, so the ISO code is written
    // in its place, together with an empty continent.
    for (int i = 0; i < kMoreCountryCount; ++i) {
        const TCountryName& c = kMoreCountries[i];
        if (!W.Insert(QStringLiteral("tland"),
                      {QStringLiteral("cISO"), QStringLiteral("cName"), QStringLiteral("cEnglisch"),
                       QStringLiteral("nEU"), QStringLiteral("cKontinent")},
                      {QString::fromLatin1(c.ISO), QString::fromUtf8(c.Name), QString::fromLatin1(c.ISO), c.EU ? 1 : 0,
                       QStringLiteral("")}))
            return false;
    }
    // Currencies
    const char* const currencies[][4] = {
        {"EUR", "Euro", "&euro;", "1"}, {"CHF", "Schweizer Franken", "CHF", "0"},
        {"GBP", "Britisches Pfund", "&pound;", "0"}, {"USD", "US-Dollar", "$", "0"},
        {"PLN", "Polnischer Zloty", "z&#322;", "0"}, {"DKK", "Dänische Krone", "kr.", "0"},
        {"SEK", "Schwedische Krone", "kr", "0"}, {"CZK", "Tschechische Krone", "K&#269;", "0"}};
    // The factor written for every currency is its December factor (month 12); each invoice later
    // uses the factor of its own month. Only EUR is flagged as the standard currency.
    for (int i = 0; i < 8; ++i) {
        if (!W.Insert(QStringLiteral("tWaehrung"),
                      {QStringLiteral("kWaehrung"), QStringLiteral("cEAMapping"), QStringLiteral("cName"),
                       QStringLiteral("cNameHTML"), QStringLiteral("fFaktor"), QStringLiteral("nStandard")},
                      {i + 1, QString::fromLatin1(currencies[i][0]), QString::fromUtf8(currencies[i][1]),
                       QString::fromLatin1(currencies[i][2]), MonthlyFactor(QString::fromLatin1(currencies[i][0]), 12),
                       QString::fromLatin1(currencies[i][3]).toInt()}))
            return false;
    }
    // Payment methods, platforms, shipping methods, customer groups
    for (int i = 1; i <= PayEBay; ++i)
        if (!W.Insert(QStringLiteral("tZahlungsart"),
                      {QStringLiteral("kZahlungsart"), QStringLiteral("cName"), QStringLiteral("nLastschrift"),
                       QStringLiteral("cAktiv")},
                      {i, QString::fromUtf8(kPaymentNames[i]), i == PayDebit ? 1 : 0, QStringLiteral("Y")}))
            return false;
    const struct { int Key; const char* ID; const char* Name; int Inet; } platforms[] = {
        {PfWawi, "Wawi", "JTL-Wawi", 0},         {PfShop, "Shop", "Lindenhof Onlineshop", 1},
        {PfEBay, "eBay.de", "eBay Deutschland", 1}, {PfPOS, "LS-POS", "LS-POS Ladenkasse", 0},
        {PfAmazonDE, "Amazon.de", "Amazon Deutschland", 1}, {PfAmazonFR, "Amazon.fr", "Amazon Frankreich", 1}};
    // Every platform is written with EUR as its currency; the currency of an invoice is decided
    // per invoice in WriteInvoice.
    for (const auto& p : platforms)
        if (!W.Insert(QStringLiteral("tPlattform"),
                      {QStringLiteral("nPlattform"), QStringLiteral("cID"), QStringLiteral("cName"),
                       QStringLiteral("nInet"), QStringLiteral("cWaehrung")},
                      {p.Key, QString::fromLatin1(p.ID), QString::fromUtf8(p.Name), p.Inet, QStringLiteral("EUR")}))
            return false;
    for (int i = 1; i <= ShipDHLWorld; ++i)
        if (!W.Insert(QStringLiteral("tversandart"),
                      {QStringLiteral("kVersandArt"), QStringLiteral("cName"), QStringLiteral("cAktiv")},
                      {i, QString::fromUtf8(kShippingNames[i]), QStringLiteral("Y")}))
            return false;
    // Keys 1 to 3 follow array order. Only group 2 has net prices, and AddCustomer gives business
    // customers group 2 and consumers group 1 unless a group is passed in.
    const char* const groups[] = {"Endkunden", "Händler", "Marktplatzkunden"};
    for (int i = 0; i < 3; ++i)
        if (!W.Insert(QStringLiteral("tKundenGruppe"),
                      {QStringLiteral("kKundenGruppe"), QStringLiteral("cName"), QStringLiteral("fRabatt"),
                       QStringLiteral("nNettoPreise")},
                      {i + 1, QString::fromUtf8(groups[i]), 0.0, i == 1 ? 1 : 0}))
            return false;
    // Goods groups and articles
    for (int i = 0; i < kGroupCount; ++i)
        if (!W.Insert(QStringLiteral("tWarenGruppe"), {QStringLiteral("kWarenGruppe"), QStringLiteral("cName")},
                      {kGroups[i].Key, QString::fromUtf8(kGroups[i].Name)}))
            return false;
    for (int i = 0; i < kArticleCount; ++i) {
        const TArticle& a = kArticles[i];
        const int germanRate = a.TaxClass == 1 ? 190 : a.TaxClass == 2 ? 70 : 0;
        // The net price is the gross price divided by 1 plus the German rate, rounded to four
        // decimals. Example: 1190 cents at 190 gives 1190 * 100000 / 1190 = 100000, stored as
        // 10.0.
        const double net = double(qRound64(double(a.GrossCents) * 100.0 * 1000.0 / (1000 + germanRate))) / 10000.0;
        // The barcode is "40" followed by the key padded to 11 digits, 13 characters in all.
        // Article 20 is the only one marked as a part list, with part list key 1.
        if (!W.Insert(QStringLiteral("tArtikel"),
                      {QStringLiteral("kArtikel"), QStringLiteral("cArtNr"), QStringLiteral("cName"),
                       QStringLiteral("kVaterArtikel"), QStringLiteral("kSteuerklasse"), QStringLiteral("kWarenGruppe"),
                       QStringLiteral("cErloeskonto"), QStringLiteral("fEKNetto"), QStringLiteral("fVKNetto"),
                       QStringLiteral("cTaric"), QStringLiteral("fArtGewicht"), QStringLiteral("fGewicht"),
                       QStringLiteral("fBreite"), QStringLiteral("fHoehe"), QStringLiteral("fLaenge"),
                       QStringLiteral("cBarcode"), QStringLiteral("cStueckliste"), QStringLiteral("kStueckliste"),
                       QStringLiteral("cAktiv")},
                      {a.Key, QString::fromLatin1(a.ArtNo), QString::fromUtf8(a.Name), a.Parent, a.TaxClass, a.Group,
                       QString::fromLatin1(a.Group == 6 ? "8200" : ""), a.PurchaseCents / 100.0, net,
                       QString::fromLatin1(a.Taric), a.WeightGrams / 1000.0, a.WeightGrams / 1000.0, double(a.Width),
                       double(a.Height), double(a.Length), QStringLiteral("40%1").arg(a.Key, 11, 10, QLatin1Char('0')),
                       QString::fromLatin1(a.Key == 20 ? "Y" : "N"), a.Key == 20 ? 1 : 0, QStringLiteral("Y")}))
            return false;
    }
    // The gift set: espresso, two cups and the coffee book.
    const int setParts[][2] = {{13, 1}, {17, 2}, {3, 1}};
    // These rows describe the same components, with the same quantities, that WriteInvoice adds
    // under a part-list head.
    for (const auto& part : setParts)
        if (!W.Insert(QStringLiteral("tStueckliste"),
                      {QStringLiteral("kStueckliste"), QStringLiteral("kArtikel"), QStringLiteral("fAnzahl")},
                      {1, part[0], double(part[1])}))
            return false;
    // Warehouses and storage places
    const struct { int Key; const char* Name; const char* Short; const char* Street; const char* Zip;
                   const char* City; const char* Country; const char* State; } stores[] = {
        {1, "Hauptlager Leipzig", "LEJ", "Am Lindenhof 12", "04109", "Leipzig", "Deutschland", "Sachsen"},
        {2, "Lager Wien", "VIE", "Simmeringer Hauptstraße 101", "1100", "Wien", "Österreich", "Wien"},
        {3, "Rösterei Hamburg", "HAM", "Speicherstadt 4", "20457", "Hamburg", "Deutschland", "Hamburg"}};
    for (const auto& s : stores)
        if (!W.Insert(QStringLiteral("tWarenLager"),
                      {QStringLiteral("kWarenLager"), QStringLiteral("cName"), QStringLiteral("cKuerzel"),
                       QStringLiteral("cStrasse"), QStringLiteral("cPLZ"), QStringLiteral("cOrt"),
                       QStringLiteral("cLand"), QStringLiteral("cBundesland"), QStringLiteral("nAktiv")},
                      {s.Key, QString::fromUtf8(s.Name), QString::fromLatin1(s.Short), QString::fromUtf8(s.Street),
                       QString::fromLatin1(s.Zip), QString::fromUtf8(s.City), QString::fromUtf8(s.Country),
                       QString::fromUtf8(s.State), 1}))
            return false;
    // Each pair is a storage place key and its warehouse key, so places 1 and 2 belong to
    // warehouse 1. WriteInvoice refers to these place keys directly.
    const int places[][2] = {{1, 1}, {2, 1}, {3, 2}, {4, 3}};
    const char* const placeNames[] = {"A-01-01", "A-02-03", "W-01-01", "R-01-01"};
    for (int i = 0; i < 4; ++i)
        if (!W.Insert(QStringLiteral("tWarenLagerPlatz"),
                      {QStringLiteral("kWarenLagerPlatz"), QStringLiteral("kWarenLager"), QStringLiteral("cName")},
                      {places[i][0], places[i][1], QString::fromLatin1(placeNames[i])}))
            return false;
    // Tax classes, tax keys, zones and rates
    const char* const classes[] = {"Normaler Steuersatz", "Ermäßigter Steuersatz", "Steuerfrei"};
    for (int i = 0; i < 3; ++i)
        if (!W.Insert(QStringLiteral("tSteuerklasse"),
                      {QStringLiteral("kSteuerklasse"), QStringLiteral("cName"), QStringLiteral("cStandard")},
                      {i + 1, QString::fromUtf8(classes[i]), QString::fromLatin1(i == 0 ? "Y" : "N")}))
            return false;
    const struct { int Key; const char* Name; const char* Account; int Number; int Auto; } keys[] = {
        {1, "Umsatzsteuer 19 %", "3806", 3, 1},
        {2, "Umsatzsteuer 7 %", "3801", 2, 1},
        {3, "Steuerfreie innergemeinschaftliche Lieferung", "4125", 10, 0},
        {4, "Steuerfreie Ausfuhr Drittland", "4120", 1, 0},
        {5, "Fernverkauf OSS", "4320", 240, 0},
        {6, "Umsatzsteuer Österreich", "3817", 290, 0}};
    for (const auto& k : keys)
        if (!W.Insert(QStringLiteral("tSteuerschluessel"),
                      {QStringLiteral("kSteuerschluessel"), QStringLiteral("cName"), QStringLiteral("cSteuerkonto"),
                       QStringLiteral("nSchluesselnummer"), QStringLiteral("nAutomatik")},
                      {k.Key, QString::fromUtf8(k.Name), QString::fromLatin1(k.Account), k.Number, k.Auto}))
            return false;
    // Shared across all calls of zone, so tax rate keys are consecutive and unique over every
    // zone. Reordering the zone calls renumbers the rates.
    int rateKey = 0;
    // Writes one zone, its member countries and three rates, one for each tax class 1 to 3, with
    // class 3 fixed at 0 %. Rates are passed in tenths of a percent and stored as percentages.
    auto zone = [&](int key, int company, const char* from, const QString& name, const QStringList& countries,
                    int normal, int reduced, int stKey, int iglKey) {
        if (!W.Insert(QStringLiteral("tsteuerzone"),
                      {QStringLiteral("kSteuerzone"), QStringLiteral("kFirma"), QStringLiteral("cLandISO"),
                       QStringLiteral("cName")},
                      {key, company, QString::fromLatin1(from), name}))
            return false;
        for (const QString& iso : countries)
            if (!W.Insert(QStringLiteral("tSteuerzoneland"), {QStringLiteral("kSteuerzone"), QStringLiteral("cISO")},
                          {key, iso}))
                return false;
        const int rates[3] = {normal, reduced, 0};
        for (int c = 0; c < 3; ++c)
            if (!W.Insert(QStringLiteral("tSteuersatz"),
                          {QStringLiteral("kSteuersatz"), QStringLiteral("kSteuerzone"), QStringLiteral("kSteuerklasse"),
                           QStringLiteral("fSteuersatz"), QStringLiteral("nPrio"), QStringLiteral("kStSchl"),
                           QStringLiteral("kStSchlIGL"), QStringLiteral("kStSchlUStIGL")},
                          {++rateKey, key, c + 1, rates[c] / 10.0, 0, stKey, iglKey, iglKey}))
                return false;
        return true;
    };
    QStringList eu, third;
    // Both country tables are split into EU and third countries, so zone 2 and zone 3 together
    // cover every listed country except DE.
    for (int i = 0; i < kCountryCount; ++i)
        (kCountries[i].EU ? eu : third) << QString::fromLatin1(kCountries[i].ISO);
    for (int i = 0; i < kMoreCountryCount; ++i)
        (kMoreCountries[i].EU ? eu : third) << QString::fromLatin1(kMoreCountries[i].ISO);
    // DE has its own zone 1, so it is removed from the EU list.
    eu.removeAll(QStringLiteral("DE"));
    // Company 0 is given to these three default zones; the zones below belong to company 1.
    if (!zone(1, 0, "DE", QStringLiteral("Deutschland"), {QStringLiteral("DE")}, 190, 70, 1, 0)
        || !zone(2, 0, "DE", QStringLiteral("EU-Ausland"), eu, 190, 70, 1, 3)
        || !zone(3, 0, "DE", QStringLiteral("Drittländer"), third, 0, 0, 4, 0))
        return false;
    // The main company reports its distance sales in the EU through OSS.
    for (int i = 1; i < kCountryCount; ++i) {
        const TCountry& c = kCountries[i];
        if (!c.EU)
            continue;
        // The zone key is 10 plus the country's index, so the first table needs fewer than 30
        // countries to stay clear of key 40. The loop starts at 1 and so skips the first entry.
        if (!zone(10 + i, 1, "DE", QStringLiteral("OSS ") + QString::fromUtf8(c.Name), {QString::fromLatin1(c.ISO)},
                  c.Normal, c.Reduced, 5, 3))
            return false;
    }
    if (!zone(40, 1, "AT", QStringLiteral("Lager Wien"), {QStringLiteral("AT")}, 200, 100, 6, 3))
        return false;
    // Order attributes
    for (const auto& a : {qMakePair(QStringLiteral("Kostenstelle"), 2), qMakePair(QStringLiteral("Kostenträger"), 0),
                          qMakePair(QStringLiteral("Anzahlung"), 0), qMakePair(QStringLiteral("KeineUStID"), 0),
                          qMakePair(QStringLiteral("Liefertermin"), 3), qMakePair(QStringLiteral("Provision"), 1)})
        if (W.AttributeKey(a.first, a.second) == 0)
            return false;
    // Purchase side
    const char* const costs[] = {"Fracht", "Zoll", "Verpackung", "Versicherung"};
    // Only the four names are written here; no purchase invoice in this function refers to them.
    for (int i = 0; i < 4; ++i)
        if (!W.Insert(QStringLiteral("tEingangsrechnungzusatzkosten"),
                      {QStringLiteral("kZusatzkosten"), QStringLiteral("cName")}, {i + 1, QString::fromUtf8(costs[i])}))
            return false;
    // One purchase invoice is written per month. The supplier cycles through 2, 3, 1 and the
    // company alternates between 2 and 1 with the month, and the amount falls between 10.00 and
    // 4009.99 euro.
    for (int m = 1; m <= 12; ++m)
        if (!W.Insert(QStringLiteral("tEingangsRechnung"),
                      {QStringLiteral("kEingangsRechnung"), QStringLiteral("kLieferant"), QStringLiteral("kFirma"),
                       QStringLiteral("cRechnungsNr"), QStringLiteral("dErstellt"), QStringLiteral("dBelegdatum"),
                       QStringLiteral("fBetragBrutto"), QStringLiteral("cWaehrung"), QStringLiteral("nStatus")},
                      {m, 1 + m % 3, 1 + m % 2, QStringLiteral("ER-%1-%2").arg(Year).arg(m, 3, 10, QLatin1Char('0')),
                       StandInDateTime(At(QDate(Year, m, 5), 9 * 3600, 0)),
                       StandInDateTime(At(QDate(Year, m, 3), 0, 0)), (1000 + R.Below(400000)) / 100.0,
                       QStringLiteral("EUR"), 1}))
            return false;
    return true;
}

// The companies are added in a fixed order, and the keys returned index CompanyVat and
// CompanyHistory. Those arrays have four slots, so the keys must lie between 0 and 3.
bool TDemoBuilder::Companies()
{
    TStandInCompany main;
    main.Name = QStringLiteral("Lindenhof Handelsgesellschaft mbH");
    main.WWW = QStringLiteral("www.lindenhof-shop.de");
    main.EMail = QStringLiteral("info@lindenhof-shop.de");
    main.Street = QStringLiteral("Am Lindenhof 12");
    main.PostCode = QStringLiteral("04109");
    main.City = QStringLiteral("Leipzig");
    main.VatId = QStringLiteral("DE287654321");
    main.VatIds = {{QStringLiteral("DE"), QStringLiteral("DE287654321")},
                   {QStringLiteral("AT"), QStringLiteral("ATU73456789")},
                   {QStringLiteral("FR"), QStringLiteral("FR47912345678")},
                   {QStringLiteral("PL"), QStringLiteral("PL5272987654")},
                   {QStringLiteral("GB"), QStringLiteral("GB123456789")}};
    main.EBayAccount = QStringLiteral("lindenhof_shop");
    // Two history keys are asked for here; WriteInvoice uses the first before July and the last
    // from July on.
    main.HistoryCount = 2;  // the address changed during the year
    TStandInCompany roastery;
    roastery.Name = QStringLiteral("Kaffeerösterei Nordlicht UG (haftungsbeschränkt)");
    roastery.WWW = QStringLiteral("www.nordlicht-kaffee.de");
    roastery.EMail = QStringLiteral("hallo@nordlicht-kaffee.de");
    roastery.Street = QStringLiteral("Speicherstadt 4");
    roastery.PostCode = QStringLiteral("20457");
    roastery.City = QStringLiteral("Hamburg");
    roastery.VatId = QStringLiteral("DE312345678");
    TStandInCompany outlet;
    outlet.Name = QStringLiteral("Lindenhof Outlet GmbH");
    outlet.WWW = QStringLiteral("www.lindenhof-outlet.de");
    outlet.EMail = QStringLiteral("outlet@lindenhof-shop.de");
    outlet.Street = QStringLiteral("Industriestraße 7");
    outlet.PostCode = QStringLiteral("04319");
    outlet.City = QStringLiteral("Leipzig");
    outlet.VatId = QStringLiteral("DE298765432");
    // The third company is written as inactive. MakePlans still gives it invoices, but only dated
    // January and February.
    outlet.Active = false;
    for (const TStandInCompany* c : {&main, &roastery, &outlet}) {
        // A company key of 0 means the writer failed, and the whole build stops.
        const TStandInCompanyKeys keys = W.AddCompany(*c);
        if (keys.Company == 0)
            return false;
        CompanyVat[keys.Company] = c->VatId;
        CompanyHistory[keys.Company] = keys.History;
        ++S.Companies;
    }
    return true;
}

// Every value is drawn in a fixed order, and business customers draw more: a trade, a legal form,
// a VAT id and possibly a fax number. Changing the order or adding a field therefore changes every
// customer created afterwards.
TCustomer TDemoBuilder::NewCustomer(int country, bool b2b)
{
    const TCountry& c = kCountries[country];
    TCustomer cu;
    cu.Country = country;
    cu.B2B = b2b;
    TStandInAddress& a = cu.Address;
    const QStringList cities = Split(c.Cities);
    // Each city entry holds a postcode and a city separated by a semicolon. A missing part becomes
    // an empty string through value().
    const QStringList city = R.Pick(cities).split(QLatin1Char(';'));
    a.FirstName = R.Pick(Split(c.FirstNames));
    // A trailing asterisk in the first-name list marks a female name. It sets the salutation and
    // is then removed from the name.
    const bool woman = a.FirstName.endsWith(QLatin1Char('*'));
    if (woman)
        a.FirstName.chop(1);
    a.LastName = R.Pick(Split(c.LastNames));
    a.Salutation = woman ? QStringLiteral("Frau") : QStringLiteral("Herr");
    // For a business customer the company name, the salutation and a VAT id replace the personal
    // salutation, while the first and last name remain as the contact.
    if (b2b) {
        static const char* const trades[] = {"Bürobedarf", "Handel", "Feinkost", "Buchhandlung", "Elektro", "Café"};
        a.Company = QStringLiteral("%1 %2 %3")
                        .arg(a.LastName, QString::fromUtf8(trades[R.Below(6)]), R.Pick(Split(c.Forms)));
        a.Salutation = QStringLiteral("Firma");
        cu.VatId = VatIdFor(country);
    }
    a.Street = QStringLiteral("%1 %2").arg(R.Pick(Split(c.Streets))).arg(R.Between(1, 120));
    a.PostCode = city.value(0);
    a.City = city.value(1);
    a.Country = QString::fromUtf8(c.Name);
    a.ISO = QString::fromLatin1(c.ISO);
    a.Phone = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(c.Phone), R.Digits(3), R.Digits(6));
    if (b2b && R.Below(3) == 0)
        a.Fax = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(c.Phone), R.Digits(3), R.Digits(5));
    // Mail addresses in plain ASCII: accents dropped, umlauts spelled out.
    QString local = (a.FirstName + QLatin1Char('.') + a.LastName).toLower();
    // Letters that canonical decomposition would not reduce to ASCII are replaced by hand first.
    // For example "müller" becomes "mueller" and "ł" becomes "l".
    local.replace(QStringLiteral("ä"), QStringLiteral("ae")).replace(QStringLiteral("ö"), QStringLiteral("oe"))
        .replace(QStringLiteral("ü"), QStringLiteral("ue")).replace(QStringLiteral("ß"), QStringLiteral("ss"))
        .replace(QStringLiteral("ł"), QStringLiteral("l")).replace(QStringLiteral("ø"), QStringLiteral("o"));
    // Decomposition turns an accented letter into its base letter followed by a combining mark.
    // The loop below then keeps only the ASCII base, so "josé" becomes "jose", and spaces become
    // hyphens.
    local = local.normalized(QString::NormalizationForm_D);
    QString ascii;
    for (QChar ch : local)
        if (ch.unicode() < 128)
            ascii += ch == QLatin1Char(' ') ? QLatin1Char('-') : ch;
    local = ascii;
    // A number from 0 to 99 is appended to make duplicate names less likely to share an address;
    // duplicates are still possible.
    a.Mail = QStringLiteral("%1%2@example.%3").arg(local).arg(R.Below(100)).arg(QString::fromLatin1(c.Domain));
    if (R.Below(10) == 0)
        a.Extra = R.Below(2) == 0 ? QStringLiteral("Hinterhaus") : QStringLiteral("c/o Packstation");
    // The address carries its own copy of the VAT id. Callers that change cu.VatId afterwards copy
    // it again before writing.
    a.VatId = cu.VatId;
    return cu;
}

int TDemoBuilder::AddCustomer(TCustomer c, int group)
{
    // The index is taken before appending, so it is the position this customer will have in
    // Customers. The default customer and debtor numbers are derived from it.
    const int index = int(Customers.size());
    // Only a null number is replaced. The empty string set for SpNoNumber is not null, so that
    // customer keeps its empty customer number.
    if (c.CustomerNo.isNull())
        c.CustomerNo = QString::number(10001 + index);
    TStandInCustomer sc;
    sc.CustomerNo = c.CustomerNo;
    // Only business customers get a debtor number, 10000 plus the index; consumers get 0.
    sc.DebtorNo = c.B2B ? 10000 + index : 0;
    sc.CustomerGroup = group > 0 ? group : c.B2B ? 2 : 1;
    sc.PaymentTerm = c.B2B ? (R.Below(2) == 0 ? 14 : 30) : 0;
    // The creation date is a day drawn from the first 365 days of the previous year, at a time
    // between 08:00 and 17:59.
    sc.Created = At(QDate(Year - 1, 1, 1).addDays(R.Below(365)), 8 * 3600 + R.Below(10 * 3600), R.Below(1000));
    sc.Address = c.Address;
    // About one in three German business customers gets one to three bank accounts. The IBAN is
    // put together from random check digits, the bank code and the account number.
    if (c.B2B && kCountries[c.Country].ISO == QByteArrayView("DE") && R.Below(3) == 0) {
        const int n = R.Between(1, 3);
        for (int i = 0; i < n; ++i) {
            TStandInBankAccount b;
            b.BankName = R.Pick({QStringLiteral("Sparkasse Leipzig"), QStringLiteral("Commerzbank"),
                                 QStringLiteral("Volksbank Mittweida"), QStringLiteral("Deutsche Bank")});
            b.BLZ = QStringLiteral("8605") + R.Digits(4);
            b.AccountNo = R.Digits(10);
            b.Holder = c.Address.Company;
            b.IBAN = QStringLiteral("DE%1%2%3").arg(R.Digits(2), b.BLZ, b.AccountNo);
            b.BIC = R.Pick({QStringLiteral("WELADE8LXXX"), QStringLiteral("COBADEFFXXX"),
                            QStringLiteral("GENODEF1MIW"), QStringLiteral("DEUTDEFFXXX")});
            sc.BankAccounts << b;
        }
        c.Accounts = sc.BankAccounts;
    }
    // A key of 0 means the writer rejected the customer. The customer is then neither listed nor
    // counted, and -1 tells the caller.
    c.Key = W.AddCustomer(sc);
    if (c.Key == 0)
        return -1;
    ByCountry[c.Country] << index;
    Customers << c;
    ++S.Customers;
    return index;
}

// The ten purpose-made customers are added before the pool, so their indexes come first in
// Customers and are stored in SpecialCustomer by slot.
bool TDemoBuilder::MakeCustomers()
{
    const int de = CountryIndex("DE");
    // Customers whose data the checks must catch.
    auto special = [&](int slot, const char* iso, bool b2b, auto adjust) {
        // NewCustomer builds a regular customer first, the lambda then alters only the field under
        // test, and the address copy of the VAT id is refreshed afterwards.
        TCustomer c = NewCustomer(CountryIndex(iso), b2b);
        adjust(c);
        c.Address.VatId = c.VatId;
        const int index = AddCustomer(c);
        SpecialCustomer[slot] = index;
        return index >= 0;
    };
    if (!special(SpItDigits, "IT", true, [&](TCustomer& c) { c.VatId = R.Digits(11); })
        || !special(SpItMalformed, "IT", true, [&](TCustomer& c) { c.VatId = QStringLiteral("12ABC") + R.Digits(3); })
        || !special(SpEsNoPrefix, "ES", true, [&](TCustomer& c) { c.VatId = QStringLiteral("X") + R.Digits(7) + QStringLiteral("L"); })
        || !special(SpAtGermanId, "AT", true, [&](TCustomer& c) { c.VatId = QStringLiteral("DE") + R.Digits(9); })
        || !special(SpFrNoVat, "FR", true, [&](TCustomer& c) { c.VatId.clear(); })
        || !special(SpNlValid, "NL", true, [](TCustomer&) {})
        || !special(SpNoNumber, "DE", false, [](TCustomer& c) { c.CustomerNo = QStringLiteral(""); })
        || !special(SpAlphaNumber, "DE", false, [](TCustomer& c) { c.CustomerNo = QStringLiteral("K-4711"); })
        || !special(SpHelgoland, "DE", false,
                    [](TCustomer& c) {
                        c.Address.PostCode = QStringLiteral("27498");
                        c.Address.City = QStringLiteral("Helgoland");
                        c.Address.Street = QStringLiteral("Lung Wai 28");
                    })
        || !special(SpSalutationAsCompany, "DE", false, [](TCustomer& c) { c.Address.Company = QStringLiteral("Herr"); }))
        return false;
    // The pool: mostly Germany, then the EU and a few third countries.
    const int pool = qMax(80, O.Size / 3);
    // Holds the weight of each country in kCountries, so the table must have no more than 64
    // entries.
    int weights[64];
    int total = 0;
    for (int i = 0; i < kCountryCount; ++i)
        total += (weights[i] = kCountries[i].Weight);
    // A country is chosen by walking the weights. For example, with weights {50, 30, 20} a draw of
    // 60 skips the first country (60 >= 50), leaves 10 and picks the second one.
    for (int n = 0; n < pool; ++n) {
        int r = R.Below(total);
        int country = 0;
        while (r >= weights[country]) {
            r -= weights[country];
            ++country;
        }
        const bool eu = kCountries[country].EU && country != de;
        // The business chance in per mille is 150 for Germany, 300 for the rest of the EU and 200
        // for any other country.
        const int b2bChance = country == de ? 150 : eu ? 300 : 200;
        const bool b2b = R.PerMille(b2bChance);
        TCustomer c = NewCustomer(country, b2b);
        if (b2b && eu && R.PerMille(150))
            c.VatId.clear();  // a company abroad that gave no VAT id: taxed like a consumer
        if (!b2b && R.PerMille(30))
            c.CustomerNo = QStringLiteral("K-%1").arg(20001 + n);  // numbers with letters from an old system
        c.Address.VatId = c.VatId;
        // About one consumer in five goes into customer group 3; everyone else gets the default
        // group from AddCustomer.
        if (AddCustomer(c, !b2b && R.PerMille(200) ? 3 : 0) < 0)
            return false;
    }
    return true;
}

// Returns the index of a customer of the given country and kind. Business customers only qualify
// when they have a VAT id, and the purpose-made customers are avoided where possible.
int TDemoBuilder::CustomerOf(const char* iso, bool b2b)
{
    const int country = CountryIndex(iso);
    const QList<int>& list = ByCountry[country];
    // Only customers of the right kind are kept. A business customer without a VAT id is left out,
    // because WriteInvoice would tax it like a consumer.
    QList<int> fitting;
    for (int index : list)
        if (Customers.at(index).B2B == b2b && (!b2b || !Customers.at(index).VatId.isEmpty()))
            fitting << index;
    bool isSpecial = false;
    if (!fitting.isEmpty()) {
        // Prefer an ordinary customer over the purpose-made ones.
        for (int attempt = 0; attempt < 4; ++attempt) {
            // Up to four random picks are tried. Each pick that hits a purpose-made customer is
            // discarded, so a country with few ordinary customers may still fall through to a new
            // one.
            const int index = fitting.at(R.Below(int(fitting.size())));
            isSpecial = false;
            for (int s = 0; s < SpCount; ++s)
                isSpecial = isSpecial || SpecialCustomer[s] == index;
            if (!isSpecial)
                return index;
        }
    }
    // When no fitting customer exists, or all four picks hit purpose-made ones, a new customer of
    // that country is written. Customers therefore keeps growing while plans are made.
    TCustomer c = NewCustomer(country, b2b);
    c.Address.VatId = c.VatId;
    return AddCustomer(c);
}

// Returns the year's plans sorted by creation time. The fixed scenarios come first, are cut back
// to Size when needed, and random plans then fill up to Size.
QList<TPlan> TDemoBuilder::MakePlans()
{
    QList<TPlan> plans;
    // Scenarios every demo database holds (as far as the size allows).
    auto add = [&](auto setup) {
        // Every scenario first draws a moment and a German consumer, even when its setup replaces
        // them. These draws keep the random sequence identical whatever a setup overrides.
        TPlan p;
        p.Fixed = true;
        p.Created = RandomMoment();
        p.Company = 1;
        p.Customer = CustomerOf("DE", false);
        p.Platform = PfShop;
        setup(p);
        plans << p;
    };
    // The order of these calls fixes the random draws, and truncation to a small Size keeps the
    // first ones, so new scenarios belong at the end.
    add([&](TPlan& p) { p.Customer = CustomerOf("CH", false); p.Currency = QStringLiteral("CHF"); });
    add([&](TPlan& p) { p.Customer = CustomerOf("GB", false); p.Currency = QStringLiteral("GBP"); });
    add([&](TPlan& p) { p.Customer = CustomerOf("US", false); p.Currency = QStringLiteral("USD"); p.Platform = PfAmazonDE; });
    add([&](TPlan& p) { p.PartList = true; });
    add([&](TPlan& p) { p.Coupon = true; });
    add([&](TPlan& p) { p.GiftVoucher = true; });
    add([&](TPlan& p) { p.Company = 2; p.OnlyReduced = true; });
    add([&](TPlan& p) { p.Mixed = true; });
    add([&](TPlan& p) { p.Customer = CustomerOf("AT", false); p.Platform = PfAmazonDE; p.ShipFromAT = true; });
    add([&](TPlan& p) { p.Customer = CustomerOf("FR", false); p.Platform = PfAmazonFR; });
    add([&](TPlan& p) { p.Customer = SpecialCustomer[SpNlValid]; p.Platform = PfWawi; });
    // These two plans fall on either side of midnight at the end of the first quarter, within a
    // few milliseconds of each other.
    add([&](TPlan& p) { p.Created = QDateTime(QDate(Year, 3, 31), QTime(23, 59, 59, 997), Qt::UTC); });
    add([&](TPlan& p) { p.Created = QDateTime(QDate(Year, 4, 1), QTime(0, 0), Qt::UTC); });
    add([&](TPlan& p) { p.Customer = CustomerOf("DE", true); p.Platform = PfWawi; p.Deposit = true; p.Mixed = true; });
    add([&](TPlan& p) { p.Customer = CustomerOf("DE", true); p.Platform = PfWawi; p.CostUnit = true; });
    add([&](TPlan& p) { p.Company = 2; p.Platform = PfPOS; p.PosReturn = true; });
    add([&](TPlan& p) { p.Customer = SpecialCustomer[SpHelgoland]; });
    add([&](TPlan& p) { p.Draft = true; });
    add([&](TPlan& p) { p.Fault = FaultRounding; });
    add([&](TPlan& p) { p.Fault = FaultAmount; p.Platform = PfEBay; });
    add([&](TPlan& p) { p.Fault = FaultVatNoPrefix; p.Customer = SpecialCustomer[SpItDigits]; p.Platform = PfWawi; });
    add([&](TPlan& p) { p.Fault = FaultVatMalformed; p.Customer = SpecialCustomer[SpItMalformed]; p.Platform = PfWawi; });
    add([&](TPlan& p) { p.Fault = FaultVatSpanish; p.Customer = SpecialCustomer[SpEsNoPrefix]; p.Platform = PfWawi; });
    add([&](TPlan& p) { p.Fault = FaultVatOtherCountry; p.Customer = SpecialCustomer[SpAtGermanId]; p.Platform = PfWawi; });
    add([&](TPlan& p) { p.Fault = FaultVatMissing; p.Customer = SpecialCustomer[SpFrNoVat]; p.Platform = PfWawi; });
    add([&](TPlan& p) { p.Fault = FaultVatCharged; p.Customer = SpecialCustomer[SpNlValid]; });
    add([&](TPlan& p) { p.Fault = FaultZeroRated; });
    add([&](TPlan& p) { p.Fault = FaultCurrency; });
    add([&](TPlan& p) { p.Fault = FaultSellerVat; p.Platform = PfAmazonDE; });
    add([&](TPlan& p) { p.Fault = FaultNoPositions; p.Platform = PfWawi; });
    add([&](TPlan& p) { p.Customer = SpecialCustomer[SpNoNumber]; });
    add([&](TPlan& p) { p.Customer = SpecialCustomer[SpAlphaNumber]; });
    add([&](TPlan& p) { p.Customer = SpecialCustomer[SpSalutationAsCompany]; });
    // The third company only receives invoices dated January or February, in this scenario and in
    // the random plans below.
    add([&](TPlan& p) { p.Company = 3; p.Platform = PfWawi; p.Created = RandomMoment(1, 2); });
    add([&](TPlan& p) { p.DirectDebit = true; });
    add([&](TPlan& p) { p.Platform = PfEBay; });
    // With a Size below the number of scenarios, only the first Size scenarios survive, in listing
    // order; a Size of 0 leaves none.
    if (plans.size() > O.Size)
        plans = plans.mid(0, qMax(0, O.Size));

    // The rest of the year.
    while (plans.size() < O.Size) {
        TPlan p;
        p.Created = RandomMoment();
        const int month = p.Created.date().month();
        // The company is drawn with weights 720, 250 and 30 per mille for companies 1, 2 and 3.
        p.Company = R.Weighted({720, 250, 30}) + 1;
        // Company 3 only sells in January and February; a later draw of company 3 goes to company
        // 1 instead.
        if (p.Company == 3 && month > 2)
            p.Company = 1;
        // Any customer can be drawn, including the purpose-made ones and any that CustomerOf added
        // above.
        p.Customer = R.Below(int(Customers.size()));
        const TCustomer& c = Customers.at(p.Customer);
        const QString iso = QString::fromLatin1(kCountries[c.Country].ISO);
        // In company 1, business customers order through the shop or directly, half each.
        // Consumers order through the shop (45 %), a marketplace (30 %), the other marketplace
        // platform (15 %) or directly (10 %), and buyers from FR or BE use the French marketplace.
        if (p.Company == 1) {
            if (c.B2B)
                p.Platform = R.Below(2) == 0 ? PfWawi : PfShop;
            else
                switch (R.Weighted({450, 300, 150, 100})) {
                case 0: p.Platform = PfShop; break;
                case 1: p.Platform = (iso == QLatin1String("FR") || iso == QLatin1String("BE")) ? PfAmazonFR : PfAmazonDE; break;
                case 2: p.Platform = PfEBay; break;
                default: p.Platform = PfWawi; break;
                }
            // About 10 % of PfAmazonDE orders from AT or DE are shipped from the Vienna storage
            // place.
            p.ShipFromAT = p.Platform == PfAmazonDE && (iso == QLatin1String("AT") || iso == QLatin1String("DE"))
                           && R.PerMille(100);
            p.PartList = R.PerMille(50);
            p.GiftVoucher = iso == QLatin1String("DE") && p.Platform == PfShop && R.PerMille(30);
        } else if (p.Company == 2) {
            switch (R.Weighted({700, 150, 100, 50})) {
            case 0: p.Platform = PfShop; break;
            case 1: p.Platform = PfWawi; break;
            case 2: p.Platform = PfEBay; break;
            // The last choice is the POS platform for German customers and the shop for everyone
            // else.
            default: p.Platform = iso == QLatin1String("DE") ? PfPOS : PfShop; break;
            }
            p.PartList = R.PerMille(40);
        } else {
            p.Platform = PfWawi;
        }
        // Coupons and direct debit only arise for shop orders, and cost units and deposits only
        // for business customers, with deposits only in Germany.
        p.Coupon = p.Platform == PfShop && R.PerMille(50);
        p.DirectDebit = p.Platform == PfShop && R.PerMille(80);
        p.CostUnit = c.B2B && R.PerMille(300);
        p.Deposit = c.B2B && iso == QLatin1String("DE") && R.PerMille(20);
        p.Draft = R.PerMille(10);
        // The share of faulty plans comes from the options. The weights below split it
        // 30/30/15/10/5/10 percent between the fault kinds.
        if (R.PerMille(O.FaultsPerMille)) {
            switch (R.Weighted({300, 300, 150, 100, 50, 100})) {
            case 0: p.Fault = FaultRounding; break;
            case 1: p.Fault = FaultAmount; break;
            case 2:
                // A tax-free position on a sale reported through OSS would be a
                // faulty rate of the OSS return besides its one deliberate group.
                p.Fault = OSSSale(p) ? FaultRounding : FaultZeroRated;
                break;
            // POS sales never get the foreign seller VAT id and take a rounding difference
            // instead.
            case 3: p.Fault = p.Platform == PfPOS ? FaultRounding : FaultSellerVat; break;
            case 4: p.Fault = FaultCurrency; break;
            default:
                // Charging VAT despite a VAT id only makes sense for an EU business abroad that
                // has one; every other customer gets a rounding difference.
                p.Fault = (c.B2B && kCountries[c.Country].EU && iso != QLatin1String("DE") && !c.VatId.isEmpty())
                              ? FaultVatCharged
                              : FaultRounding;
                break;
            }
        }
        plans << p;
    }
    // The sort is stable, so plans with the same moment keep their listing order. The position
    // after sorting is the plan index passed to WriteInvoice.
    std::stable_sort(plans.begin(), plans.end(),
                     [](const TPlan& a, const TPlan& b) { return a.Created < b.Created; });
    // Must run after sorting and after every other flag is set, because it picks the earliest plan
    // that passes its tests.
    MarkWrongRate(plans);
    return plans;
}

// Turns one plan into an invoice in the order currency, tax, payment, dates, numbers, positions,
// attributes, stored total. The draws in each section depend on earlier results, so the order of
// sections fixes the data. Non-draft invoices are recorded in Written for credit notes.
bool TDemoBuilder::WriteInvoice(int index, const TPlan& plan)
{
    const TCustomer& cu = Customers.at(plan.Customer);
    const TCountry& country = kCountries[cu.Country];
    const QString iso = QString::fromLatin1(country.ISO);
    const int month = plan.Created.date().month();
    const bool domesticCountry = iso == QLatin1String("DE");

    TStandInInvoice inv;
    inv.Company = plan.Company;
    inv.Customer = cu.Key;
    inv.Created = plan.Created;
    inv.Platform = plan.Platform;
    inv.Draft = plan.Draft;
    // The main company's address changed on 1 July: a new history key. The
    // history names the invoice's company, the one whose VAT id it carries and
    // whose credit notes follow.
    const QList<int>& history = CompanyHistory[plan.Company];
    // Company 1 uses its first history key before July and its last from July on; other companies
    // always use their last key.
    inv.CompanyHistory = plan.Company == 1 && month < 7 ? history.first() : history.last();
    // With this option the computed key is replaced by fixed keys 1 to 4, chosen by company and
    // half-year. For example, company 1 in August gets 3, whatever the writer returned.
    if (O.CrossedCompanyHistories)
        inv.CompanyHistory = plan.Company == 1 ? (month >= 7 ? 3 : 1) : plan.Company == 2 ? 2 : 4;

    // Currency
    QString currency = plan.Currency;
    // Without a forced currency the ship country's currency is used, and about 20 % of Swiss
    // customers pay in EUR instead.
    if (currency.isEmpty()) {
        currency = QString::fromLatin1(country.Currency);
        if (iso == QLatin1String("CH") && R.PerMille(200))
            currency = QStringLiteral("EUR");
    }
    double factor = MonthlyFactor(currency, month);
    // A non-unit monthly factor is rounded to four decimals and moved by up to 0.0020 either way;
    // for example 0.9512 may become 0.9519. Euro invoices keep exactly 1.0 and draw nothing here.
    if (factor != 1.0)
        factor = double(qRound64(factor * 10000.0) + R.Between(-20, 20)) / 10000.0;
    // The currency fault only spoils the stored code; prices are still converted with the real
    // currency's factor.
    inv.Currency = plan.Fault == FaultCurrency ? QStringLiteral("EU") : currency;
    inv.CurrencyFactor = factor;
    inv.ShipCountryCurrency = QString::fromLatin1(country.Currency);
    inv.ShipCountryFactor = inv.ShipCountryCurrency == currency ? factor
                                                                : MonthlyFactor(inv.ShipCountryCurrency, month);

    // Tax treatment
    TTaxMode mode = TaxDomestic;
    QString vatId = cu.VatId;
    // The order of tests: non-EU abroad is an export; an EU business with a VAT id, or the
    // missing-id fault, is a tax-free EU delivery unless the charged-VAT fault applies; other EU
    // buyers pay the destination rate for company 1 or from the OSS start on, and otherwise the
    // German rate.
    if (!domesticCountry && !country.EU) {
        mode = TaxExport;
    } else if (!domesticCountry) {
        if (cu.B2B && (!vatId.isEmpty() || plan.Fault == FaultVatMissing))
            mode = plan.Fault == FaultVatCharged ? TaxDomestic : TaxExemptEU;
        else
            mode = plan.Company == 1 || plan.Created.date() >= kOSSStart ? TaxDestination : TaxDomestic;
    }
    // These overrides come after the general rule. Shipping from Austria charges Austrian buyers
    // their own rate and everyone else the German rate, and the single wrong-rate sale is forced
    // to German rates.
    if (plan.ShipFromAT)
        mode = iso == QLatin1String("AT") ? TaxDestination : TaxDomestic;
    if (plan.WrongRate)
        mode = TaxDomestic;
    // The stored tax setting is 1 for a tax-free EU delivery, 2 for an export and 0 for both taxed
    // modes.
    inv.TaxSetting = mode == TaxExemptEU ? 1 : mode == TaxExport ? 2 : 0;
    inv.CustomerVatId = vatId;
    inv.ShipFrom = plan.ShipFromAT ? QStringLiteral("AT") : QStringLiteral("DE");
    // A sale shipped from Austria carries the company's Austrian VAT id, and every other sale
    // carries the VAT id of its own company.
    inv.SellerVatId = plan.ShipFromAT ? QStringLiteral("ATU73456789") : CompanyVat[plan.Company];
    if (plan.Fault == FaultSellerVat)
        inv.SellerVatId = QStringLiteral("PL5272987654");
    // Half of the French destination sales on the French marketplace carry the French VAT id; the
    // draw only happens when the earlier tests hold.
    if (mode == TaxDestination && iso == QLatin1String("FR") && plan.Platform == PfAmazonFR && R.Below(2) == 0)
        inv.SellerVatId = QStringLiteral("FR47912345678");  // registered in France, shipped from Germany

    // Payment and shipping
    int payment = PayInvoice;
    switch (plan.Platform) {
    case PfShop:
        // In the shop, without direct debit, the weights give PayPal 45 %, prepaid 15 %, card 25 %
        // and invoice 15 %. The ternary skips the draw for direct debit.
        payment = plan.DirectDebit ? PayDebit : QList<int>{PayPayPal, PayPrepaid, PayCard, PayInvoice}[R.Weighted({450, 150, 250, 150})];
        break;
    case PfAmazonDE:
    case PfAmazonFR: payment = PayAmazon; break;
    case PfEBay: payment = PayEBay; break;
    case PfPOS: payment = R.Below(4) == 0 ? PayCard : PayCash; break;
    default: payment = plan.DirectDebit ? PayDebit : QList<int>{PayInvoice, PayPrepaid, PayCash}[R.Weighted({700, 200, 100})]; break;
    }
    // Direct debit wins on every platform, including marketplaces and POS, whatever the switch
    // chose.
    if (plan.DirectDebit)
        payment = PayDebit;
    inv.Payment = payment;
    inv.PaymentName = QString::fromUtf8(kPaymentNames[payment]);
    // Only invoice payment gets a term: 30 days for businesses and 14 for consumers.
    inv.PaymentTermDays = payment == PayInvoice ? (cu.B2B ? 30 : 14) : 0;
    const bool pos = plan.Platform == PfPOS;
    // POS sales and cash payments are picked up. Otherwise German deliveries use DPD in about a
    // quarter of cases and DHL in the rest, and every foreign delivery uses the international
    // service.
    inv.Shipping = pos || payment == PayCash ? ShipPickup : domesticCountry ? (R.Below(4) == 0 ? ShipDPD : ShipDHL) : ShipDHLWorld;
    // Bank data is only attached when a last name exists to form the holder.
    if (plan.DirectDebit && !cu.Address.LastName.isEmpty()) {
        TStandInBankAccount b;
        b.BankName = QStringLiteral("Sparkasse");
        b.BLZ = QStringLiteral("8605") + R.Digits(4);
        b.AccountNo = R.Digits(10);
        b.Holder = cu.Address.FirstName + QLatin1Char(' ') + cu.Address.LastName;
        b.IBAN = QStringLiteral("DE%1%2%3").arg(R.Digits(2), b.BLZ, b.AccountNo);
        b.BIC = QStringLiteral("WELADE8LXXX");
        inv.PaymentBankData = b;
    }

    // Dates
    inv.OrderCreated = pos ? plan.Created : plan.Created.addSecs(-R.Below(2 * 86400));
    // Outside the POS about 5 % of invoices stay without a shipping date.
    if (!pos && R.PerMille(950))
        inv.ShippedAt = plan.Created.addSecs(2 * 3600 + R.Below(3 * 86400));
    else if (pos)
        inv.ShippedAt = plan.Created;
    inv.ExpectedDelivery = QDateTime(plan.Created.date().addDays(R.Between(2, 5)), QTime(0, 0), Qt::UTC);
    const bool paidUpFront = payment == PayPayPal || payment == PayAmazon || payment == PayEBay || payment == PayCard
                             || payment == PayCash || payment == PayPrepaid;
    // Cash and card are paid at the moment of sale, and the other up-front methods within an hour
    // of the order. Invoice and debit payments are paid in about 85 % of cases, from one day up to
    // the term plus six days later; for example a 14-day term gives 1 to just under 20 days.
    if (paidUpFront)
        inv.PaidAt = payment == PayCash || payment == PayCard ? plan.Created : inv.OrderCreated.addSecs(R.Below(3600));
    else if (R.PerMille(850))
        inv.PaidAt = plan.Created.addSecs(86400 + R.Below(inv.PaymentTermDays * 86400 + 5 * 86400));

    // Numbers
    static const char* const prefix[] = {"", "", "NL-", "LO-"};
    const QString pre = QString::fromLatin1(prefix[plan.Company]);
    // Company 2's first order of 2021 becomes NL-AU2021-00001. Drafts use up an order number but
    // no invoice number, so invoice numbers have no gaps.
    inv.OrderNo = QStringLiteral("%1AU%2-%3").arg(pre).arg(Year).arg(++OrderCounter[plan.Company], 5, 10, QLatin1Char('0'));
    if (!plan.Draft)
        inv.InvoiceNo = QStringLiteral("%1RE%2-%3").arg(pre).arg(Year).arg(++InvoiceCounter[plan.Company], 5, 10, QLatin1Char('0'));
    switch (plan.Platform) {
    case PfAmazonDE:
    case PfAmazonFR:
        // The marketplace number is three groups, whose first group depends on the platform. The
        // shop number below is 100000 plus the plan index, which keeps it unique within a build.
        inv.ExternalOrderNo = QStringLiteral("%1-%2-%3").arg(plan.Platform == PfAmazonDE ? QStringLiteral("302") : QStringLiteral("171"), R.Digits(7), R.Digits(7));
        break;
    case PfEBay: inv.ExternalOrderNo = QStringLiteral("%1-%2-%3").arg(R.Digits(2), R.Digits(5), R.Digits(5)); break;
    case PfShop: inv.ExternalOrderNo = QStringLiteral("B%1").arg(100000 + index); break;
    default: break;
    }

    // Positions
    QList<const TArticle*> range;
    // An article is offered by a company when the company's bit is set in Sellers: bit 0 for
    // company 1, bit 1 for company 2.
    for (int i = 0; i < kArticleCount; ++i)
        if (kArticles[i].Sellers & (1u << (plan.Company - 1)))
            range << &kArticles[i];
    // Storage place 3 is used for sales shipped from Austria and place 4 for company 2; otherwise
    // place 1 or 2 is drawn, and only in that last case is a number drawn.
    const int place = plan.ShipFromAT ? 3 : plan.Company == 2 ? 4 : R.Between(1, 2);
    // A rateOverride of -1 or less means no override. Only tax class 3 articles keep their own
    // rate on the wrong-rate sale.
    auto article = [&](const TArticle& a, int quantity, int rateOverride = -1) {
        TStandInPosition p;
        p.Type = 1;
        p.ArticleKey = a.Key;
        p.ArticleNo = QString::fromLatin1(a.ArtNo);
        p.Name = QString::fromUtf8(a.Name);
        p.Quantity = quantity;
        // The sale at the wrong rate carries the German standard rate on every taxed article.
        const int rate = rateOverride >= 0                    ? rateOverride
                         : plan.WrongRate && a.TaxClass != 3 ? RateOf(1, mode, cu.Country, month)
                                                              : RateOf(a.TaxClass, mode, cu.Country, month);
        p.VatRate = rate / 10.0;
        // The price is stored per unit in the invoice currency, and the quantity is kept in its
        // own field.
        p.GrossPrice = GrossCents(a, rate, factor) / 100.0;
        p.TaxClass = a.TaxClass;
        p.PurchasePrice = a.PurchaseCents / 100.0;
        // Articles of group 6 get no storage place, matching the revenue account that MasterData
        // gives only to that group.
        p.StoragePlace = a.Group == 6 ? 0 : place;
        inv.Positions << p;
    };
    // The quantity is 1, 2, 3 or 5 with weights 70, 20, 7 and 3 percent.
    auto quantity = [&]() { return QList<int>{1, 2, 3, 5}[R.Weighted({700, 200, 70, 30})]; };
    // A positive position count from the options replaces the random positions for every plan
    // except the fixed scenarios. In that branch there is no zero-rated line, part list, voucher,
    // shipping or coupon.
    const bool fixed = O.PositionsPerDocument > 0 && !plan.Fixed;
    if (plan.Fault == FaultNoPositions) {
        // nothing
    } else if (fixed) {
        for (int i = 0; i < O.PositionsPerDocument; ++i)
            article(*range.at(R.Below(int(range.size()))), quantity());
    } else {
        if (plan.PosReturn) {
            // The POS return sells two units and takes one back as a line with a negative price
            // and no article key, at the reduced rate.
            article(*ArticleByNo("K-4002"), 2);
            TStandInPosition back;
            back.ArticleNo = QStringLiteral("RÜCKGABE");
            back.Name = QStringLiteral("Rückgabe Espresso Nordlicht 500 g");
            back.Quantity = 1;
            back.VatRate = RateOf(2, mode, cu.Country, month) / 10.0;
            back.GrossPrice = -14.90;
            back.TaxClass = 2;
            inv.Positions << back;
        } else if (plan.OnlyReduced) {
            article(*ArticleByNo("K-4001"), 2);
            article(*ArticleByNo("K-4003"), 1);
        } else if (plan.Mixed) {
            article(*ArticleByNo("B-1001"), 1);
            article(*ArticleByNo("E-2001"), 1);
        } else {
            const int count = R.Weighted({450, 300, 150, 100}) + 1;
            for (int i = 0; i < count; ++i)
                article(*range.at(R.Below(int(range.size()))), quantity());
        }
        // The zero-rated fault adds the article at 0 % only where a rate would otherwise apply;
        // for tax-free and export sales it keeps its normal rate of 0 anyway.
        if (plan.Fault == FaultZeroRated)
            article(*ArticleByNo("Z-5003"), 2, mode == TaxDomestic || mode == TaxDestination ? 0 : -1);
        // The head records its own index as PartListHead, and each component points to that head
        // with a price of zero. Only the head is creditable, and a full credit note lists only the
        // head.
        if (plan.PartList) {
            const int head = int(inv.Positions.size());
            article(*ArticleByNo("SET-7001"), 1);
            inv.Positions[head].PartListHead = head;
            inv.Positions[head].StoragePlace = 0;
            const int parts[][2] = {{13, 1}, {17, 2}, {3, 1}};
            for (const auto& part : parts) {
                // The component is taken by array position key minus one, so kArticles must list
                // article k at position k - 1 for these to match the part-list rows.
                const TArticle& a = kArticles[part[0] - 1];
                article(a, part[1]);
                TStandInPosition& p = inv.Positions.last();
                p.GrossPrice = 0;
                p.NetPrice = 0.0;
                p.PartListHead = head;
            }
        }
        if (plan.GiftVoucher)
            article(*ArticleByNo(R.Below(2) == 0 ? "GS-25" : "GS-50"), 1);
        // About 80 % of shipped, non-pickup orders get a shipping line. Its base price is 4.90 for
        // Germany, 9.90 for the EU, 24.90 for the US and 14.90 for any other country.
        if (!pos && inv.Shipping != ShipPickup && R.PerMille(800)) {
            const int base = domesticCountry ? 490 : country.EU ? 990 : iso == QLatin1String("US") ? 2490 : 1490;
            TStandInPosition s;
            s.Type = 2;
            s.Name = QString::fromUtf8(kShippingNames[inv.Shipping]);
            const int rate = RateOf(1, mode, cu.Country, month);
            s.VatRate = rate / 10.0;
            // This is the German net of the shipping price in 1/10000 euro, rounded half up.
            // Example: a base of 990 gives 83193.
            const int germanNet4 = (base * 100 * 1000 * 2 + 1190) / 2380;
            // At any rate other than 19 % the net is taxed again, as in GrossCents. Example: a
            // base of 990 at a rate of 200 gives 998 cents, and at 0 % it gives 832 cents.
            const qint64 grossEuro = rate == 190 ? base : (qint64(germanNet4) * (1000 + rate) + 50000) / 100000;
            s.GrossPrice = qRound64(double(grossEuro) * factor) / 100.0;
            s.TaxClass = 1;
            inv.Positions << s;
        }
        // The sum is in cents of the invoice currency and includes shipping, so the coupon
        // threshold of 20.00 applies to the whole order.
        qint64 articles = 0;
        for (const TStandInPosition& p : inv.Positions)
            articles += qRound64(p.Quantity * p.GrossPrice * 100.0);
        if (plan.Coupon && articles > 2000) {
            TStandInPosition c;
            c.Type = 3;
            c.Name = QStringLiteral("Gutschein WILLKOMMEN5");
            const int rate = RateOf(1, mode, cu.Country, month);
            c.VatRate = rate / 10.0;
            // The coupon is 5.00 euro converted with the invoice factor and stored as a negative
            // price at the standard rate of the sale.
            c.GrossPrice = -qRound64(500.0 * factor) / 100.0;
            c.TaxClass = 1;
            inv.Positions << c;
        }
    }

    // Attributes
    if (plan.Deposit)
        inv.Attributes << TStandInOrderAttribute{QStringLiteral("Anzahlung"), 1};
    if (plan.CostUnit) {
        inv.Attributes << TStandInOrderAttribute{QStringLiteral("Kostenstelle"),
                                                 QStringLiteral("KST-%1").arg(100 * R.Between(1, 4))};
        inv.Attributes << TStandInOrderAttribute{QStringLiteral("Kostenträger"), R.Between(200, 209)};
    }

    // Stored totals that differ from the positions.
    qint64 grossCents = 0;
    // The total is summed from the rounded per-position amounts. Only faulty plans store a total;
    // all others leave it unset.
    for (const TStandInPosition& p : inv.Positions)
        grossCents += qRound64(p.Quantity * p.GrossPrice * 100.0);
    // A rounding fault adds one cent, an amount fault moves the total by 3 to 40 euro in either
    // direction, and an invoice without positions gets a total of 10 to 90 euro.
    if (plan.Fault == FaultRounding)
        inv.GrossTotal = (grossCents + 1) / 100.0;
    else if (plan.Fault == FaultAmount)
        inv.GrossTotal = (grossCents + (R.Below(2) == 0 ? -1 : 1) * 100 * R.Between(3, 40)) / 100.0;
    else if (plan.Fault == FaultNoPositions)
        inv.GrossTotal = R.Between(1000, 9000) / 100.0;

    // A key of 0 means the writer rejected the invoice, and the build stops.
    const TStandInInvoiceKeys keys = W.AddInvoice(inv);
    if (keys.Invoice == 0)
        return false;

    // What the summary and the credit notes need.
    if (plan.Draft) {
        // Drafts are counted but not recorded in Written, so they never get credit notes or
        // cancellations.
        ++S.Drafts;
        return true;
    }
    ++S.Invoices;
    S.Positions += int(inv.Positions.size());
    if (currency != QLatin1String("EUR"))
        ++S.ForeignCurrency;
    // Counts every invoice whose stored total was set, which here means the faults above.
    if (inv.GrossTotal)
        ++S.AmountDifferences;
    if (plan.Fault == FaultVatNoPrefix || plan.Fault == FaultVatMalformed || plan.Fault == FaultVatSpanish
        || plan.Fault == FaultVatOtherCountry || plan.Fault == FaultVatMissing)
        ++S.VatIdFaults;
    // Zero-priced positions, such as part-list components, do not count as a rate, so a part list
    // alone does not make an invoice mixed.
    QList<double> rates;
    for (const TStandInPosition& p : inv.Positions)
        if (p.GrossPrice != 0 && !rates.contains(p.VatRate))
            rates << p.VatRate;
    if (rates.size() > 1)
        ++S.MixedRates;
    TWritten w;
    w.Key = keys.Invoice;
    w.PlanIndex = index;
    w.Company = plan.Company;
    w.Created = plan.Created;
    w.Currency = currency;
    // TopLevel and Creditable store position indexes in the order written; the credit notes refer
    // back to positions by these indexes.
    for (int i = 0; i < inv.Positions.size(); ++i) {
        const TStandInPosition& p = inv.Positions.at(i);
        const bool topLevel = p.PartListHead < 0 || p.PartListHead == i;
        if (topLevel)
            w.TopLevel << i;
        if (topLevel && p.Type == 1 && p.GrossPrice > 0)
            w.Creditable << i;
    }
    Written << w;
    return true;
}

// Chooses and writes cancellations and credit notes for recorded invoices, then goodwill credit
// notes, then the plain cancellations in date order. An invoice is cancelled at most once, and
// credit notes avoid cancelled invoices.
bool TDemoBuilder::CreditNotesAndCancellations()
{
    // Invoices that can get a credit note or a cancellation within the year.
    QList<int> eligible;
    // Only invoices with a creditable position that were created by 10 December qualify, so
    // follow-ups can fall inside the year.
    for (int i = 0; i < Written.size(); ++i)
        if (!Written.at(i).Creditable.isEmpty() && Written.at(i).Created.date() <= QDate(Year, 12, 10))
            eligible << i;
    // With nothing eligible the function returns before the goodwill notes too, so a Size of 0
    // produces no credit notes at all.
    if (eligible.isEmpty())
        return true;
    // Counts are per mille of Size, rounded half up. Example: Size 500 at 25 per mille gives
    // (12500 + 500) / 1000 = 13.
    const int credits = (O.Size * O.CreditNotesPerMille + 500) / 1000;
    const int cancels = (O.Size * O.CancellationsPerMille + 500) / 1000;

    struct TCredit
    {
        QDateTime Created;
        int Written = 0;
        bool Full = false;
        bool NoNumber = false;
        bool Difference = false;
        bool Cancels = false;     // cancellation by credit note
    };
    QList<TCredit> plans;
    QList<QPair<int, QDateTime>> cancellations;
    QSet<int> cancelled;
    // The follow-up comes 1 to maxDays days later plus up to eight hours, but never after 22:00 on
    // 31 December.
    auto later = [&](const QDateTime& from, int maxDays) {
        QDateTime t = from.addSecs(86400 * R.Between(1, maxDays) + R.Below(8 * 3600));
        const QDateTime end(QDate(Year, 12, 31), QTime(22, 0), Qt::UTC);
        return t > end ? end : t;
    };
    // A pick that is still cancelled after eight retries is skipped and still counts as an
    // iteration, so fewer cancellations than planned can result.
    for (int i = 0; i < cancels && cancelled.size() < eligible.size(); ++i) {
        int pick = eligible.at(R.Below(int(eligible.size())));
        for (int attempt = 0; attempt < 8 && cancelled.contains(pick); ++attempt)
            pick = eligible.at(R.Below(int(eligible.size())));
        if (cancelled.contains(pick))
            continue;
        cancelled.insert(pick);
        const QDateTime when = later(Written.at(pick).Created, 10);
        // Every fourth cancellation (i = 1, 5, 9 and so on) becomes a full credit note that
        // cancels the invoice; the rest become plain cancellations.
        if (i % 4 == 1) {
            TCredit c;
            c.Created = when;
            c.Written = pick;
            c.Full = true;
            c.Cancels = true;
            plans << c;
        } else {
            cancellations << qMakePair(pick, when);
        }
    }
    // Credit notes: the first ones cover the kinds the checks must see.
    int foreign = -1;
    // Finds the first eligible foreign-currency invoice that is not cancelled; the first credit
    // note is forced onto it when one exists.
    for (int i : eligible)
        if (Written.at(i).Currency != QLatin1String("EUR") && !cancelled.contains(i)) {
            foreign = i;
            break;
        }
    for (int i = 0; i < credits; ++i) {
        TCredit c;
        c.Written = eligible.at(R.Below(int(eligible.size())));
        for (int attempt = 0; attempt < 8 && cancelled.contains(c.Written); ++attempt)
            c.Written = eligible.at(R.Below(int(eligible.size())));
        if (cancelled.contains(c.Written))
            continue;
        // This override comes after the cancellation check, which is why the foreign invoice was
        // chosen only from invoices that are not cancelled.
        if (i == 0 && foreign >= 0)
            c.Written = foreign;
        // The first four credit notes are forced to cover one kind each: foreign currency, full,
        // changed amount and no number. Later notes get these kinds by chance. A skipped slot
        // loses its forced kind.
        c.Full = i == 1 || R.PerMille(300);
        c.Difference = i == 2 || R.PerMille(40);
        c.NoNumber = i == 3 || R.PerMille(20);
        c.Created = later(Written.at(c.Written).Created, 25);
        plans << c;
    }
    // Sorting by date makes the credit note numbers of each company rise with time.
    std::stable_sort(plans.begin(), plans.end(), [](const TCredit& a, const TCredit& b) { return a.Created < b.Created; });

    static const char* const prefix[] = {"", "", "NL-", "LO-"};
    for (const TCredit& c : plans) {
        const TWritten& w = Written.at(c.Written);
        TStandInCreditNote note;
        note.Invoice = w.Key;
        note.Created = c.Created;
        // A note without a number does not advance the counter, so numbered notes have no gaps.
        if (!c.NoNumber)
            note.CreditNoteNo = QStringLiteral("%1GU%2-%3")
                                    .arg(QString::fromLatin1(prefix[w.Company]))
                                    .arg(Year)
                                    .arg(++CreditCounter[w.Company], 5, 10, QLatin1Char('0'));
        // A full credit lists every top-level position, and the partial credit below takes one
        // creditable position with quantity 1.
        if (c.Full) {
            // The whole invoice, shipping and the like included (part-list
            // heads bring their components along).
            for (int i : w.TopLevel)
                note.Positions << TStandInCreditPosition{i, -1, {}};
        } else {
            note.Positions << TStandInCreditPosition{w.Creditable.at(R.Below(int(w.Creditable.size()))), 1, {}};
        }
        // A key of 0 means the writer rejected the credit note, and the build stops.
        const int key = W.AddCreditNote(note);
        if (key == 0)
            return false;
        if (c.Difference) {
            // The stored price of the credit note is raised by 0.50 to 4.50 euro after writing, so
            // it no longer matches its positions. For example, a draw of 3 adds 3 * 50 / 100.0 =
            // 1.50.
            if (!W.Exec(QStringLiteral("UPDATE tGutschrift SET fPreis = fPreis + ? WHERE kGutschrift = ?"),
                        {R.Between(1, 9) * 50 / 100.0, key}))
                return false;
            ++S.AmountDifferences;
        }
        // The cancellation refers to the credit note's key, which must therefore be written first.
        if (c.Cancels) {
            if (!W.AddCancellation(w.Key, c.Created, key))
                return false;
            ++S.CancellationsByCreditNote;
        }
        if (c.NoNumber)
            ++S.CreditNotesWithoutNumber;
        else
            ++S.CreditNotes;
    }
    // Goodwill credit notes that credit no invoice.
    const int goodwill = credits > 0 ? 1 + credits / 10 : 0;
    // There are 1 + credits / 10 goodwill notes, and none when no credit notes were planned. They
    // alternate between German consumers and businesses, and CustomerOf may create new customers
    // for them.
    for (int i = 0; i < goodwill; ++i) {
        const TCustomer& cu = Customers.at(CustomerOf("DE", i % 2 == 1));
        TStandInCreditNote note;
        note.Company = 1;
        note.Customer = cu.Key;
        note.Platform = PfWawi;
        note.Currency = QStringLiteral("EUR");
        note.Created = RandomMoment();
        // These notes share company 1's counter with the invoice-linked ones and come after them,
        // so their numbers follow but their random dates do not.
        note.CreditNoteNo =
            QStringLiteral("GU%1-%2").arg(Year).arg(++CreditCounter[1], 5, 10, QLatin1Char('0'));
        TStandInCreditPosition free;
        free.Free.Type = 1;
        free.Free.Name = QStringLiteral("Kulanz");
        free.Free.GrossPrice = R.Between(5, 30);
        // The rate is the domestic standard rate of the note's month, so a note dated in the
        // second half of 2020 gets 16 %.
        free.Free.VatRate = RateOf(1, TaxDomestic, 0, note.Created.date().month()) / 10.0;
        note.Positions << free;
        if (W.AddCreditNote(note) == 0)
            return false;
        ++S.CreditNotes;
        ++S.CreditNotesWithoutInvoice;
    }
    // Plain cancellations are written last and in date order, after all credit notes.
    std::stable_sort(cancellations.begin(), cancellations.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& c : cancellations) {
        if (!W.AddCancellation(Written.at(c.first).Key, c.second))
            return false;
        ++S.Cancellations;
    }
    return true;
}

bool TDemoBuilder::CashBook()
{
    // A negative option means the default of Size / 4 + 20 entries, and 0 means none.
    const int count = O.CashBookEntries >= 0 ? O.CashBookEntries : O.Size / 4 + 20;
    QList<QDateTime> moments;
    for (int i = 0; i < count; ++i)
        moments << RandomMoment();
    // The moments are sorted so that the cash book is written in time order; the amounts and texts
    // are drawn afterwards in that order.
    std::sort(moments.begin(), moments.end());
    static const char* const texts[] = {"Barverkauf", "Barverkauf", "Barverkauf", "Wechselgeld", "Kassenentnahme"};
    for (const QDateTime& m : moments) {
        const int kind = R.Below(5);
        // Kinds 0 to 2 are cash sales, 3 is change money and 4 a withdrawal, which alone is
        // negative; amounts run from 1.50 to 200.00 euro.
        const double amount = (kind == 4 ? -1 : 1) * R.Between(150, 20000) / 100.0;
        if (!W.AddCashBookEntry(m, amount, QString::fromUtf8(texts[kind])))
            return false;
        ++S.CashBookEntries;
    }
    return true;
}

bool TDemoBuilder::UninvoicedOrder(const QDateTime& created)
{
    // An offer or an order that was cancelled before it was invoiced: it takes
    // an order key, so order keys and invoice keys part.
    const TCustomer& cu = Customers.at(R.Below(int(Customers.size())));
    // The order number is built from this key rather than from a company counter.
    const qint64 key = W.NextKey(QStringLiteral("Verkauf.tAuftrag"), QStringLiteral("kAuftrag"));
    // The address rows are only written when the order row succeeded, because the immediately
    // invoked lambda sits on the right of &&.
    return W.Insert(QStringLiteral("Verkauf.tAuftrag"),
                    {QStringLiteral("kAuftrag"), QStringLiteral("cAuftragsNr"), QStringLiteral("kKunde"),
                     QStringLiteral("kFirmaHistory"), QStringLiteral("kPlattform"), QStringLiteral("nType"),
                     QStringLiteral("fFaktor"), QStringLiteral("cWaehrung"), QStringLiteral("nSteuereinstellung"),
                     QStringLiteral("dErstellt"), QStringLiteral("cVersandlandISO"), QStringLiteral("nStorno")},
                    {key, QStringLiteral("AU%1-%2").arg(created.date().year()).arg(key, 5, 10, QLatin1Char('0')), cu.Key,
                     1, PfWawi, R.Below(3) == 0 ? 0 : 1, 1.0, QStringLiteral("EUR"), 0, StandInDateTime(created),
                     QStringLiteral("DE"), R.Below(2)})
           && [&] {
                  const TStandInAddress& a = cu.Address;
                  // Null texts are written as empty strings, since the order address columns take
                  // them as text.
                  const auto t = [](const QString& text) { return text.isNull() ? QStringLiteral("") : text; };
                  // The same customer address is written twice, with types 0 and 1.
                  for (int type : {0, 1})
                      if (!W.Insert(QStringLiteral("Verkauf.tAuftragAdresse"),
                                    {QStringLiteral("kAuftrag"), QStringLiteral("nTyp"), QStringLiteral("cFirma"),
                                     QStringLiteral("cAnrede"), QStringLiteral("cVorname"), QStringLiteral("cName"),
                                     QStringLiteral("cStrasse"), QStringLiteral("cPLZ"), QStringLiteral("cOrt"),
                                     QStringLiteral("cLand"), QStringLiteral("cISO"), QStringLiteral("cMail")},
                                    {key, type, t(a.Company), t(a.Salutation), t(a.FirstName), t(a.LastName),
                                     t(a.Street), t(a.PostCode), t(a.City), t(a.Country), t(a.ISO), t(a.Mail)}))
                          return false;
                  return true;
              }();
}

// Runs the steps in the order they depend on each other and stops at the first failure. Every step
// writes inside the one transaction that BuildDemoERP opens.
bool TDemoBuilder::Run()
{
    if (!MasterData() || !Companies() || !MakeCustomers())
        return false;
    // Orders of the year before that were never invoiced.
    const int open = 7 + R.Below(20);
    // Between 7 and 26 orders are dated in December of the previous year, which moves order keys
    // ahead of invoice keys from the start.
    for (int i = 0; i < open; ++i)
        if (!UninvoicedOrder(At(QDate(Year - 1, 12, 1).addDays(R.Below(31)), 9 * 3600 + R.Below(8 * 3600), 0)))
            return false;
    const QList<TPlan> plans = MakePlans();
    for (int i = 0; i < plans.size(); ++i) {
        // About 3 % of plans are preceded by an uninvoiced order up to a day earlier. The draw is
        // made for every plan, so it also advances the sequence.
        if (R.PerMille(30) && !UninvoicedOrder(plans.at(i).Created.addSecs(-R.Below(86400))))
            return false;
        if (!WriteInvoice(i, plans.at(i)))
            return false;
    }
    // Credit notes run after all invoices, because they read Written; the cash book comes last.
    return CreditNotesAndCancellations() && CashBook();
}

}  // namespace

// Uses default options apart from the seed and the size.
bool BuildDemoERP(const QString& file, quint32 seed, int size, QString* error)
{
    TDemoERPOptions options;
    options.Seed = seed;
    options.Size = size;
    return BuildDemoERP(file, options, error);
}

bool BuildDemoERP(const QString& file, const TDemoERPOptions& options, QString* error, TDemoERPSummary* summary)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // A Size of 0 is allowed and yields only master data, customers, uninvoiced orders and the
    // default cash book entries.
    if (options.Size < 0 || options.Size > 1000000)
        return fail(QStringLiteral("Size out of range: %1").arg(options.Size));
    if (options.Year < 2000 || options.Year > 2099)
        return fail(QStringLiteral("Year out of range: %1").arg(options.Year));
    const QFileInfo target(file);
    if (!QDir().mkpath(target.absolutePath()))
        return fail(QStringLiteral("Cannot create the folder %1").arg(target.absolutePath()));
    // The database is built under the target name plus ".tmp" and a stale file of that name is
    // removed first, so a failed build leaves the target untouched.
    const QString temp = target.absoluteFilePath() + QStringLiteral(".tmp");
    QFile::remove(temp);
    QString text;
    // The schema is created in the temporary file before it is opened for writing; if that fails,
    // the half-made file is removed.
    if (!CreateStandInSchema(temp, &text)) {
        QFile::remove(temp);
        return fail(text);
    }
    TDemoERPSummary s;
    bool ok = false;
    {
        // The inner block ends the writer's lifetime before the file is removed or renamed below.
        TStandInWriter writer(temp);
        if (!writer.IsOpen()) {
            text = writer.LastError();
        } else {
            // A new file that is renamed into place only when complete: no journal needed.
            writer.Exec(QStringLiteral("PRAGMA journal_mode = OFF"));
            writer.Exec(QStringLiteral("PRAGMA synchronous = OFF"));
            // When Begin fails, ok stays false and the writer's last error is reported.
            if (writer.Begin()) {
                TDemoBuilder builder(writer, options, s);
                ok = builder.Run();
                // The older-generation conversion runs inside the same transaction, so a failure
                // there rolls back the whole build.
                if (ok && StandInIsOlderGeneration(options.Version))
                    ok = writer.MakeOlderGeneration(options.Version);
                if (ok)
                    ok = writer.Commit();
                else
                    writer.Rollback();
            }
            if (!ok)
                text = writer.LastError();
        }
    }
    // A failure without a writer message gets a generic text.
    if (!ok) {
        QFile::remove(temp);
        return fail(text.isEmpty() ? QStringLiteral("Building the demo database failed") : text);
    }
    // rename() replaces an existing file in one step.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp);
        return fail(QStringLiteral("Cannot rename %1 to %2").arg(temp, target.absoluteFilePath()));
    }
    // The summary is only written after a successful rename; on failure the caller's summary is
    // left unchanged.
    if (summary)
        *summary = s;
    return true;
}
