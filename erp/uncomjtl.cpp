/*
 * Reads the ERP's database over SQL Server: its version, its main company, which optional tables
 * exist, whether the cash book is in use and the default currency, all gathered by ReadWawiInfo
 * into a TJTLWawiInfo. The version text becomes a zero-padded key, and logical table numbers map
 * to real table names by comparing that key with gates; the one-argument overloads use the key of
 * the reader's info, which is the process-wide ProcessWawiInfo when none is given. Until that key
 * is filled it is empty, every gate fails and the oldest names are used. Connection parameters
 * come from SetConnectionParams if it was called, otherwise from the global settings. Failures set
 * ConnectionError.
 */
#include "erp/uncomjtl.h"

#include "erp/UNSearchDataClass.h"
#include "settings/UNAppEnv.h"
#include "settings/UNClassJTL.h"
#include "settings/UNGlobals.h"
#include "settings/UNLog.h"
#include "settings/UNPrompt.h"

namespace {

// Shown by ReadWawiInfo when the connection fails, with the driver's error text appended in
// brackets.
const QString rsjtlpleaseeditmssqldata = QStringLiteral("Bitte korrigieren Sie Ihre MS-SQL Zugangsdaten.");
const QString cmsgdlgsetup = QStringLiteral("Einstellungen");

// Logical tables whose name does not depend on the ERP version.
QString FixedTableName(int table)
{
    // Numbers that ERPTableName's own switch handles (6, 14–17, 28, 53 and 63) never reach this
    // switch; any other number not listed, such as 26 or -1, gets the default name.
    switch (table) {
    case 0: return QStringLiteral("Verkauf.tAuftrag");
    case 1: return QStringLiteral("Verkauf.tAuftragAdresse");
    case 2: return QStringLiteral("Verkauf.tAuftragEckdaten");
    case 3: return QStringLiteral("Verkauf.tAuftragPosition");
    case 4: return QStringLiteral("Verkauf.tAuftragText");
    case 5: return QStringLiteral("tAdresse");
    case 7: return QStringLiteral("tArtikelAttribut");
    case 8: return QStringLiteral("tArtikelAttributSprache");
    case 9: return QStringLiteral("tArtikelBeschreibung");
    case 10: return QStringLiteral("tAttribut");
    case 11: return QStringLiteral("tAttributSprache");
    case 12: return QStringLiteral("Bellwyn_BestandWareneinganggebucht");
    case 13: return QStringLiteral("tBestellHinweis");
    case 18: return QStringLiteral("tFirma");
    case 19: return QStringLiteral("tFirmaHistory");
    case 20: return QStringLiteral("tFirmaUStIdNr");
    case 21: return QStringLiteral("ebay_checkout");
    case 22: return QStringLiteral("ebay_user");
    case 23: return QStringLiteral("ebay_buyer");
    case 24: return QStringLiteral("ebay_transaction");
    case 25: return QStringLiteral("tEingangsRechnung");
    case 27: return QStringLiteral("tEingangsrechnungPos");
    case 29: return QStringLiteral("tEingangsrechnungzusatzkosten");
    case 30: return QStringLiteral("tGutschrift");
    case 31: return QStringLiteral("tGutschriftpos");
    case 32: return QStringLiteral("tHersteller");
    case 33: return QStringLiteral("tinetzahlungsinfo");
    case 34: return QStringLiteral("tkategorie");
    case 35: return QStringLiteral("tkategorieartikel");
    case 36: return QStringLiteral("tKategorieSprache");
    case 37: return QStringLiteral("tkontodaten");
    case 38: return QStringLiteral("tkunde");
    case 39: return QStringLiteral("tKundenGruppe");
    case 40: return QStringLiteral("tlagerbestand");
    case 41: return QStringLiteral("pf_amazon_bestellungpos");
    case 42: return QStringLiteral("pf_amazon_Item");
    case 43: return QStringLiteral("pf_amazon_settlement");
    case 44: return QStringLiteral("pf_amazon_settlementpos");
    case 45: return QStringLiteral("tlieferadresse");
    case 46: return QStringLiteral("tLieferantenBestellung");
    case 47: return QStringLiteral("tLieferantenBestellungPos");
    case 48: return QStringLiteral("tlieferant");
    case 49: return QStringLiteral("tLieferschein");
    case 50: return QStringLiteral("tLieferscheinPos");
    case 51: return QStringLiteral("tliefartikel");
    case 52: return QStringLiteral("tPlattform");
    case 54: return QStringLiteral("Rechnung.tRechnung");
    case 55: return QStringLiteral("Rechnung.tRechnungPosition");
    case 56: return QStringLiteral("Rechnung.tRechnungPositionEckdaten");
    case 57: return QStringLiteral("Rechnung.tRechnungAdresse");
    case 58: return QStringLiteral("Rechnung.tRechnungEckdaten");
    case 59: return QStringLiteral("trechnungsadresse");
    case 60: return QStringLiteral("tRMRetoure");
    case 61: return QStringLiteral("tSteuerschluessel");
    case 62: return QStringLiteral("tSteuerklasse");
    case 64: return QStringLiteral("tsteuerzone");
    case 65: return QStringLiteral("tSteuerzoneland");
    case 66: return QStringLiteral("tSteuersatzschluessel");
    case 67: return QStringLiteral("tShop");
    case 68: return QStringLiteral("tint");
    case 69: return QStringLiteral("tversandart");
    case 70: return QStringLiteral("tWaehrung");
    case 71: return QStringLiteral("tWarenGruppe");
    case 72: return QStringLiteral("tWarenLagerEingang");
    case 73: return QStringLiteral("tWarenLagerAusgang");
    case 74: return QStringLiteral("tWarenLager");
    case 75: return QStringLiteral("tWarenLagerPlatz");
    case 76: return QStringLiteral("tZahlung");
    case 77: return QStringLiteral("tZahlungsabgleichAusgang");
    case 78: return QStringLiteral("tZahlungsabgleichUmsatz");
    case 79: return QStringLiteral("tZahlungsart");
    case 80: return QStringLiteral("Amazon.tAmazonbestellpositionVCSZuordnung");
    case 81: return QStringLiteral("POS_KassenBuch");
    default: return QStringLiteral("Bellwyn_EingangsRechnungExport"); // 26, the map's default row
    }
}

// A part that is empty or not a whole number, such as "7a", counts as 0, so SplitVersion still
// builds a key.
int ToIntOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

TJTLWawiInfo& ProcessWawiInfo()
{
    // A function-local static that lives for the process; every reader made without its own info
    // shares it, and with it one version key.
    static TJTLWawiInfo info;
    return info;
}

TCOMJTL::TCOMJTL(TJTLWawiInfo* info)
    : SearchOrderData(std::make_unique<TCSearchOrderData>(0, false, 0, 0, false, true))
    , m_info(info ? info : &ProcessWawiInfo())
{
}

TCOMJTL::~TCOMJTL()
{
    // The process lets go of its shared connection; a container that is still
    // reading keeps it until it disconnects.
    FreeSharedConnections();
    // The search object and the warehouse list are dropped only after the shared connections are
    // freed.
    SearchOrderData.reset();
    Warenlager.clear();
    WarenlagerCount = 0;
}

TMSSQLParam TCOMJTL::ConnectionParams() const
{
    // Parameters set on this reader win over the global settings; if neither exists, default
    // parameters are returned.
    if (m_params)
        return *m_params;
    if (GlobalLocal && GlobalLocal->JTL)
        return GlobalLocal->JTL->SQLServer;
    return TMSSQLParam();
}

void TCOMJTL::SetConnectionParams(const TMSSQLParam& param)
{
    m_params = param;
}

void TCOMJTL::SplitVersion(const QString& text, QString& versionText, QString& versionKey)
{
    // The raw text stays as the version text, with an empty key, when it has fewer than two dots;
    // "1.6", for example, gives no key.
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
    const int n1 = ToIntOrZero(text.left(first));
    const int n2 = ToIntOrZero(rest.left(second));
    const int n3 = ToIntOrZero(third < 0 ? rest2 : rest2.left(third));
    const int n4 = third < 0 ? 0 : ToIntOrZero(rest2.mid(third + 1));
    versionKey = QString::asprintf("%02d-%04d-%04d-%04d", n1, n2, n3, n4);
    versionText = QString::asprintf("%02d.%03d.%03d.%03d", n1, n2, n3, n4);
}

void TCOMJTL::GetERPVersion(QString& versionText, TSQLCont& cont, QString& versionKey)
{
    versionText.clear();
    versionKey.clear();
    cont.ClearSQL();
    // Only the first row's cVersion is used.
    cont.AddSQL(QStringLiteral("select cVersion from tversion (NOLOCK)"));
    if (!cont.Open()) {
        // The outputs stay empty, so every version gate fails afterwards.
        ConnectionError = true;
        return;
    }
    try {
        if (!cont.Eof())
            SplitVersion(cont.FieldAsString(QStringLiteral("cVersion")), versionText, versionKey);
    } catch (const ESQLContError& e) {
        // The error text is logged with any password masked, and the outputs are emptied so that a
        // half-read version is never used.
        WriteLog(cont.Label() + QStringLiteral(" - ") + TSQLCont::MaskPassword(e.Text()));
        versionText.clear();
        versionKey.clear();
        ConnectionError = true;
    }
    cont.Close();
}

bool TCOMJTL::VersionAtLeast(const QString& versionKey, const QString& gate)
{
    // An empty key fails every gate, which makes ERPTableName choose the names of the oldest
    // version.
    if (versionKey.isEmpty())
        return false;
    // For example, "01-0006-0047-0002" against the gate "01-0006-0000-0000" compares greater, so
    // the gate is met.
    return versionKey.compare(gate) >= 0;
}

bool TCOMJTL::VersionAtLeast(const QString& gate) const
{
    return VersionAtLeast(m_info->VersionKey, gate);
}

QString TCOMJTL::ERPTableName(int table) const
{
    return ERPTableName(table, m_info->VersionKey);
}

QString TCOMJTL::ERPTableName(int table, const QString& key)
{
    // Version 1.6 implies version 1, so the checks below test v16 before v1 where both matter.
    const bool v1 = VersionAtLeast(key, QStringLiteral("01-0000-0000-0000"));
    const bool v16 = VersionAtLeast(key, QStringLiteral("01-0006-0000-0000"));
    switch (table) {
    case 6:
        return v1 ? QStringLiteral("tArtikel") : QStringLiteral("tartikel");
    case 14:
        return v16 ? QStringLiteral("DEPRECATED.vBestellpos") : QStringLiteral("tbestellpos");
    case 15:
        if (v16)
            return QStringLiteral("DEPRECATED.vBestellung");
        return v1 ? QStringLiteral("tBestellung") : QStringLiteral("tbestellung");
    case 16:
        return v16 ? QStringLiteral("DEPRECATED.vBestellungAttribute") : QStringLiteral("tBestellungAttribute");
    case 17:
        return v16 ? QStringLiteral("DEPRECATED.vBestellungEckdaten") : QStringLiteral("tBestellungEckDaten");
    case 28:
        // This gate lies between the others; a key of "01-0005-0009-0000", for example, keeps the
        // old name.
        return VersionAtLeast(key, QStringLiteral("01-0005-0010-0000")) ? QStringLiteral("tEingangsrechnungZahlung_DEPRECATED")
                                                                      : QStringLiteral("tEingangsrechnungZahlung");
    case 53:
        return v16 ? QStringLiteral("DEPRECATED.vRechnung") : QStringLiteral("tRechnung");
    case 63:
        // This gate is below version 1, so any key of version 1 or later gets the mixed-case name.
        return VersionAtLeast(key, QStringLiteral("00-0009-9960-0000")) ? QStringLiteral("tSteuersatz")
                                                                      : QStringLiteral("tsteuersatz");
    default:
        return FixedTableName(table);
    }
}

QString TCOMJTL::ERPTableAlias(int table, const QString& alias) const
{
    return ERPTableAlias(table, alias, m_info->VersionKey);
}

QString TCOMJTL::ERPTableAlias(int table, const QString& alias, const QString& versionKey)
{
    // For example, table 18 with alias "fi" becomes "tFirma as fi (NOLOCK)".
    QString result = ERPTableName(table, versionKey);
    if (!alias.isEmpty())
        result += QStringLiteral(" as ") + alias;
    // On SQL Server the NOLOCK hint makes the read take no shared locks and not wait for the ERP's
    // locks, so it may see uncommitted rows.
    return result + QStringLiteral(" (NOLOCK)");
}

void TCOMJTL::CheckConnection(QString& serverText)
{
    // This text is set before the test and is the value left when the test puts nothing in.
    serverText = QStringLiteral("unbekannt");
    TSQLCont cont(ConnectionParams(), QStringLiteral("CheckConnection"), false, true);
    // The connection is always closed again, whether the test succeeded or not.
    ConnectionError = !cont.TestConnection(serverText);
    cont.Disconnect();
}

bool TCOMJTL::ReadWawiInfo(TJTLWawiInfo& info)
{
    TSQLCont cont(ConnectionParams(), QStringLiteral("ReadWawiInfo"), false, true);

    // Without a connection nothing can be read: one message, before any statement.
    if (!cont.Connect()) {
        // Only the version fields are cleared; the company and table fields of info keep whatever
        // they held before.
        info.VersionKey.clear();
        info.VersionText.clear();
        ConnectionError = true;
        QString text = rsjtlpleaseeditmssqldata;
        if (!cont.LastError().isEmpty())
            text += QStringLiteral("\n(") + cont.LastError() + QLatin1Char(')');
        WriteLog(cont.Label() + QStringLiteral(" - ") + cont.LastError());
        MessageDlg(cmsgdlgsetup, text, TMsgDlgType::Error, {Btn::OK});
        cont.Disconnect();
        return false;
    }

    // 1. Version
    QString versionText;
    QString key;
    // A failed version read leaves the key empty; the statements below still run, using the oldest
    // table names and the column list without the VAT table.
    GetERPVersion(versionText, cont, key);
    info.VersionKey = key;
    info.VersionText = versionText;

    // 2. Column lists
    const bool vatTable = VersionAtLeast(key, QStringLiteral("01-0000-0001-0000"));
    QString selectList;
    QString groupBy;
    QString joinLine;
    QString orderBy;
    if (vatTable) {
        selectList = QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cLandISO, tVat.cUStId as vatid, fi.cPLZ, fi.cOrt, eu.Name");
        groupBy = QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cLandISO, tVat.cUStId, fi.cPLZ, fi.cOrt, eu.Name");
        joinLine = QStringLiteral("left join ") + ERPTableAlias(20, QStringLiteral("tVat"), key)
            + QStringLiteral(" on (tVat.kFirma = fi.kFirma)");
        // A company with several VAT identification numbers gives one row per number:
        // the one of the company's own country comes first, then the lowest.
        orderBy = QStringLiteral("order by COUNT(re.kRechnung) desc, fi.kFirma,"
                                 " MIN(CASE WHEN tVat.cLandISO = fi.cLandISO THEN 0 ELSE 1 END), tVat.cUStId");
    } else {
        selectList = QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cUSTID as vatid, fi.cPLZ, fi.cOrt, eu.Name");
        groupBy = QStringLiteral("fi.kFirma, fi.cName, fi.cWWW, fi.cEMail, fi.cSTrasse, fi.cUSTID, fi.cPLZ, fi.cOrt, eu.Name");
        orderBy = QStringLiteral("order by COUNT(re.kRechnung) desc, fi.kFirma");
    }

    try {
        // 4. Main company: the active company with the most invoices.
        cont.ClearSQL();
        // The left join to invoices counts 0 for a company without invoices, so such a company
        // still appears; it just sorts last.
        cont.AddSQL(QStringLiteral("select ") + selectList + QStringLiteral(", COUNT(re.kRechnung) as anzahl from ")
                    + ERPTableAlias(18, QStringLiteral("fi"), key));
        cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(22, QStringLiteral("eu"), key)
                    + QStringLiteral(" on (eu.kFirma = fi.kFirma)"));
        if (!joinLine.isEmpty())
            cont.AddSQL(joinLine);
        cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(53, QStringLiteral("re"), key)
                    + QStringLiteral(" on (re.kFirma = fi.kFirma)"));
        cont.AddSQL(QStringLiteral("where (fi.cAktiv = 'Y')"));
        cont.AddSQL(QStringLiteral("group by ") + groupBy);
        cont.AddSQL(orderBy);
        // Only the first row is used. An empty result leaves the company fields as they were.
        if (cont.Open() && !cont.Eof()) {
            info.CompanyName = cont.FieldAsString(QStringLiteral("cName")).trimmed();
            info.CompanyWWW = cont.FieldAsString(QStringLiteral("cWWW")).trimmed();
            info.EBayAccount = cont.FieldAsString(QStringLiteral("Name")).trimmed();
            // Blanks inside the VAT identification number are removed as well as at its ends.
            info.CompanyVATID = cont.FieldAsString(QStringLiteral("vatid")).trimmed().remove(QLatin1Char(' '));
            info.CompanyKey = cont.FieldAsInteger(QStringLiteral("kFirma"));
            info.PostCode = cont.FieldAsString(QStringLiteral("cPLZ"));
            info.City = cont.FieldAsString(QStringLiteral("cOrt"));
            info.Street = cont.FieldAsString(QStringLiteral("cSTrasse"));
            info.EMail = cont.FieldAsString(QStringLiteral("cEMail"));
            if (vatTable)
                info.CountryISO = cont.FieldAsString(QStringLiteral("cLandISO"));
            else
                info.CountryISO = info.CompanyVATID.size() > 3 ? info.CompanyVATID.left(2) : QStringLiteral("DE");
        }
        cont.Close();

        // 5. Optional tables
        const QString tables[] = {QStringLiteral("tEingangsRechnung"), QStringLiteral("vopRechnung"),
                                  QStringLiteral("POS_KassenBuch")};
        // The flags pair with the table names by index, and the loop bound of 3 must match both
        // arrays.
        bool* const flags[] = {&info.HasPurchaseInvoices, &info.HasVopRechnung, &info.HasPOSCashBook};
        for (int i = 0; i < 3; ++i) {
            cont.ClearSQL();
            cont.AddSQL(QStringLiteral("SELECT count(*) as anzahl FROM Information_Schema.Tables"));
            cont.AddSQL(QStringLiteral("where (Table_Name = '") + tables[i] + QStringLiteral("')"));
            *flags[i] = cont.Open() && !cont.Eof() && cont.FieldAsInteger(QStringLiteral("anzahl")) == 1;
            cont.Close();
        }

        // 6. Point-of-sale cash book in use: at least 20 entries after the first day
        // of the month two months before the current one.
        if (info.HasPOSCashBook) {
            QDate today = TAppEnv::Today();
            if (GlobalLocal && GlobalLocal->Year > 0 && GlobalLocal->Month > 0)
                today = QDate(GlobalLocal->Year, GlobalLocal->Month, 1);
            // For example, March gives the first of January, and January gives the first of
            // November of the year before, because addMonths crosses the year.
            const QDate cutOff = QDate(today.year(), today.month(), 1).addMonths(-2);
            cont.ClearSQL();
            cont.AddSQL(QStringLiteral("select COUNT( * ) as anzahl from ") + ERPTableAlias(81, QStringLiteral("kb"), key));
            // 'yyyyMMdd' is read alike under every server language ('yyyy-MM-dd' is not).
            cont.AddSQL(QStringLiteral("where (kb.dDatum > '") + TSQLCont::DateLiteral(cutOff) + QStringLiteral("')"));
            cont.Open();
            // Fewer than 20 entries after the cut-off day mean the cash book counts as unused,
            // even though its table exists.
            if (cont.FieldAsInteger(QStringLiteral("anzahl")) < 20)
                info.HasPOSCashBook = false;
            cont.Close();
        }

        // 7. Default currency
        cont.ClearSQL();
        cont.AddSQL(QStringLiteral("select cu.cEAMapping, cu.cName from ") + ERPTableAlias(70, QStringLiteral("cu"), key));
        cont.AddSQL(QStringLiteral("where (cu.nStandard = 1)"));
        cont.Open();
        QString currency = cont.FieldAsString(QStringLiteral("cEAMapping"));
        // The mapping column is preferred; the currency's name is used only when the mapping is
        // empty.
        if (currency.isEmpty())
            currency = cont.FieldAsString(QStringLiteral("cName"));
        cont.Close();
        // An empty result and the euro sign both become "EUR".
        if (currency.isEmpty() || currency == QStringLiteral("€"))
            currency = QStringLiteral("EUR");
        info.DefaultCurrency = currency;
    } catch (const ESQLContError& e) {
        // Any error in steps 4 to 7 ends the read with false; the fields of info already set by
        // then stay set.
        WriteLog(cont.Label() + QStringLiteral(" - ") + TSQLCont::MaskPassword(e.Text()));
        cont.Disconnect();
        return false;
    }

    cont.Disconnect();
    return true;
}

// The document lookups come with the per-document processing; until then a reader
// yields no document fields and no personal account.
void TCOMJTL::GetBelegfelder(int, const QString&, const QString&, const QString&, const QString&, const QString&,
                             const QString&, QString& belegfeld1, QString& belegfeld2, const QDateTime&, int,
                             const QString&, const QString&)
{
    belegfeld1.clear();
    belegfeld2.clear();
}

bool TCOMJTL::GetPersonenkonto(qint64&, QString&, QString& issueText, qint16& issueLevel, bool& converted, int,
                               const QString&, const QString&, qint64)
{
    // The issue outputs are reset on every call, so a caller sees no issue, no conversion and no
    // account.
    issueText.clear();
    issueLevel = 0;
    converted = false;
    return false;
}
