#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <map>
#include <vector>

class TEUCountrys;

// One route of the period's sales: all documents with the same ship-from and
// ship-to country, VAT id, category and marketplace flag.
struct RVATCountry {
    QString From;
    QString To;
    QString VatId;
    qint64 Amount = 0; // cents; credit notes count negative
    qint32 Count = 0;
    bool Handled = false;      // reported by a section of the page being built
    bool ThirdCountry = false; // the destination is neither in the EU nor the home country
    qint32 Category = 0;       // see TVatCategory
    bool Marketplace = false;  // sold through Amazon or eBay
};

enum TVatCategory {
    vcNone = 0,
    vcGBAbove135 = 1,
    vcGBUpTo135 = 2,
    vcThirdCountryToEUUpTo150 = 3,
    vcThirdCountryToEUAbove150 = 4
};

// The ERP's average exchange factor of a currency in the month of a date
// (how many units of that currency one unit of the ERP's default currency
// buys); 0 when the ERP has none. The read supplies it from its ERP reader; the
// lookup must leave the read's shared ERP connection open.
using TCurrencyFactorLookup = std::function<double(const QString& currency, const QDateTime& date)>;
// The German name of a country by its ISO code; the code itself when unknown.
using TCountryNameLookup = std::function<QString(const QString& iso)>;

// The VAT registration analysis of one read: fed with every document, it builds
// a small HTML page telling where VAT registrations or special procedures are
// needed (warehouses abroad, OSS, IOSS, Switzerland, Great Britain, missing VAT ids).
class TVatCheck
{
public:
    // scale: divisor that turns a document amount of the document store into
    // cents (10^(Precision - 2)). countries: the client's country tables (EU
    // membership today); currencyFactor: the ERP's exchange factors.
    TVatCheck(const QString& homeISO, qint64 scale, const TEUCountrys* countries = nullptr,
              TCurrencyFactorLookup currencyFactor = {}, TCountryNameLookup countryName = {});

    QString HomeISO;
    qint64 Scale = 100;
    std::vector<RVATCountry> Entries;

    // Records one document. amount in the document store's scale.
    void AddDocument(const QString& orderNo, const QString& shipFrom, const QString& shipTo, const QString& vatId,
                     const QString& currency, qint64 amount, const QDateTime& date, const QString& platform);

    // Builds the page; true when at least one line with text was written.
    // Marks the entries it reports, so a second build reports less.
    bool BuildReport(QString& html);

    // Appends one line of plain text (escaped for HTML here) with an optional link.
    void AddReportLine(const QString& text, const QString& link = QString(), const QString& linkCaption = QString());

    // Addresses of the service's articles the page links to.
    static QString LinkFulfilmentAbroad();
    static QString LinkMissingRegistration();
    static QString LinkOSSCases();
    static QString LinkGreatBritain();

private:
    // The sections of the page, in the order BuildReport writes them.
    // Ship-from countries abroad; returns them joined by ",".
    QString ReportShipFromAbroad();
    // Routes that belong to the one-stop shop.
    void ReportOSS();
    // Routes from outside the EU into the EU or the home country.
    void ReportIntoEUFromOutside(const QString& fromList);
    void ReportSwitzerland();
    // Sales to Great Britain through marketplaces up to 135 GBP.
    void ReportGBMarketplaces();
    void ReportGreatBritain();
    // Every third-country route still left.
    void ReportThirdCountries();
    // Months whose GB sales could not be judged for want of an exchange rate.
    void ReportMissingRates();
    // The closing warning when a section found a route without the VAT id it needs.
    void ReportMissingVatIds();

    bool IsEUToday(const QString& iso) const;
    QString CountryName(const QString& iso) const;

    const TEUCountrys* m_countries;
    TCurrencyFactorLookup m_currencyFactor;
    TCountryNameLookup m_countryName;

    // Months (index) without a GBP rate, with the number of GB sales they left unsorted.
    std::map<int, int> m_missingRates;

    QString m_page;
    bool m_lastLineEmpty = false;
    bool m_hasText = false;
    // Found while building the page: a VAT id is missing; the page is a warning.
    bool m_missingVatId = false;
    bool m_warning = false;
};
