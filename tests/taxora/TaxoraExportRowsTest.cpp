/*
 * Tests how the Taxora export turns one stored document into CSV rows through DocumentRows,
 * checking only the bytes it returns and writing no file. The helpers Pos, Adr and Doc build a
 * base document: Muster GmbH, a Vienna billing address, 5 March 2024, type O. Each test changes
 * that document before the call. Positions are grouped by VAT rate and EU flags, and each group
 * gives one row of 20 quoted fields, with amounts written with a decimal comma and text in
 * Windows-1252. TTaxoraGroups carries the decimal precision that position amounts are kept at
 * before they are summed.
 */
#include "taxora/TaxoraExport.h"
#include "taxrules/TaxFunctions.h"
#include "base/CodePage.h"

#include <gtest/gtest.h>

// PrintTo is placed in Qt's namespace so that gtest finds it through argument-dependent lookup and
// prints QString values as text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// By default a position is neither EU nor an intra-EU delivery and has no article number.
TStoredPosition Pos(double price, double quantity, double rate, bool eu = false, bool igl = false,
                    const QString& artNo = QString())
{
    TStoredPosition p;
    p.GrossPrice = price;
    p.Quantity = quantity;
    p.VatRate = rate;
    p.IsEU = eu;
    p.IsIntraEUDelivery = igl;
    p.ArticleNo = artNo;
    return p;
}

TStoredAddress Adr(const QString& kind, const QString& street, const QString& postCode, const QString& city,
                   const QString& country)
{
    TStoredAddress a;
    a.Kind = kind;
    a.Street = street;
    a.PostCode = postCode;
    a.City = city;
    a.Country = country;
    return a;
}

// Type defaults to O, the only type the export writes as Invoice; any other type becomes Credit.
TStoredDocument Doc(const QVector<TStoredPosition>& positions, const QString& type = QStringLiteral("O"))
{
    TStoredDocument d;
    d.Head.Company = QStringLiteral("Muster GmbH");
    d.Head.VatId = QStringLiteral("ATU98765432");
    d.Head.VatSource = QStringLiteral("DE");
    d.Head.Platform = QStringLiteral("Shop");
    d.Head.OrderNo = QStringLiteral("RE-4711");
    d.Head.InternetOrderNo = QStringLiteral("303-1234567-7654321");
    d.Head.Type = type;
    d.Head.Date = QDate(2024, 3, 5);
    d.Head.Currency = QStringLiteral("EUR");
    d.Addresses = {Adr(QStringLiteral("Rechnung"), QStringLiteral("Hauptstr. 1"), QStringLiteral("1010"),
                       QStringLiteral("Wien"), QStringLiteral("AT"))};
    d.Positions = positions;
    return d;
}

// Fields of a row (the test data holds no quote inside a field).
QStringList Fields(const QByteArray& row)
{
    // Latin-1 maps each byte to one character, so the Windows-1252 bytes of a row can be compared
    // with QString::fromLatin1 expectations.
    QString text = QString::fromLatin1(row);
    EXPECT_TRUE(text.startsWith('"') && text.endsWith('"')) << row.constData();
    // Strips the outer quotes and splits on the quote-comma-quote separator.
    text = text.mid(1, text.size() - 2);
    return text.split(QStringLiteral("\",\""));
}

// Rate, gross, net, VAT and type of each row.
QStringList Amounts(const QVector<QByteArray>& rows)
{
    QStringList out;
    for (const QByteArray& row : rows) {
        const QStringList f = Fields(row);
        // Fields 11 to 14 are rate, gross, net and VAT, and field 19 is the document type.
        EXPECT_EQ(f.size(), 20);
        if (f.size() == 20)
            out << (f[11] + " " + f[12] + " " + f[13] + " " + f[14] + " " + f[19]);
    }
    return out;
}

}  // namespace

TEST(TaxoraRows, GroupsAndAmounts)
{
    struct Case {
        const char* name;
        QVector<TStoredPosition> positions;
        const char* type;
        QStringList expected;
    };
    const Case cases[] = {
        {"19 % gross 119,00", {Pos(119.0, 1, 19)}, "O", {"19,0 119,00 100,00 19,00 Invoice"}},
        {"VAT 2.5 hundredths rounds to even", {Pos(0.15, 1, 20)}, "O", {"20,0 0,15 0,13 0,02 Invoice"}},
        {"VAT 3.5 hundredths rounds to even", {Pos(0.21, 1, 20)}, "O", {"20,0 0,21 0,17 0,04 Invoice"}},
        {"credit note", {Pos(-119.0, 1, 19)}, "V", {"19,0 -119,00 -100,00 -19,00 Credit"}},
        {"credit note, tie to even below zero", {Pos(-0.15, 1, 20)}, "V", {"20,0 -0,15 -0,13 -0,02 Credit"}},
        {"any type but O is a credit note", {Pos(10, 1, 0)}, "o", {"0,0 10,00 10,00 0,00 Credit"}},
        {"two rates, first occurrence order",
         {Pos(10.7, 1, 7), Pos(11.9, 2, 19), Pos(1.07, 10, 7)}, "O",
         {"7,0 21,40 20,00 1,40 Invoice", "19,0 23,80 20,00 3,80 Invoice"}},
        {"same rate, EU and not EU apart",
         {Pos(119, 1, 19), Pos(119, 1, 19, true), Pos(119, 1, 19, true, true)}, "O",
         {"19,0 119,00 100,00 19,00 Invoice", "19,0 119,00 100,00 19,00 Invoice",
          "19,0 119,00 100,00 19,00 Invoice"}},
        {"group summing to 0 gives no row",
         {Pos(50, 1, 19), Pos(-50, 1, 19), Pos(10.7, 1, 7)}, "O", {"7,0 10,70 10,00 0,70 Invoice"}},
        {"no positions", {}, "O", {}},
        {"zero amounts", {Pos(0, 3, 19), Pos(5, 0, 19)}, "O", {}},
        {"rate 5.5 %", {Pos(105.5, 1, 5.5)}, "O", {"5,5 105,50 100,00 5,50 Invoice"}},
        {"rate rounded half to even in tenths", {Pos(100, 1, 7.05)}, "O", {"7,0 100,00 93,46 6,54 Invoice"}},
        {"sum kept in fixed point, then hundredths half away from zero",
         {Pos(0.3333, 3, 19), Pos(0.0051, 1, 19)}, "O", {"19,0 1,01 0,85 0,16 Invoice"}},
        {"fractional quantity", {Pos(2.38, 2.5, 19)}, "O", {"19,0 5,95 5,00 0,95 Invoice"}},
        {"deposit rows are not summed again",
         {Pos(119, 1, 19), Pos(119, 1, 19, false, false, "Anzahlung")}, "O",
         {"19,0 119,00 100,00 19,00 Invoice"}},
        {"large amount", {Pos(1190000000.0, 1000, 19)}, "O",
         {"19,0 1190000000000,00 1000000000000,00 190000000000,00 Invoice"}},
    };
    TTaxoraExport exporter(QStringLiteral("/tmp/"), QStringLiteral("x"));
    // One groups object with four decimals is reused for every case, and each case still expects
    // only its own rows.
    TTaxoraGroups groups(4);
    for (const Case& c : cases) {
        const auto rows = exporter.DocumentRows(Doc(c.positions, QString::fromLatin1(c.type)), groups);
        // The case name is printed with any mismatch so the failing case can be found.
        EXPECT_EQ(Amounts(rows), c.expected) << c.name;
    }
}

// At four decimals the two 0.0040 positions add up to 0.0080, which gives a gross of 0.01. At two
// decimals each position is 0.00 on its own, so no row is written.
TEST(TaxoraRows, Precision)
{
    // The position amounts are kept with the ERP precision before they are summed.
    TTaxoraExport exporter(QStringLiteral("/tmp/"), QStringLiteral("x"));
    const TStoredDocument doc = Doc({Pos(0.004, 1, 19), Pos(0.004, 1, 19)});
    TTaxoraGroups precise(4);
    EXPECT_EQ(Amounts(exporter.DocumentRows(doc, precise)), QStringList{"19,0 0,01 0,01 0,00 Invoice"});
    TTaxoraGroups coarse(2);  // each position is 0 at two decimals and is left out
    EXPECT_TRUE(exporter.DocumentRows(doc, coarse).isEmpty());
}

TEST(TaxoraRows, VatHundredths)
{
    // The rate is given in tenths of a percent and the gross and VAT in hundredths.
    struct Case { qint32 rate; qint64 gross; qint64 vat; };
    // Example: rate 190 and gross 11900 give 11900 × 190 / 1190 = 1900. Gross 1 gives 0.16, which
    // rounds to 0. A negative rate is expected to give 0.
    const Case cases[] = {
        {190, 11900, 1900}, {200, 15, 2}, {200, 21, 4}, {200, -15, -2}, {200, -21, -4},
        {70, 107, 7}, {0, 12345, 0}, {190, 1, 0}, {190, -1, 0}, {-1000, 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VatOfGrossHundredths(c.rate, c.gross), c.vat) << c.rate << " " << c.gross;
}

TEST(TaxoraRows, AddressesAndFields)
{
    TTaxoraExport exporter(QStringLiteral("/tmp/"), QStringLiteral("x"));
    TTaxoraGroups groups(4);

    TStoredDocument doc = Doc({Pos(119, 1, 19)});
    doc.Addresses = {
        Adr(QStringLiteral("Kunde"), QStringLiteral("K-Str"), QStringLiteral("0"), QStringLiteral("K"), QStringLiteral("CH")),
        Adr(QStringLiteral("Rechnung"), QStringLiteral("Alt"), QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("BE")),
        Adr(QStringLiteral("Lieferung"), QStringLiteral("L-Str"), QStringLiteral("75001"), QStringLiteral("Paris"),
         QStringLiteral("FR")),
        Adr(QStringLiteral("Rechnung"), QStringLiteral("Hauptstr. 1"), QStringLiteral("1010"), QStringLiteral("Wien"),
         QStringLiteral("AT")),
        Adr(QStringLiteral("lieferung"), QString(), QString(), QString(), QStringLiteral("IT")),  // letter case matters
    };
    // Of the two Rechnung addresses the later one, Wien, fills fields 1 to 4. Lieferung gives
    // destination FR in field 9. Kunde and the lower-case lieferung are not used, and fields 10
    // and 18 stay empty.
    QStringList f = Fields(exporter.DocumentRows(doc, groups).value(0));
    EXPECT_EQ(f, (QStringList{"Muster GmbH", "Hauptstr. 1", "1010", "Wien", "AT", "ATU98765432", "RE-4711",
                              "05.03.2024", "DE", "FR", "", "19,0", "119,00", "100,00", "19,00", "EUR",
                              "303-1234567-7654321", "Shop", "", "Invoice"}));

    // Without a delivery address the billing country is the destination.
    doc.Addresses.remove(2);
    // Removing the Paris delivery address leaves only the lower-case one, which does not count, so
    // the destination falls back to AT.
    EXPECT_EQ(Fields(exporter.DocumentRows(doc, groups).value(0))[9], "AT");

    // Without a billing address fields 2 to 5 stay empty, the destination is the delivery country.
    doc.Addresses = {Adr(QStringLiteral("Lieferung"), QStringLiteral("L"), QStringLiteral("9"), QStringLiteral("X"),
                      QStringLiteral("PL"))};
    f = Fields(exporter.DocumentRows(doc, groups).value(0));
    EXPECT_EQ(f.mid(1, 4), (QStringList{"", "", "", ""}));
    EXPECT_EQ(f[9], "PL");

    // With no address at all and an invalid date, the address fields, the date and the destination
    // are all written empty.
    doc.Addresses.clear();
    doc.Head.Date = QDate();
    f = Fields(exporter.DocumentRows(doc, groups).value(0));
    EXPECT_EQ(f.mid(1, 4), (QStringList{"", "", "", ""}));
    EXPECT_EQ(f[7], "");
    EXPECT_EQ(f[9], "");
}

TEST(TaxoraRows, NoFieldBreaksTheLine)
{
    TTaxoraExport exporter(QStringLiteral("/tmp/"), QStringLiteral("x"));
    TTaxoraGroups groups(4);
    TStoredDocument doc = Doc({Pos(119, 1, 19)});
    doc.Head.Company = QStringLiteral("Der \"Laden\"\r\nGmbH");
    doc.Addresses = {Adr(QStringLiteral("Rechnung"), QStringLiteral("Weg \"5\""), QStringLiteral("12\n34"),
                      QStringLiteral("K\"öln"), QStringLiteral("D\"E"))};
    doc.Head.VatId = QStringLiteral("DE\"1");
    doc.Head.OrderNo = QStringLiteral("RE\r1");
    doc.Head.VatSource = QStringLiteral("D\u2028E");
    doc.Head.Currency = QStringLiteral("E\"UR");
    doc.Head.InternetOrderNo = QStringLiteral("A\"1\n");
    doc.Head.Platform = QStringLiteral("\"eBay\"");
    const QByteArray row = exporter.DocumentRows(doc, groups).value(0);
    EXPECT_FALSE(row.contains('\r'));
    EXPECT_FALSE(row.contains('\n'));
    // Quotes and line breaks inside values are removed, not escaped, so 20 fields give exactly 40
    // quotes. U+2028 in VatSource is removed as well.
    EXPECT_EQ(row.count('"'), 40);
    EXPECT_EQ(Fields(row), (QStringList{"Der LadenGmbH", "Weg 5", "1234", QString::fromLatin1("K\xf6ln"), "DE", "DE1", "RE1",
                                        "05.03.2024", "DE", "DE", "", "19,0", "119,00", "100,00", "19,00", "EUR",
                                        "A1", "eBay", "", "Invoice"}));
}

TEST(TaxoraRows, WholeLineInWindows1252)
{
    TTaxoraExport exporter(QStringLiteral("/tmp/"), QStringLiteral("x"));
    TTaxoraGroups groups(4);
    TStoredDocument doc = Doc({Pos(119, 1, 19)});
    doc.Head.Company = QStringLiteral("Müller & Söhne");
    doc.Addresses = {Adr(QStringLiteral("Rechnung"), QStringLiteral("Straße 1"), QStringLiteral("1"),
                      QStringLiteral("Łódź"), QStringLiteral("PL"))};
    doc.Head.Platform = QStringLiteral("Bücherkiste");
    doc.Head.InternetOrderNo = QStringLiteral("Nr–1 漢");
    doc.Head.Currency = QStringLiteral("€");
    const QByteArray row = exporter.DocumentRows(doc, groups).value(0);
    // ü, ö and ß keep their single Windows-1252 bytes; in Łódź only ó keeps its byte.
    EXPECT_TRUE(row.startsWith("\"M\xfcller & S\xf6hne\",\"Stra\xdf" "e 1\",\"1\",\"L\xf3" "dz\""));
    // The euro sign and the en dash map to their Windows-1252 bytes, and a character with no
    // mapping becomes a question mark.
    EXPECT_TRUE(row.contains(",\"\x80\",\"Nr\x96" "1 ?\",\"B\xfc" "cherkiste\","));
    EXPECT_FALSE(row.contains('\x1a'));
    EXPECT_FALSE(QString::fromLatin1(row).contains(QChar(0xC3)));  // no UTF-8 lead byte

    // Fields converted together stay apart, whatever they start or end with.
    doc.Head.Company = QStringLiteral("\u0301Anna e\u0301");
    doc.Addresses = {Adr(QStringLiteral("Rechnung"), QStringLiteral("\u0301"), QStringLiteral("\x1a"),
                      QStringLiteral("Ort\u0085\u2028"), QStringLiteral("\u00e9\u0300"))};
    doc.Head.Platform = QStringLiteral("\u0080");
    EXPECT_EQ(Fields(exporter.DocumentRows(doc, groups).value(0)),
              (QStringList{QString::fromLatin1("Anna \xe9"), "", "?", "Ort", QString::fromLatin1("\xe9"),
                           "ATU98765432", "RE-4711", "05.03.2024", "DE", QString::fromLatin1("\xe9"), "", "19,0",
                           "119,00", "100,00", "19,00", QString::fromLatin1("\x80"), "Nr\u0096" "1 ?", "?", "",
                           "Invoice"}));
}

TEST(TaxoraRows, BlindMasksVatIdAndShortensVcsNumbers)
{
    TTaxoraExport exporter(QStringLiteral("/tmp/"), QStringLiteral("x"));
    // With Blind set, the VAT id keeps its first two and last four characters and the expected
    // values fill the middle with ascending digits. Some order numbers are shortened, RE-4711
    // stays as it is, and empty values stay empty.
    exporter.Blind = true;
    TTaxoraGroups groups(4);
    struct Case { const char* vatId; const char* orderNo; const char* maskedVatId; const char* shownNo; };
    const Case cases[] = {
        {"ATU98765432", "INV-DE-ABC123-2023-1000", "AT123455432", "IDE23-1000"},
        {"DE123456789", "SIM-CN-FR-XYZ-2022-77", "DE123456789", "SCFR22-77"},
        {"DE98765432", "RE-4711", "DE12345432", "RE-4711"},
        {"FR987654321", "DE-123-2023-456", "FR123454321", "DE23-456"},
        {"12345678", "N/A_99", "12345678", "99"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        TStoredDocument doc = Doc({Pos(119, 1, 19)});
        doc.Head.VatId = QString::fromLatin1(c.vatId);
        doc.Head.OrderNo = QString::fromLatin1(c.orderNo);
        const QStringList f = Fields(exporter.DocumentRows(doc, groups).value(0));
        EXPECT_EQ(f.value(5), QString::fromLatin1(c.maskedVatId)) << c.vatId;
        EXPECT_EQ(f.value(6), QString::fromLatin1(c.shownNo)) << c.orderNo;
    }

    // With Blind turned off again, the VAT id and the order number pass through unchanged.
    exporter.Blind = false;
    TStoredDocument doc = Doc({Pos(119, 1, 19)});
    doc.Head.OrderNo = QStringLiteral("INV-DE-ABC123-2023-1000");
    const QStringList f = Fields(exporter.DocumentRows(doc, groups).value(0));
    EXPECT_EQ(f.value(5), "ATU98765432");
    EXPECT_EQ(f.value(6), "INV-DE-ABC123-2023-1000");
}

// Each field as the code-page helper writes it once the characters that would end
// the field are gone, at the head and at the tail of the row, in every row.
TEST(TaxoraRows, FieldsAsTheCodePageWritesThemInEveryRow)
{
    const QString texts[] = {
        QStringLiteral("plain ASCII ~!#$%&'()*+-./:;<=>?@[\\]^_`{|}"),
        QString::fromLatin1("Latin-1 \xa0\xa4\xb4\xc0\xdf\xe9\xf7\xff"),
        QStringLiteral("del \u007f tab \t nul") + QChar(0) + QStringLiteral("end"),
        QStringLiteral("sub \x1a and ") + QString::fromLatin1("\xe4"),
        QStringLiteral("C1 \u0080 \u0081 \u009f"),
        QStringLiteral("C1\u0080\u0081 in eight and a quote\"in eight"),
        QStringLiteral("breaks \" \r \n \v \f \u0085 \u2028 \u2029 gone"),
        QStringLiteral("code page \u20ac \u2013 \u0160 \u017e \u0178"),
        QStringLiteral("joined e\u0301 A\u030a, dropped \u0301"),
        QStringLiteral("replaced \u0141\u00f3d\u017a \u0150 \u6f22"),
        QStringLiteral(""),
    };
    TTaxoraExport exporter(QStringLiteral("/tmp/"), QStringLiteral("x"));
    TTaxoraGroups groups(4);
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The expected field is the text with these eight characters removed and only then
        // encoded, so the removal happens before the code-page conversion.
        QString kept = text;
        for (const QChar c : {QChar(u'"'), QChar(u'\r'), QChar(u'\n'), QChar(u'\v'), QChar(u'\f'),
                              QChar(0x0085), QChar(0x2028), QChar(0x2029)})
            kept.remove(c);
        const QByteArray expected = ToWindows1252(kept);
        // Three positions in three groups (19 %, 7 % and an intra-EU one at 0 %) give three rows,
        // and each row repeats the head fields.
        TStoredDocument doc = Doc({Pos(119, 1, 19), Pos(10.7, 1, 7), Pos(100, 1, 0, true, true)});
        doc.Head.Company = text;
        doc.Head.Currency = text;
        const QVector<QByteArray> rows = exporter.DocumentRows(doc, groups);
        ASSERT_EQ(rows.size(), 3);
        for (const QByteArray& row : rows) {
            // Company is field 0, and the destination is AT because the document has only the
            // billing address.
            EXPECT_TRUE(row.startsWith('"' + expected + "\",\"Hauptstr. 1\",\"1010\",\"Wien\",\"AT\",\"ATU98765432\","
                                                        "\"RE-4711\",\"05.03.2024\",\"DE\",\"AT\",\"\",\""))
                << row.toStdString();
            // Currency is field 15 of 20, so the same text is checked near the end of every row.
            EXPECT_TRUE(row.endsWith("\",\"" + expected + "\",\"303-1234567-7654321\",\"Shop\",\"\",\"Invoice\""))
                << row.toStdString();
        }
    }
}
