// The stand-in of an ERP before 1.6: the documents written in the newer tables
// are moved into the tables of the older generation.
#include "tools/DemoERPBuilder.h"

#include <QRegularExpression>

#include <algorithm>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Column lists of the older tables, in the short form of the schema:
// K key, I integer, R real, D date-time, T text.
struct TOlderTable
{
    // Table name, written unquoted into CREATE TABLE and also named by the index list below.
    const char* Name;
    // Space-separated name:code pairs in the short form above; each pair needs a colon followed by
    // a code letter, and the order here is the column order that the positional INSERT ... SELECT
    // statements in MakeOlderGeneration fill.
    const char* Columns;
};

// Each entry is created before any row is moved. The move statements insert without column lists,
// so each SELECT list must match the column order given here: tlieferadresse, for example, takes a
// key, a customer, the 13 shared address columns and cZusatz, 16 in all.
const TOlderTable kOlderTables[] = {
    {"tBestellung",
     "kBestellung:K tKunde_kKunde:I kFirma:I cType:T cBestellNr:T cInetBestellNr:T nPlatform:I fFaktor:R "
     "cWaehrung:T nUStFrei:I fGutschein:R dErstellt:D dLieferdatum:D dVersandt:D dBezahlt:D kZahlungsArt:I "
     "tVersandArt_kVersandArt:I cUstId:T cVersandlandISO:T cVersandlandWaehrung:T fVersandlandWaehrungFaktor:R "
     "kLieferAdresse:I kRechnungsAdresse:I tAdresse_kAdresse:I nStorno:I"},
    {"tRechnung",
     "kRechnung:K tBestellung_kBestellung:I kFirma:I kKunde:I cRechnungsNr:T dErstellt:D nZahlungsziel:I "
     "cBezahlt:T cErloeskonto:T nStorno:I"},
    {"tbestellpos",
     "kBestellPos:K tBestellung_kBestellung:I tArtikel_kArtikel:I cArtNr:T cString:T nAnzahl:R fVKPreis:R "
     "fVKNetto:R fRabatt:R fMwSt:R nType:I fEKNetto:R kBestellStueckliste:I nSort:I"},
    {"tBestellungEckDaten", "kBestellung:K fWert:R fWertNetto:R"},
    {"tBestellungAttribute", "kBestellung:I cName:T cValue:T"},
    {"tlieferadresse",
     "kLieferAdresse:K kKunde:I cFirma:T cAnrede:T cTitel:T cVorname:T cName:T cStrasse:T cPLZ:T cOrt:T cLand:T "
     "cISO:T cTel:T cFax:T cMail:T cZusatz:T"},
};

// Pairs of table and column list for the indexes built after the rows are moved; the second entry
// goes verbatim into the parentheses, so it may name several columns.
const char* const kOlderIndexes[][2] = {
    {"tBestellung", "cInetBestellNr"},
    {"tRechnung", "dErstellt"},
    {"tRechnung", "tBestellung_kBestellung"},
    {"tbestellpos", "tBestellung_kBestellung, nSort"},
    {"tBestellungAttribute", "kBestellung"},
};

// Maps one code letter to its SQL type; 'T' and any unknown letter fall to the case-insensitive
// text type.
QString ColumnType(QChar code)
{
    switch (code.unicode()) {
    // The K column becomes the row key of tBestellungEckDaten and tlieferadresse, which the INSERT
    // OR IGNORE statements rely on to skip a second row for the same order.
    case 'K': return QStringLiteral("INTEGER PRIMARY KEY");
    case 'I': return QStringLiteral("INTEGER");
    case 'R': return QStringLiteral("REAL");
    case 'D': return QStringLiteral("TIMESTAMP");
    default: return QStringLiteral("VARCHAR(255) COLLATE NOCASE");
    }
}

// Splits Columns on spaces and turns each name:code pair into name and type, so "kFirma:I" becomes
// "kFirma INTEGER", then joins the pairs with commas inside the CREATE TABLE text.
QString CreateStatement(const TOlderTable& table)
{
    QStringList columns;
    for (const QString& item : QString::fromLatin1(table.Columns).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int colon = item.indexOf(QLatin1Char(':'));
        columns << item.left(colon) + QLatin1Char(' ') + ColumnType(item.at(colon + 1));
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(QString::fromLatin1(table.Name), columns.join(QLatin1String(", ")));
}

// Address columns shared by the invoice, order and older address tables.
const QString kAddressColumns =
    QStringLiteral("cFirma, cAnrede, cTitel, cVorname, cName, cStrasse, cPLZ, cOrt, cLand, cISO, cTel, cFax, cMail");

// Qualifies each column of a list with a table alias, so "cFirma, cAnrede" with alias ra becomes
// "ra.cFirma, ra.cAnrede"; the list must use exactly ", " as separator.
QString Prefixed(const QString& alias, const QString& columns)
{
    QStringList out;
    for (const QString& c : columns.split(QStringLiteral(", ")))
        out << alias + QLatin1Char('.') + c;
    return out.join(QStringLiteral(", "));
}

}  // namespace

// Reads only the leading major.minor digits after trimming and reports true below 1.6: "1.5.3" and
// "0.9" give true, "1.6" and "2.0" give false, and a text without that leading form, such as "1",
// gives false.
bool StandInIsOlderGeneration(const QString& version)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = form.match(version.trimmed());
    if (!m.hasMatch())
        return false;
    const int major = m.captured(1).toInt();
    return major < 1 || (major == 1 && m.captured(2).toInt() < 6);
}

// Moves the documents written into the newer tables into the older tables, drops the newer ones
// and then records the version given. Each step stops at the first failing statement with the
// error and SQL kept through Fail; steps already run are not undone here.
bool TStandInWriter::MakeOlderGeneration(const QString& version)
{
    QSqlQuery q(m_Db);
    // Runs one statement on the shared query and turns a failure into false, with the database
    // error followed by the SQL text.
    const auto run = [&](const QString& sql) {
        if (q.exec(sql))
            return true;
        return Fail(QStringLiteral("%1\n%2").arg(q.lastError().text(), sql));
    };
    // Highest value of a key column, 0 for an empty table or a failed query; used to place derived
    // address keys above every existing one.
    const auto maxKey = [&](const QString& table, const QString& column) -> qint64 {
        QSqlQuery m(m_Db);
        if (m.exec(QStringLiteral("SELECT IFNULL(max(%1), 0) FROM %2").arg(column, table)) && m.next())
            return m.value(0).toLongLong();
        return 0;
    };
    // Ends the writer's cached statements before the schema changes under them.
    for (QSqlQuery& prepared : m_Prepared)
        prepared.finish();

    // Which order each invoice belongs to, as written (drafts are no documents there).
    if (!run(QStringLiteral("CREATE TEMP TABLE StandInInvoiceOrder (kRechnung INTEGER PRIMARY KEY, kAuftrag INTEGER)")))
        return false;
    // Only invoices recorded by AddInvoice in this writer appear here, drafts left out, so other
    // orders keep their own values through the LEFT JOIN in the order statement.
    q.prepare(QStringLiteral("INSERT INTO StandInInvoiceOrder VALUES (?, ?)"));
    for (auto it = m_Invoices.cbegin(); it != m_Invoices.cend(); ++it) {
        if (it->Draft)
            continue;
        q.addBindValue(it.key());
        q.addBindValue(it->Order);
        if (!q.exec())
            return Fail(q.lastError().text());
    }
    // Creating fails if a table of that name already exists, which ends the conversion before any
    // row is moved.
    for (const TOlderTable& table : kOlderTables)
        if (!run(CreateStatement(table)))
            return false;

    // Read before any address row is moved, so order 7 with 40 as the highest billing-address key
    // gets billing address 47, above every existing key; the customer-address keys are placed the
    // same way.
    const QString billingOffset = QString::number(maxKey(QStringLiteral("trechnungsadresse"), QStringLiteral("kRechnungsAdresse")));
    const QString addressOffset = QString::number(maxKey(QStringLiteral("tAdresse"), QStringLiteral("kAdresse")));
    // Name of the link table substituted into each statement; a JOIN on it keeps only non-draft
    // invoices, as for tRechnung and tbestellpos, while a LEFT JOIN keeps every order.
    const QString io = QStringLiteral("StandInInvoiceOrder");

    // Order matters: tBestellung and tlieferadresse must be filled before the tAdresse statement
    // joins them, and each table is filled first from the invoice, then by INSERT OR IGNORE from
    // the order, so the invoice's row wins. A position's unit price is its gross total over its
    // quantity, 23.80 over 2 giving 11.90, and 0 for a zero quantity; cBezahlt is 'Y' for payment
    // status 2, the value AddInvoice writes for paid invoices.
    const QStringList statements = {
        // Orders: the values the invoice carries win, as the newer statements read them from the invoice.
        QStringLiteral(
            "INSERT INTO tBestellung SELECT a.kAuftrag, a.kKunde, fh.kFirma, 'B', a.cAuftragsNr, "
            "IFNULL(r.cExterneAuftragsnummer, a.cExterneAuftragsnummer), IFNULL(r.kPlattform, a.kPlattform), a.fFaktor, "
            "IFNULL(r.cWaehrung, a.cWaehrung), a.nSteuereinstellung, 0, a.dErstellt, a.dVoraussichtlichesLieferdatum, "
            "IFNULL(e.dLetzterVersand, a.dAuslieferdatum), r.dValutadatum, IFNULL(r.kZahlungsArt, a.kZahlungsArt), "
            "IFNULL(r.kVersandArt, a.kVersandArt), IFNULL(r.cKundeUstId, a.cKundeUstId), "
            "IFNULL(r.cVersandlandISO, a.cVersandlandISO), a.cVersandlandWaehrung, a.fVersandlandWaehrungFaktor, "
            "a.kAuftrag, %1 + a.kAuftrag, %2 + a.kAuftrag, a.nStorno "
            "FROM \"Verkauf.tAuftrag\" AS a "
            "LEFT JOIN tFirmaHistory AS fh ON fh.kFirmaHistory = a.kFirmaHistory "
            "LEFT JOIN \"Verkauf.tAuftragEckdaten\" AS e ON e.kAuftrag = a.kAuftrag "
            "LEFT JOIN %3 AS io ON io.kAuftrag = a.kAuftrag "
            "LEFT JOIN \"Rechnung.tRechnung\" AS r ON r.kRechnung = io.kRechnung")
            .arg(billingOffset, addressOffset, io),
        QStringLiteral(
            "INSERT INTO tRechnung SELECT r.kRechnung, io.kAuftrag, fh.kFirma, r.kKunde, r.cRechnungsNr, r.dErstellt, "
            "r.nZahlungszielTage, CASE WHEN e.nZahlungStatus = 2 THEN 'Y' ELSE 'N' END, '', r.nStorno "
            "FROM \"Rechnung.tRechnung\" AS r JOIN %1 AS io ON io.kRechnung = r.kRechnung "
            "LEFT JOIN tFirmaHistory AS fh ON fh.kFirmaHistory = r.kFirmaHistory "
            "LEFT JOIN \"Rechnung.tRechnungEckdaten\" AS e ON e.kRechnung = r.kRechnung")
            .arg(io),
        // Positions keep the order position's key (credit-note positions and
        // delivery notes name it); the unit price carries the discount.
        QStringLiteral(
            "INSERT INTO tbestellpos SELECT p.kAuftragPosition, io.kAuftrag, p.kArtikel, p.cArtNr, p.cName, p.fAnzahl, "
            "CASE WHEN p.fAnzahl = 0 THEN 0 ELSE pe.fVKBruttoGesamt / p.fAnzahl END, p.fVKNetto, 0, p.fMwSt, p.nType, "
            "p.fEKNetto, IFNULL((SELECT h.kAuftragPosition FROM \"Rechnung.tRechnungPosition\" AS h "
            "WHERE h.kRechnungPosition = p.kStuecklisteRechnungPos), 0), p.nSort "
            "FROM \"Rechnung.tRechnungPosition\" AS p JOIN %1 AS io ON io.kRechnung = p.kRechnung "
            "LEFT JOIN \"Rechnung.tRechnungPositionEckdaten\" AS pe ON pe.kRechnungPosition = p.kRechnungPosition")
            .arg(io),
        QStringLiteral(
            "INSERT INTO tBestellungEckDaten SELECT io.kAuftrag, e.fVkBruttoGesamt, e.fVkNettoGesamt "
            "FROM %1 AS io JOIN \"Rechnung.tRechnungEckdaten\" AS e ON e.kRechnung = io.kRechnung")
            .arg(io),
        QStringLiteral("INSERT OR IGNORE INTO tBestellungEckDaten SELECT kAuftrag, fWertBrutto, fWertNetto "
                       "FROM \"Verkauf.tAuftragEckdaten\""),
        QStringLiteral("INSERT INTO tBestellungAttribute SELECT kBestellung, cName, cValue "
                       "FROM \"DEPRECATED.vBestellungAttribute\""),
        // Delivery and billing addresses of the order: the invoice's where there is one.
        QStringLiteral("INSERT INTO tlieferadresse SELECT io.kAuftrag, r.kKunde, %1, ra.cZusatz "
                       "FROM %2 AS io JOIN \"Rechnung.tRechnung\" AS r ON r.kRechnung = io.kRechnung "
                       "JOIN \"Rechnung.tRechnungAdresse\" AS ra ON ra.kRechnung = io.kRechnung AND ra.nTyp = 0")
            .arg(Prefixed(QStringLiteral("ra"), kAddressColumns), io),
        QStringLiteral("INSERT OR IGNORE INTO tlieferadresse SELECT a.kAuftrag, a.kKunde, %1, oa.cZusatz "
                       "FROM \"Verkauf.tAuftrag\" AS a "
                       "JOIN \"Verkauf.tAuftragAdresse\" AS oa ON oa.kAuftrag = a.kAuftrag AND oa.nTyp = 0")
            .arg(Prefixed(QStringLiteral("oa"), kAddressColumns)),
        QStringLiteral("INSERT INTO trechnungsadresse (kRechnungsAdresse, kKunde, cKundenNr, %1, cZusatz, cZHaenden) "
                       "SELECT %2 + io.kAuftrag, r.kKunde, r.cKundennr, %3, ra.cZusatz, ra.cAdresszusatz "
                       "FROM %4 AS io JOIN \"Rechnung.tRechnung\" AS r ON r.kRechnung = io.kRechnung "
                       "JOIN \"Rechnung.tRechnungAdresse\" AS ra ON ra.kRechnung = io.kRechnung AND ra.nTyp = 1")
            .arg(kAddressColumns, billingOffset, Prefixed(QStringLiteral("ra"), kAddressColumns), io),
        QStringLiteral("INSERT OR IGNORE INTO trechnungsadresse (kRechnungsAdresse, kKunde, cKundenNr, %1, cZusatz, "
                       "cZHaenden) SELECT %2 + a.kAuftrag, a.kKunde, k.cKundenNr, %3, oa.cZusatz, oa.cAdresszusatz "
                       "FROM \"Verkauf.tAuftrag\" AS a LEFT JOIN tkunde AS k ON k.kKunde = a.kKunde "
                       "JOIN \"Verkauf.tAuftragAdresse\" AS oa ON oa.kAuftrag = a.kAuftrag AND oa.nTyp = 1")
            .arg(kAddressColumns, billingOffset, Prefixed(QStringLiteral("oa"), kAddressColumns)),
        // The customer's VAT id of the delivery, kept as an address of the customer.
        QStringLiteral("INSERT INTO tAdresse (kAdresse, kKunde, nStandard, nTyp, cUSTID, %1) "
                       "SELECT b.tAdresse_kAdresse, b.tKunde_kKunde, 0, 0, a.cKundeUstId, %2 "
                       "FROM tBestellung AS b JOIN \"Verkauf.tAuftrag\" AS a ON a.kAuftrag = b.kBestellung "
                       "JOIN tlieferadresse AS la ON la.kLieferAdresse = b.kLieferAdresse")
            .arg(kAddressColumns, Prefixed(QStringLiteral("la"), kAddressColumns)),
    };
    for (const QString& sql : statements)
        if (!run(sql))
            return false;

    // Index names are numbered from 1; the first arg fills %1 with the number, and the second call
    // fills the remaining %2 and %3 with table and columns.
    int n = 0;
    for (const auto& index : kOlderIndexes)
        if (!run(QStringLiteral("CREATE INDEX ix_older_%1 ON %2 (%3)")
                     .arg(++n)
                     .arg(QString::fromLatin1(index[0]), QString::fromLatin1(index[1]))))
            return false;

    // The newer generation's tables and views are not there before 1.6.
    m_Prepared.clear();
    // m_Statements and m_Slots point into m_Prepared, so all three are emptied together; later
    // Insert calls, such as the one in SetVersion, then prepare against the older schema.
    m_Statements.clear();
    for (QSqlQuery*& slot : m_Slots)
        slot = nullptr;
    QStringList drops;
    // Finds the newer tables and views by their dotted name prefixes; the names are quoted when
    // dropped because they contain a dot.
    if (!q.exec(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view') AND "
                               "(name LIKE 'Rechnung.%' OR name LIKE 'Verkauf.%' OR name LIKE 'DEPRECATED.%')")))
        return Fail(q.lastError().text());
    while (q.next())
        drops << QStringLiteral("DROP %1 \"%2\"").arg(q.value(0).toString().toUpper(), q.value(1).toString());
    // Ends the read of sqlite_master before the DROP statements change it.
    q.finish();
    // Sorted so every DROP VIEW comes before every DROP TABLE; the comparator only orders views
    // before tables and leaves the rest in any order.
    std::sort(drops.begin(), drops.end(), [](const QString& a, const QString& b) {
        // Views first: they read the tables.
        return a.startsWith(QLatin1String("DROP VIEW")) && !b.startsWith(QLatin1String("DROP VIEW"));
    });
    for (const QString& sql : std::as_const(drops))
        if (!run(sql))
            return false;
    // The temporary link table goes last, then tversion is rewritten, so the version is only set
    // when every earlier step succeeded.
    return run(QStringLiteral("DROP TABLE StandInInvoiceOrder")) && SetVersion(version);
}
