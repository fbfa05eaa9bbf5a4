#pragma once
// Master data of the demo ERP database: countries, articles, companies and the
// like. Private to the demo builder.
#include <QString>
#include <QStringList>

namespace DemoERPData {

struct TCountry
{
    const char* ISO;
    const char* Name;        // German name, as the ERP's address rows carry it
    const char* English;
    bool EU;
    int Normal;              // VAT rates in tenths of a percent (EU countries)
    int Reduced;
    const char* Currency;    // currency of invoices to the country
    const char* Phone;       // dialling prefix
    const char* Domain;      // top-level domain of mail addresses
    const char* Cities;      // "postcode;city|..."
    const char* Streets;     // "street|..."
    const char* FirstNames;  // "*" after a woman's name
    const char* LastNames;
    const char* Forms;       // legal forms of companies
    int Weight;              // share of customers in per mille; 0: not a customer country
};

extern const TCountry kCountries[];
extern const int kCountryCount;
int CountryIndex(const char* iso);

// Other countries the ERP's country table holds (ISO, German name, EU member).
struct TCountryName
{
    const char* ISO;
    const char* Name;
    bool EU;
};
extern const TCountryName kMoreCountries[];
extern const int kMoreCountryCount;

struct TArticle
{
    int Key;
    const char* ArtNo;
    const char* Name;
    int Group;               // kWarenGruppe
    int TaxClass;            // 1 normal, 2 reduced, 3 tax-free
    int GrossCents;          // German retail price with VAT
    int PurchaseCents;       // purchase price net
    const char* Taric;
    int WeightGrams;
    int Width, Height, Length;  // cm
    int Parent;              // kVaterArtikel
    unsigned Sellers;        // bit mask of companies 1..3 that sell it at random
};
extern const TArticle kArticles[];
extern const int kArticleCount;
const TArticle* ArticleByNo(const char* artNo);

struct TGroup
{
    int Key;
    const char* Name;
};
extern const TGroup kGroups[];
extern const int kGroupCount;

// Currency factors (units per euro) by month, January first.
double MonthlyFactor(const QString& currency, int month);

QStringList Split(const char* list);

}  // namespace DemoERPData
