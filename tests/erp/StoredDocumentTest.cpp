/*
 * Tests how stored documents map onto the three store tables and how TStoredDocumentReader reads
 * them back. The mapping tests check each field's column, table and kind against the layout
 * definitions. The reader tests fill a TOrderTables store in two ways: by column name through
 * AppendRow, or through the mapping with WriteTestDocument, AppendStoreRecord and
 * WriteStoreDocument. They then start a walk with Start, StartMonth or StartPeriod, call Next
 * until it returns false, and check Error. Read-ahead tests compare read-ahead walks with plain
 * ones and check that the store's connection keeps reading, writing and its locking mode around
 * them. Older-store tests use a bare database holding only some tables and columns.
 */
#include "erp/store/OrderTables.h"
#include "erp/store/StoreWriter.h"
#include "erp/store/StoredDocument.h"
#include "erp/store/StoredDocumentReader.h"
#include "support/MemoryDatabaseTest.h"
#include "tests/support/StoreDocuments.h"

#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>

// gtest finds PrintTo by argument-dependent lookup, so it must sit in QString's namespace, which
// is Qt's namespace when Qt is built with one. A failing EXPECT_EQ on two QStrings then prints the
// quoted text instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using H = THeadField;
using A = TAddressField;
using P = TPositionField;

// The kind of value a field holds, and the kind a store column of a layout needs.
enum class TKind { Text, Integer, Real, Boolean, Day, Other };

// Maps the position of the alternative held in the column's Member to a kind, so the order of the
// cases must follow the order of Member's alternatives. Index 5 counts as Integer because the
// issue level is stored as a number. Any index past 5 gives Other, and it still matches a layout
// column whose type also maps to Other.
template <typename TRecord, typename TField>
TKind KindOf(const TStoredColumn<TRecord, TField>& column)
{
    switch (column.Member.index()) {
    case 0: return TKind::Text;
    case 1: return TKind::Integer;
    case 2: return TKind::Real;
    case 3: return TKind::Boolean;
    case 4: return TKind::Day;
    case 5: return TKind::Integer;  // an issue level, stored as its number
    default: return TKind::Other;
    }
}

// Folds the database field types into the coarser kinds, so a field only has to match the family
// of its column, not its width. ftSmallint, ftWord and ftAutoInc columns all accept an Integer
// field, and a Day field fits both ftDate and ftDateTime. Any type not listed gives Other.
TKind KindOf(TDBFieldType type)
{
    switch (type) {
    case TDBFieldType::ftString: return TKind::Text;
    case TDBFieldType::ftSmallint:
    case TDBFieldType::ftInteger:
    case TDBFieldType::ftWord:
    case TDBFieldType::ftLargeint:
    case TDBFieldType::ftAutoInc: return TKind::Integer;
    case TDBFieldType::ftFloat: return TKind::Real;
    case TDBFieldType::ftBoolean: return TKind::Boolean;
    case TDBFieldType::ftDate:
    case TDBFieldType::ftDateTime: return TKind::Day;
    default: return TKind::Other;
    }
}

// Each column of the layout is one field of the record, of the column's kind, and no field is left over.
template <typename TField>
void ExpectMapsLayout(const QVector<TField>& fields, const TTableFieldDefs& layout, const char* table)
{
    // Keyed by the upper-cased name, so a layout name such as "Menge" and a mapped name in other
    // case meet on one key. If a layout repeats a name, QHash::insert keeps only the last kind.
    QHash<QString, TKind> columns;
    for (const RTableFieldDef& def : layout)
        columns.insert(def.Name.toUpper(), KindOf(def.FieldType));
    QSet<QString> mapped;
    // For each field, the column-name and table helpers must agree with its column record. The
    // column must exist in the layout and must not be claimed by an earlier field. A column absent
    // from the layout is looked up as Other, so its kind check also reports it.
    for (const TField field : fields) {
        const QString column = QString::fromLatin1(StoredColumn(field).Column).toUpper();
        EXPECT_EQ(StoredColumnName(field), QString::fromLatin1(StoredColumn(field).Column));
        EXPECT_EQ(QString::fromLatin1(StoredTable(field)), QString::fromLatin1(table));
        EXPECT_TRUE(columns.contains(column)) << table << " has no column " << qPrintable(column);
        EXPECT_FALSE(mapped.contains(column)) << table << "." << qPrintable(column) << " is mapped twice";
        EXPECT_EQ(KindOf(StoredColumn(field)), columns.value(column, TKind::Other)) << table << "." << qPrintable(column);
        mapped.insert(column);
    }
    // Once the checks above pass, every mapped name is a distinct layout column, so equal counts
    // mean no layout column is left without a field.
    EXPECT_EQ(mapped.size(), columns.size()) << table;
}

// One pass each for the order head, the addresses and the positions, against the layout their
// table is prepared from.
TEST(StoredDocumentMapping, EveryStoreColumnIsOneFieldOfItsKind)
{
    ExpectMapsLayout(AllHeadFields(), OrderFieldDefs(), "TORDER");
    ExpectMapsLayout(AllAddressFields(), AddressFieldDefs(), "TADRESS");
    ExpectMapsLayout(AllPositionFields(), ProductFieldDefs(), "TPRODUCT");
}

TEST(StoredDocumentMapping, DepositBookingAndAddressOfKind)
{
    TStoredPosition p;
    // Surrounding blanks still make a deposit booking, but a longer word that only starts with the
    // same text does not, and neither does an empty article number.
    for (const auto& [articleNo, deposit] : {std::pair{"Anzahlung", true}, std::pair{" Anzahlung ", true},
                                             std::pair{"Anzahlungsrechnung", false}, std::pair{"", false}}) {
        p.ArticleNo = QString::fromUtf8(articleNo);
        EXPECT_EQ(p.IsDepositBooking(), deposit) << articleNo;
    }
    TStoredDocument doc;
    // With no addresses at all, the lookup gives nullptr rather than a default address.
    EXPECT_EQ(doc.AddressOfKind(QStringLiteral("Rechnung")), nullptr);
    doc.Addresses.resize(3);
    doc.Addresses[0].Kind = QStringLiteral("Kunde");
    doc.Addresses[1].Kind = QStringLiteral("Rechnung");
    doc.Addresses[2].Kind = QStringLiteral("Rechnung");
    // Two addresses share the kind here; the first one in list order is the one returned.
    EXPECT_EQ(doc.AddressOfKind(QStringLiteral("Rechnung")), &doc.Addresses[1]);
}

// A store filled by column name, as the read fills it.
class StoredDocumentReaderTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so every test prepares the tables of its own
    // m_store.
    void SetUp() override { m_store.PrepareTables(true); }

    // Rows by column, for the tests of what the reader makes of the columns themselves.
    qint64 OrderRow(const QVariantMap& values) { return m_store.AppendRow(QStringLiteral("TORDER"), values); }
    // These helpers take store column names as keys; OrderRow hands back the new row's key, which
    // later shows up as the document's StoreKey.
    void PositionRow(const QVariantMap& values) { m_store.AppendRow(QStringLiteral("TPRODUCT"), values); }
    void AddressRow(const QVariantMap& values) { m_store.AppendRow(QStringLiteral("TADRESS"), values); }
    // Documents and their rows as the read writes them.
    qint64 Order(const THeadValues& values) { return WriteTestDocument(m_store, TTestDocument{values}); }
    // Position and Address build a record from field values and append it through the mapping,
    // while Order writes a whole test document and returns its key.
    void Position(const TPositionValues& values) { AppendStoreRecord(m_store, StorePosition(values)); }
    void Address(const TAddressValues& values) { AppendStoreRecord(m_store, StoreAddress(values)); }

    // Every document of a reader.
    QVector<TStoredDocument> ReadAll(TStoredDocumentReader& reader)
    {
        // Start has to succeed before Next is called. Next refills the one doc on each call, and
        // append copies it into docs. An empty Error after the loop means the walk ended because
        // no documents were left, not because a read failed.
        QVector<TStoredDocument> docs;
        EXPECT_TRUE(reader.Start()) << qPrintable(reader.Error());
        TStoredDocument doc;
        while (reader.Next(doc))
            docs.append(doc);
        EXPECT_EQ(reader.Error(), QString());
        return docs;
    }

    // Selects every field of head, addresses and positions, so nothing is left unread.
    static TStoredSelection Everything()
    {
        return {AllHeadFields(), AllAddressFields(), AllPositionFields()};
    }

    TOrderTables m_store;
};

// The fields the writers read come from the columns the read writes them to.
TEST_F(StoredDocumentReaderTest, FieldsComeFromTheirColumns)
{
    // Leading and trailing blanks, quotes, an ampersand, an apostrophe, a semicolon, CR LF,
    // non-ASCII letters and an emoji. The text must come back unchanged: not trimmed, escaped or
    // cut at the line break.
    const QString odd = QStringLiteral(" Müßig \"&\" 'Łódź';\r\nZeile 2 😀 ");
    // Rows keyed by store column names. "Datum" gets a date-time, "FehlerTyp" the number 20, and
    // "DatevKonto" 12345678901, which is above 2^31 - 1, so the field must keep 64 bits.
    const qint64 key = OrderRow({{"OID", "R17"}, {"kBestellung", 17}, {"Firma", odd}, {"UStID", "ATU12345678"},
                                 {"UStSource", "DE"}, {"UStTarget", "AT"}, {"Platform", "Amazon.de"},
                                 {"OrderNo", "RE-17"}, {"cInetOrder", "303-1"}, {"Type", "V"},
                                 {"Datum", QDateTime(QDate(2024, 2, 29), QTime(13, 14))},
                                 {"Bill2Datum", QDate(2023, 12, 31)}, {"Waehrung", "PLN"}, {"Kurs", 4.3125},
                                 {"Betrag", -119.5}, {"FirmenID", "2"}, {"BUStID", true}, {"RechNo", "R-17"},
                                 {"FehlerTyp", 20}, {"DatevKonto", qint64(12345678901)}, {"AbrZeitr", 24290}});
    AddressRow({{"OID", "R17"}, {"Typ", "Rechnung"}, {"Strasse", odd}, {"PLZ", "1010"}, {"Ort", "Wien"}, {"Land", "AT"},
                {"TermPay", 14}});
    PositionRow({{"OID", "R17"}, {"ArtNo", "A-1"}, {"Menge", 2.5}, {"PriceBrt", -59.75}, {"Steuer", 5.5},
                 {"Steuersatz", 3}, {"isEU", true}, {"isIGL", false}, {"Sachkonto", "8400"}});

    TStoredDocumentReader reader(m_store.Database(), Everything());
    const QVector<TStoredDocument> docs = ReadAll(reader);
    ASSERT_EQ(docs.size(), 1);
    const TStoredDocument& d = docs[0];
    // StoreKey is the key AppendRow handed back for the order row.
    EXPECT_EQ(d.StoreKey, key);
    const TStoredHead& h = d.Head;
    EXPECT_EQ(h.OID, "R17");
    EXPECT_EQ(h.ErpKey, 17);
    EXPECT_EQ(h.Company, odd);
    EXPECT_EQ(h.VatId, "ATU12345678");
    EXPECT_EQ(h.VatSource, "DE");
    EXPECT_EQ(h.VatTarget, "AT");
    EXPECT_EQ(h.Platform, "Amazon.de");
    EXPECT_EQ(h.OrderNo, "RE-17");
    EXPECT_EQ(h.InternetOrderNo, "303-1");
    EXPECT_EQ(h.Type, "V");
    // The 13:14 time in the column does not reach the field; only the day is kept.
    EXPECT_EQ(h.Date, QDate(2024, 2, 29));
    EXPECT_EQ(h.OriginalInvoiceDate, QDate(2023, 12, 31));
    EXPECT_EQ(h.Currency, "PLN");
    EXPECT_EQ(h.CurrencyRate, 4.3125);
    EXPECT_EQ(h.Amount, -119.5);
    EXPECT_EQ(h.CompanyKey, "2");
    EXPECT_TRUE(h.HasVatId);
    EXPECT_EQ(h.InvoiceNo, "R-17");
    // The stored number 20 reads back as TIssueLevel::Further.
    EXPECT_EQ(h.IssueLevel, TIssueLevel::Further);
    EXPECT_EQ(h.DebtorAccount, 12345678901);
    EXPECT_EQ(h.MonthIndex, 24290);
    // Columns never given a value read as NULL, and the date behind a NULL ShipDate is invalid.
    EXPECT_FALSE(h.IsNull(THeadField::Company));
    EXPECT_TRUE(h.IsNull(THeadField::ShipDate));
    EXPECT_FALSE(h.ShipDate.isValid());
    EXPECT_TRUE(h.IsNull(THeadField::Remark));

    ASSERT_EQ(d.Addresses.size(), 1);
    const TStoredAddress& a = d.Addresses[0];
    EXPECT_EQ(a.OID, "R17");
    EXPECT_EQ(a.Kind, "Rechnung");
    EXPECT_EQ(a.Street, odd);
    EXPECT_EQ(a.PostCode, "1010");
    EXPECT_EQ(a.City, "Wien");
    EXPECT_EQ(a.Country, "AT");
    EXPECT_EQ(a.PaymentDays, 14);
    EXPECT_TRUE(a.IsNull(TAddressField::Mail));

    ASSERT_EQ(d.Positions.size(), 1);
    const TStoredPosition& p = d.Positions[0];
    // The store assigned the position's key, so it is positive although the row gave none.
    EXPECT_GT(p.Id, 0);
    EXPECT_EQ(p.ArticleNo, "A-1");
    EXPECT_EQ(p.Quantity, 2.5);
    EXPECT_EQ(p.GrossPrice, -59.75);
    EXPECT_EQ(p.VatRate, 5.5);
    EXPECT_EQ(p.TaxKey, 3);
    EXPECT_TRUE(p.IsEU);
    EXPECT_FALSE(p.IsIntraEUDelivery);
    EXPECT_FALSE(p.IsNull(TPositionField::IsIntraEUDelivery));
    EXPECT_EQ(p.Ledger, "8400");
    // A NULL number reads as NULL with the field left at 0.
    EXPECT_TRUE(p.IsNull(TPositionField::Kind));
    EXPECT_EQ(p.Kind, 0);
}

// A record written through the mapping reads back field for field, NULLs included.
TEST_F(StoredDocumentReaderTest, RecordsWrittenThroughTheMappingReadBack)
{
    // Fields not set here keep their default values, which are written as they are unless marked
    // NULL.
    TStoredDocument doc;
    TStoredHead& h = doc.Head;
    h.OID = QStringLiteral("G5");
    h.Company = QStringLiteral("Ärger & \"Söhne\"\r\n");
    h.Date = QDate(2026, 11, 30);
    h.CurrencyRate = 0.1;
    h.IssueLevel = TIssueLevel::Error;
    h.AccountTransfer = true;
    h.Amount = 5.0;
    // Amount holds 5.0 but is marked NULL afterwards; the mark decides what is written.
    h.SetNull(THeadField::Amount);
    TStoredAddress& a = doc.Addresses.emplace_back();
    a.OID = h.OID;
    a.Kind = QStringLiteral("Lieferung");
    a.Country = QStringLiteral("FR");
    a.Fax = QStringLiteral("0221 1234");
    a.SetNull(TAddressField::Fax);
    for (int i = 0; i < 2; ++i) {
        TStoredPosition& p = doc.Positions.emplace_back();
        p.OID = h.OID;
        p.ArticleNo = QStringLiteral("P%1").arg(i);
        p.GrossPrice = -0.015 * (i + 1);
        p.TaxKey = i;
        p.IsIntraEUDelivery = i == 1;
        p.SetNull(TPositionField::Id);  // the store gives the key
    }

    WriteStoreDocument(m_store, TStoreDocument{doc, {}});

    TStoredDocumentReader reader(m_store.Database(), Everything());
    const QVector<TStoredDocument> docs = ReadAll(reader);
    ASSERT_EQ(docs.size(), 1);
    const TStoredDocument& back = docs[0];
    EXPECT_EQ(back.Head.OID, h.OID);
    EXPECT_EQ(back.Head.Company, h.Company);
    EXPECT_EQ(back.Head.Date, h.Date);
    EXPECT_EQ(back.Head.CurrencyRate, h.CurrencyRate);
    EXPECT_EQ(back.Head.IssueLevel, h.IssueLevel);
    EXPECT_TRUE(back.Head.AccountTransfer);
    // A field marked NULL is NULL whatever it holds; so are a null text and a null date.
    EXPECT_TRUE(back.Head.IsNull(THeadField::Amount));
    // The 5.0 is gone: a field read as NULL is left empty.
    EXPECT_EQ(back.Head.Amount, 0.0);
    EXPECT_TRUE(back.Head.IsNull(THeadField::VatId));
    EXPECT_TRUE(back.Head.IsNull(THeadField::DueDate));
    // A number not marked is written, 0 included.
    EXPECT_FALSE(back.Head.IsNull(THeadField::ErpKey));
    EXPECT_FALSE(back.Head.IsNull(THeadField::Discount));
    ASSERT_EQ(back.Addresses.size(), 1);
    EXPECT_EQ(back.Addresses[0].Kind, "Lieferung");
    EXPECT_EQ(back.Addresses[0].Country, "FR");
    EXPECT_TRUE(back.Addresses[0].IsNull(TAddressField::Fax));
    EXPECT_FALSE(back.Addresses[0].IsNull(TAddressField::PaymentDays));
    ASSERT_EQ(back.Positions.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.Positions[i].ArticleNo, doc.Positions[i].ArticleNo);
        EXPECT_EQ(back.Positions[i].GrossPrice, doc.Positions[i].GrossPrice);
        EXPECT_EQ(back.Positions[i].TaxKey, i);
        EXPECT_EQ(back.Positions[i].IsIntraEUDelivery, i == 1);
        EXPECT_FALSE(back.Positions[i].IsNull(TPositionField::Id));
    }
    // Keys grow in write order, so the first position written has the smaller key.
    EXPECT_LT(back.Positions[0].Id, back.Positions[1].Id);
}

// Each document gets its own rows, in key order, also where the list is sorted
// and where a document has none; only the selected fields are read.
TEST_F(StoredDocumentReaderTest, DetailRowsFollowTheirDocumentInListOrder)
{
    // Keys in the store: R1, R2 (no rows of its own), R3; sorted by name: R3, R1, R2.
    Order({{H::OID, "R1"}, {H::Company, "B"}, {H::MonthIndex, 24289}});
    Order({{H::OID, "R2"}, {H::Company, "C"}, {H::MonthIndex, 24290}});
    Order({{H::OID, "R3"}, {H::Company, "A"}, {H::MonthIndex, 24289}});
    // Positions of R1 and R3 are interleaved, and R9 has no order row. The reader must group rows
    // by OID, keep key order within each document and drop the orphan.
    Position({{P::OID, "R3"}, {P::ArticleNo, "3a"}});
    Position({{P::OID, "R1"}, {P::ArticleNo, "1a"}});
    Address({{A::OID, "R1"}, {A::Kind, "Rechnung"}});
    Position({{P::OID, "R3"}, {P::ArticleNo, "3b"}});
    Position({{P::OID, "R9"}, {P::ArticleNo, "of no document"}});
    Position({{P::OID, "R1"}, {P::ArticleNo, "1b"}});

    // One line per document: the OID, then its article numbers, then its address kinds.
    const auto shown = [](const QVector<TStoredDocument>& docs) {
        QStringList out;
        for (const TStoredDocument& d : docs) {
            QString line = d.Head.OID + QLatin1Char(':');
            for (const TStoredPosition& p : d.Positions)
                line += QLatin1Char(' ') + p.ArticleNo;
            for (const TStoredAddress& a : d.Addresses)
                line += QLatin1Char(' ') + a.Kind;
            out << line;
        }
        return out;
    };
    // Only OID, address kind and article number are selected; every other field must read as NULL.
    const TStoredSelection selection{{THeadField::OID}, {TAddressField::Kind}, {TPositionField::ArticleNo}};
    {
        TStoredDocumentReader reader(m_store.Database(), selection);
        // DocumentCount counts the order rows before any document is read.
        EXPECT_EQ(reader.DocumentCount(), 3);
        const QVector<TStoredDocument> docs = ReadAll(reader);
        EXPECT_EQ(shown(docs), QStringList({"R1: 1a 1b Rechnung", "R2:", "R3: 3a 3b"}));
        ASSERT_EQ(docs.size(), 3);
        // Company was stored as "B" for R1 but is not selected, so it reads as NULL and empty. The
        // same goes for the position's OID.
        EXPECT_TRUE(docs[0].Head.IsNull(THeadField::Company));
        EXPECT_EQ(docs[0].Head.Company, QString());
        EXPECT_TRUE(docs[0].Positions[0].IsNull(TPositionField::OID));
    }
    {
        // Sorted by Firma, the companies A, B, C give R3, R1, R2. The unknown column in the list
        // does not make Start fail or set an error.
        TStoredDocumentReader reader(m_store.Database(), selection, QStringLiteral("Firma;nosuchcolumn"));
        EXPECT_EQ(shown(ReadAll(reader)), QStringList({"R3: 3a 3b", "R1: 1a 1b Rechnung", "R2:"}));
    }
    {
        // Month by month, with the statements made once.
        TStoredDocumentReader reader(m_store.Database(), selection, StoredColumnName(THeadField::Company));
        // One reader serves several months. Each StartMonth starts a new walk over the orders
        // whose month column equals the index, sorted by company within it.
        const auto month = [&](qint64 index) {
            QVector<TStoredDocument> docs;
            EXPECT_TRUE(reader.StartMonth(index));
            TStoredDocument doc;
            while (reader.Next(doc))
                docs.append(doc);
            return shown(docs);
        };
        EXPECT_EQ(month(24289), QStringList({"R3: 3a 3b", "R1: 1a 1b Rechnung"}));
        EXPECT_EQ(month(24290), QStringList({"R2:"}));
        // A month with no documents still starts, and gives an empty list.
        EXPECT_EQ(month(1), QStringList());
        // Going back to a month already walked gives the same documents again.
        EXPECT_EQ(month(24289), QStringList({"R3: 3a 3b", "R1: 1a 1b Rechnung"}));
    }
    {
        // Without detail fields the detail tables are not read.
        TStoredDocumentReader reader(m_store.Database(), {{THeadField::OID}, {}, {}});
        EXPECT_EQ(shown(ReadAll(reader)), QStringList({"R1:", "R2:", "R3:"}));
    }
    {
        // A period in one pass: month by month, each in list order. A month that
        // is no whole number belongs to no month.
        OrderRow({{"OID", "R4"}, {"Firma", "0"}, {"AbrZeitr", 24289.5}});
        Order({{H::OID, "R5"}, {H::Company, "0"}, {H::MonthIndex, 24288}});
        TStoredDocumentReader reader(m_store.Database(), selection, StoredColumnName(THeadField::Company));
        const auto period = [&](qint64 first, qint64 last) {
            QVector<TStoredDocument> docs;
            EXPECT_TRUE(reader.StartPeriod(first, last));
            TStoredDocument doc;
            while (reader.Next(doc))
                docs.append(doc);
            return shown(docs);
        };
        // Both ends of the period are included. Documents come month by month, and by company
        // within a month: 24289 gives R3 (A) and R1 (B), then 24290 gives R2.
        EXPECT_EQ(period(24289, 24290), QStringList({"R3: 3a 3b", "R1: 1a 1b Rechnung", "R2:"}));
        EXPECT_EQ(period(24288, 24289), QStringList({"R5:", "R3: 3a 3b", "R1: 1a 1b Rechnung"}));
        // A period past every stored month starts but gives no documents.
        EXPECT_EQ(period(24291, 24299), QStringList());
    }
}

// The document handed back again holds the next document only: a field NULL
// there is empty, and it has no rows of the one before. Another document
// handed in is emptied, also outside the selection.
TEST_F(StoredDocumentReaderTest, ADocumentHandedBackHoldsNothingOfTheOneBefore)
{
    // Only R1 has a company, a date and position names. Reading R2 into the same document shows
    // whether values of R1 remain.
    Order({{H::OID, "R1"}, {H::Company, "A"}, {H::Date, QDate(2024, 5, 3)}});
    Order({{H::OID, "R2"}});
    Order({{H::OID, "R3"}, {H::Company, "C"}});
    Position({{P::OID, "R1"}, {P::ArticleNo, "1a"}, {P::Name, "eins"}});
    Position({{P::OID, "R1"}, {P::ArticleNo, "1b"}, {P::Name, "zwei"}});
    Position({{P::OID, "R2"}, {P::ArticleNo, "2a"}});
    Position({{P::OID, "R3"}, {P::ArticleNo, "3a"}});
    Position({{P::OID, "R3"}, {P::ArticleNo, "3b"}});
    TStoredDocumentReader reader(m_store.Database(), {{THeadField::OID, THeadField::Company, THeadField::Date},
                                                      {},
                                                      {TPositionField::ArticleNo, TPositionField::Name}});
    ASSERT_TRUE(reader.Start());
    TStoredDocument doc;
    ASSERT_TRUE(reader.Next(doc));
    EXPECT_EQ(doc.Head.Company, "A");
    EXPECT_EQ(doc.Positions.size(), 2);
    // The second Next reuses doc. R2 has no company, no date and one position without a name, so
    // all of R1's values and its second position must be gone.
    ASSERT_TRUE(reader.Next(doc));
    EXPECT_EQ(doc.Head.OID, "R2");
    EXPECT_TRUE(doc.Head.IsNull(THeadField::Company));
    EXPECT_EQ(doc.Head.Company, QString());
    EXPECT_FALSE(doc.Head.Date.isValid());
    ASSERT_EQ(doc.Positions.size(), 1);
    EXPECT_EQ(doc.Positions[0].ArticleNo, "2a");
    EXPECT_TRUE(doc.Positions[0].IsNull(TPositionField::Name));
    EXPECT_EQ(doc.Positions[0].Name, QString());

    // A document the reader never filled, with a Remark, a Taric and five positions, none of them
    // selected. After Next it must hold R3's two positions and nothing it held before.
    TStoredDocument other;
    other.Head.Remark = QStringLiteral("vom Aufrufer");
    other.Positions.resize(5);
    other.Positions[0].Taric = QStringLiteral("vom Aufrufer");
    ASSERT_TRUE(reader.Next(other));
    EXPECT_EQ(other.Head.OID, "R3");
    EXPECT_EQ(other.Head.Remark, QString());
    EXPECT_TRUE(other.Head.IsNull(THeadField::Remark));
    ASSERT_EQ(other.Positions.size(), 2);
    EXPECT_EQ(other.Positions[0].Taric, QString());
    EXPECT_EQ(other.Positions[1].ArticleNo, "3b");
}

// Reading ahead hands out the same documents in the same order, whatever the
// walk, also when a walk starts again before its end or ends early.
TEST_F(StoredDocumentReaderTest, ReadingAheadGivesTheSameDocuments)
{
    // Head fields include MonthIndex, and one field each from addresses and positions, so all
    // three tables are read ahead.
    const TStoredSelection selection{{THeadField::OID, THeadField::Company, THeadField::MonthIndex},
                                     {TAddressField::Kind},
                                     {TPositionField::ArticleNo}};
    {
        // A few short texts travel apart from a long walk's.
        Order({{H::OID, "A"}, {H::Company, "x"}});
        Position({{P::OID, "A"}, {P::ArticleNo, "1"}});
        TStoredDocumentReader reader(m_store.Database(), selection);
        reader.SetReadAhead(true);
        ASSERT_TRUE(reader.Start());
        TStoredDocument doc;
        ASSERT_TRUE(reader.Next(doc));
        EXPECT_EQ(doc.Head.OID, "A");
        EXPECT_EQ(doc.Head.Company, "x");
        ASSERT_EQ(doc.Positions.size(), 1);
        EXPECT_EQ(doc.Positions[0].ArticleNo, "1");
        EXPECT_FALSE(reader.Next(doc));
        // The tables are emptied so the 300 documents below are all the store holds.
        m_store.Database().exec(QStringLiteral("DELETE FROM TORDER"));
        m_store.Database().exec(QStringLiteral("DELETE FROM TPRODUCT"));
    }
    // Inside one transaction, R<i> gets company F(i%7), month 24289 + i%3, i%4 positions, and an
    // address unless i is a multiple of 5. For example, R7 gets F0, month 24290, positions 7-0 to
    // 7-2 and an address.
    m_store.Database().transaction();
    for (int i = 1; i <= 300; ++i) {
        const QString oid = QStringLiteral("R%1").arg(i);
        Order({{H::OID, oid}, {H::Company, QStringLiteral("F%1").arg(i % 7)}, {H::MonthIndex, 24289 + i % 3}});
        for (int p = 0; p < i % 4; ++p)
            Position({{P::OID, oid}, {P::ArticleNo, QStringLiteral("%1-%2").arg(i).arg(p)}});
        if (i % 5 != 0)
            Address({{A::OID, oid}, {A::Kind, "Rechnung"}});
    }
    m_store.Database().commit();
    const auto shown = [](const TStoredDocument& d) {
        QString line = d.Head.OID + QLatin1Char(' ') + d.Head.Company + QLatin1Char(':');
        for (const TStoredPosition& p : d.Positions)
            line += QLatin1Char(' ') + p.ArticleNo;
        for (const TStoredAddress& a : d.Addresses)
            line += QLatin1Char(' ') + a.Kind;
        return line;
    };
    // limit stops the loop early and leaves the reader in the middle of a walk; -1 reads to the
    // end. Error must stay empty either way.
    const auto walk = [&](TStoredDocumentReader& reader, const std::function<bool()>& start, int limit = -1) {
        QStringList out;
        EXPECT_TRUE(start()) << qPrintable(reader.Error());
        TStoredDocument doc;
        while ((limit < 0 || out.size() < limit) && reader.Next(doc))
            out << shown(doc);
        EXPECT_EQ(reader.Error(), QString());
        return out;
    };
    // Each comparison runs twice: once in key order and once sorted by company.
    for (const QString& sort : {QString(), StoredColumnName(THeadField::Company)}) {
        SCOPED_TRACE(sort.toStdString());
        TStoredDocumentReader plain(m_store.Database(), selection, sort);
        TStoredDocumentReader ahead(m_store.Database(), selection, sort);
        ahead.SetReadAhead(true);
        const QStringList all = walk(plain, [&] { return plain.Start(); });
        ASSERT_EQ(all.size(), 300);
        EXPECT_EQ(walk(ahead, [&] { return ahead.Start(); }), all);
        // The read-ahead reader did read ahead, so the equal lists above really compare the two
        // paths.
        EXPECT_TRUE(ahead.ReadsAhead());
        const QStringList period = walk(plain, [&] { return plain.StartPeriod(24289, 24291); });
        // The walk stops after ten documents. The next line restarts the same period on that
        // reader and must still give the whole list.
        EXPECT_EQ(walk(ahead, [&] { return ahead.StartPeriod(24289, 24291); }, 10), period.mid(0, 10));
        EXPECT_EQ(walk(ahead, [&] { return ahead.StartPeriod(24289, 24291); }), period);
        EXPECT_EQ(walk(ahead, [&] { return ahead.StartMonth(24290); }),
                  walk(plain, [&] { return plain.StartMonth(24290); }));
        // A reader that goes in the middle of its walk.
        TStoredDocumentReader early(m_store.Database(), selection, sort);
        early.SetReadAhead(true);
        // The reader is destroyed after three documents, while its read-ahead is still running.
        EXPECT_EQ(walk(early, [&] { return early.Start(); }, 3), all.mid(0, 3));
    }
}

// While a reader reads ahead, the store's own connection still reads; once it
// is closed, the store writes again and holds its file as before. Inside an open
// transaction the reader reads as it does without.
TEST_F(StoredDocumentReaderTest, WhileReadingAheadTheStoreStaysReadableAndAfterItWritable)
{
    // 500 orders give the read-ahead walk enough rows to still be running when the store is
    // queried.
    for (int i = 1; i <= 500; ++i)
        Order({{H::OID, QStringLiteral("R%1").arg(i)}});
    const auto lockingMode = [this] {
        QSqlQuery q(m_store.Database());
        return q.exec(QStringLiteral("PRAGMA locking_mode")) && q.next() ? q.value(0).toString() : QString();
    };
    EXPECT_EQ(lockingMode(), "exclusive");
    {
        TStoredDocumentReader reader(m_store.Database(), {{THeadField::OID}, {}, {}});
        reader.SetReadAhead(true);
        ASSERT_TRUE(reader.Start());
        ASSERT_TRUE(reader.ReadsAhead());
        TStoredDocument doc;
        ASSERT_TRUE(reader.Next(doc));
        // In the middle of the read-ahead walk, the store's own connection still answers a count.
        EXPECT_EQ(m_store.RowCount(QStringLiteral("TORDER")), 500);
        EXPECT_EQ(reader.DocumentCount(), 500);
        int count = 1;
        while (reader.Next(doc))
            ++count;
        EXPECT_EQ(count, 500);
        // Once the reader is closed, the store connection can write again, and the count shows the
        // new row.
        reader.Close();
        Order({{H::OID, "R501"}});
        EXPECT_EQ(m_store.RowCount(QStringLiteral("TORDER")), 501);
    }
    // Reading ahead leaves the connection's exclusive locking mode as it found it.
    EXPECT_EQ(lockingMode(), "exclusive");

    ASSERT_TRUE(m_store.Database().transaction());
    Order({{H::OID, "R502"}});
    TStoredDocumentReader inside(m_store.Database(), {{THeadField::OID}, {}, {}});
    inside.SetReadAhead(true);
    ASSERT_TRUE(inside.Start());
    // With a transaction open on the store connection, the reader does not read ahead. The count
    // of 502 includes R502, which is written but not yet committed.
    EXPECT_FALSE(inside.ReadsAhead());
    int count = 0;
    for (TStoredDocument doc; inside.Next(doc);)
        ++count;
    EXPECT_EQ(count, 502);
    m_store.Database().commit();
}

// A store file that loses its back part while a reader reads ahead in it (a
// failing disk or network drive, another program cutting it short): the rows
// there cannot be read, the reader says so, and the program goes on.
TEST_F(StoredDocumentReaderTest, AStoreCutShortWhileReadingAheadEndsTheWalkWithAnError)
{
    // 4000 documents with addresses and positions make the file larger than the 64 KiB asserted
    // below.
    constexpr int kDocuments = 4000;
    m_store.Database().transaction();
    for (int i = 1; i <= kDocuments; ++i) {
        const QString oid = QStringLiteral("R%1").arg(i);
        Order({{H::OID, oid}, {H::Company, QStringLiteral("Kundin %1").arg(i)}, {H::MonthIndex, 24290}});
        Position({{P::OID, oid}, {P::ArticleNo, oid}});
        Address({{A::OID, oid}, {A::Kind, "Rechnung"}, {A::City, QString::fromUtf8("Köln")}});
    }
    m_store.Database().commit();
    const QString file = m_store.Database().databaseName();
    TStoredDocumentReader reader(m_store.Database(), Everything());
    reader.SetReadAhead(true);
    ASSERT_TRUE(reader.Start()) << qPrintable(reader.Error());
    ASSERT_TRUE(reader.ReadsAhead());
    TStoredDocument doc;
    ASSERT_TRUE(reader.Next(doc));
    {
        // The file is cut to a quarter while the reader is reading ahead. The rest of the walk
        // must end early and report it in Error.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 64 * 1024);
        ASSERT_TRUE(f.resize(f.size() / 4));
    }
    int count = 1;
    while (reader.Next(doc))
        ++count;
    EXPECT_LT(count, kDocuments);
    EXPECT_TRUE(reader.Error().contains(QStringLiteral("konnten nicht gelesen werden"))) << qPrintable(reader.Error());
}

// A store made by an older program, without some columns and tables.
using OlderStoreTest = TMemoryDatabaseTest;

TEST_F(OlderStoreTest, MissingColumnsReadAsNull)
{
    // The older layout: TORDER has three columns, TPRODUCT has no article number or flags, and
    // there is no TADRESS table.
    Exec("CREATE TABLE TORDER (OID TEXT, FIRMA TEXT, DATUM TEXT)");
    Exec("CREATE TABLE TPRODUCT (ID INTEGER PRIMARY KEY, OID TEXT, PRICEBRT REAL)");
    Exec("INSERT INTO TORDER VALUES ('R1', 'Alt GmbH', '2019-07-01T00:00:00.000')");
    // R2 has a NULL company and a date column holding text that is not a date.
    Exec("INSERT INTO TORDER VALUES ('R2', NULL, 'kein Datum')");
    Exec("INSERT INTO TPRODUCT (OID, PRICEBRT) VALUES ('R1', 1.5)");

    TStoredDocumentReader reader(m_db, {{THeadField::OID, THeadField::Company, THeadField::Date, THeadField::VatSource},
                                        {TAddressField::Kind},
                                        {TPositionField::GrossPrice, TPositionField::IsIntraEUDelivery}});
    // A store without a file cannot be read ahead: it is read as it is without.
    reader.SetReadAhead(true);
    // Start succeeds although selected columns and the address table are missing.
    ASSERT_TRUE(reader.Start()) << qPrintable(reader.Error());
    EXPECT_FALSE(reader.ReadsAhead());
    TStoredDocument doc;
    ASSERT_TRUE(reader.Next(doc));
    EXPECT_EQ(doc.Head.Company, "Alt GmbH");
    EXPECT_EQ(doc.Head.Date, QDate(2019, 7, 1));
    // VatSource has no column, so it reads as NULL.
    EXPECT_TRUE(doc.Head.IsNull(THeadField::VatSource));
    // Without a TADRESS table, no addresses are read and no error is set.
    EXPECT_TRUE(doc.Addresses.isEmpty());
    ASSERT_EQ(doc.Positions.size(), 1);
    EXPECT_EQ(doc.Positions[0].GrossPrice, 1.5);
    // The missing IsIntraEUDelivery column reads as NULL, with the flag false.
    EXPECT_TRUE(doc.Positions[0].IsNull(TPositionField::IsIntraEUDelivery));
    EXPECT_FALSE(doc.Positions[0].IsIntraEUDelivery);
    ASSERT_TRUE(reader.Next(doc));
    EXPECT_TRUE(doc.Head.IsNull(THeadField::Company));
    // Text that is no date is no NULL, and no date either.
    EXPECT_FALSE(doc.Head.IsNull(THeadField::Date));
    EXPECT_FALSE(doc.Head.Date.isValid());
    EXPECT_TRUE(doc.Positions.isEmpty());
    EXPECT_FALSE(reader.Next(doc));
    EXPECT_EQ(reader.Error(), QString());
    // A store without the month column has no documents of any month.
    ASSERT_TRUE(reader.StartMonth(24289));
    EXPECT_FALSE(reader.Next(doc));
}

TEST_F(OlderStoreTest, NoDocumentsWithoutTheKeyColumnOrTable)
{
    // The database has no tables at all. The reader reports no documents and a count of 0, yet
    // Start succeeds, Next ends at once and Error stays empty.
    TStoredDocumentReader none(m_db, {AllHeadFields(), AllAddressFields(), AllPositionFields()});
    EXPECT_FALSE(none.HasDocuments());
    EXPECT_EQ(none.DocumentCount(), 0);
    TStoredDocument doc;
    ASSERT_TRUE(none.Start());
    EXPECT_FALSE(none.Next(doc));
    EXPECT_EQ(none.Error(), QString());

    // A TORDER table without the OID column holds a row, but the reader still finds no documents.
    Exec("CREATE TABLE TORDER (FIRMA TEXT)");
    Exec("INSERT INTO TORDER VALUES ('ohne Schlüssel')");
    TStoredDocumentReader keyless(m_db, {{THeadField::Company}, {}, {}});
    EXPECT_FALSE(keyless.HasDocuments());
    ASSERT_TRUE(keyless.Start());
    EXPECT_FALSE(keyless.Next(doc));
}

}  // namespace
