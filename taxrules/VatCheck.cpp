/*
 * Collects sales documents into per-route totals and turns them into an HTML tax-registration
 * report. AddDocument merges each document into an entry keyed by ship-from, ship-to, VAT id, size
 * category and marketplace flag, and counts GB sales that lack an exchange rate per month.
 * BuildReport then runs the sections in a fixed order. Each section writes through AddReportLine
 * into m_page and may set m_warning or m_missingVatId, which choose the background colour and the
 * closing warning. Documents must all be added before BuildReport is called.
 */
#include "taxrules/VatCheck.h"

#include <QCoreApplication>

#include "settings/CountryLookups.h"
#include "settings/AbrechZeitraum.h"
#include "base/AppEnv.h"
#include "base/Formats.h"
#include "settings/GloLanguage.h"
#include "base/Log.h"
#include "taxrules/EUCountrys.h"

#include <cmath>
#include <cstdlib>

namespace {

// Bases of the report's links; each Link* method appends a path and the shared query string.
const QString ServiceSite = QStringLiteral("https://www.taxora.de");
const QString ServiceVatSite = QStringLiteral("https://vat.taxora.de");
const QString Campaign = QStringLiteral("?utm_source=bellwyn&utm_medium=schnittstelle&utm_campaign=partner");

// Kept untranslated so the same source text is passed to Tr wherever it is used.
const char* const NoVatIdText = "KEINE Umsatzsteuer ID";
const char* const MissingRegistrationText = "fehlende Registrierung";

// The report's texts in the language of the user interface.
QString Tr(const char* text)
{
    // Every report text is translated under the context "TVatCheck".
    return QCoreApplication::translate("TVatCheck", text);
}

// a / b rounded to the nearest integer, halves to the even neighbour (b > 0).
qint64 DivRoundHalfEven(qint64 a, qint64 b)
{
    // The magnitude is taken in unsigned arithmetic, so negating the most negative value cannot
    // overflow, and negative values round the same way as positive ones.
    const bool negative = a < 0;
    const quint64 ua = negative ? quint64(0) - quint64(a) : quint64(a);
    const quint64 ub = quint64(b);
    quint64 q = ua / ub;
    const quint64 r = ua % ub;
    // E.g. 250/100: q 2, r 50, a tie with q even, so 2; 350/100 gives 4; -250/100 gives -2.
    if (r * 2 > ub || (r * 2 == ub && (q & 1)))
        ++q;
    return negative ? -qint64(q) : qint64(q);
}

// Cents as "%2.2f" with the decimal comma.
QString Money(qint64 cents)
{
    return FormatFixedDE(cents, 2, 2, false);
}

} // namespace

TVatCheck::TVatCheck(const QString& homeISO, qint64 scale, const TEUCountrys* countries,
                     TCurrencyFactorLookup currencyFactor, TCountryNameLookup countryName)
    : HomeISO(homeISO), Scale(scale < 1 ? 1 : scale), m_countries(countries),
      m_currencyFactor(std::move(currencyFactor)), m_countryName(std::move(countryName))
{
}

QString TVatCheck::LinkFulfilmentAbroad()
{
    return ServiceSite + QStringLiteral("/post/umsatzsteuerpflicht-im-e-commerce-durch-fulfillment-im-ausland") + Campaign;
}

QString TVatCheck::LinkMissingRegistration()
{
    return ServiceVatSite + QStringLiteral("/kein-vat") + Campaign;
}

QString TVatCheck::LinkOSSCases()
{
    return ServiceSite + QStringLiteral("/post/oss-faelle-doppelter-umsatzsteuerzahlungen-haeufen-sich") + Campaign;
}

QString TVatCheck::LinkGreatBritain()
{
    return ServiceSite + QStringLiteral("/usecase/lieferung-nach-grossbritannien") + Campaign;
}

bool TVatCheck::IsEUToday(const QString& iso) const
{
    // Judged on today's date, not the document's. Without country tables every country counts as
    // outside the EU.
    return m_countries && m_countries->IsEUCountryOnDate(iso, QDateTime(TAppEnv::Today(), QTime(0, 0)), false);
}

QString TVatCheck::CountryName(const QString& iso) const
{
    // The lookup given to the constructor wins; otherwise the translated name from the ISO table
    // is used.
    return m_countryName ? m_countryName(iso) : TranslateShown(ISOToCountryName(iso));
}

void TVatCheck::AddDocument(const QString& orderNo, const QString& shipFrom, const QString& shipTo,
                            const QString& vatId, const QString& currency, qint64 amount, const QDateTime& date,
                            const QString& platform)
{
    // With home country CH nothing is recorded, so the report is empty.
    if (HomeISO == QLatin1String("CH"))
        return;

    const QString platformName = platform.toLower();
    // A document without ship-from country leaves from the home country.
    const QString from = shipFrom.isEmpty() ? HomeISO : shipFrom;
    // E.g. with Scale 100 an amount of 123450 becomes 1234 cents (a tie rounded to even). The
    // signed value goes into the totals, so credit notes reduce them; the absolute value is only
    // used for the thresholds.
    const qint64 signedCents = DivRoundHalfEven(amount, Scale);
    qint64 cents = std::llabs(signedCents);

    const bool toEU = IsEUToday(shipTo);
    const bool fromEU = IsEUToday(from) || from == HomeISO;
    // The client's EU table lists the other member states; for the category a
    // sale into the home country is a sale into the EU, as one from it is.
    const bool intoEU = toEU || shipTo == HomeISO;
    // The marketplace flag is a substring test on the lower-cased platform name.
    const bool marketplace = platformName.contains(QLatin1String("amazon")) || platformName.contains(QLatin1String("ebay"));

    int category = vcNone;
    if (shipTo == QLatin1String("GB") && fromEU) {
        bool rateKnown = true;
        if (currency != QLatin1String("GBP")) {
            const double factor = m_currencyFactor ? m_currencyFactor(QStringLiteral("GBP"), date) : 0.0;
            // Without a lookup the factor is 0, so cents becomes 0 and the rate counts as missing.
            // E.g. 15000 cents at factor 0.86 gives 12900, which is up to 135 GBP. A GBP document
            // keeps its own amount.
            cents = qint64(std::nearbyint(double(cents) * factor));
            WriteLog(orderNo + QStringLiteral(" Lieferung von ") + from + QStringLiteral(" nach ") + shipTo
                     + QStringLiteral(" ")
                     + QStringLiteral("%1 %2 Kurs:%3").arg(Money(cents), currency, FormatFloatDE(factor, 6, false)));
            rateKnown = factor > 0.0;
        }
        if (!rateKnown) {
            // Without a rate the 135-GBP limit cannot be judged: the route is
            // reported as not sorted, and the month gets a warning.
            ++m_missingRates[MonthIndex(date)];
            WriteLog(orderNo + QStringLiteral(": kein Wechselkurs GBP für ") + MonthIndexToText(MonthIndex(date), false));
            category = vcNone;
        } else {
            // The limit is strict: exactly 13500 cents still counts as up to 135 GBP.
            category = cents > 13500 ? vcGBAbove135 : vcGBUpTo135;
        }
    } else if (!fromEU && intoEU) {
        // This limit is compared on the document's own currency, without conversion; 15000 cents
        // is still up to 150.
        category = cents > 15000 ? vcThirdCountryToEUAbove150 : vcThirdCountryToEUUpTo150;
    }

    // Home-to-home sales are dropped here, after the category and any missing-rate count.
    if (from == HomeISO && shipTo == HomeISO)
        return;

    // Entries with an equal key are merged: signed amounts are added and Count counts the
    // documents.
    for (RVATCountry& entry : Entries) {
        if (entry.From == from && entry.To == shipTo && entry.VatId == vatId && entry.Category == category
            && entry.Marketplace == marketplace) {
            entry.Amount += signedCents;
            ++entry.Count;
            return;
        }
    }
    RVATCountry entry;
    entry.From = from;
    entry.To = shipTo;
    entry.VatId = vatId;
    entry.Amount = signedCents;
    entry.Count = 1;
    // A third-country route is one whose destination is neither an EU member today nor the home
    // country.
    entry.ThirdCountry = !toEU && shipTo != HomeISO;
    entry.Category = category;
    entry.Marketplace = marketplace;
    Entries.push_back(entry);
}

void TVatCheck::AddReportLine(const QString& text, const QString& link, const QString& linkCaption)
{
    // An empty text gives a bare line break. m_lastLineEmpty lets BuildReport avoid a second blank
    // line before the third countries.
    if (text.isEmpty()) {
        m_page += QStringLiteral("<br />");
        m_lastLineEmpty = true;
        return;
    }
    m_page += QStringLiteral("<font face = \"Verdana\" size = \"0\">") + text.toHtmlEscaped();
    if (!link.isEmpty()) {
        m_page += QStringLiteral("&nbsp;<a href=\"") + link.toHtmlEscaped() + QStringLiteral("\">")
                  + Tr("siehe->").toHtmlEscaped() + linkCaption.toHtmlEscaped() + QStringLiteral("</a>");
    }
    m_page += QStringLiteral("</font>") + QStringLiteral("<br />");
    m_lastLineEmpty = false;
    // Only non-empty lines set m_hasText, which BuildReport returns.
    m_hasText = true;
}

bool TVatCheck::BuildReport(QString& html)
{
    // m_missingRates is not reset here; it belongs to the documents added, not to one report.
    m_page.clear();
    m_lastLineEmpty = false;
    m_hasText = false;
    m_missingVatId = false;
    m_warning = false;

    // Each section marks the routes it reports, so the later ones take only what is left.
    const QString fromList = ReportShipFromAbroad();
    ReportOSS();
    ReportIntoEUFromOutside(fromList);
    ReportSwitzerland();
    ReportGBMarketplaces();
    ReportGreatBritain();
    // The third countries stand apart from the sections above by an empty line.
    if (!m_page.isEmpty() && !m_lastLineEmpty)
        AddReportLine(QString());
    ReportThirdCountries();
    ReportMissingRates();
    ReportMissingVatIds();

    // The warning colour appears when any section set m_warning: missing rates, or third-country
    // or GB routes lacking registration or VAT ids.
    html = QStringLiteral("<html><body style=\"background-color:") + (m_warning ? QStringLiteral("#A6A6FF")
                                                                                 : QStringLiteral("#C0DCC0"))
           + QStringLiteral("\">") + m_page + QStringLiteral("</body></html>");
    return m_hasText;
}

// Lists each foreign ship-from country once, in first-seen order and comma-separated. It marks no
// route as handled.
QString TVatCheck::ReportShipFromAbroad()
{
    QString fromList;
    for (const RVATCountry& e : Entries) {
        if (e.From != HomeISO && !fromList.contains(e.From))
            fromList += (fromList.isEmpty() ? QString() : QStringLiteral(",")) + e.From;
    }
    if (!fromList.isEmpty())
        AddReportLine(Tr("- Sie liefern aus folgenden Ländern:") + QStringLiteral(" ") + fromList,
                      LinkFulfilmentAbroad(), Tr("Lieferung aus der EU"));
    return fromList;
}

void TVatCheck::ReportOSS()
{
    // The count is of documents, not routes. The test ignores Handled, so every home→EU, EU→home
    // and EU→EU route is claimed here.
    int ossEntries = 0;
    qint64 ossCount = 0;
    for (RVATCountry& e : Entries) {
        const bool fromEU = IsEUToday(e.From);
        const bool toEU = IsEUToday(e.To);
        if ((e.From == HomeISO && toEU) || (e.To == HomeISO && fromEU) || (fromEU && toEU)) {
            e.Handled = true;
            ++ossEntries;
            ossCount += e.Count;
        }
    }
    if (ossEntries > 0) {
        AddReportLine(QStringLiteral("- ") + QString::number(ossCount) + QStringLiteral(" ")
                      + Tr("OSS meldepflichtige Belege (bei EU Umsätzen > 10000 €)"));
        // This line holds only the dash and the link.
        AddReportLine(QStringLiteral("- "), LinkOSSCases(), Tr("OSS-Transaktionen"));
        AddReportLine(QString());
    }
}

void TVatCheck::ReportIntoEUFromOutside(const QString& fromList)
{
    // What reaches here is every non-third-country route that OSS left, so its origin is outside
    // the EU.
    for (RVATCountry& e : Entries) {
        if (e.ThirdCountry || e.Handled)
            continue;
        e.Handled = true;
        if (e.From == QLatin1String("GB")) {
            QString text;
            if (e.Category == vcThirdCountryToEUUpTo150)
                text = Tr("IOSS Registrierung notwendig oder Registrierung im Zielland") + QStringLiteral(" ");
            else if (e.Category == vcThirdCountryToEUAbove150)
                text = Tr("Registrierung im Zielland notwendig") + QStringLiteral(" ");
            else
                text = QStringLiteral("??? Drittland -> EU ");
            text += Money(e.Amount) + QStringLiteral(" (") + e.VatId + QStringLiteral(") ") + fromList
                    + QStringLiteral("->") + e.To;
            if (e.Category == vcThirdCountryToEUUpTo150 || e.Category == vcThirdCountryToEUAbove150) {
                m_missingVatId = true;
                m_warning = true;
            }
            if (e.Category == vcThirdCountryToEUUpTo150)
                AddReportLine(text, LinkMissingRegistration(), Tr(MissingRegistrationText));
            else
                AddReportLine(text);
        } else {
            const QString text = Tr("- Belege %1->%2 (%3) %4")
                                     .arg(CountryName(e.From), CountryName(e.To), e.VatId.isEmpty() ? Tr(NoVatIdText) : e.VatId,
                                          Money(e.Amount));
            if (e.VatId.isEmpty())
                AddReportLine(text, LinkMissingRegistration(), Tr(MissingRegistrationText));
            else
                AddReportLine(text);
            // Other origins always flag missing VAT ids, but do not colour the page as a warning.
            m_missingVatId = true;
        }
    }
}

void TVatCheck::ReportSwitzerland()
{
    qint64 swissSum = 0;
    QString swissFrom;
    for (RVATCountry& e : Entries) {
        // All remaining routes into CH are summed into one line. If the signed sum is 0, nothing
        // is written, although the routes stay marked as handled.
        if (!e.ThirdCountry || e.Handled || e.To != QLatin1String("CH"))
            continue;
        e.Handled = true;
        swissSum += e.Amount;
        swissFrom += (swissFrom.isEmpty() ? QString() : QStringLiteral(",")) + e.From;
    }
    if (swissSum != 0)
        AddReportLine(Tr("- Lieferung in die Schweiz") + QStringLiteral(" ")
                      + QStringLiteral("%1 %2 -> %3").arg(Money(swissSum), swissFrom, QStringLiteral("CH")));
}

void TVatCheck::ReportGBMarketplaces()
{
    qint64 gbSum = 0;
    QString gbFrom;
    QString gbVatId;
    for (RVATCountry& e : Entries) {
        // Only marketplace routes up to 135 GBP are taken here. The VAT id shown is that of the
        // last route summed.
        if (!e.ThirdCountry || e.Handled || e.To != QLatin1String("GB") || e.Category != vcGBUpTo135 || !e.Marketplace)
            continue;
        e.Handled = true;
        gbSum += e.Amount;
        gbFrom += (gbFrom.isEmpty() ? QString() : QStringLiteral(",")) + e.From;
        gbVatId = e.VatId;
    }
    if (gbSum != 0)
        AddReportLine(Tr("- Verkauf nach GB über eine Plattform (Amazon, EBay < 135 GBP)") + QStringLiteral(" ")
                      + Money(gbSum) + QStringLiteral(" (") + gbVatId + QStringLiteral(") ") + gbFrom
                      + QStringLiteral(" -> GB"));
}

void TVatCheck::ReportGreatBritain()
{
    bool gbReported = false;
    for (RVATCountry& e : Entries) {
        if (!e.ThirdCountry || e.Handled)
            continue;
        const QString route = e.From + QStringLiteral("->") + e.To;
        // A GB→GB route can only be recorded when home is not GB, since home-to-home sales are
        // dropped in AddDocument.
        if (e.From == QLatin1String("GB") && e.To == QLatin1String("GB")) {
            e.Handled = true;
            gbReported = true;
            const QString text = Tr("- in der Großbritannien meldepflichtige Belege") + QStringLiteral(" ")
                                 + Money(e.Amount) + QStringLiteral(" GBP (") + (e.VatId.isEmpty() ? Tr(NoVatIdText) : e.VatId)
                                 + QStringLiteral(") ") + route;
            if (e.VatId.isEmpty()) {
                m_missingVatId = m_warning = true;
                AddReportLine(text, LinkMissingRegistration(), Tr(MissingRegistrationText));
            } else {
                AddReportLine(text);
            }
        } else if (e.To == QLatin1String("GB")) {
            e.Handled = true;
            if (e.Category == vcGBAbove135) {
                gbReported = true;
                const QString text = Tr("- in der Großbritannien meldepflichtige Belege (>135 GBP)")
                                     + QStringLiteral(" ") + Money(e.Amount) + QStringLiteral(" (") + e.VatId
                                     + QStringLiteral(") ") + route;
                if (e.VatId.isEmpty()) {
                    m_missingVatId = m_warning = true;
                    AddReportLine(text, LinkMissingRegistration(), Tr(MissingRegistrationText));
                } else {
                    AddReportLine(text);
                }
            } else if (e.Category == vcGBUpTo135) {
                gbReported = true;
                AddReportLine(Tr("- in der Großbritannien meldepflichtige Belege (<135 GBP),")
                              + QStringLiteral(" ")
                              + QStringLiteral("%1 (%2) %3->%4").arg(Money(e.Amount), e.VatId, e.From, e.To));
            } else {
                AddReportLine(QStringLiteral("??? Umsatz UK ") + Money(e.Amount) + QStringLiteral(" (") + e.VatId
                              + QStringLiteral(") ") + route);
            }
        }
    }
    // The information link is added once, after all GB lines.
    if (gbReported)
        AddReportLine(QStringLiteral("- "), LinkGreatBritain(), Tr("weitere Informationen zum Handel mit GB"));
}

void TVatCheck::ReportThirdCountries()
{
    // Every third-country route still left gets its own line, showing "Drittland" instead of a VAT
    // id.
    for (RVATCountry& e : Entries) {
        if (!e.ThirdCountry || e.Handled)
            continue;
        e.Handled = true;
        AddReportLine(Tr("- Belege %1->%2 (%3) %4")
                          .arg(CountryName(e.From), CountryName(e.To), Tr("Drittland"), Money(e.Amount)));
    }
}

void TVatCheck::ReportMissingRates()
{
    // One warning line per month with missing GBP rates, giving the number of GB sales left
    // unsorted.
    for (const auto& [month, count] : m_missingRates) {
        m_warning = true;
        AddReportLine(Tr("ACHTUNG: Für %1 fehlt der Wechselkurs GBP, %2 Verkäufe nach GB konnten nicht "
                         "nach der 135-GBP-Grenze eingeordnet werden")
                          .arg(MonthIndexToText(month, false))
                          .arg(count));
    }
}

void TVatCheck::ReportMissingVatIds()
{
    // The closing warning comes after a blank line, and only when some section flagged missing VAT
    // ids.
    if (!m_missingVatId)
        return;
    AddReportLine(QString());
    AddReportLine(Tr("ACHTUNG: Es fehlen Umsatzsteuer-IDs für meldepflichtige Länder"));
}
