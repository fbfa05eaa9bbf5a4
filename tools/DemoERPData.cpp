/*
 * Holds the builder's fixed seed data and the lookups over it. kCountries gives each country its
 * ISO code, German and English names, currency, dialling prefix, domain ending, pipe-separated
 * lists of post code and city pairs, streets, first names, last names and legal forms, and a final
 * number. kMoreCountries holds further countries with only a code, a German name and a flag.
 * kGroups and kArticles hold the article groups and articles. MonthlyFactor gives a currency's
 * factor for a month, and Split turns one of the pipe-separated lists into entries that callers
 * split further at ';'.
 */
#include "tools/DemoERPData.h"

#include <cstring>

namespace DemoERPData {

// Each list string is one C literal, so a new entry needs a '|' between neighbours. Post code
// lists pair the code and the city with ';', and a city may itself contain a comma, as in "New
// York, NY". The texts hold UTF-8 characters such as umlauts and Polish letters, so they must go
// through Split, which decodes UTF-8, rather than a Latin-1 conversion.
const TCountry kCountries[] = {
    {"DE", "Deutschland", "Germany", true, 190, 70, "EUR", "+49", "de",
     "04109;Leipzig|10115;Berlin|20095;Hamburg|80331;München|50667;Köln|60311;Frankfurt am Main|70173;Stuttgart|"
     "01067;Dresden|28195;Bremen|90402;Nürnberg|99084;Erfurt|24103;Kiel|30159;Hannover|93047;Regensburg",
     "Hauptstraße|Bahnhofstraße|Gartenweg|Lindenallee|Schillerstraße|Goethestraße|Am Markt|Mühlenweg|Kirchplatz|"
     "Rosenstraße|Eichendorffweg|Südring",
     "Anna*|Lukas|Marie*|Jonas|Sophie*|Felix|Laura*|Paul|Julia*|Max|Lena*|Tim|Katrin*|Jürgen|Sabine*|Uwe|Björn|Małgorzata*",
     "Müller|Schmidt|Schneider|Fischer|Weber|Meyer|Wagner|Becker|Schulz|Hoffmann|Köhler|Krüger|Wolf|Schäfer|Neumann|"
     "Braun|Groß|Öztürk",
     "GmbH|KG|e.K.|GmbH & Co. KG|UG (haftungsbeschränkt)", 660},
    {"AT", "Österreich", "Austria", true, 200, 100, "EUR", "+43", "at",
     "1010;Wien|1100;Wien|8010;Graz|4020;Linz|5020;Salzburg|6020;Innsbruck",
     "Mariahilfer Straße|Herrengasse|Landstraße|Kärntner Straße|Hauptplatz",
     "Florian|Johanna*|Matthias|Theresa*|Stefan|Valentina*", "Gruber|Huber|Bauer|Pichler|Steiner|Moser", "GmbH|OG|KG",
     60},
    {"FR", "Frankreich", "France", true, 200, 55, "EUR", "+33", "fr",
     "75001;Paris|69001;Lyon|13001;Marseille|67000;Strasbourg|33000;Bordeaux",
     "Rue de la Paix|Avenue Victor Hugo|Rue du Commerce|Boulevard Voltaire", "Camille*|Louis|Chloé*|Hugo|Léa*|Jules",
     "Martin|Bernard|Dubois|Lefèvre|Moreau|Laurent", "SARL|SAS", 40},
    {"NL", "Niederlande", "Netherlands", true, 210, 90, "EUR", "+31", "nl",
     "1012 AB;Amsterdam|3011 AD;Rotterdam|3511 AA;Utrecht|9711 AA;Groningen",
     "Kerkstraat|Dorpsstraat|Molenweg|Stationsweg", "Daan|Sanne*|Bram|Femke*|Lotte*", "de Vries|Jansen|van Dijk|Bakker|Visser",
     "B.V.", 30},
    {"IT", "Italien", "Italy", true, 220, 100, "EUR", "+39", "it",
     "00184;Roma|20121;Milano|50122;Firenze|10121;Torino|40121;Bologna", "Via Roma|Via Garibaldi|Corso Italia|Via Dante",
     "Giulia*|Marco|Francesca*|Luca|Chiara*", "Rossi|Russo|Ferrari|Esposito|Bianchi|Romano", "S.r.l.|S.p.A.", 30},
    {"ES", "Spanien", "Spain", true, 210, 100, "EUR", "+34", "es",
     "28013;Madrid|08002;Barcelona|46002;Valencia|41001;Sevilla", "Calle Mayor|Gran Vía|Calle de Alcalá|Paseo de Gracia",
     "Lucía*|Pablo|Carmen*|Javier|Elena*", "García|Fernández|López|Martínez|Sánchez", "S.L.|S.A.", 20},
    {"PL", "Polen", "Poland", true, 230, 80, "PLN", "+48", "pl",
     "00-001;Warszawa|30-001;Kraków|80-001;Gdańsk|50-001;Wrocław",
     "ul. Marszałkowska|ul. Długa|ul. Floriańska|ul. Piotrkowska", "Anna*|Piotr|Katarzyna*|Tomasz|Magdalena*",
     "Nowak|Kowalski|Wiśniewski|Wójcik|Kamińska", "Sp. z o.o.", 20},
    {"BE", "Belgien", "Belgium", true, 210, 60, "EUR", "+32", "be", "1000;Bruxelles|2000;Antwerpen|9000;Gent|4000;Liège",
     "Rue Neuve|Meir|Veldstraat|Rue Royale", "Emma*|Noah|Louise*|Arthur|Elise*", "Peeters|Janssens|Maes|Dubois|Claes",
     "BV|SRL", 20},
    {"DK", "Dänemark", "Denmark", true, 250, 250, "DKK", "+45", "dk", "1050;København|8000;Aarhus|5000;Odense",
     "Strøget|Vestergade|Nørregade", "Freja*|Mikkel|Ida*|Mads", "Nielsen|Jensen|Hansen|Pedersen", "ApS|A/S", 10},
    {"SE", "Schweden", "Sweden", true, 250, 120, "SEK", "+46", "se", "111 20;Stockholm|411 01;Göteborg|211 20;Malmö",
     "Drottninggatan|Storgatan|Kungsgatan", "Elsa*|Oskar|Maja*|Erik", "Andersson|Johansson|Karlsson|Nilsson", "AB", 10},
    {"CZ", "Tschechische Republik", "Czech Republic", true, 210, 120, "CZK", "+420", "cz",
     "110 00;Praha|602 00;Brno|301 00;Plzeň", "Václavské náměstí|Národní|Masarykova", "Jana*|Jan|Tereza*|Petr",
     "Novák|Svoboda|Dvořák|Černá", "s.r.o.", 10},
    {"GR", "Griechenland", "Greece", true, 240, 130, "EUR", "+30", "gr", "105 57;Athina|546 24;Thessaloniki",
     "Odos Ermou|Leoforos Vasilissis Sofias", "Maria*|Giorgos|Eleni*|Nikos", "Papadopoulos|Georgiou|Nikolaidou",
     "A.E.|IKE", 10},
    {"CH", "Schweiz", "Switzerland", false, 0, 0, "CHF", "+41", "ch", "8001;Zürich|3011;Bern|4051;Basel|6003;Luzern",
     "Bahnhofstrasse|Marktgasse|Seestrasse", "Noah|Mia*|Luca|Lea*|Reto", "Meier|Keller|Brunner|Baumann|Zürcher",
     "AG|GmbH", 40},
    {"GB", "Gross-Britannien", "United Kingdom", false, 0, 0, "GBP", "+44", "co.uk",
     "EC1A 1BB;London|M1 1AE;Manchester|EH1 1YZ;Edinburgh|BS1 4DJ;Bristol",
     "High Street|Station Road|Church Lane|Victoria Road", "Oliver|Amelia*|Harry|Isla*|George",
     "Smith|Jones|Taylor|Brown|Williams", "Ltd", 20},
    {"US", "Vereinigte Staaten", "United States", false, 0, 0, "USD", "+1", "com",
     "10001;New York, NY|60601;Chicago, IL|94103;San Francisco, CA|98101;Seattle, WA",
     "Main Street|Broadway|Oak Avenue|5th Avenue", "James|Emily*|Michael|Olivia*", "Johnson|Miller|Davis|Wilson",
     "Inc.|LLC", 15},
    {"NO", "Norwegen", "Norway", false, 0, 0, "EUR", "+47", "no", "0150;Oslo|5003;Bergen", "Karl Johans gate|Storgata",
     "Nora*|Jakob|Ingrid*", "Hansen|Olsen|Larsen", "AS", 5},
};
// The count is taken from sizeof, so adding or removing a row keeps kCountryCount right without a
// manual edit. The same holds for the other counts below.
const int kCountryCount = int(sizeof(kCountries) / sizeof(kCountries[0]));

// These countries carry no place or name lists. CountryIndex searches only kCountries, so none of
// them can be found through it.
const TCountryName kMoreCountries[] = {
    {"LU", "Luxemburg", true},   {"IE", "Irland", true},     {"PT", "Portugal", true},
    {"FI", "Finnland", true},    {"HU", "Ungarn", true},     {"SK", "Slowakische Republik", true},
    {"SI", "Slowenien", true},   {"HR", "Kroatien", true},   {"RO", "Rumänien", true},
    {"BG", "Bulgarien", true},   {"EE", "Estland", true},    {"LV", "Lettland", true},
    {"LT", "Litauen", true},     {"MT", "Malta", true},      {"CY", "Zypern", true},
    {"LI", "Liechtenstein", false}, {"TR", "Türkei", false}, {"JP", "Japan", false},
    {"CA", "Kanada", false},     {"AU", "Australien", false},
};
// Used with kMoreCountries in the same way that kCountryCount is used with kCountries.
const int kMoreCountryCount = int(sizeof(kMoreCountries) / sizeof(kMoreCountries[0]));

// Finds a country by an exact, case-sensitive match of its ISO code against kCountries only. For
// example, "CH" gives 12 and "LU" gives -1, because LU is only in kMoreCountries. iso must be a
// NUL-terminated string, since strcmp reads it up to the terminator.
int CountryIndex(const char* iso)
{
    for (int i = 0; i < kCountryCount; ++i)
        if (std::strcmp(kCountries[i].ISO, iso) == 0)
            return i;
    // A result of -1 means the code is not among the detailed countries. Callers must check for it
    // before indexing kCountries.
    return -1;
}

// The first value of each entry matches the fourth value of the articles in kArticles, for example
// 4 for the three coffee articles.
const TGroup kGroups[] = {
    {1, "Bücher"}, {2, "Elektronik"}, {3, "Bekleidung"}, {4, "Kaffee"},
    {5, "Zubehör"}, {6, "Gutscheine"}, {7, "Geschenksets"},
};
const int kGroupCount = int(sizeof(kGroups) / sizeof(kGroups[0]));

// Sellers: bit 0 company 1, bit 1 company 2, bit 2 company 3.
const TArticle kArticles[] = {
    {1, "B-1001", "Kochbuch Vier Jahreszeiten", 1, 2, 2490, 1150, "49019900", 950, 22, 3, 28, 0, 0x1},
    {2, "B-1002", "Reiseführer Ostseeküste", 1, 2, 1695, 780, "49019900", 420, 12, 2, 19, 0, 0x1},
    {3, "B-1003", "Kaffee-Handbuch für Genießer", 1, 2, 2200, 990, "49019900", 610, 17, 2, 24, 0, 0x3},
    {4, "B-1004", "Kinderbuch „Der kleine Leuchtturm“", 1, 2, 1299, 560, "49019900", 380, 21, 1, 21, 0, 0x1},
    {5, "E-2001", "Bluetooth-Lautsprecher Mini", 2, 1, 3999, 1780, "85182200", 310, 8, 8, 8, 0, 0x5},
    {6, "E-2002", "USB-C Ladegerät 65 W", 2, 1, 2999, 1120, "85044095", 180, 6, 3, 6, 0, 0x5},
    {7, "E-2003", "Kopfhörer Over-Ear", 2, 1, 8999, 4210, "85183000", 290, 18, 20, 8, 0, 0x5},
    {8, "E-2004", "Powerbank 10000 mAh", 2, 1, 2499, 990, "85076000", 220, 7, 2, 14, 0, 0x5},
    {9, "T-3001", "Baumwoll-Shirt Lindenhof", 3, 1, 2495, 830, "61091000", 180, 25, 2, 30, 0, 0x0},
    {10, "T-3001-M", "Baumwoll-Shirt Lindenhof, Größe M", 3, 1, 2495, 830, "61091000", 180, 25, 2, 30, 9, 0x5},
    {11, "T-3001-L", "Baumwoll-Shirt Lindenhof, Größe L", 3, 1, 2495, 830, "61091000", 190, 25, 2, 30, 9, 0x5},
    {12, "T-3002", "Strickmütze Wolle", 3, 1, 1990, 640, "65050030", 90, 20, 2, 22, 0, 0x5},
    {13, "K-4001", "Espresso Nordlicht 500 g", 4, 2, 1490, 620, "09012100", 520, 10, 20, 7, 0, 0x2},
    {14, "K-4002", "Filterkaffee Hanse 1 kg", 4, 2, 2290, 980, "09012100", 1030, 12, 25, 8, 0, 0x2},
    {15, "K-4003", "Kaffeebohnen Äthiopien Sidamo 250 g", 4, 2, 990, 410, "09012100", 260, 8, 15, 5, 0, 0x2},
    {16, "Z-5001", "Handmühle Edelstahl", 5, 1, 4490, 2100, "82100000", 640, 7, 20, 7, 0, 0x3},
    {17, "Z-5002", "Porzellantasse Möwe", 5, 1, 1290, 430, "69111000", 310, 9, 9, 12, 0, 0x3},
    {18, "GS-25", "Geschenkgutschein 25 EUR", 6, 3, 2500, 0, "", 0, 0, 0, 0, 0, 0x0},
    {19, "GS-50", "Geschenkgutschein 50 EUR", 6, 3, 5000, 0, "", 0, 0, 0, 0, 0, 0x0},
    {20, "SET-7001", "Geschenkset Kaffeegenuss", 7, 1, 4990, 0, "", 1200, 30, 12, 25, 0, 0x0},
    // A taxable article whose tax class was set to tax-free by mistake.
    {21, "Z-5003", "Kaffeefilter Papier 100 Stück", 5, 3, 390, 110, "48236990", 120, 10, 5, 15, 0, 0x0},
};
// ArticleByNo walks the whole table, so this count matters only to code that indexes the table
// directly.
const int kArticleCount = int(sizeof(kArticles) / sizeof(kArticles[0]));

// Returns a pointer into the static table, so the pointer stays valid for the life of the program.
// The match is exact: "T-3001" finds the plain shirt and never its "T-3001-M" or "T-3001-L" rows.
const TArticle* ArticleByNo(const char* artNo)
{
    for (const TArticle& a : kArticles)
        if (std::strcmp(a.ArtNo, artNo) == 0)
            return &a;
    // Any number not in the table, including an empty string, gives nullptr.
    return nullptr;
}

// Gives the factor of one of seven currencies for a month of the year. Any other code gives 1.0,
// including EUR, lower-case spellings and the empty string. The year plays no part, so every year
// reuses the same twelve values.
double MonthlyFactor(const QString& currency, int month)
{
    static const double chf[12] = {0.9312, 0.9485, 0.9590, 0.9766, 0.9823, 0.9747,
                                   0.9656, 0.9570, 0.9412, 0.9389, 0.9295, 0.9328};
    static const double gbp[12] = {0.8593, 0.8547, 0.8556, 0.8561, 0.8541, 0.8463,
                                   0.8450, 0.8521, 0.8405, 0.8355, 0.8327, 0.8285};
    static const double usd[12] = {1.0905, 1.0795, 1.0872, 1.0728, 1.0812, 1.0759,
                                   1.0844, 1.1012, 1.1106, 1.0904, 1.0630, 1.0479};
    static const double pln[12] = {4.3697, 4.3168, 4.2988, 4.3116, 4.2880, 4.3230,
                                   4.2920, 4.2918, 4.2820, 4.3060, 4.3240, 4.2710};
    static const double dkk[12] = {7.4573, 7.4553, 7.4564, 7.4589, 7.4614, 7.4589,
                                   7.4608, 7.4614, 7.4598, 7.4592, 7.4582, 7.4575};
    static const double sek[12] = {11.2834, 11.2340, 11.3957, 11.6553, 11.5745, 11.3486,
                                   11.5244, 11.4708, 11.3550, 11.4640, 11.6085, 11.5060};
    static const double czk[12] = {24.7530, 25.1930, 25.1760, 25.2870, 24.8260, 24.8030,
                                   25.3190, 25.1280, 25.1710, 25.2980, 25.2920, 25.1390};
    // The month is clamped into 1 to 12 before it becomes an index. For example, 0 reads January's
    // entry (index 0), 13 reads December's (index 11), and 6 reads index 5.
    const int m = qBound(1, month, 12) - 1;
    // The tests are independent equality checks on the whole code, so their order does not change
    // the result.
    if (currency == QLatin1String("PLN"))
        return pln[m];
    if (currency == QLatin1String("DKK"))
        return dkk[m];
    if (currency == QLatin1String("SEK"))
        return sek[m];
    if (currency == QLatin1String("CZK"))
        return czk[m];
    if (currency == QLatin1String("CHF"))
        return chf[m];
    if (currency == QLatin1String("GBP"))
        return gbp[m];
    if (currency == QLatin1String("USD"))
        return usd[m];
    // An unknown currency is not reported as an error. It silently behaves like a factor of one.
    return 1.0;
}

// Decodes the literal as UTF-8 and splits it at '|'. Empty parts are dropped, so an empty list
// gives no entries and "a||b" gives two.
QStringList Split(const char* list)
{
    // Only '|' is split here. The ';' inside post code entries such as "1012 AB;Amsterdam" is left
    // for the caller, and spaces around entries are kept as written.
    return QString::fromUtf8(list).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

}  // namespace DemoERPData
