/*
 * Reads what the export needs from the ERP's SQL database through TSQLCont connections.
 * ReadWawiInfo fills the shared TJTLWawiInfo with the version key, the main company, flags for
 * optional tables and the default currency. Version-dependent table names and query shapes are
 * chosen from that key; an empty key fails every version check and gives the oldest forms.
 * Per-document lookups follow: debtor accounts, the two document fields, VAT ids, tax zones,
 * warehouses, company filters and issue notes on the stored order. Setup-dialog lists and grids
 * come last. Most methods open a connection of their own and disconnect before returning.
 */
#include "erp/reader/COMJTL.h"

#include "erp/store/OrderTables.h"
#include "erp/reader/CSearchOrderData.h"
#include "erp/store/StoredDocument.h"
#include "base/AppEnv.h"
#include "settings/ConstTables.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "settings/DATEVVorlauf.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "taxrules/CachedTable.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDatabase.h"

#include <QSqlRecord>

namespace {

// The message and title shown when no connection can be made, with the server's error appended in
// brackets when there is one.
const QString rsjtlpleaseeditmssqldata = QStringLiteral("Bitte korrigieren Sie Ihre MS-SQL Zugangsdaten.");
const QString cmsgdlgsetup = QStringLiteral("Einstellungen");

// Logical tables whose name does not depend on the ERP version.
QString FixedTableName(TERPTable table)
{
    // Each table listed here has one name for every version. A value handled neither here nor in
    // ERPTableName falls to the default row and gets the export table's name.
    switch (table) {
    case TERPTable::Auftrag: return QStringLiteral("Verkauf.tAuftrag");
    case TERPTable::AuftragAdresse: return QStringLiteral("Verkauf.tAuftragAdresse");
    case TERPTable::AuftragEckdaten: return QStringLiteral("Verkauf.tAuftragEckdaten");
    case TERPTable::AuftragPosition: return QStringLiteral("Verkauf.tAuftragPosition");
    case TERPTable::AuftragText: return QStringLiteral("Verkauf.tAuftragText");
    case TERPTable::Adresse: return QStringLiteral("tAdresse");
    case TERPTable::ArtikelAttribut: return QStringLiteral("tArtikelAttribut");
    case TERPTable::ArtikelAttributSprache: return QStringLiteral("tArtikelAttributSprache");
    case TERPTable::ArtikelBeschreibung: return QStringLiteral("tArtikelBeschreibung");
    case TERPTable::Attribut: return QStringLiteral("tAttribut");
    case TERPTable::AttributSprache: return QStringLiteral("tAttributSprache");
    case TERPTable::BestandWareneingangGebucht: return QStringLiteral("Bellwyn_BestandWareneinganggebucht");
    case TERPTable::BestellHinweis: return QStringLiteral("tBestellHinweis");
    case TERPTable::Firma: return QStringLiteral("tFirma");
    case TERPTable::FirmaHistory: return QStringLiteral("tFirmaHistory");
    case TERPTable::FirmaUStIdNr: return QStringLiteral("tFirmaUStIdNr");
    case TERPTable::EbayCheckout: return QStringLiteral("ebay_checkout");
    case TERPTable::EbayUser: return QStringLiteral("ebay_user");
    case TERPTable::EbayBuyer: return QStringLiteral("ebay_buyer");
    case TERPTable::EbayTransaction: return QStringLiteral("ebay_transaction");
    case TERPTable::EingangsRechnung: return QStringLiteral("tEingangsRechnung");
    case TERPTable::EingangsRechnungPos: return QStringLiteral("tEingangsrechnungPos");
    case TERPTable::EingangsRechnungZusatzkosten: return QStringLiteral("tEingangsrechnungzusatzkosten");
    case TERPTable::Gutschrift: return QStringLiteral("tGutschrift");
    case TERPTable::GutschriftPos: return QStringLiteral("tGutschriftpos");
    case TERPTable::Hersteller: return QStringLiteral("tHersteller");
    case TERPTable::InetZahlungsInfo: return QStringLiteral("tinetzahlungsinfo");
    case TERPTable::Kategorie: return QStringLiteral("tkategorie");
    case TERPTable::KategorieArtikel: return QStringLiteral("tkategorieartikel");
    case TERPTable::KategorieSprache: return QStringLiteral("tKategorieSprache");
    case TERPTable::Kontodaten: return QStringLiteral("tkontodaten");
    case TERPTable::Kunde: return QStringLiteral("tkunde");
    case TERPTable::KundenGruppe: return QStringLiteral("tKundenGruppe");
    case TERPTable::Lagerbestand: return QStringLiteral("tlagerbestand");
    case TERPTable::AmazonBestellungPos: return QStringLiteral("pf_amazon_bestellungpos");
    case TERPTable::AmazonItem: return QStringLiteral("pf_amazon_Item");
    case TERPTable::AmazonSettlement: return QStringLiteral("pf_amazon_settlement");
    case TERPTable::AmazonSettlementPos: return QStringLiteral("pf_amazon_settlementpos");
    case TERPTable::Lieferadresse: return QStringLiteral("tlieferadresse");
    case TERPTable::LieferantenBestellung: return QStringLiteral("tLieferantenBestellung");
    case TERPTable::LieferantenBestellungPos: return QStringLiteral("tLieferantenBestellungPos");
    case TERPTable::Lieferant: return QStringLiteral("tlieferant");
    case TERPTable::Lieferschein: return QStringLiteral("tLieferschein");
    case TERPTable::LieferscheinPos: return QStringLiteral("tLieferscheinPos");
    case TERPTable::LiefArtikel: return QStringLiteral("tliefartikel");
    case TERPTable::Plattform: return QStringLiteral("tPlattform");
    case TERPTable::Rechnung: return QStringLiteral("Rechnung.tRechnung");
    case TERPTable::RechnungPosition: return QStringLiteral("Rechnung.tRechnungPosition");
    case TERPTable::RechnungPositionEckdaten: return QStringLiteral("Rechnung.tRechnungPositionEckdaten");
    case TERPTable::RechnungAdresse: return QStringLiteral("Rechnung.tRechnungAdresse");
    case TERPTable::RechnungEckdaten: return QStringLiteral("Rechnung.tRechnungEckdaten");
    case TERPTable::Rechnungsadresse: return QStringLiteral("trechnungsadresse");
    case TERPTable::RMRetoure: return QStringLiteral("tRMRetoure");
    case TERPTable::Steuerschluessel: return QStringLiteral("tSteuerschluessel");
    case TERPTable::Steuerklasse: return QStringLiteral("tSteuerklasse");
    case TERPTable::Steuerzone: return QStringLiteral("tsteuerzone");
    case TERPTable::SteuerzoneLand: return QStringLiteral("tSteuerzoneland");
    case TERPTable::SteuersatzSchluessel: return QStringLiteral("tSteuersatzschluessel");
    case TERPTable::Shop: return QStringLiteral("tShop");
    case TERPTable::Int: return QStringLiteral("tint");
    case TERPTable::Versandart: return QStringLiteral("tversandart");
    case TERPTable::Waehrung: return QStringLiteral("tWaehrung");
    case TERPTable::Warengruppe: return QStringLiteral("tWarenGruppe");
    case TERPTable::WarenlagerEingang: return QStringLiteral("tWarenLagerEingang");
    case TERPTable::WarenlagerAusgang: return QStringLiteral("tWarenLagerAusgang");
    case TERPTable::Warenlager: return QStringLiteral("tWarenLager");
    case TERPTable::WarenlagerPlatz: return QStringLiteral("tWarenLagerPlatz");
    case TERPTable::Zahlung: return QStringLiteral("tZahlung");
    case TERPTable::ZahlungsabgleichAusgang: return QStringLiteral("tZahlungsabgleichAusgang");
    case TERPTable::ZahlungsabgleichUmsatz: return QStringLiteral("tZahlungsabgleichUmsatz");
    case TERPTable::Zahlungsart: return QStringLiteral("tZahlungsart");
    case TERPTable::AmazonVCSZuordnung: return QStringLiteral("Amazon.tAmazonbestellpositionVCSZuordnung");
    case TERPTable::PosKassenbuch: return QStringLiteral("POS_KassenBuch");
    default: return QStringLiteral("Bellwyn_EingangsRechnungExport"); // EingangsRechnungExport, the map's default row
    }
}

// Any text that is not an integer counts as 0, so a version part such as "2b" becomes 0 in the
// key.
int ToIntOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

// A single info per process, made on first use. Readers built without an info of their own share
// it, so a version or company filter stored by one reader is seen by all of them.
TJTLWawiInfo& ProcessWawiInfo()
{
    static TJTLWawiInfo info;
    return info;
}

// A null info falls back to the process-wide one. The settings are copied into the context, where
// Settings() reads them.
TCOMJTL::TCOMJTL(const TSalesReadSettings& settings, TJTLWawiInfo* info)
    : SearchOrderData(std::make_unique<TCSearchOrderData>(0, false, 0, 0, false, true))
    , m_info(info ? info : &ProcessWawiInfo())
{
    m_context.Settings = settings;
}

// Warenlager is the reader's cache of warehouse lookups from GetStorageData, and WarenlagerCount
// mirrors its size.
TCOMJTL::~TCOMJTL()
{
    // The process lets go of its shared connection; a container that is still
    // reading keeps it until it disconnects.
    FreeSharedConnections();
    SearchOrderData.reset();
    Warenlager.clear();
    WarenlagerCount = 0;
}

// A parameter set through SetConnectionParams wins over the server configured in the settings, for
// every connection opened after it.
TMSSQLParam TCOMJTL::ConnectionParams() const
{
    if (m_params)
        return *m_params;
    return Settings().JTL.SQLServer;
}

void TCOMJTL::SetConnectionParams(const TMSSQLParam& param)
{
    m_params = param;
}

void TCOMJTL::SplitVersion(const QString& text, QString& versionText, QString& versionKey)
{
    versionText = text;
    versionKey.clear();
    const qsizetype first = text.indexOf(QLatin1Char('.'));
    if (first < 0)
        return;
    const QString rest = text.mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char('.'));
    if (second < 0)
        return;
    const QString rest2 = rest.mid(second + 1);
    const qsizetype third = rest2.indexOf(QLatin1Char('.'));
    // A missing fourth part counts as 0, and the third part runs to the end of the text when no
    // third dot follows.
    const int n1 = ToIntOrZero(text.left(first));
    const int n2 = ToIntOrZero(rest.left(second));
    const int n3 = ToIntOrZero(third < 0 ? rest2 : rest2.left(third));
    const int n4 = third < 0 ? 0 : ToIntOrZero(rest2.mid(third + 1));
    versionKey = QString::asprintf("%02d-%04d-%04d-%04d", n1, n2, n3, n4);
    versionText = QString::asprintf("%02d.%03d.%03d.%03d", n1, n2, n3, n4);
}

// Both outputs are cleared first, so on any failure they stay empty. A failed open or a read error
// sets ConnectionError. An empty version table leaves them empty without setting it. Only the
// first row is read.
void TCOMJTL::GetERPVersion(QString& versionText, TSQLCont& cont, QString& versionKey)
{
    versionText.clear();
    versionKey.clear();
    cont.ClearSQL();
    cont.AddSQL(QStringLiteral("select cVersion from tversion (NOLOCK)"));
    // Returns without Close because nothing was opened; the caller keeps the connection.
    if (!cont.Open()) {
        ConnectionError = true;
        return;
    }
    try {
        if (!cont.Eof())
            SplitVersion(cont.FieldAsString(QStringLiteral("cVersion")), versionText, versionKey);
    } catch (const ESQLContError& e) {
        WriteLog(cont.Label() + QStringLiteral(" - ") + TSQLCont::MaskPassword(e.Text()));
        versionText.clear();
        versionKey.clear();
        ConnectionError = true;
    }
    cont.Close();
}

// An empty key, meaning the version was not read or not parsed, is below every gate. Otherwise
// this is a plain string comparison, which orders versions only for gates written in the key's
// padded form: "01-0005-0047-0000" is at least "01-0005-0010-0000".
bool TCOMJTL::VersionAtLeast(const QString& versionKey, QAnyStringView gate)
{
    if (versionKey.isEmpty())
        return false;
    return QAnyStringView::compare(versionKey, gate) >= 0;
}

bool TCOMJTL::VersionAtLeast(QAnyStringView gate) const
{
    return VersionAtLeast(m_info->VersionKey, gate);
}

// Uses the key in the shared info, so it gives the newer names only after ReadWawiInfo or
// GetArtAttributs has stored a version.
QString TCOMJTL::ERPTableName(TERPTable table) const
{
    return ERPTableName(table, m_info->VersionKey);
}

// The names that changed between versions. v1 switches to mixed-case names. v16 moves the old
// order and invoice tables to names in the DEPRECATED schema. Two tables have gates of their own.
QString TCOMJTL::ERPTableName(TERPTable table, const QString& key)
{
    const bool v1 = VersionAtLeast(key, kERPVersionMixedCaseNames);
    const bool v16 = VersionAtLeast(key, kERPVersionNewTables);
    switch (table) {
    case TERPTable::Artikel:
        return v1 ? QStringLiteral("tArtikel") : QStringLiteral("tartikel");
    case TERPTable::BestellPos:
        return v16 ? QStringLiteral("DEPRECATED.vBestellpos") : QStringLiteral("tbestellpos");
    case TERPTable::Bestellung:
        if (v16)
            return QStringLiteral("DEPRECATED.vBestellung");
        return v1 ? QStringLiteral("tBestellung") : QStringLiteral("tbestellung");
    case TERPTable::BestellungAttribute:
        return v16 ? QStringLiteral("DEPRECATED.vBestellungAttribute") : QStringLiteral("tBestellungAttribute");
    case TERPTable::BestellungEckdaten:
        return v16 ? QStringLiteral("DEPRECATED.vBestellungEckdaten") : QStringLiteral("tBestellungEckDaten");
    case TERPTable::EingangsRechnungZahlung:
        return VersionAtLeast(key, kERPVersionPurchasePaymentsDeprecated)
            ? QStringLiteral("tEingangsrechnungZahlung_DEPRECATED")
            : QStringLiteral("tEingangsrechnungZahlung");
    case TERPTable::RechnungAlt:
        return v16 ? QStringLiteral("DEPRECATED.vRechnung") : QStringLiteral("tRechnung");
    case TERPTable::Steuersatz:
        return VersionAtLeast(key, kERPVersionTaxRateTable) ? QStringLiteral("tSteuersatz")
                                                            : QStringLiteral("tsteuersatz");
    // Every other table has a fixed name.
    default:
        return FixedTableName(table);
    }
}

QString TCOMJTL::ERPTableAlias(TERPTable table, const QString& alias) const
{
    return ERPTableAlias(table, alias, m_info->VersionKey);
}

// Gives "name as alias (NOLOCK)", or "name (NOLOCK)" without an alias. For example, Firma with
// "fi" gives "tFirma as fi (NOLOCK)". The NOLOCK table hint makes the read run without waiting for
// locks held by other sessions.
QString TCOMJTL::ERPTableAlias(TERPTable table, const QString& alias, const QString& versionKey)
{
    QString result = ERPTableName(table, versionKey);
    if (!alias.isEmpty())
        result += QStringLiteral(" as ") + alias;
    return result + QStringLiteral(" (NOLOCK)");
}

// serverText stays "unbekannt" unless TestConnection fills it, and ConnectionError becomes the
// negation of the test result. The connection is dropped again at once.
void TCOMJTL::CheckConnection(QString& serverText)
{
    serverText = QStringLiteral("unbekannt");
    TSQLCont cont(ConnectionParams(), QStringLiteral("CheckConnection"), false, true);
    cont.SetMessageWindow(Tell);
    ConnectionError = !cont.TestConnection(serverText);
    cont.Disconnect();
}

namespace {
// The columns, grouping, join and order of the main-company query: newer
// versions keep the VAT ids in a table of their own.
struct TCompanyColumns {
    QString Select;
    QString GroupBy;
    QString Join;
    QString OrderBy;
};

// With the VAT table, the VAT id comes from the joined table; without it, from the company row as
// vatid. The group-by list repeats every selected column that is not aggregated, so both lists
// must change together.
TCompanyColumns CompanyColumns(bool vatTable, const QString& key)
{
    TCompanyColumns c;
    // A company with no row in the VAT table still appears through the left join, with an empty
    // VAT id.
    if (vatTable) {
        c.Select = QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cLandISO, tVat.cUStId as vatid, fi.cPLZ, fi.cOrt, eu.Name");
        c.GroupBy = QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cLandISO, tVat.cUStId, fi.cPLZ, fi.cOrt, eu.Name");
        c.Join = QStringLiteral("left join ") + TCOMJTL::ERPTableAlias(TERPTable::FirmaUStIdNr, QStringLiteral("tVat"), key)
            + QStringLiteral(" on (tVat.kFirma = fi.kFirma)");
        // A company with several VAT identification numbers gives one row per number:
        // the one of the company's own country comes first, then the lowest.
        c.OrderBy = QStringLiteral("order by COUNT(re.kRechnung) desc, fi.kFirma,"
                                   " MIN(CASE WHEN tVat.cLandISO = fi.cLandISO THEN 0 ELSE 1 END), tVat.cUStId");
    } else {
        c.Select = QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cUSTID as vatid, fi.cPLZ, fi.cOrt, eu.Name");
        c.GroupBy = QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cUSTID, fi.cPLZ, fi.cOrt, eu.Name");
        c.OrderBy = QStringLiteral("order by COUNT(re.kRechnung) desc, fi.kFirma");
    }
    return c;
}
}

// Fills info in a fixed order: version, main company, optional tables, default currency. The
// version comes first because the later queries choose table names and columns by its key. A
// failed connection clears the version in info, shows one error message and reads nothing else. A
// statement that throws in the try block is logged and ends the read, leaving info partly filled.
bool TCOMJTL::ReadWawiInfo(TJTLWawiInfo& info)
{
    TSQLCont cont(ConnectionParams(), QStringLiteral("ReadWawiInfo"), false, true);
    cont.SetMessageWindow(Tell);

    // Without a connection nothing can be read: one message, before any statement.
    if (!cont.Connect()) {
        // Clearing the version here makes every later version check on this info fail instead of
        // using a version from an earlier connection.
        info.VersionKey.clear();
        info.VersionText.clear();
        ConnectionError = true;
        QString text = rsjtlpleaseeditmssqldata;
        if (!cont.LastError().isEmpty())
            text += QStringLiteral("\n(") + cont.LastError() + QLatin1Char(')');
        WriteLog(cont.Label() + QStringLiteral(" - ") + cont.LastError());
        AskUser(Tell, {cmsgdlgsetup, text, TMsgDlgType::Error});
        cont.Disconnect();
        return false;
    }

    // The ERP's version.
    QString versionText;
    QString key;
    // A failed version read does not stop the run; the following queries then use the oldest table
    // names.
    GetERPVersion(versionText, cont, key);
    info.VersionKey = key;
    info.VersionText = versionText;

    try {
        ReadMainCompany(cont, key, info);
        ReadOptionalTables(cont, key, info);
        info.DefaultCurrency = ReadDefaultCurrency(cont, key);
    } catch (const ESQLContError& e) {
        WriteLog(cont.Label() + QStringLiteral(" - ") + TSQLCont::MaskPassword(e.Text()));
        cont.Disconnect();
        return false;
    }

    cont.Disconnect();
    return true;
}

// Active companies are ordered by invoice count, so the first row is the company with the most
// invoices, with ties going to the lowest key; only that row is read. Nothing in info changes when
// the query fails or finds no active company.
void TCOMJTL::ReadMainCompany(TSQLCont& cont, const QString& key, TJTLWawiInfo& info)
{
    const bool vatTable = VersionAtLeast(key, kERPVersionShipFromCountry);
    const TCompanyColumns columns = CompanyColumns(vatTable, key);
    // The main company: the active company with the most invoices.
    cont.ClearSQL();
    // The count comes from the invoice table as named for this version, joined per company, so a
    // company without invoices counts 0.
    cont.AddSQL(QStringLiteral("select ") + columns.Select + QStringLiteral(", COUNT(re.kRechnung) as anzahl from ")
                + ERPTableAlias(TERPTable::Firma, QStringLiteral("fi"), key));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::EbayUser, QStringLiteral("eu"), key)
                + QStringLiteral(" on (eu.kFirma = fi.kFirma)"));
    if (!columns.Join.isEmpty())
        cont.AddSQL(columns.Join);
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::RechnungAlt, QStringLiteral("re"), key)
                + QStringLiteral(" on (re.kFirma = fi.kFirma)"));
    cont.AddSQL(QStringLiteral("where (fi.cAktiv = 'Y')"));
    cont.AddSQL(QStringLiteral("group by ") + columns.GroupBy);
    cont.AddSQL(columns.OrderBy);
    if (cont.Open() && !cont.Eof()) {
        info.CompanyName = cont.FieldAsString(QStringLiteral("cName")).trimmed();
        info.CompanyWWW = cont.FieldAsString(QStringLiteral("cWWW")).trimmed();
        info.EBayAccount = cont.FieldAsString(QStringLiteral("Name")).trimmed();
        // Spaces inside the VAT id are removed as well as around it, so "DE 123 456 789" is stored
        // as "DE123456789".
        info.CompanyVATID = cont.FieldAsString(QStringLiteral("vatid")).trimmed().remove(QLatin1Char(' '));
        info.CompanyKey = cont.FieldAsInteger(QStringLiteral("kFirma"));
        info.PostCode = cont.FieldAsString(QStringLiteral("cPLZ"));
        info.City = cont.FieldAsString(QStringLiteral("cOrt"));
        info.Street = cont.FieldAsString(QStringLiteral("cSTrasse"));
        info.EMail = cont.FieldAsString(QStringLiteral("cEMail"));
        // Without the VAT table the country is the first two letters of a VAT id longer than three
        // characters, else "DE". Example: "DE123456789" gives "DE", and an empty id gives "DE".
        if (vatTable)
            info.CountryISO = cont.FieldAsString(QStringLiteral("cLandISO"));
        else
            info.CountryISO = info.CompanyVATID.size() > 3 ? info.CompanyVATID.left(2) : QStringLiteral("DE");
    }
    cont.Close();
}

void TCOMJTL::ReadOptionalTables(TSQLCont& cont, const QString& key, TJTLWawiInfo& info)
{
    // The table names and the flags are paired by position, so both arrays must keep the same
    // order and length.
    const QString tables[] = {QStringLiteral("tEingangsRechnung"), QStringLiteral("vopRechnung"),
                              QStringLiteral("POS_KassenBuch")};
    bool* const flags[] = {&info.HasPurchaseInvoices, &info.HasVopRechnung, &info.HasPOSCashBook};
    // A table counts as present when Information_Schema.Tables has exactly one row with its name,
    // in any schema. A name found in two schemas gives 2 and so false, and a failed query also
    // leaves the flag false.
    for (int i = 0; i < 3; ++i) {
        cont.ClearSQL();
        cont.AddSQL(QStringLiteral("SELECT count(*) as anzahl FROM Information_Schema.Tables"));
        cont.AddSQL(QStringLiteral("where (Table_Name = '") + tables[i] + QStringLiteral("')"));
        *flags[i] = cont.Open() && !cont.Eof() && cont.FieldAsInteger(QStringLiteral("anzahl")) == 1;
        cont.Close();
    }

    // Point-of-sale cash book in use: at least 20 entries after the first day
    // of the month two months before the current one.
    if (info.HasPOSCashBook) {
        QDate today = TAppEnv::Today();
        // A configured year and month replace today, so the check is made relative to the exported
        // period rather than the current date.
        if (Settings().Year > 0 && Settings().Month > 0)
            today = QDate(Settings().Year, Settings().Month, 1);
        // Example: a period of March gives 1 March, and two months back gives 1 January; entries
        // dated later than that are counted.
        const QDate cutOff = QDate(today.year(), today.month(), 1).addMonths(-2);
        cont.ClearSQL();
        cont.AddSQL(QStringLiteral("select COUNT( * ) as anzahl from ")
                    + ERPTableAlias(TERPTable::PosKassenbuch, QStringLiteral("kb"), key));
        // 'yyyyMMdd' is read alike under every server language ('yyyy-MM-dd' is not).
        cont.AddSQL(QStringLiteral("where (kb.dDatum > '") + TSQLCont::DateLiteral(cutOff) + QStringLiteral("')"));
        cont.Open();
        // Fewer than 20 such entries clear the flag, even though the table exists.
        if (cont.FieldAsInteger(QStringLiteral("anzahl")) < 20)
            info.HasPOSCashBook = false;
        cont.Close();
    }
}

// Takes the mapping code of the standard currency, else its name. When neither gives text, or the
// text is the euro sign, the result is "EUR".
QString TCOMJTL::ReadDefaultCurrency(TSQLCont& cont, const QString& key)
{
    cont.ClearSQL();
    cont.AddSQL(QStringLiteral("select cu.cEAMapping, cu.cName from ")
                + ERPTableAlias(TERPTable::Waehrung, QStringLiteral("cu"), key));
    cont.AddSQL(QStringLiteral("where (cu.nStandard = 1)"));
    cont.Open();
    QString currency = cont.FieldAsString(QStringLiteral("cEAMapping"));
    if (currency.isEmpty())
        currency = cont.FieldAsString(QStringLiteral("cName"));
    cont.Close();
    // Compared after reading, so an empty name and the sign map to the same code.
    if (currency.isEmpty() || currency == QStringLiteral("€"))
        currency = QStringLiteral("EUR");
    return currency;
}

// ---------------------------------------------------------------------------
// Lookups of the per-document processing
// ---------------------------------------------------------------------------

namespace {

// When the settings carry no debtor part, a static empty TPersonenkonto(0) is returned. It lives
// for the whole process, so the returned reference stays valid.
const TPersonenkonto& DebtorSettings(const TSalesReadSettings& settings)
{
    static const TPersonenkonto none(0);
    const TGloDATEV* datev = settings.DATEV;
    return datev && datev->Debtor ? *datev->Debtor : none;
}

// Gives 0 when there is no forerun part; otherwise its VersionAttribute is passed on to
// DefaultCollectiveDebtorAccount.
int AccountLengthExtension(const TSalesReadSettings& settings)
{
    const TGloDATEV* datev = settings.DATEV;
    return datev && datev->Forerun ? datev->Forerun->VersionAttribute : 0;
}

// A key of a key list: an integer written in digits only, normalised ("007" -> "7").
bool ValidKey(const QString& text, QString& key)
{
    const QString t = text.trimmed();
    if (!IsDigitsOnly(t))
        return false;
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    if (!ok)
        return false;
    // The normalised number, with leading zeros and surrounding spaces gone.
    key = QString::number(value);
    return true;
}

// A company filter: keys separated by ",", a leading "N" for "all companies except
// these". Parts that are no integer key are left out (they name no company) and logged.
struct TCompanyFilter {
    bool Exclude = false;
    QStringList Keys;
};

// Only an upper-case N at the very start marks exclusion. Example: " N 3, 007,x,3" gives Exclude
// with keys "3" and "7". "x" is logged and dropped, and the second "3" matches an existing key and
// is kept once.
TCompanyFilter ParseCompanyFilter(const QString& text)
{
    TCompanyFilter result;
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1Char('N'))) {
        result.Exclude = true;
        rest.remove(0, 1);
    }
    // Empty parts such as ",," are skipped by the split and are not logged.
    for (const QString& part : rest.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString key;
        if (ValidKey(part, key)) {
            if (!result.Keys.contains(key))
                result.Keys.append(key);
        } else if (!part.trimmed().isEmpty()) {
            WriteLog(QStringLiteral("Ungültiger Firmenschlüssel im Firmenfilter <") + part.trimmed() + QLatin1Char('>'));
        }
    }
    return result;
}

// The company-history keys of one company; false when the statement failed.
bool ReadFirmaHistory(const TMSSQLParam& params, const QString& tableName, const QString& key, QStringList& keys,
                      const TAskUser& tell)
{
    // keys is cleared first, so after a failure it is empty; the false result lets the caller tell
    // a failed read from a company that has no history.
    keys.clear();
    TSQLCont cont(params, QStringLiteral("GetFirmaHistory"), false, true);
    cont.SetMessageWindow(tell);
    cont.AddSQL(QStringLiteral("select kFirmaHistory from ") + tableName);
    cont.AddSQL(QStringLiteral("where (kFirma = ") + key + QLatin1Char(')'));
    // The connection is dropped on failure too, because each call opens one of its own.
    if (!cont.Open()) {
        cont.Disconnect();
        return false;
    }
    while (!cont.Eof()) {
        keys.append(QString::number(cont.FieldAsLargeInt(QStringLiteral("kFirmaHistory"))));
        cont.Next();
    }
    cont.Close();
    cont.Disconnect();
    return true;
}

} // namespace

qint64 TCOMJTL::GetDebtorAccount(qint64 erpDebtorNo, const QString& paymentId, int monthIndex,
                                 const QString& customerNo, const QString& email, const QString& currency,
                                 const QString& company, bool& transfer, TCustomerNoFault& fault, TIssueLevel& issueLevel)
{
    // The account is decided in steps, each tried only while the account is still 0. The ERP's own
    // debtor number is used when DebiTakeOver is set. Next comes the account looked up for the
    // payment id and currency; with PaymentToLedgerPrio this lookup may also replace a nonzero ERP
    // number. Then the personal account built from the customer number, and last the default
    // collective account.
    const TGloJTL& jtl = Settings().JTL;
    transfer = true;
    fault = TCustomerNoFault::None;
    issueLevel = TIssueLevel::None;
    // transfer starts true and ends false when the payment lookup or the collective default
    // supplies the account. In the personal step it takes GetPersonenkonto's converted flag.
    qint64 account = jtl.DebiTakeOver ? erpDebtorNo : 0;
    // A missing lookup in the context, or a lookup result of 0, leaves the account as it was.
    if (!paymentId.isEmpty() && (account == 0 || jtl.PaymentToLedgerPrio)) {
        const auto& lookup = m_context.LookupPaymentDebtor;
        const qint64 debtor = lookup ? lookup(paymentId, currency) : 0;
        if (debtor != 0) {
            account = debtor;
            transfer = false;
        }
    }
    if (account == 0) {
        QString custNo = customerNo;
        // Brings monthIndex into 0..11 even when it is negative and passes 1..12. Example: -1 % 12
        // is -1, plus 12 gives 11, so month 12 is passed; 13 gives 1, so month 2 is passed.
        int month = monthIndex % 12;
        if (month < 0)
            month += 12;
        TIssueLevel level = TIssueLevel::None;
        GetPersonenkonto(account, custNo, fault, level, transfer, month + 1, email, company,
                         m_defaultPersonenkonto);
        issueLevel = level;
    }
    // Reached when every step above gave 0, including an unknown sub-ledger type in
    // GetPersonenkonto.
    if (account == 0) {
        account = DefaultCollectiveDebtorAccount(AccountLengthExtension(Settings()));
        transfer = false;
    }
    return account;
}

// All outputs are reset first. When translation is on and the lookup finds an account, that
// account is returned with false and converted left false. Otherwise the sub-ledger type decides:
// 0 builds the account from the customer number, 1 takes the configured default or template, and
// any other type gives 0.
bool TCOMJTL::GetPersonenkonto(qint64& account, QString& customerNo, TCustomerNoFault& fault, TIssueLevel& issueLevel,
                               bool& converted, int month, const QString& email, const QString& company,
                               qint64 defaultAccount)
{
    fault = TCustomerNoFault::None;
    issueLevel = TIssueLevel::None;
    converted = false;
    const TPersonenkonto& debtor = DebtorSettings(Settings());

    // The lookup may set account even when it reports no hit; the switch below then overwrites it.
    if (debtor.translate_customer_no) {
        const auto& lookup = m_context.LookupPKTranslate;
        if (lookup && lookup(customerNo, email, account))
            return false;
    }

    switch (debtor.sub_ledger_account_type) {
    // An empty number gives a Missing warning. A number with other characters gives a
    // NotDigitsOnly warning and is passed through KeepDigits. In both cases customerNo is changed
    // for the caller.
    case 0: {
        const QString trimmed = customerNo.trimmed();
        if (trimmed.isEmpty()) {
            fault = TCustomerNoFault::Missing;
            customerNo = trimmed;
            issueLevel = TIssueLevel::Warning;
        } else if (!IsDigitsOnly(customerNo)) {
            fault = TCustomerNoFault::NotDigitsOnly;
            customerNo = KeepDigits(customerNo, false);
            issueLevel = TIssueLevel::Warning;
        }
        account = 1;
        const QString digits = customerNo.trimmed();
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        // No digits, text that is not a number, or a value above 999999999 give defaultAccount and
        // false, with converted left false.
        if (digits.isEmpty() || !ok || value > 999999999) {
            account = defaultAccount;
            return false;
        }
        // Example: customer number "00042" with customer_account_plus 10000 gives 42 + 10000 =
        // 10042, converted true and return value true.
        account = value + debtor.customer_account_plus;
        converted = true;
        return true;
    }
    // A template made only of digits is the account itself and returns false. Any other template
    // is resolved with the month, email and company, falling back to the default collective
    // account.
    case 1: {
        const QString& accountTemplate = debtor.customer_account_default;
        if (IsDigitsOnly(accountTemplate)) {
            account = accountTemplate.trimmed().toLongLong();
            return false;
        }
        return ResolvePersonalAccount(account, accountTemplate, month, email, company,
                                      DefaultCollectiveDebtorAccount(AccountLengthExtension(Settings())));
    }
    // Any other type leaves account 0, which GetDebtorAccount replaces with the collective
    // default.
    default:
        account = 0;
        return false;
    }
}

// An invalid date, or one not later than the cut-off in the condition, gives empty text. Otherwise
// the result is day, month and two-digit year without separators: day 5, month 3, year 2024 give
// "050324".
QString TCOMJTL::DueDateText(const QDateTime& date)
{
    if (!date.isValid() || date.date() <= QDate(1899, 12, 30))
        return QString();
    const QDate d = date.date();
    return QString::asprintf("%02d%02d%02d", d.day(), d.month(), d.year() % 100);
}

namespace {

// Whether the text in lower case (QString::toLower) is `word`, a word of ASCII
// lower-case letters; without a lower-case copy of a text of ASCII letters
// (asked for every document). Only a text of the word's length can be it: the
// one letter whose lower case is longer gives a mark the word does not hold.
// A text with a letter outside ASCII is compared as toLower gives it.
bool LowerCaseIs(const QString& text, QLatin1String word)
{
    if (text.size() != word.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // At the first code unit outside ASCII the whole text is lower-cased once and compared;
        // the length check above has already been made.
        if (c >= 0x80)
            return text.toLower() == word;
        // Only A to Z are mapped. Every other ASCII character must match the word as it is.
        const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        if (lower != char16_t(uchar(word[i].toLatin1())))
            return false;
    }
    return true;
}

} // namespace

// The two fields depend on the kind. A credit note with a number and a cancellation invoice use
// the credit-note choices. A purchase uses its own choices and no prefixes. Everything else,
// including a credit note without a number, is treated as an invoice, whose second field may be
// the due date. Discount, terms and due date are filled only where the branch asks for payment
// terms.
TDocumentFields TCOMJTL::BuildBelegfelder(const TDocumentFieldSources& sources)
{
    TDocumentFields fields;
    const int kind = sources.Kind;
    const QString& invoiceNo = sources.InvoiceNo;
    const QString& creditNoteNo = sources.CreditNoteNo;
    const QString& orderNo = sources.OrderNo;
    const QString& customerNo = sources.CustomerNo;
    const QString& internetOrderNo = sources.InternetOrderNo;
    const QDateTime& invoiceDate = sources.InvoiceDate;
    const int paymentTerm = sources.PaymentTerm;
    const QString& paymentId = sources.PaymentId;
    QString& belegfeld1 = fields.Field1;
    QString& belegfeld2 = fields.Field2;
    double& discount = fields.Discount;
    QString& terms = fields.Terms;
    QDateTime& dueDate = fields.DueDate;
    // A payment named lastschrift or bankeinzug, in any letter case, sets directDebit, which is
    // passed on to GetDueDate.
    const bool directDebit = LowerCaseIs(sources.PaymentName, QLatin1String("lastschrift"))
                             || LowerCaseIs(sources.PaymentName, QLatin1String("bankeinzug"));

    const TGloJTL& jtl = Settings().JTL;
    const TJTLDocumentNumberPrefix& prefix = jtl.Numbers.Prefix;
    const TGloDATEV* datev = Settings().DATEV;
    // Choices stored under a key this program does not know are taken as the
    // document-field dialog shows (and with its next save stores) them.
    TDocFieldChoices choices;
    choices.InvoiceField1 = datev ? datev->Belegfeld1 : dfsUnknown;
    choices.CreditNoteField1 = jtl.Belegfeld1;
    choices.CreditNoteField2 = jtl.Belegfeld2;
    SettleUnknownDocFieldChoices(choices, jtl.CreditBillAsBillNo, jtl.UseBelegfeld2);
    // The payment terms of the configuration database; without one there is no due date.
    const auto dueDateOf = [&](double& disc, QString& text) {
        TConfigDatabase* config = m_context.ConfigDatabase;
        if (!config || !config->JTLModule)
            return QDateTime();
        return config->JTLModule->GetDueDate(paymentTerm, directDebit, invoiceDate, paymentId, disc, text);
    };
    // An empty number gives an empty field rather than a lone prefix. Example: with bill prefix
    // "R", invoice "1001" gives "R1001" and an empty invoice number gives "".
    const auto withPrefix = [](const QString& p, const QString& no) { return no.isEmpty() ? QString() : p + no; };
    // The external order number when there is one, else the prefixed invoice number.
    const QString internetOrBill = !internetOrderNo.isEmpty() ? internetOrderNo : prefix.BillPrefix + invoiceNo;

    // Kind 1 without a credit-note number does not take this branch and ends in the invoice branch
    // below.
    if ((kind == 1 && !creditNoteNo.isEmpty()) || kind == 2) {
        // Fills discount and terms for these kinds, but the due date itself is dropped, so DueDate
        // stays invalid.
        dueDateOf(discount, terms);
        // A cancellation invoice has no number of its own: where the credit-note
        // number is asked for, it carries the number of the invoice it cancels.
        const auto creditNoteField = [&] {
            return kind == 2 && creditNoteNo.isEmpty() ? withPrefix(prefix.BillPrefix, invoiceNo)
                                                       : withPrefix(prefix.CreditPrefix, creditNoteNo);
        };
        // Field 1 and field 2 share the mapping. A due-date choice is not among the cases and
        // falls to the default.
        const auto voucherField = [&](int source, bool first) -> QString {
            switch (source) {
            case dfsOrderNo: return withPrefix(prefix.OrderPrefix, orderNo);
            case dfsBillNo: return withPrefix(prefix.BillPrefix, invoiceNo);
            case dfsCustNo: return customerNo;
            case dfsVoucherNo: return creditNoteField();
            case dfsExtOrderNo: return internetOrBill;
            // An unset or unknown choice gives the credit-note field as field 1 and an empty field
            // 2.
            default: return first ? creditNoteField() : QString();
            }
        };
        belegfeld1 = voucherField(choices.CreditNoteField1, true);
        belegfeld2 = voucherField(choices.CreditNoteField2, false);
    } else if (kind == 3) {
        // Without settings both sources fall back to 13.
        const int source1 = datev ? datev->EKBelegfeld1 : 13;
        const int source2 = datev ? datev->EKBelegfeld2 : 13;
        // Field 1 is the order or invoice number when one of those is chosen; any other choice
        // gives the internet order number.
        belegfeld1 = source1 == dfsOrderNo ? orderNo : source1 == dfsBillNo ? invoiceNo : internetOrderNo;
        switch (source2) {
        case dfsOrderNo: belegfeld2 = orderNo; break;
        case dfsBillNo: belegfeld2 = invoiceNo; break;
        // The due-date choice for a purchase formats the invoice date itself; no payment terms are
        // computed here.
        case dfsPaymentTarget: belegfeld2 = DueDateText(invoiceDate); break;
        case dfsExtOrderNo: belegfeld2 = internetOrderNo; break;
        default: break;
        }
    } else {
        // Field 1 comes from the settled choices and field 2 from the settings directly, or
        // dfsUnknown without them.
        const int source1 = choices.InvoiceField1;
        const int source2 = datev ? datev->Belegfeld2 : dfsUnknown;
        switch (source1) {
        case dfsOrderNo: belegfeld1 = withPrefix(prefix.OrderPrefix, orderNo); break;
        case dfsCustNo: belegfeld1 = customerNo; break;
        case dfsExtOrderNo: belegfeld1 = internetOrBill; break;
        // Any choice other than order, customer or external number gives the prefixed invoice
        // number.
        default: belegfeld1 = withPrefix(prefix.BillPrefix, invoiceNo); break;
        }
        switch (source2) {
        case dfsOrderNo: belegfeld2 = withPrefix(prefix.OrderPrefix, orderNo); break;
        case dfsBillNo: belegfeld2 = withPrefix(prefix.BillPrefix, invoiceNo); break;
        case dfsCustNo: belegfeld2 = customerNo; break;
        // Only this choice computes dueDate, discount and terms for an invoice; an invalid due
        // date gives an empty field 2.
        case dfsPaymentTarget:
            dueDate = dueDateOf(discount, terms);
            belegfeld2 = DueDateText(dueDate);
            break;
        case dfsExtOrderNo: belegfeld2 = internetOrBill; break;
        default: break;
        }
    }
    return fields;
}

// Builds from a copy whose payment id has gone through KeepDigits; every other source is used as
// given.
TDocumentFields TCOMJTL::GetBelegfelder(const TDocumentFieldSources& sources)
{
    TDocumentFieldSources digits = sources;
    digits.PaymentId = KeepDigits(sources.PaymentId, false);
    return BuildBelegfelder(digits);
}

// A passed connection is used and left connected; without one, a connection is opened here and
// disconnected at the end. vatId is cleared first, so it stays empty when nothing is found.
void TCOMJTL::GetVATIDfromISO(QString& vatId, const QString& iso, const QString& companyFilter, TSQLCont* cont)
{
    vatId.clear();
    std::unique_ptr<TSQLCont> own;
    if (!cont) {
        own = std::make_unique<TSQLCont>(ConnectionParams(), QStringLiteral("GetVATIDfromISO"), false, true);
        own->SetMessageWindow(Tell);
        cont = own.get();
    }
    // The company line: "N" excludes the companies, otherwise only these; one
    // excluded company keeps its "<>" form, several become "not (kFirma in (..))".
    QString companyLine;
    // A filter with no valid key gives no company line, and the query then runs only once, without
    // it. Examples: "5,7" gives "and (kFirma in (5,7))", "N5" gives "and (kFirma <> 5)" and "N5,7"
    // gives "and (not (kFirma in (5,7)))".
    if (!companyFilter.trimmed().isEmpty()) {
        const TCompanyFilter filter = ParseCompanyFilter(companyFilter);
        if (!filter.Keys.isEmpty()) {
            const QString list = filter.Keys.join(QLatin1Char(','));
            if (!filter.Exclude)
                companyLine = QStringLiteral("and (kFirma in (") + list + QStringLiteral("))");
            else if (filter.Keys.size() == 1)
                companyLine = QStringLiteral("and (kFirma <> ") + list + QLatin1Char(')');
            else
                companyLine = QStringLiteral("and (not (kFirma in (") + list + QStringLiteral(")))");
        }
    }
    // The ISO code is bound as a parameter. The query has no order, so with several matching rows
    // the first row the server returns is taken.
    const auto run = [&](bool withCompany) {
        cont->ClearSQL();
        cont->AddSQL(QStringLiteral("SELECT cUStId FROM ") + ERPTableAlias(TERPTable::FirmaUStIdNr, QString()));
        cont->AddSQL(QStringLiteral("where (cLandISO = :iso)"));
        cont->AddSQL(QStringLiteral("and (cUStId <> '')"));
        if (withCompany)
            cont->AddSQL(companyLine);
        cont->SetParamString(QStringLiteral("iso"), iso);
        if (cont->Open() && !cont->Eof())
            vatId = cont->FieldAsString(QStringLiteral("cUStId"));
        cont->Close();
    };
    // When the filtered query finds nothing, it runs again without the company line, so a VAT id
    // of any company with that country is taken.
    run(!companyLine.isEmpty());
    if (vatId.isEmpty() && !companyLine.isEmpty())
        run(false);
    if (own)
        own->Disconnect();
}

// Returns -1 for an empty or invalid company key, or when no zone matches. Only the normalised key
// is built into the statement; the countries are bound as parameters.
qint32 TCOMJTL::GetSteuerzone(TSQLCont* cont, const QString& shipFrom, const QString& shipTo,
                              const QString& companyKey)
{
    const QString trimmed = companyKey.trimmed();
    if (trimmed.isEmpty())
        return -1;
    QString key;
    if (!ValidKey(trimmed, key)) {
        WriteLog(QStringLiteral("getSteuerzone - ungültiger Firmenschlüssel <") + trimmed + QLatin1Char('>'));
        return -1;
    }
    std::unique_ptr<TSQLCont> own;
    // A passed connection is closed first, dropping whatever was open on it, and relabelled while
    // in use. It is labelled "nichtGetSteuerzone" on return and stays connected.
    if (cont) {
        cont->Close();
        cont->SetLabel(QStringLiteral("getSteuerzone"));
    } else {
        own = std::make_unique<TSQLCont>(ConnectionParams(), QStringLiteral("getSteuerzone"), true, true);
        own->SetMessageWindow(Tell);
        cont = own.get();
    }

    // Older versions look up the zone of the ship-to country alone, highest zone key first.
    if (!VersionAtLeast(kERPVersionShipFromCountry)) {
        cont->ClearSQL();
        cont->AddSQL(QStringLiteral("select st.kSteuerzone from ")
                     + ERPTableAlias(TERPTable::SteuerzoneLand, QStringLiteral("st")));
        cont->AddSQL(QStringLiteral("where (st.cISO = :shipto)"));
        // From this version on, the zone must also be the single zone that the subquery picks from
        // company 0 or the given company.
        if (VersionAtLeast(kERPVersionCompanyTaxZones))
            cont->AddSQL(QStringLiteral("and (st.kSteuerzone in (select TOP 1 kSteuerzone from ")
                         + ERPTableAlias(TERPTable::Steuerzone, QString()) + QStringLiteral(" where kFirma in (0,") + key
                         + QStringLiteral(")))"));
        cont->AddSQL(QStringLiteral("order by st.kSteuerzone desc"));
        cont->SetParamString(QStringLiteral("shipto"), shipTo);
    } else {
        // Without a ship-from country, the company's own country is read. If that also gives
        // nothing, zones are matched by ship-to alone.
        QString from = shipFrom;
        if (from.isEmpty()) {
            cont->ClearSQL();
            cont->AddSQL(QStringLiteral("select cLandISO from ") + ERPTableAlias(TERPTable::Firma, QString()));
            cont->AddSQL(QStringLiteral("where (kFirma = ") + key + QLatin1Char(')'));
            if (cont->Open() && !cont->Eof())
                from = cont->FieldAsString(QStringLiteral("cLandISO"));
            cont->Close();
        }
        cont->ClearSQL();
        cont->AddSQL(QStringLiteral("select st.kSteuerzone from ")
                     + ERPTableAlias(TERPTable::Steuerzone, QStringLiteral("st")));
        cont->AddSQL(QStringLiteral("join ") + ERPTableAlias(TERPTable::SteuerzoneLand, QStringLiteral("stl"))
                     + QStringLiteral(" on (stl.kSteuerzone = st.kSteuerzone)"));
        if (!from.isEmpty()) {
            cont->AddSQL(QStringLiteral("where (st.cLandISO = :shipfrom)"));
            cont->AddSQL(QStringLiteral("and (stl.cISO = :shipto)"));
            cont->SetParamString(QStringLiteral("shipfrom"), from);
        } else {
            cont->AddSQL(QStringLiteral("where (stl.cISO = :shipto)"));
        }
        // Zones of company 0, which the overview shows as the common settings, qualify too.
        // Ordering by kFirma descending puts the company's own zone before them.
        cont->AddSQL(QStringLiteral("and (st.kFirma in (0,") + key + QStringLiteral("))"));
        cont->AddSQL(QStringLiteral("order by st.kFirma desc"));
        cont->SetParamString(QStringLiteral("shipto"), shipTo);
    }
    // Only the first row is read.
    qint32 zone = -1;
    if (cont->Open() && !cont->Eof())
        zone = cont->FieldAsInteger(QStringLiteral("kSteuerzone"));
    cont->Close();
    if (own)
        own->Disconnect();
    else
        cont->SetLabel(QStringLiteral("nichtGetSteuerzone"));
    return zone;
}

// Answers from the cache first. A warehouse once looked up, even one the query did not find, is
// never queried again; its cached values may then be empty.
void TCOMJTL::GetStorageData(TSQLCont& cont, qint32 key, QString& name, QString& iso, QString& postCode)
{
    // A linear scan: the cache holds one entry per warehouse key looked up by this reader.
    for (const RWarenlager& entry : std::as_const(Warenlager)) {
        if (entry.Key == key) {
            name = entry.Name;
            iso = entry.CountryISO;
            postCode = entry.PostCode;
            return;
        }
    }
    name.clear();
    iso.clear();
    postCode.clear();
    cont.SetLabel(QStringLiteral("getStorageData"));
    cont.ClearSQL();
    cont.AddSQL(QStringLiteral("select co.cISO, wl.cName, wl.cPLZ, wl.cOrt, wl.cBundesland from ")
                + ERPTableAlias(TERPTable::Warenlager, QStringLiteral("wl")));
    cont.AddSQL(QStringLiteral("left join tland  as co on co.cName = wl.cLand"));
    cont.AddSQL(QStringLiteral("where (kWarenLager = ") + QString::number(key) + QLatin1Char(')'));
    if (cont.Open() && !cont.Eof()) {
        name = cont.FieldAsString(QStringLiteral("cName"));
        iso = cont.FieldAsString(QStringLiteral("cISO"));
        postCode = cont.FieldAsString(QStringLiteral("cPLZ"));
    }
    cont.Close();
    // A miss is cached whether the query found the warehouse or not, with empty name, country and
    // postcode when it did not. The connection keeps the label set above.
    Warenlager.append({key, name, iso, postCode});
    WarenlagerCount = Warenlager.size();
}

// keys keeps the input unchanged when it holds no valid digits. Otherwise it becomes the
// comma-joined history keys, empty when the read fails or finds none.
void TCOMJTL::GetFirmaHistory(QString& keys, const QString& companyKey)
{
    keys = companyKey;
    const QString digits = KeepDigits(companyKey, false);
    QString key;
    // The digits kept from the key are normalised once more, so "007" is queried as 7.
    if (digits.isEmpty() || !ValidKey(digits, key))
        return;
    QStringList list;
    ReadFirmaHistory(ConnectionParams(), ERPTableName(TERPTable::FirmaHistory), key, list, Tell);
    // The success of the read is not checked here; a failed read gives an empty list and so empty
    // keys.
    keys = list.join(QLatin1Char(','));
}

// Builds a condition on column from the shared info's company filter, with prefix put in front.
// Example: filter "2,5", column "x" and prefix "and " give "and (x in (2,5))", while "N2,5" gives
// "and not (x in (2,5))". The filter stays empty when all orders of all clients are exported or no
// filter is set.
void TCOMJTL::BuildInFilter(QString& filter, const QString& prefix, const QString& column, bool noHistory,
                            bool history)
{
    filter.clear();
    // This setting overrides any company filter, including one meant to exclude companies.
    if (Settings().JTL.ExportAllOrdersAllClients)
        return;
    const QString text = m_info->CompanyFilter.trimmed();
    if (text.isEmpty())
        return;
    TCompanyFilter companies = ParseCompanyFilter(text);
    bool complete = true;
    if (!noHistory && history && VersionAtLeast(kERPVersionNewTables)) {
        // Every company's history keys; a company without any has no documents.
        QStringList historyKeys;
        for (const QString& key : std::as_const(companies.Keys)) {
            QStringList list;
            // With history keys asked for and noHistory not set, each company key is replaced by
            // its history keys. One failed read marks the set as incomplete, and only the keys
            // already found go on.
            if (!ReadFirmaHistory(ConnectionParams(), ERPTableName(TERPTable::FirmaHistory), key, list, Tell))
                complete = false;
            for (const QString& k : std::as_const(list))
                if (!historyKeys.contains(k))
                    historyKeys.append(k);
        }
        companies.Keys = historyKeys;
    }
    if (companies.Exclude && !complete) {
        // The keys to leave out are not known: reading nothing is safer than
        // reading the documents of the companies that should be left out.
        filter = prefix + QStringLiteral("(1 = 0)");
        return;
    }
    if (companies.Keys.isEmpty()) {
        // Excluding no company reads all; including none reads nothing.
        if (!companies.Exclude)
            filter = prefix + QStringLiteral("(1 = 0)");
        return;
    }
    // The keys are normalised digit strings, so they are joined into the statement as they are.
    const QString list = companies.Keys.join(QLatin1Char(','));
    if (companies.Exclude)
        filter = prefix + QStringLiteral("not (") + column + QStringLiteral(" in (") + list + QStringLiteral("))");
    else
        filter = prefix + QLatin1Char('(') + column + QStringLiteral(" in (") + list + QStringLiteral("))");
}

// Notes an issue on the order the store currently points at; without a store or a current order
// nothing happens. Only the columns that change are written back, and nothing is written when
// neither does.
void TCOMJTL::AddIssueText(const QString& text)
{
    TOrderTables* store = m_context.Store;
    if (!store || store->CurrentOrderKey() < 0)
        return;
    const QSqlRecord row = store->CurrentOrder();
    const QString& textColumn = StoredColumnName(THeadField::IssueText);
    const QString& levelColumn = StoredColumnName(THeadField::IssueLevel);
    QString issues = row.value(textColumn).toString();
    const auto level = TIssueLevel(row.value(levelColumn).toInt());
    QVariantMap values;
    // A text already contained in the stored issues, even as part of a longer text, is not added
    // again. New texts are separated by \r.
    if (!issues.contains(text)) {
        if (!issues.isEmpty())
            issues += QLatin1Char('\r');
        issues += text;
        values.insert(textColumn, issues);
    }
    // A level still None is raised to Warning; a higher stored level is kept.
    if (level == TIssueLevel::None)
        values.insert(levelColumn, int(TIssueLevel::Warning));
    if (!values.isEmpty())
        store->UpdateCurrentOrder(values);
}

// True for exactly "EU" and for any target containing "-EU", such as "DE-EU". "EUR" and "EU-X"
// give false.
bool TCOMJTL::IsEUTarget(const QString& taxTarget)
{
    return taxTarget == QLatin1String("EU") || taxTarget.contains(QLatin1String("-EU"));
}

// ---------------------------------------------------------------------------
// Datasets of the setup dialogs
// ---------------------------------------------------------------------------

void TMemTableDataSet::EnsureOpen()
{
    // Opening only an inactive table keeps the rows of a table that is already open.
    if (!m_table.Active())
        m_table.Open();
}

// A linear scan over every row. Through MergeRow it runs once per row read, so merging n rows into
// a table costs about n squared comparisons.
bool TMemTableDataSet::HasKey(const QString& field, qint64 key)
{
    const int count = m_table.RecordCount();
    for (int i = 0; i < count; ++i)
        if (m_table.RecordAt(i).AsLargeInt(field) == key)
            return true;
    return false;
}

// The values are set by field name on the appended row and posted together.
void TMemTableDataSet::AppendRow(const TValues& values)
{
    m_table.Append();
    for (const auto& value : values)
        m_table.SetValue(value.first, value.second);
    m_table.Post();
}

void TMemTableDataSet::DeleteAllRows()
{
    // Deletes from the first row onward until the table is empty.
    m_table.First();
    while (!m_table.IsEmpty())
        m_table.Delete();
}

void TCachedTableDataSet::EnsureOpen()
{
    if (!m_table.Active())
        m_table.Open();
}

bool TCachedTableDataSet::HasKey(const QString& field, qint64 key)
{
    const int count = m_table.RecordCount();
    for (int i = 0; i < count; ++i)
        if (m_table.FieldAt(i, field).AsInteger() == key)
            return true;
    return false;
}

void TCachedTableDataSet::AppendRow(const TValues& values)
{
    m_table.Append();
    for (const auto& value : values)
        m_table.FieldByName(value.first).SetValue(value.second);
    m_table.Post();
}

void TCachedTableDataSet::DeleteAllRows()
{
    // The loop stops when Delete reports failure, so a row that cannot be deleted ends the loop
    // instead of being tried forever.
    m_table.First();
    while (!m_table.IsEmpty())
        if (!m_table.Delete())
            break;
}

// The field name is ignored; only the ids of the lookup table are checked.
bool TLookupTableDataSet::HasKey(const QString&, qint64 key)
{
    for (int i = 0; i < m_table.Count(); ++i)
        if (m_table.IdAt(i) == key)
            return true;
    return false;
}

void TLookupTableDataSet::DeleteAllRows()
{
    m_table.Clear();
}

// Takes the ID and Name values by name in any letter case and ignores the others. A missing ID
// gives 0 and a missing Name gives empty text; the id is narrowed to int for Add.
void TLookupTableDataSet::AppendRow(const TValues& values)
{
    qint64 id = 0;
    QString name;
    for (const auto& v : values) {
        if (v.first.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            id = v.second.toLongLong();
        else if (v.first.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            name = v.second.toString();
    }
    m_table.Add(int(id), name);
}

// ---------------------------------------------------------------------------
// Lists and overviews for the setup dialogs
// ---------------------------------------------------------------------------

namespace {

const QString rsjtlnoentry = QStringLiteral("kein Eintrag");
const QString rsjtlcommonsettings = QStringLiteral("Allgemeine Einstellungen");

// Merges one row: appended only when no row holds the key yet.
void MergeRow(TERPDataSet& dataset, const QString& keyField, qint64 key, const TERPDataSet::TValues& values)
{
    // A key already present leaves its row exactly as it is, so values already in the dataset
    // survive a new read; only new keys are added.
    if (!dataset.HasKey(keyField, key))
        dataset.AppendRow(values);
}

} // namespace

// Returns a new in-memory table of active companies with invoice count and the date of the last
// invoice, most invoices first and positioned on the first row. After a failed connection the
// empty table is returned once the message has been shown.
std::unique_ptr<TMemTable> TCOMJTL::GetCompany()
{
    auto result = std::make_unique<TMemTable>(QStringLiteral("TACompanys"));
    result->AddField(QStringLiteral("Nr"), TFieldType::Integer);
    result->AddField(QStringLiteral("Name"), TFieldType::String, 100);
    result->AddField(QStringLiteral("EBay-Account"), TFieldType::String, 100);
    result->AddField(QStringLiteral("USTID"), TFieldType::String, 20);
    result->AddField(QStringLiteral("WWW"), TFieldType::String, 100);
    result->AddField(QStringLiteral("Belege"), TFieldType::Integer);
    result->AddField(QStringLiteral("LastBill"), TFieldType::DateTime);
    result->Open();

    // With the VAT table joined, a company with several VAT ids gives one row per id.
    const bool vatTable = VersionAtLeast(kERPVersionShipFromCountry);
    const QString selectList = vatTable ? QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fiu.cUStId")
                                        : QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fi.cUSTID as vatid");
    const QString groupList = vatTable ? QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fiu.cUStId")
                                       : QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fi.cUSTID");

    TSQLCont cont(ConnectionParams(), QStringLiteral("GetCompany"), false, true);
    cont.SetMessageWindow(Tell);
    // The connection is dropped before the message, so the dialog does not wait with it held.
    if (!cont.Connect()) {
        cont.Disconnect();
        QString text = rsjtlpleaseeditmssqldata;
        if (!cont.LastError().isEmpty())
            text += QStringLiteral("\n(") + cont.LastError() + QLatin1Char(')');
        AskUser(Tell, {cmsgdlgsetup, text, TMsgDlgType::Error});
        return result;
    }
    // Before the new tables, invoices are counted per company directly. From them on, they are
    // counted through the company history; its inner joins list only companies that have a history
    // entry and a VAT id row.
    if (!VersionAtLeast(kERPVersionNewTables)) {
        cont.AddSQL(QStringLiteral("select ") + selectList
                    + QStringLiteral(", COUNT(re.kRechnung) as anzahl, max(re.dErstellt) as datum from ")
                    + ERPTableAlias(TERPTable::Firma, QStringLiteral("fi")));
        if (vatTable)
            cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::FirmaUStIdNr, QStringLiteral("fiu"))
                        + QStringLiteral(" on fiu.kFirma = fi.kFirma"));
        cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::RechnungAlt, QStringLiteral("re"))
                    + QStringLiteral(" on (re.kFirma = fi.kFirma)"));
        cont.AddSQL(QStringLiteral("where (fi.cAktiv = 'Y')"));
        cont.AddSQL(QStringLiteral("group by ") + groupList);
    } else {
        cont.AddSQL(QStringLiteral("select fi.kFirma, fi.cName, fi.cWWW, fiu.cUStId, COUNT(re.kRechnung) as anzahl, "
                                   "max(re.dErstellt) as datum"));
        cont.AddSQL(QStringLiteral("from ") + ERPTableAlias(TERPTable::Firma, QStringLiteral("fi")));
        cont.AddSQL(QStringLiteral("join ") + ERPTableAlias(TERPTable::FirmaHistory, QStringLiteral("fih"))
                    + QStringLiteral(" on fih.kFirma = fi.kFirma"));
        cont.AddSQL(QStringLiteral("join ") + ERPTableAlias(TERPTable::FirmaUStIdNr, QStringLiteral("fiu"))
                    + QStringLiteral(" on fiu.kFirma = fi.kFirma"));
        cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Rechnung, QStringLiteral("re"))
                    + QStringLiteral(" on (re.kFirmaHistory = fih.kFirmaHistory)"));
        cont.AddSQL(QStringLiteral("where (fi.cAktiv = 'Y')"));
        cont.AddSQL(QStringLiteral("group by fi.kFirma, fi.cName, fi.cWWW, fiu.cUStId"));
    }
    cont.AddSQL(QStringLiteral("order by COUNT(re.kRechnung) desc"));
    if (cont.Open()) {
        // cUStId whenever the joined VAT table supplies the id, vatid for the alias of the old
        // form.
        const QString vatColumn = VersionAtLeast(kERPVersionNewTables) || vatTable
            ? QStringLiteral("cUStId")
            : QStringLiteral("vatid");
        while (!cont.Eof()) {
            result->Append();
            result->SetValue(QStringLiteral("Nr"), cont.FieldAsInteger(QStringLiteral("kFirma")));
            result->SetValue(QStringLiteral("Name"), cont.FieldAsString(QStringLiteral("cName")));
            result->SetValue(QStringLiteral("USTID"),
                             cont.FieldAsString(vatColumn).trimmed().remove(QLatin1Char(' ')));
            result->SetValue(QStringLiteral("WWW"), cont.FieldAsString(QStringLiteral("cWWW")));
            result->SetValue(QStringLiteral("Belege"), cont.FieldAsInteger(QStringLiteral("anzahl")));
            const QDateTime last = cont.FieldAsDateTime(QStringLiteral("datum"));
            // A company without invoices has no last date, so LastBill is left empty.
            if (last.isValid())
                result->SetValue(QStringLiteral("LastBill"), last);
            result->Post();
            cont.Next();
        }
        cont.Close();
    }
    cont.Disconnect();
    // Puts the caller on the first row, which has the most invoices.
    result->First();
    return result;
}

// Merges the payment methods into the dataset. The extra columns depend on mode: "debi" adds an
// empty currency and a running debtor number, "target" adds type 0 and payment target 14, and any
// other mode sets flagField false. Rows whose key is already present are kept as they are.
void TCOMJTL::GetPayments(const QString& mode, TERPDataSet& dataset, const QString& startNumber,
                          const QString& keyField, const QString& nameField, const QString& flagField)
{
    dataset.EnsureOpen();
    qint64 running = 0;
    {
        // A start number that is not an integer gives 0. With 0 or less, nothing is counted up and
        // every new row gets that number as its debtor.
        bool ok = false;
        const qint64 value = startNumber.trimmed().toLongLong(&ok);
        running = ok ? value : 0;
    }
    // running is read when a row's values are built. The counter is raised before each row,
    // including rows already present, so with start 10000 the methods get 10001, 10002 and so on
    // in name order.
    const auto values = [&](qint64 key, const QString& name) {
        TERPDataSet::TValues v{{keyField, key}, {nameField, name}};
        if (mode == QLatin1String("debi")) {
            v.append({QStringLiteral("Currency"), QString(QLatin1String(""))});
            v.append({QStringLiteral("Debitor"), running});
        } else if (mode == QLatin1String("target")) {
            v.append({QStringLiteral("TYP"), 0});
            v.append({QStringLiteral("PAYMENTTARGET"), 14});
        } else {
            v.append({flagField, false});
        }
        return v;
    };
    // The filter mode first gets a row with key 0, named "unbekannt", for payments without a
    // method.
    if (mode == QLatin1String("filter"))
        MergeRow(dataset, keyField, 0, values(0, QStringLiteral("unbekannt")));

    TSQLCont cont(ConnectionParams(), QStringLiteral("GetPayments"), false, true);
    cont.SetMessageWindow(Tell);
    cont.AddSQL(QStringLiteral("select kZahlungsart, cName from ") + ERPTableAlias(TERPTable::Zahlungsart, QString()));
    cont.AddSQL(QStringLiteral("order by cName, kZahlungsart"));
    if (cont.Open()) {
        while (!cont.Eof()) {
            // The counter moves before MergeRow, so a skipped existing row still uses up a number.
            if (running > 0)
                ++running;
            const qint64 key = cont.FieldAsLargeInt(QStringLiteral("kZahlungsart"));
            MergeRow(dataset, keyField, key, values(key, cont.FieldAsString(QStringLiteral("cName"))));
            cont.Next();
        }
        cont.Close();
    }
    cont.Disconnect();
}

// Merges each platform by its nPlattform key; new rows get EXCLUDE false.
void TCOMJTL::GetPlatform(TERPDataSet& dataset)
{
    dataset.EnsureOpen();
    TSQLCont cont(ConnectionParams(), QStringLiteral("GetPlatform"), false, true);
    cont.SetMessageWindow(Tell);
    // select * reads every column, and the names used below must exist in the platform table.
    cont.AddSQL(QStringLiteral("select * from ") + ERPTableAlias(TERPTable::Plattform, QStringLiteral("p")));
    cont.AddSQL(QStringLiteral("order by p.cID"));
    if (cont.Open()) {
        while (!cont.Eof()) {
            const qint64 key = cont.FieldAsLargeInt(QStringLiteral("nPlattform"));
            MergeRow(dataset, QStringLiteral("NPLATFORM"), key,
                     {{QStringLiteral("NPLATFORM"), key},
                      {QStringLiteral("CID"), cont.FieldAsString(QStringLiteral("cID"))},
                      {QStringLiteral("CNAME"), cont.FieldAsString(QStringLiteral("cName"))},
                      {QStringLiteral("NINET"), cont.FieldAsInteger(QStringLiteral("nInet"))},
                      {QStringLiteral("CWAEHRUNG"), cont.FieldAsString(QStringLiteral("cWaehrung"))},
                      {QStringLiteral("EXCLUDE"), false}});
            cont.Next();
        }
        cont.Close();
    }
    cont.Disconnect();
}

// Two layouts: article-number mode keys by AID with the name in ARTNO; the other mode keys by ID
// with the name in article and adds a minus flag set to false.
void TCOMJTL::GetAddEKTax(TERPDataSet& dataset, bool articleNumberMode)
{
    dataset.EnsureOpen();
    const QString keyField = articleNumberMode ? QStringLiteral("AID") : QStringLiteral("ID");
    const QString nameField = articleNumberMode ? QStringLiteral("ARTNO") : QStringLiteral("article");
    TSQLCont cont(ConnectionParams(), QStringLiteral("GetAddEKTax"), false, true);
    cont.SetMessageWindow(Tell);
    cont.AddSQL(QStringLiteral("select kZusatzkosten, cName from ")
                + ERPTableAlias(TERPTable::EingangsRechnungZusatzkosten, QString()));
    cont.AddSQL(QStringLiteral("order by kZusatzkosten"));
    if (cont.Open()) {
        while (!cont.Eof()) {
            const qint64 key = cont.FieldAsLargeInt(QStringLiteral("kZusatzkosten"));
            // The key field is the same in both layouts, so MergeRow checks the field that is
            // actually filled.
            TERPDataSet::TValues values{{keyField, key}, {nameField, cont.FieldAsString(QStringLiteral("cName"))}};
            if (!articleNumberMode)
                values.append({QStringLiteral("minus"), false});
            MergeRow(dataset, keyField, key, values);
            cont.Next();
        }
        cont.Close();
    }
    cont.Disconnect();
}

// Fills grid with a heading row and one row per tax rate, showing its zone, tax class, priority
// and the names and accounts of its three tax keys. Company and country columns appear only in
// versions that have them. Headings, widths, selected fields and row values all follow the same
// conditions, so the columns line up. The result is the width of the leading columns.
int TCOMJTL::JTLFibuOverview(TERPGrid& grid)
{
    const bool companies = VersionAtLeast(kERPVersionCompanyTaxZones);
    const bool country = companies && VersionAtLeast(kERPVersionShipFromCountry);
    const QString taxKeyColumn = VersionAtLeast(kERPVersionTaxRateTable) ? QStringLiteral("kStSchl")
                                                                         : QStringLiteral("kSteuerschluessel");
    QStringList headings;
    grid.ColWidths.clear();
    // Each heading gets its width at the same position in ColWidths.
    const auto column = [&](const QString& heading, int width) {
        headings.append(heading);
        grid.ColWidths.append(width);
    };
    if (companies)
        column(QStringLiteral("Firma"), 125);
    if (country)
        column(QStringLiteral("Land"), 60);
    column(QStringLiteral("Zone Nr."), -1);
    column(QStringLiteral("Zone"), 125);
    column(QStringLiteral("St.Kl.Nr."), 50);
    column(QStringLiteral("Steuerklasse"), 125);
    column(QStringLiteral("Steuersatz"), 60);
    column(QStringLiteral("Priorität"), 50);
    column(QStringLiteral("Name des Kontos"), 125);
    column(QStringLiteral("Konto"), 50);
    column(QStringLiteral("Name des Kontos (IGL)"), 125);
    column(QStringLiteral("Konto"), 50);
    column(QStringLiteral("Name des Kontos (IGL mit UStID)"), 155);
    column(QStringLiteral("Konto"), 50);
    // The heading row is the first row; every data row follows it.
    grid.Rows = {headings};

    TSQLCont cont(ConnectionParams(), QStringLiteral("JTLFibuOverview"), true, true);
    cont.SetMessageWindow(Tell);
    cont.AddSQL(QStringLiteral("select"));
    if (companies)
        cont.AddSQL(QStringLiteral("sz.kFirma, fi.cName as fiName,"));
    if (country)
        cont.AddSQL(QStringLiteral("sz.cLandIso,"));
    cont.AddSQL(QStringLiteral("ss.kSteuerzone as ZoneNr, ss.nPrio as Prio, sz.cName as Zone, sk.kSteuerklasse as "
                               "StklNr, sk.cName as Steuerklasse, ss.fSteuersatz as Steuersatz"));
    cont.AddSQL(QStringLiteral(", sk1.cName as NameKonto, sk1.cSteuerKonto as Konto"));
    cont.AddSQL(QStringLiteral(", sk2.cName as NameKontoIGL, sk2.cSteuerKonto as KontoIGL"));
    cont.AddSQL(QStringLiteral(", sk3.cName as NameKontoUStIGL, sk3.cSteuerKonto as KontoUStIGL"));
    cont.AddSQL(QStringLiteral("from ") + ERPTableAlias(TERPTable::Steuersatz, QStringLiteral("ss")));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Steuerzone, QStringLiteral("sz"))
                + QStringLiteral(" on (sz.kSteuerzone = ss.kSteuerzone)"));
    // The filter is added right after the on clause of the zone join, so it becomes part of that
    // join condition. Rates of filtered-out companies remain as rows with empty zone columns. No
    // history keys are used here.
    if (companies && !m_info->CompanyFilter.trimmed().isEmpty()) {
        QString filter;
        BuildInFilter(filter, QStringLiteral("and "), QStringLiteral("sz.kFirma"), true, true);
        cont.AddSQL(filter);
    }
    if (companies)
        cont.AddSQL(QStringLiteral("left Join ") + ERPTableAlias(TERPTable::Firma, QStringLiteral("fi"))
                    + QStringLiteral(" on (sz.kFirma = fi.kFirma)"));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Steuerklasse, QStringLiteral("sk"))
                + QStringLiteral(" on (sk.kSteuerklasse = ss.kSteuerklasse)"));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Steuerschluessel, QStringLiteral("sk1"))
                + QStringLiteral(" on (ss.") + taxKeyColumn + QStringLiteral(" = sk1.kSteuerschluessel)"));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Steuerschluessel, QStringLiteral("sk2"))
                + QStringLiteral(" on (ss.kStSchlIGL = sk2.kSteuerschluessel)"));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(TERPTable::Steuerschluessel, QStringLiteral("sk3"))
                + QStringLiteral(" on (ss.kStSchlUStIGL = sk3.kSteuerschluessel)"));
    cont.AddSQL(QStringLiteral("order by"));
    if (companies)
        cont.AddSQL(QStringLiteral("sz.kFirma,"));
    if (country)
        cont.AddSQL(QStringLiteral("sz.cLandIso,"));
    cont.AddSQL(QStringLiteral("ss.kSteuerzone, sk.kSteuerklasse, ss.nPrio desc, sk.cName"));
    if (cont.Open()) {
        while (!cont.Eof()) {
            QStringList row;
            // Zones of company 0 are shown as the common settings, and other zones show their
            // company's name.
            if (companies)
                row.append(cont.FieldAsInteger(QStringLiteral("kFirma")) == 0 ? rsjtlcommonsettings
                                                                              : cont.FieldAsString(QStringLiteral("fiName")));
            if (country)
                row.append(cont.FieldAsString(QStringLiteral("cLandIso")));
            // The pairs follow their headings: the tax key for intra-community
            // supplies, then the one for those with a VAT identification number.
            for (const char* name : {"ZoneNr", "Zone", "StklNr", "Steuerklasse", "Steuersatz", "Prio", "NameKonto",
                                     "Konto", "NameKontoIGL", "KontoIGL", "NameKontoUStIGL", "KontoUStIGL"})
                row.append(cont.FieldAsString(QLatin1String(name)));
            grid.Rows.append(row);
            cont.Next();
        }
        cont.Close();
    }
    cont.Disconnect();
    // 185 is 125 plus 60 when both company and country are shown, 125 with companies only, and 0
    // otherwise.
    return country ? 185 : companies ? 125 : 0;
}

// The distinct rates are returned as text, in the form the connection gives them and in the order
// the server returns them.
QStringList TCOMJTL::GetVatRates()
{
    QStringList result;
    TSQLCont cont(ConnectionParams(), QStringLiteral("checkOrderAttrib"), true, true);
    cont.SetMessageWindow(Tell);
    cont.AddSQL(QStringLiteral("SELECT distinct fSteuersatz FROM ") + ERPTableAlias(TERPTable::Steuersatz, QString()));
    if (cont.Open()) {
        while (!cont.Eof()) {
            result.append(cont.FieldAsString(QStringLiteral("fSteuersatz")));
            cont.Next();
        }
        cont.Close();
    }
    cont.Disconnect();
    return result;
}

// Unless the server type is ODBC, an empty server name returns an empty list without connecting.
// The version is read here and stored in the shared info, so every later version check on that
// info sees it.
QStringList TCOMJTL::GetArtAttributs()
{
    QStringList result;
    const TMSSQLParam params = ConnectionParams();
    // Checked before TSQLCont is built, so no connection attempt or message comes from an unset
    // server.
    if (params.ServerType != TServerType::ODBC && params.Server.trimmed().isEmpty())
        return result;
    TSQLCont cont(params, QStringLiteral("GetArtAttributs"), false, true);
    cont.SetMessageWindow(Tell);
    QString versionText;
    QString versionKey;
    GetERPVersion(versionText, cont, versionKey);
    m_info->VersionKey = versionKey;
    m_info->VersionText = versionText;
    if (!ConnectionError) {
        cont.ClearSQL();
        // Versions up to the gate read names from the attribute table, later ones from the
        // language table. An empty key compares below any gate and takes the first form.
        if (versionKey.compare(kERPVersionLastPlainAttributes) <= 0) {
            cont.AddSQL(QStringLiteral("select distinct cName from ") + ERPTableAlias(TERPTable::Attribut, QString()));
            cont.AddSQL(QStringLiteral("where (kArtikel > 0)"));
        } else {
            cont.AddSQL(QStringLiteral("select distinct cName from ")
                        + ERPTableAlias(TERPTable::AttributSprache, QString()));
            cont.AddSQL(QStringLiteral("where (kSprache >= 0)"));
        }
        cont.AddSQL(QStringLiteral("order by cName"));
        if (cont.Open()) {
            while (!cont.Eof()) {
                const QString name = cont.FieldAsString(QStringLiteral("cName")).trimmed();
                if (!name.isEmpty())
                    result.append(name);
                cont.Next();
            }
            cont.Close();
        }
    }
    cont.Disconnect();
    return result;
}

// Empties the dataset and adds a first row with ID 0 named "kein Eintrag", then one row per result
// row. When the query fails, the dataset is left with that one row.
void TCOMJTL::RefillList(TERPDataSet& dataset, const QString& label, const QStringList& sql, const QString& idColumn,
                         const QString& nameColumn)
{
    dataset.EnsureOpen();
    dataset.DeleteAllRows();
    // The empty choice is always the first row, ahead of the names sorted by the query.
    dataset.AppendRow({{QStringLiteral("ID"), 0}, {QStringLiteral("Name"), rsjtlnoentry}});
    TSQLCont cont(ConnectionParams(), label, false, true);
    cont.SetMessageWindow(Tell);
    for (const QString& line : sql)
        cont.AddSQL(line);
    if (cont.Open()) {
        while (!cont.Eof()) {
            dataset.AppendRow({{QStringLiteral("ID"), cont.FieldAsLargeInt(idColumn)},
                               {QStringLiteral("Name"), cont.FieldAsString(nameColumn)}});
            cont.Next();
        }
        cont.Close();
    }
    cont.Disconnect();
}

// The query aliases are passed as the id and name columns, so RefillList finds them by those
// names.
void TCOMJTL::FillWarenGruppe(TERPDataSet& dataset)
{
    RefillList(dataset, QStringLiteral("FillWarenGruppe"),
               {QStringLiteral("select wg.kWarenGruppe as id, wg.cName as WarenGruppe from ")
                    + ERPTableAlias(TERPTable::Warengruppe, QStringLiteral("wg")),
                QStringLiteral("order by wg.cName")},
               QStringLiteral("id"), QStringLiteral("WarenGruppe"));
}

void TCOMJTL::FillCustGruppe(TERPDataSet& dataset)
{
    RefillList(dataset, QStringLiteral("FillCustGruppe"),
               {QStringLiteral("select cg.kKundenGruppe as id, cg.cName as CustGruppe from ")
                    + ERPTableAlias(TERPTable::KundenGruppe, QStringLiteral("cg")),
                QStringLiteral("order by cg.cName")},
               QStringLiteral("id"), QStringLiteral("CustGruppe"));
}

void TCOMJTL::FillPlatforms(TERPDataSet& dataset)
{
    RefillList(dataset, QStringLiteral("FillCustGruppe"),
               {QStringLiteral("select pl.nPlattform, pl.cName from ")
                    + ERPTableAlias(TERPTable::Plattform, QStringLiteral("pl")),
                QStringLiteral("order by pl.cName")},
               QStringLiteral("nPlattform"), QStringLiteral("cName"));
}

// Gives the highest invoice and credit-note keys created before the day after date, so the whole
// of that day is included. Both stay 0 when a query fails.
void TCOMJTL::GetLastDocIDsBefore(const QDate& date, qint64& invoiceKey, qint64& creditNoteKey)
{
    invoiceKey = 0;
    creditNoteKey = 0;
    // Example: for 31 March the cut is 1 April, and "dErstellt < cut" includes everything created
    // on 31 March.
    const QString cut = TSQLCont::DateLiteral(date.addDays(1));
    const bool v16 = VersionAtLeast(kERPVersionNewTables);
    TSQLCont cont(ConnectionParams(), QStringLiteral("GetArtInfos"), false, true);
    cont.SetMessageWindow(Tell);
    // Each query runs on the same connection, which is reused between them.
    const auto maxKey = [&](const QString& select, const QString& column, qint64& out) {
        cont.ClearSQL();
        cont.AddSQL(select);
        cont.AddSQL(QStringLiteral("where (dErstellt < '") + cut + QStringLiteral("')"));
        if (cont.Open() && !cont.Eof())
            out = cont.FieldAsLargeInt(column);
        cont.Close();
    };
    maxKey(v16 ? QStringLiteral("select max(kRechnung) as mbill from ") + ERPTableName(TERPTable::Rechnung)
               : QStringLiteral("select max(kRechnung) as mbill from trechnung"),
           QStringLiteral("mbill"), invoiceKey);
    maxKey(v16 ? QStringLiteral("select max(kGutschrift) as mvoucher from ") + ERPTableName(TERPTable::Gutschrift)
               : QStringLiteral("select max(kGutschrift) as mvoucher from tgutschrift"),
           QStringLiteral("mvoucher"), creditNoteKey);
    cont.Disconnect();
}

// Uses the shared version key and this reader's connection parameters.
double TCOMJTL::GetCurFactor(const QString& currency, const QDate& date)
{
    return CurFactor(ConnectionParams(), m_info->VersionKey, currency, date, Tell);
}

// The currency's average factor over the calendar month of date, as the sum divided by the count.
// It gives 0 when nothing is read. Example: 15 April gives 1 April and 30 April as bounds.
double TCOMJTL::CurFactor(const TMSSQLParam& params, const QString& versionKey, const QString& currency,
                          const QDate& date, const TAskUser& tell)
{
    const QDate first(date.year(), date.month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    // A connection of its own: the read's shared connection stays as it is.
    TSQLCont cont(params, QStringLiteral("GetCurFactor"), false, true);
    cont.SetMessageWindow(tell);
    // With the new tables the factor is taken from the invoices; before them, from the orders.
    if (VersionAtLeast(versionKey, kERPVersionNewTables))
        cont.AddSQL(QStringLiteral("select sum(fWaehrungsfaktor) / count(*) as factor from ")
                    + ERPTableAlias(TERPTable::Rechnung, QString(), versionKey));
    else
        cont.AddSQL(QStringLiteral("select sum(fFaktor) / count(*) as factor from tBestellung"));
    cont.AddSQL(QStringLiteral("where (cWaehrung = :currency)"));
    // The date literals use TSQLCont::DateLiteral, the same form as the other date conditions
    // here.
    cont.AddSQL(QStringLiteral("and (dErstellt > '") + TSQLCont::DateLiteral(first)
                + QStringLiteral("') and (dErstellt <= '") + TSQLCont::DateLiteral(last) + QStringLiteral("')"));
    cont.SetParamString(QStringLiteral("currency"), currency);
    double factor = 0;
    if (cont.Open() && !cont.Eof())
        factor = cont.FieldAsFloat(QStringLiteral("factor"));
    cont.Close();
    cont.Disconnect();
    return factor;
}

// The year is the configured one, else today's. For any other year than the one in the condition,
// or for versions with the new tables, the result is 0 without a query.
qint64 TCOMJTL::CheckOSS(const QString& homeCountry)
{
    const int year = Settings().Year > 0 ? Settings().Year : TAppEnv::Today().year();
    // Only the old order tables are queried below, which is why newer versions return 0.
    if (year != 2021 || VersionAtLeast(kERPVersionNewTables))
        return 0;
    TSQLCont cont(ConnectionParams(), QStringLiteral("CheckOSS"), false, true);
    cont.SetMessageWindow(Tell);
    cont.AddSQL(QStringLiteral("select sum(bek.fWert) as summe from tbestellung as be"));
    cont.AddSQL(QStringLiteral("join tBestellungEckDaten as bek on bek.kBestellung = be.kBestellung"));
    cont.AddSQL(QStringLiteral("join tlieferadresse as la on la.kLieferAdresse = be.kLieferAdresse"));
    cont.AddSQL(QStringLiteral("where (la.cISO <> :homecountry)"));
    cont.AddSQL(QStringLiteral("and (be.dErstellt > '")
                + TSQLCont::DateTimeLiteral(QDateTime(QDate(year, 7, 1), QTime(0, 0))) + QStringLiteral("')"));
    cont.AddSQL(QStringLiteral("and (be.dErstellt < '")
                + TSQLCont::DateTimeLiteral(QDateTime(QDate(year + 1, 1, 1), QTime(0, 0))) + QStringLiteral("')"));
    cont.SetParamString(QStringLiteral("homecountry"), homeCountry);
    qint64 sum = 0;
    // Sums the values of orders created in the second half of that year and shipped outside the
    // home country, rounded to a whole number.
    if (cont.Open() && !cont.Eof())
        sum = qRound64(cont.FieldAsFloat(QStringLiteral("summe")));
    cont.Close();
    cont.Disconnect();
    return sum;
}
