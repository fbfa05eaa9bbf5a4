/*
 * Describes every table, view and index of the database in compact arrays of C strings.
 * StandInTables expands the table and view descriptions once into a cached column list, and
 * CreateStandInSchema turns all three arrays into CREATE statements. The statements run in a fixed
 * order: tables first, then views, then indexes, since views and indexes name tables that must
 * already exist. The connection helpers give each QSQLITE connection a name of its own and remove
 * it again, so several files can be open at once. StandInDateTime writes date-time values as
 * zero-padded text.
 */
#include "tools/DemoERPSchema.h"

#include <QAtomicInteger>
#include <cstdio>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Column lists in a short form: "name:type" separated by blanks, with
// K key (INTEGER PRIMARY KEY), I integer, R real, D date-time, T text.
struct TTableSpec
{
    // The name as stored, dotted for a schema other than dbo; CreateStandInSchema quotes it so the
    // dot stays part of the name.
    const char* Name;
    // BuildTableList splits this at blanks and cuts each item at its first colon into the column
    // name and the one-letter code after it.
    const char* Columns;
};

// The array order is the creation order and the order StandInTables reports. Each item needs a
// name, a colon and one of the five codes; a code outside them gives a column with no declared
// type. Adding a column only needs a "name:code" item here, because the CREATE TABLE statement is
// derived from it.
const TTableSpec kTables[] = {
    // Sales: invoices
    {"Rechnung.tRechnung",
     "kRechnung:K kFirmaHistory:I kKunde:I cKundennr:T kPlattform:I kShop:I dErstellt:D dValutadatum:D "
     "nZahlungszielTage:I kZahlungsArt:I cZahlungsart:T kVersandArt:I cWaehrung:T fWaehrungsfaktor:R "
     "cExterneAuftragsnummer:T cKundeUstId:T cUstId:T cVersandlandISO:T cRechnungsNr:T nIstEntwurf:I nStorno:I "
     "nIstExterneRechnung:I kSprache:I"},
    {"Rechnung.tRechnungPosition",
     "kRechnungPosition:K kRechnung:I kAuftrag:I kAuftragPosition:I kArtikel:I cArtNr:T cName:T nSort:I nType:I "
     "fAnzahl:R fVKNetto:R fMwSt:R kSteuerklasse:I fEKNetto:R kStuecklisteRechnungPos:I fRabatt:R cEinheit:T"},
    {"Rechnung.tRechnungPositionEckdaten",
     "kRechnungPosition:K fVKBruttoGesamt:R fVKNettoGesamt:R"},
    {"Rechnung.tRechnungAdresse",
     "kRechnung:I nTyp:I cFirma:T cAnrede:T cTitel:T cVorname:T cName:T cStrasse:T cPLZ:T cOrt:T cLand:T cISO:T "
     "cTel:T cFax:T cMobil:T cMail:T cZusatz:T cAdresszusatz:T cBundesland:T"},
    {"Rechnung.tRechnungEckdaten",
     "kRechnung:K nZahlungStatus:I fVkBruttoGesamt:R fVkNettoGesamt:R fWert:R fOffenerWert:R dBezahlt:D"},
    {"Rechnung.tRechnungStorno",
     "kRechnung:K dStorniert:D kStornoGutschrift:I cKommentar:T kBenutzer:I"},
    // Sales: orders
    {"Verkauf.tAuftrag",
     "kAuftrag:K cAuftragsNr:T kKunde:I kFirmaHistory:I kPlattform:I nType:I fFaktor:R cWaehrung:T "
     "nSteuereinstellung:I dErstellt:D dVoraussichtlichesLieferdatum:D dAuslieferdatum:D cVersandlandISO:T "
     "cVersandlandWaehrung:T fVersandlandWaehrungFaktor:R cKundeUstId:T cUstId:T kZahlungsArt:I kVersandArt:I "
     "cExterneAuftragsnummer:T nZahlungszielTage:I nStorno:I"},
    {"Verkauf.tAuftragAdresse",
     "kAuftrag:I nTyp:I cFirma:T cAnrede:T cTitel:T cVorname:T cName:T cStrasse:T cPLZ:T cOrt:T cLand:T cISO:T "
     "cTel:T cFax:T cMobil:T cMail:T cZusatz:T cAdresszusatz:T cBundesland:T"},
    {"Verkauf.tAuftragEckdaten",
     "kAuftrag:K dLetzterVersand:D fWertBrutto:R fWertNetto:R fZahlung:R nZahlungStatus:I"},
    {"Verkauf.tAuftragPosition",
     "kAuftragPosition:K kAuftrag:I kArtikel:I cArtNr:T cName:T nSort:I nType:I fAnzahl:R fVKNetto:R fMwSt:R "
     "kSteuerklasse:I fEKNetto:R kAuftragStueckliste:I fRabatt:R"},
    {"Verkauf.tAuftragAttribut", "kAuftragAttribut:K kAuftrag:I kAttribut:I"},
    {"Verkauf.tAuftragAttributSprache",
     "kAuftragAttribut:I kSprache:I nWertInt:I fWertDecimal:R cWertVarchar:T dWertDateTime:D"},
    {"Verkauf.tAuftragText", "kAuftrag:K cHinweis:T cAnmerkung:T cDrucktext:T"},
    // Attributes
    {"tAttribut", "kAttribut:K kFeldTyp:I cName:T nBezugstyp:I nIstStandard:I"},
    {"tAttributSprache", "kAttribut:I kSprache:I cName:T cBeschreibung:T"},
    {"tFeldTyp", "kFeldTyp:K nDatenTyp:I cName:T"},
    // Customers
    {"tkunde",
     "kKunde:K cKundenNr:T nDebitorennr:I kKundenGruppe:I nZahlungsziel:I dErstellt:D cSperre:T kSprache:I "
     "fRabatt:R cHerkunft:T"},
    {"tAdresse",
     "kAdresse:K kKunde:I nStandard:I nTyp:I cFirma:T cAnrede:T cTitel:T cVorname:T cName:T cStrasse:T cPLZ:T "
     "cOrt:T cLand:T cISO:T cTel:T cFax:T cMobil:T cMail:T cUSTID:T cZusatz:T cAdressZusatz:T cBundesland:T"},
    {"trechnungsadresse",
     "kRechnungsAdresse:K kKunde:I cKundenNr:T cFirma:T cAnrede:T cTitel:T cVorname:T cName:T cStrasse:T cPLZ:T "
     "cOrt:T cLand:T cISO:T cTel:T cFax:T cMail:T cZusatz:T cZHaenden:T cAdressZusatz:T cBundesland:T"},
    {"tKundenGruppe", "kKundenGruppe:K cName:T fRabatt:R nNettoPreise:I"},
    {"tkontodaten",
     "kKontoDaten:K kKunde:I cBankName:T cBLZ:T cKontoNr:T cInhaber:T cIBAN:T cBIC:T nStandard:I"},
    // Credit notes
    {"tGutschrift",
     "kGutschrift:K cGutschriftNr:T kRechnung:I kKunde:I kFirma:I kPlattform:I kRechnungsAdresse:I dErstellt:D "
     "fPreis:R fMwSt:R cWaehrung:T fFaktor:R cErloeskonto:T cText:T nStorno:I nStornoTyp:I kSprache:I"},
    {"tGutschriftPos",
     "kGutschriftPos:K tGutschrift_kGutschrift:I kRechnungPosition:I kBestellPos:I tArtikel_kArtikel:I "
     "kGutschriftStueckliste:I cArtNr:T cString:T nAnzahl:R fVKPreis:R fVKNetto:R fRabatt:R fMwSt:R nSort:I "
     "nType:I cEinheit:T"},
    // Articles
    {"tArtikel",
     "kArtikel:K cArtNr:T cName:T kVaterArtikel:I kSteuerklasse:I kWarenGruppe:I cErloeskonto:T fEKNetto:R "
     "fVKNetto:R cTaric:T fArtGewicht:R fGewicht:R fBreite:R fHoehe:R fLaenge:R cBarcode:T cStueckliste:T "
     "kStueckliste:I cAktiv:T"},
    {"tStueckliste", "kStueckliste:I kArtikel:I fAnzahl:R"},
    {"tWarenGruppe", "kWarenGruppe:K cName:T"},
    // Own companies
    {"tFirma",
     "kFirma:K cName:T cUnternehmer:T cWWW:T cEMail:T cTel:T cFax:T cSTrasse:T cPLZ:T cOrt:T cLand:T cLandISO:T "
     "cUSTID:T cSteuerNr:T cAktiv:T cBIC:T cIBAN:T cBank:T"},
    {"tFirmaHistory", "kFirmaHistory:K kFirma:I cName:T cSTrasse:T cPLZ:T cOrt:T cLandISO:T cUSTID:T dGueltigAb:D"},
    {"tFirmaUStIdNr", "kFirmaUStIdNr:K kFirma:I cLandISO:T cUStId:T"},
    {"ebay_user", "kEbayUser:K kFirma:I Name:T cEmail:T"},
    // Payment, platforms, shipping
    {"tZahlungsart", "kZahlungsart:K cName:T cModulId:T nLastschrift:I nAusliefernVorZahlung:I cAktiv:T"},
    {"tZahlung", "kZahlung:K kBestellung:I kRechnung:I kZahlungsart:I cName:T dDatum:D fBetrag:R cHinweis:T"},
    {"tPlattform", "nPlattform:K cID:T cName:T nInet:I cWaehrung:T"},
    {"tversandart", "kVersandArt:K cName:T cAktiv:T"},
    {"tinetzahlungsinfo",
     "kInetZahlungsInfo:K kBestellung:I cBankName:T cBLZ:T cKontoNr:T cInhaber:T cIBAN:T cBIC:T cKartenNr:T"},
    {"tVersandInfo", "kVersandInfo:K kBestellung:I dVersanddatum:D cIdentCode:T"},
    // Warehouse
    {"tLieferschein", "kLieferschein:K kBestellung:I cLieferscheinNr:T dErstellt:D"},
    {"tLieferscheinPos", "kLieferscheinPos:K kLieferschein:I kBestellPos:I fAnzahl:R"},
    {"tWarenLagerAusgang", "kWarenLagerAusgang:K kLieferscheinPos:I kWarenLagerPlatz:I kArtikel:I fAnzahl:R dErstellt:D"},
    {"tWarenLagerPlatz", "kWarenLagerPlatz:K kWarenLager:I cName:T"},
    {"tWarenLager", "kWarenLager:K cName:T cKuerzel:T cStrasse:T cPLZ:T cOrt:T cLand:T cBundesland:T nAktiv:I"},
    // Countries and taxes
    {"tland", "cISO:T cName:T cEnglisch:T nEU:I cKontinent:T"},
    {"tsteuerzone", "kSteuerzone:K kFirma:I cLandISO:T cName:T"},
    {"tSteuerzoneland", "kSteuerzone:I cISO:T"},
    {"tSteuersatz",
     "kSteuersatz:K kSteuerzone:I kSteuerklasse:I fSteuersatz:R nPrio:I kStSchl:I kStSchlIGL:I kStSchlUStIGL:I"},
    {"tSteuerschluessel", "kSteuerschluessel:K cName:T cSteuerkonto:T nSchluesselnummer:I nAutomatik:I"},
    {"tSteuerklasse", "kSteuerklasse:K cName:T cStandard:T"},
    {"tWaehrung", "kWaehrung:K cEAMapping:T cName:T cNameHTML:T fFaktor:R nStandard:I"},
    {"tversion", "cVersion:T"},
    // Point of sale, purchase invoices
    {"POS_KassenBuch", "kKassenBuch:K kKasse:I dDatum:D fBetrag:R cText:T nTyp:I"},
    {"tEingangsRechnung",
     "kEingangsRechnung:K kLieferant:I kFirma:I cRechnungsNr:T dErstellt:D dBelegdatum:D fBetragBrutto:R "
     "cWaehrung:T nStatus:I"},
    {"tEingangsrechnungzusatzkosten", "kZusatzkosten:K cName:T"},
    // Amazon VCS invoice data (the program's extra indexes lie on OrderID)
    {"pf_amazon_vcs", "kAmazonVcs:K OrderID:T ShipmentID:T TransactionType:T InvoiceNumber:T dErstellt:D"},
    {"pf_amazon_vcs_history", "kAmazonVcsHistory:K OrderID:T InvoiceNumber:T dErstellt:D"},
};

// The column list is kept by hand because StandInTables reports view columns without parsing the
// SELECT, so it has to match the AS aliases of the statement.
struct TViewSpec
{
    const char* Name;
    const char* Columns;  // column names as the view delivers them
    const char* Select;
};

// Created after all tables. In the attribute view the field type picks the value column: 12.5 in
// fWertDecimal reads "12,5", substr keeps the first 19 characters of the stored date-time and so
// drops its ".SSS" part, and a type other than 0 to 3 gives NULL. In the catalogue view
// "Verkauf.tAuftrag" yields schema Verkauf and name tAuftrag, while "tkunde" yields dbo and
// tkunde. The ESCAPE makes the underscore literal (otherwise it would match any character), and
// the view leaves out its own row.
const TViewSpec kViews[] = {
    // The older invoice table as the newer ERP keeps it for compatibility. The
    // order of an invoice (a lookup per invoice) stands outside the inner join, so
    // that a statement which does not ask for it (the start-up's count of each
    // company's invoices) does not look it up for every invoice.
    {"DEPRECATED.vRechnung", "kRechnung kFirma dErstellt tBestellung_kBestellung cRechnungsNr kKunde",
     "SELECT x.kRechnung AS kRechnung, x.kFirma AS kFirma, x.dErstellt AS dErstellt, "
     "(SELECT p.kAuftrag FROM \"Rechnung.tRechnungPosition\" AS p WHERE p.kRechnung = x.kRechnung "
     "ORDER BY p.nSort LIMIT 1) AS tBestellung_kBestellung, x.cRechnungsNr AS cRechnungsNr, x.kKunde AS kKunde "
     "FROM (SELECT r.kRechnung AS kRechnung, fh.kFirma AS kFirma, r.dErstellt AS dErstellt, "
     "r.cRechnungsNr AS cRechnungsNr, r.kKunde AS kKunde "
     "FROM \"Rechnung.tRechnung\" AS r LEFT JOIN tFirmaHistory AS fh ON fh.kFirmaHistory = r.kFirmaHistory) AS x"},
    // The older order table as the newer ERP keeps it for compatibility.
    {"DEPRECATED.vBestellung", "kBestellung cBestellNr cInetBestellNr kKunde dErstellt nStorno",
     "SELECT a.kAuftrag AS kBestellung, a.cAuftragsNr AS cBestellNr, a.cExterneAuftragsnummer AS cInetBestellNr, "
     "a.kKunde AS kKunde, a.dErstellt AS dErstellt, a.nStorno AS nStorno FROM \"Verkauf.tAuftrag\" AS a"},
    // Order attributes with their value as text, as the older ERP stored them.
    {"DEPRECATED.vBestellungAttribute", "kBestellung cName cValue",
     "SELECT aa.kAuftrag AS kBestellung, ats.cName AS cName, "
     "CASE ft.nDatenTyp WHEN 0 THEN CAST(aas.nWertInt AS TEXT) "
     "WHEN 1 THEN replace(CAST(aas.fWertDecimal AS TEXT), '.', ',') "
     "WHEN 2 THEN aas.cWertVarchar "
     "WHEN 3 THEN substr(aas.dWertDateTime, 1, 19) END COLLATE NOCASE AS cValue "
     "FROM \"Verkauf.tAuftragAttribut\" AS aa "
     "JOIN \"Verkauf.tAuftragAttributSprache\" AS aas ON aas.kAuftragAttribut = aa.kAuftragAttribut "
     "AND aas.kSprache = 0 "
     "JOIN tAttribut AS at ON at.kAttribut = aa.kAttribut "
     "JOIN tAttributSprache AS ats ON ats.kAttribut = at.kAttribut AND ats.kSprache = 0 "
     "JOIN tFeldTyp AS ft ON ft.kFeldTyp = at.kFeldTyp"},
    // The server's table catalogue: schema and table name split from the
    // dotted names, compared without letter case as on the server.
    {"INFORMATION_SCHEMA.TABLES", "TABLE_CATALOG TABLE_SCHEMA TABLE_NAME TABLE_TYPE",
     "SELECT 'eazybusiness' COLLATE NOCASE AS TABLE_CATALOG, "
     "CASE WHEN instr(name, '.') > 0 THEN substr(name, 1, instr(name, '.') - 1) ELSE 'dbo' END "
     "COLLATE NOCASE AS TABLE_SCHEMA, "
     "CASE WHEN instr(name, '.') > 0 THEN substr(name, instr(name, '.') + 1) ELSE name END "
     "COLLATE NOCASE AS TABLE_NAME, "
     "CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END COLLATE NOCASE AS TABLE_TYPE "
     "FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite!_%' ESCAPE '!' "
     "AND name NOT LIKE 'INFORMATION!_SCHEMA.%' ESCAPE '!'"},
};

// Indexes on the columns the reader joins and selects on. The start-up's count
// of each company's invoices groups by the company, its VAT ids and its eBay
// account: with these in index order (one eBay account per company, as the
// stand-in keeps it) the rows come grouped and need no sorting.
struct TIndexSpec
{
    // Unique adds UNIQUE to the statement. It defaults to false, and only the last entry of
    // kIndexes sets it.
    const char* Table;
    const char* Columns;
    bool Unique = false;
};

// Each entry becomes index ix_standin_N, with N counting from 1 in array order, so inserting an
// entry renumbers those after it. The columns are pasted verbatim into the parentheses, and their
// order decides which lookups they serve: "kRechnung, nSort" serves a lookup by invoice that takes
// positions in nSort order, as the subquery of the invoice view does.
const TIndexSpec kIndexes[] = {
    {"Rechnung.tRechnung", "dErstellt"},
    {"Rechnung.tRechnung", "kFirmaHistory"},
    {"Rechnung.tRechnung", "kKunde"},
    {"Rechnung.tRechnungPosition", "kRechnung, nSort"},
    {"Rechnung.tRechnungPosition", "kStuecklisteRechnungPos"},
    {"Rechnung.tRechnungPosition", "kAuftragPosition"},
    {"Rechnung.tRechnungAdresse", "kRechnung, nTyp"},
    {"Rechnung.tRechnungStorno", "dStorniert"},
    {"Verkauf.tAuftrag", "cExterneAuftragsnummer"},
    {"Verkauf.tAuftrag", "kKunde"},
    {"Verkauf.tAuftragAdresse", "kAuftrag, nTyp"},
    {"Verkauf.tAuftragPosition", "kAuftrag, nSort"},
    {"Verkauf.tAuftragAttribut", "kAuftrag"},
    {"Verkauf.tAuftragAttributSprache", "kAuftragAttribut, kSprache"},
    {"tAttributSprache", "kAttribut, kSprache"},
    {"tAdresse", "kKunde, nStandard, nTyp"},
    {"tkontodaten", "kKunde"},
    {"tGutschrift", "dErstellt"},
    {"tGutschrift", "kRechnung"},
    {"tGutschriftPos", "tGutschrift_kGutschrift"},
    {"tArtikel", "cArtNr"},
    {"tFirmaHistory", "kFirma"},
    {"tFirmaUStIdNr", "kFirma, cUStId"},
    {"tZahlung", "kBestellung"},
    {"tinetzahlungsinfo", "kBestellung"},
    {"tVersandInfo", "kBestellung"},
    {"tLieferscheinPos", "kBestellPos"},
    {"tWarenLagerAusgang", "kLieferscheinPos"},
    {"tSteuerzoneland", "kSteuerzone, cISO"},
    {"tSteuersatz", "kSteuerzone, kSteuerklasse"},
    {"POS_KassenBuch", "dDatum"},
    {"ebay_user", "kFirma", true},
};

// Maps a type code to the declared SQLite type; any other code gives an empty string, and the
// column is then created with no declared type. K makes the column the rowid alias, so a row
// inserted without a key gets the next number. Date-time columns are declared TIMESTAMP but hold
// the text StandInDateTime produces.
QString DeclaredType(QChar code)
{
    switch (code.unicode()) {
    case 'K': return QStringLiteral("INTEGER PRIMARY KEY");
    case 'I': return QStringLiteral("INTEGER");
    case 'R': return QStringLiteral("REAL");
    case 'D': return QStringLiteral("TIMESTAMP");
    case 'T': return QStringLiteral("VARCHAR(255) COLLATE NOCASE");
    }
    return QString();
}

// Builds the list StandInTables caches: tables in kTables order, then views in kViews order. The
// Q_ASSERT on each item's colon and type code is checked only in debug builds.
QList<TStandInTable> BuildTableList()
{
    QList<TStandInTable> tables;
    for (const TTableSpec& spec : kTables) {
        TStandInTable table;
        table.Name = QString::fromLatin1(spec.Name);
        // SkipEmptyParts drops the empty items that a doubled blank would produce, for instance
        // where two joined literals both bring a blank to the join.
        const QStringList items = QString::fromLatin1(spec.Columns).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& item : items) {
            const int colon = item.indexOf(QLatin1Char(':'));
            Q_ASSERT(colon > 0 && colon + 1 < item.size());
            table.Columns.append({item.left(colon), DeclaredType(item.at(colon + 1))});
        }
        tables.append(table);
    }
    for (const TViewSpec& spec : kViews) {
        TStandInTable view;
        view.Name = QString::fromLatin1(spec.Name);
        view.IsView = true;
        const QStringList names = QString::fromLatin1(spec.Columns).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& name : names)
            view.Columns.append({name, QString()});
        tables.append(view);
    }
    return tables;
}

QString Quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Stores the text only when error is given and always returns false, so each failure path ends in
// a single return.
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

}  // namespace

// Built on the first call as a function-local static; later calls return the same list, and
// kTables and kViews are read only that once.
const QList<TStandInTable>& StandInTables()
{
    static const QList<TStandInTable> tables = BuildTableList();
    return tables;
}

// Gives an empty string for an invalid moment. Date and time are taken as the QDateTime holds
// them, without zone conversion, and zero-padded to a fixed width so that text order is time
// order: 9:07:02 with 45 ms becomes 09:07:02.045.
QString StandInDateTime(const QDateTime& moment)
{
    if (!moment.isValid())
        return QString();
    const QDate d = moment.date();
    const QTime t = moment.time();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second(), t.msec());
    return QString::fromLatin1(text);
}

// Each call takes a new number from the atomic counter (bellwyn-standin-0, bellwyn-standin-1 and
// so on), so calls get distinct connection names. On a failed open the handle is cleared before
// removeDatabase, because Qt warns and keeps the connection while a QSqlDatabase still refers to
// it. The caller then gets an invalid handle, with the file name and driver message in error.
QSqlDatabase OpenStandInConnection(const QString& file, QString* error)
{
    static QAtomicInteger<quint32> counter;
    const QString name = QStringLiteral("bellwyn-standin-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    if (!db.open()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(file, db.lastError().text());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return QSqlDatabase();
    }
    return db;
}

// An empty connection name marks a handle that holds no connection, such as the invalid one a
// failed open returns, and nothing happens then. Otherwise it closes the connection, drops the
// caller's handle and only then removes the name, in the same order as the failed open.
void CloseStandInConnection(QSqlDatabase& db)
{
    const QString name = db.connectionName();
    if (name.isEmpty())
        return;
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

// Requires an open connection and a file with no table or view; the count does not look at
// indexes. The whole statement list is built before anything runs, in the order tables, views,
// indexes.
bool CreateStandInSchema(QSqlDatabase& db, QString* error)
{
    if (!db.isOpen())
        return Fail(error, QStringLiteral("The database is not open"));
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view')")) || !q.next())
        return Fail(error, q.lastError().text());
    if (q.value(0).toInt() > 0)
        return Fail(error, QStringLiteral("%1 already holds tables").arg(db.databaseName()));
    // Releases the count's result so that the same query object can run the CREATE statements.
    q.finish();

    QStringList statements;
    for (const TStandInTable& table : StandInTables()) {
        if (table.IsView)
            continue;
        QStringList cols;
        for (const TStandInColumn& c : table.Columns)
            cols << c.Name + QLatin1Char(' ') + c.Type;
        statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(Quoted(table.Name), cols.join(QLatin1String(", ")));
    }
    for (const TViewSpec& spec : kViews)
        statements << QStringLiteral("CREATE VIEW %1 AS %2").arg(Quoted(QString::fromLatin1(spec.Name)),
                                                                 QString::fromLatin1(spec.Select));
    int n = 0;
    for (const auto& index : kIndexes) {
        statements << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                          .arg(index.Unique ? QStringLiteral("UNIQUE ") : QString(),
                               QStringLiteral("ix_standin_%1").arg(++n), Quoted(QString::fromLatin1(index.Table)),
                               QString::fromLatin1(index.Columns));
    }

    // transaction() returns false when no new transaction can begin, for example when the caller
    // already opened one. The statements then run in the caller's transaction, and rollback and
    // commit are left to the caller. With its own transaction, a failing statement rolls back
    // everything created so far, and the error holds both the driver's message and the statement
    // text.
    const bool ownTransaction = db.transaction();
    for (const QString& sql : statements) {
        if (!q.exec(sql)) {
            const QString text = QStringLiteral("%1\n%2").arg(q.lastError().text(), sql);
            if (ownTransaction)
                db.rollback();
            return Fail(error, text);
        }
    }
    if (ownTransaction && !db.commit())
        return Fail(error, db.lastError().text());
    return true;
}

// Opens a connection of its own on the file, closes it whether the build succeeds or fails, and
// returns the result of the build. A failed open leaves its message in error and returns false.
bool CreateStandInSchema(const QString& file, QString* error)
{
    QSqlDatabase db = OpenStandInConnection(file, error);
    if (!db.isValid())
        return false;
    const bool ok = CreateStandInSchema(db, error);
    CloseStandInConnection(db);
    return ok;
}
