#include "taxora/TaxoraExport.h"
#include "tests/support/GoldenFile.h"

#include "erp/store/OrderTables.h"
#include "erp/store/StoredDocumentReader.h"
#include "base/AppEnv.h"
#include "settings/GlobalLocal.h"
#include "settings/Flags.h"
#include "base/Log.h"
#include "base/Progress.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/KillAtStep.h"
#include "tests/support/StoreDocuments.h"
#include "base/FileSetJournal.h"

#include <QDir>
#include <cerrno>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using H = THeadField;
using A = TAddressField;
using P = TPositionField;

QByteArray Fixture(const QString& name)
{
    return ReadAll(QStringLiteral(BELLWYN_FIXTURES_DIR "/taxora/") + name);
}

class TaxoraExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TAppEnv::SetDocumentsFolder(m_docs.path());
        SetLogFolder(m_docs.path());
        store.PrepareTables(true);
    }
    void TearDown() override
    {
        SetLogFolder(QString());
        TAppEnv::Reset();
    }

    QString Folder() const { return m_out.path() + QLatin1Char('/'); }
    QString Log() const { return QString::fromUtf8(ReadAll(m_docs.path() + QStringLiteral("/log.txt"))); }

    void AddDoc(const QString& oid, const THeadValues& values)
    {
        WriteTestDocument(store, TTestDocument{THeadValues{{H::OID, oid}} + values});
    }
    void AddPos(const QString& oid, double price, double quantity, double rate, bool eu = false, bool igl = false,
                const QString& artNo = QStringLiteral("A-1"))
    {
        AppendStoreRecord(store, StorePosition({{P::OID, oid}, {P::GrossPrice, price}, {P::Quantity, quantity},
                                                {P::VatRate, rate}, {P::IsEU, eu}, {P::IsIntraEUDelivery, igl},
                                                {P::ArticleNo, artNo}}));
    }
    void AddAddress(const QString& oid, const QString& typ, const QString& street, const QString& postcode,
                    const QString& city, const QString& country)
    {
        AppendStoreRecord(store, StoreAddress({{A::OID, oid}, {A::Kind, typ}, {A::Street, street},
                                               {A::PostCode, postcode}, {A::City, city}, {A::Country, country}}));
    }

    // The documents of the golden file "sample_0.csv".
    void FillSample()
    {
        // Domestic invoice with 19 % and 7 % and a deposit row of the read.
        AddDoc("1", {{H::Company, "Müller & Söhne \"Buch\"handel"}, {H::VatId, ""}, {H::VatSource, "DE"},
                     {H::Platform, "Shopware"}, {H::OrderNo, "RE-2024-0001"}, {H::InternetOrderNo, "W-100"},
                     {H::Type, "O"}, {H::Date, QDate(2024, 3, 1)}, {H::Currency, "EUR"}});
        AddAddress("1", "Kunde", "Kundenweg 1", "10115", "Berlin", "DE");
        AddAddress("1", "Rechnung", "Große Straße 5", "50667", "Köln", "DE");
        AddPos("1", 59.5, 2, 19);
        AddPos("1", 10.7, 1, 7);
        AddPos("1", 119, 1, 19, false, false, QStringLiteral("Anzahlung"));
        // Austrian customer, delivery to Italy, one group summing to 0, one at 0 % intra-EU.
        AddDoc("2", {{H::Company, "Ösi Handels GmbH"}, {H::VatId, "ATU98765432"}, {H::VatSource, "DE"},
                     {H::Platform, "Amazon.it"}, {H::OrderNo, "INV-IT-ABC123-2024-1000"},
                     {H::InternetOrderNo, "303-1111111-2222222"}, {H::Type, "O"}, {H::Date, QDate(2024, 3, 15)},
                     {H::Currency, "EUR"}});
        AddAddress("2", "Rechnung", "Ringstraße 1", "1010", "Wien", "AT");
        AddAddress("2", "Lieferung", "Via Roma 3", "00100", "Roma", "IT");
        AddPos("2", 122, 1, 22, true, false);
        AddPos("2", 0.15, 1, 20, true, false);
        AddPos("2", 5, 1, 19);
        AddPos("2", -5, 1, 19);
        AddPos("2", 100, 1, 0, true, true);
        // Credit note without billing address after a document with one.
        AddDoc("3", {{H::Company, "Jean Dupont"}, {H::VatSource, "DE"}, {H::Platform, "eBay"},
                     {H::OrderNo, "GU-2024-0007"}, {H::Type, "V"}, {H::Date, QDate(2024, 3, 31)}, {H::Currency, "EUR"}});
        AddAddress("3", "Lieferung", "Rue 1", "75001", "Paris", "FR");
        AddPos("3", -119, 1, 19);
        // A document without positions gives no row; it is named as not exported.
        AddDoc("4", {{H::Company, "Leer"}, {H::Type, "O"}, {H::Date, QDate(2024, 3, 31)}});
    }

    // Documents of every kind the rows know, enough for many batches of the
    // row threads: some without rows, some with letters the code page lacks,
    // with errors, with deposit rows, with a key another document has too.
    void FillMany(int count)
    {
        QSqlDatabase db = store.Database();
        db.transaction();
        for (int i = 0; i < count; ++i) {
            const QString oid = i % 97 == 96 ? QString::number(i) : QString::number(i + 1);
            AddDoc(oid, {{H::Company, i % 11 == 0 ? QStringLiteral("Œuvre Łódź %1").arg(i) : QStringLiteral("Kunde %1").arg(i)},
                         {H::VatId, i % 3 == 0 ? QStringLiteral("ATU%1").arg(10000000 + i) : QString()},
                         {H::VatSource, "DE"}, {H::Platform, i % 2 ? "Amazon.de" : "Shop"},
                         {H::OrderNo, i % 29 == 0 ? QStringLiteral(" ") : QStringLiteral("RE-%1").arg(i)},
                         {H::InternetOrderNo, QStringLiteral("303-%1").arg(i)}, {H::Type, i % 10 == 9 ? "V" : "O"},
                         {H::IssueLevel, i % 13 == 0 ? int(TIssueLevel::Error) : 0},
                         {H::Date, QDate(2024, 1, 1).addDays(i % 366)}, {H::Currency, "EUR"}});
            if (i % 4 != 0)
                AddAddress(oid, "Rechnung", QStringLiteral("Straße %1").arg(i), "50667", "Köln", "DE");
            if (i % 5 == 0)
                AddAddress(oid, "Lieferung", "Via Roma 3", "00100", "Roma", i % 10 ? "IT" : "");
            if (i % 17 == 0)
                continue;  // no positions, no row
            AddPos(oid, 59.5 + i, 2, 19);
            if (i % 2 == 0)
                AddPos(oid, 10.7, 1, 7, i % 4 == 0);
            if (i % 7 == 0)
                AddPos(oid, 100, 1, 0, true, true);
            if (i % 19 == 0)
                AddPos(oid, 119, 1, 19, false, false, QStringLiteral("Anzahlung"));
            if (i % 23 == 0)
                AddPos(oid, -59.5 - i, 2, 19);  // the 19 % group sums to 0
        }
        db.commit();
    }

    // The rows of the store's documents in the order of the document list, as
    // the export's title line and DocumentRows give them one document after the other.
    QByteArray RowsOneByOne()
    {
        QByteArray text = Fixture(QStringLiteral("title_only.csv"));
        TTaxoraExport exporter(Folder(), QStringLiteral("x"));
        TTaxoraGroups groups(4);
        TStoredDocumentReader reader(store.Database(), TTaxoraExport::ReadFields(), store.SortFields());
        TStoredDocument doc;
        EXPECT_TRUE(reader.Start());
        while (reader.Next(doc))
            for (const QByteArray& row : exporter.DocumentRows(doc, groups))
                text += row + "\r\n";
        EXPECT_TRUE(reader.Error().isEmpty());
        return text;
    }

    TOrderTables store;

private:
    QTemporaryDir m_docs;
    QTemporaryDir m_out;
};

}  // namespace

TEST_F(TaxoraExportTest, EmptyStoreGivesTitleLineOnly)
{
    TTaxoraExport exporter(Folder(), QStringLiteral("leer"));
    QStringList history;
    TNullProgress progress;
    const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(store, 4, &progress, &history);

    EXPECT_TRUE(result.Success) << result.Error.toStdString();
    EXPECT_EQ(result.DocumentCount, 0);
    const QString name = Folder() + QStringLiteral("leer_0.csv");
    EXPECT_EQ(result.Files, QStringList{name});
    EXPECT_EQ(history, (QStringList{name, QStringLiteral("Die Exportdatei wurde erfolgreich erzeugt")}));
    const QByteArray bytes = ReadAll(name);
    EXPECT_EQ(bytes.size(), 367);
    EXPECT_EQ(bytes, Fixture(QStringLiteral("title_only.csv")));
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList{QStringLiteral("leer_0.csv")});
    EXPECT_EQ(progress.Max(), 0);
}

TEST_F(TaxoraExportTest, UnpreparedStoreGivesTitleLineOnly)
{
    TOrderTables fresh;
    TTaxoraExport exporter(Folder().chopped(1), QStringLiteral("neu"));  // the delimiter is added
    const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(fresh, 4);
    EXPECT_TRUE(result.Success) << result.Error.toStdString();
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("neu_0.csv")), Fixture(QStringLiteral("title_only.csv")));
}

TEST_F(TaxoraExportTest, SampleMatchesGoldenFile)
{
    FillSample();
    TTaxoraExport exporter(Folder(), QStringLiteral("20240402-140509_id_20240301_20240331"));
    exporter.Blind = false;
    QStringList history;
    TNullProgress progress;
    const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(store, 4, &progress, &history);

    ASSERT_TRUE(result.Success) << result.Error.toStdString();
    EXPECT_EQ(result.DocumentCount, 3);
    EXPECT_EQ(result.Coverage.MissingDocuments, QStringList{"4"});
    EXPECT_EQ(progress.Max(), 4);
    EXPECT_EQ(progress.Position(), 4);
    EXPECT_EQ(progress.Text(), QStringLiteral("Daten -> CSV 31.03.2024"));
    const QString name = Folder() + QStringLiteral("20240402-140509_id_20240301_20240331_0.csv");
    EXPECT_EQ(history, (QStringList{name, QStringLiteral("Die Exportdatei wurde erzeugt")}));
    const QByteArray bytes = ReadAll(name);
    if (bytes != Fixture(QStringLiteral("sample_0.csv")))
        KeepActual(QStringLiteral("taxora_sample_0.csv"), bytes);
    EXPECT_EQ(bytes, Fixture(QStringLiteral("sample_0.csv")));
}

TEST_F(TaxoraExportTest, BlindMasksVatIdsAndShortensVcsNumbers)
{
    FillSample();
    // The caller sets it under "-BLIND".
    TTaxoraExport exporter(Folder(), QStringLiteral("blind"));
    EXPECT_FALSE(exporter.Blind);
    exporter.Blind = true;

    ASSERT_TRUE(exporter.ExportDocumentsToCsv(store, 4).Success);
    const QByteArray bytes = ReadAll(Folder() + QStringLiteral("blind_0.csv"));
    if (bytes != Fixture(QStringLiteral("sample_blind_0.csv")))
        KeepActual(QStringLiteral("taxora_sample_blind_0.csv"), bytes);
    EXPECT_EQ(bytes, Fixture(QStringLiteral("sample_blind_0.csv")));
    EXPECT_TRUE(bytes.contains("\"AT123455432\",\"IIT24-1000\""));
}

TEST_F(TaxoraExportTest, RowsFollowTheSortOrderAndTheirOwnDocument)
{
    // Positions and addresses appended out of document order still land in their document.
    AddDoc("B", {{H::Company, "Zweiter"}, {H::Platform, "a-Shop"}, {H::Type, "O"}, {H::Date, QDate(2024, 1, 2)}});
    AddDoc("A", {{H::Company, "Erster"}, {H::Platform, "b-Shop"}, {H::Type, "O"}, {H::Date, QDate(2024, 1, 1)}});
    AddPos("A", 10, 1, 0);
    AddPos("B", 20, 1, 0);
    AddAddress("B", "Rechnung", "B-Weg", "2", "B-Stadt", "BE");
    AddPos("A", 10.7, 1, 7);
    AddAddress("A", "Rechnung", "A-Weg", "1", "A-Stadt", "AT");

    auto lines = [&](const QString& base) {
        TTaxoraExport exporter(Folder(), base);
        EXPECT_TRUE(exporter.ExportDocumentsToCsv(store, 4).Success);
        QList<QByteArray> out = ReadAll(Folder() + base + QStringLiteral("_0.csv")).split('\n');
        out.removeFirst();  // title
        out.removeLast();   // after the last CR LF
        QStringList text;
        for (const QByteArray& l : out)
            text << QString::fromLatin1(l);
        return text;
    };

    const QStringList keyOrder = lines(QStringLiteral("key"));
    ASSERT_EQ(keyOrder.size(), 3);
    EXPECT_TRUE(keyOrder[0].startsWith("\"Zweiter\",\"B-Weg\",\"2\",\"B-Stadt\",\"BE\""));
    EXPECT_TRUE(keyOrder[0].contains("\"0,0\",\"20,00\""));
    EXPECT_TRUE(keyOrder[1].startsWith("\"Erster\",\"A-Weg\",\"1\",\"A-Stadt\",\"AT\""));
    EXPECT_TRUE(keyOrder[1].contains("\"0,0\",\"10,00\""));
    EXPECT_TRUE(keyOrder[2].contains("\"7,0\",\"10,70\""));

    store.SortBy(QStringLiteral("Platform"));
    EXPECT_EQ(lines(QStringLiteral("platform")), keyOrder);
    store.SortBy(QStringLiteral("Datum"));
    const QStringList byDate = lines(QStringLiteral("date"));
    ASSERT_EQ(byDate.size(), 3);
    EXPECT_EQ(byDate[0], keyOrder[1]);
    EXPECT_EQ(byDate[1], keyOrder[2]);
    EXPECT_EQ(byDate[2], keyOrder[0]);
}

TEST_F(TaxoraExportTest, LargeRunSplitsAfterTheDocument)
{
    // Documents of three rows each; a new file begins after the document that
    // takes the count past the limit, with its own title line.
    for (int i = 0; i < 12; ++i) {
        const QString oid = QString::number(i + 1);
        AddDoc(oid, {{H::Company, QStringLiteral("Kunde %1").arg(i + 1)}, {H::Type, "O"}, {H::Date, QDate(2024, 3, 1)}});
        AddPos(oid, 119, 1, 19);
        AddPos(oid, 107, 1, 7);
        AddPos(oid, 100, 1, 0);
    }
    TTaxoraExport exporter(Folder(), QStringLiteral("teil"));
    exporter.SplitBytes = 2000;
    QStringList history;
    const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(store, 4, nullptr, &history);
    ASSERT_TRUE(result.Success) << result.Error.toStdString();
    EXPECT_EQ(result.DocumentCount, 12);

    const QByteArray title = Fixture(QStringLiteral("title_only.csv"));
    QStringList names;
    int rows = 0;
    for (const QString& name : result.Files) {
        const QByteArray bytes = ReadAll(name);
        ASSERT_TRUE(bytes.startsWith(title)) << name.toStdString();
        const QList<QByteArray> lines = bytes.mid(title.size()).split('\n');
        const int fileRows = int(lines.size()) - 1;
        EXPECT_EQ(fileRows % 3, 0) << "rows of a document were split: " << name.toStdString();
        rows += fileRows;
        // Above the limit only by the rows of its last document.
        const qint64 textBytes = bytes.size() - 2 * (fileRows + 1);
        if (name != result.Files.last()) {
            EXPECT_GT(textBytes, 2000);
            EXPECT_LE(textBytes - lines.at(0).size() * 3, 2000);
        }
        names << QFileInfo(name).fileName();
    }
    EXPECT_EQ(rows, 36);
    ASSERT_GE(names.size(), 2);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], QStringLiteral("teil_%1.csv").arg(i));
    EXPECT_EQ(history.mid(0, names.size()), result.Files);
    EXPECT_EQ(history.last(), QStringLiteral("Es wurden %1 Dateien erzeugt").arg(names.size()));
}

TEST_F(TaxoraExportTest, SplitsAtSevenAndAHalfMillionBytes)
{
    // About 180 bytes a document: 42,000 documents pass 7,500,000 bytes once.
    QSqlDatabase db = store.Database();
    db.transaction();
    for (int i = 0; i < 42000; ++i) {
        const QString oid = QString::number(i + 1);
        AddDoc(oid, {{H::Company, QStringLiteral("Kunde Nummer %1").arg(i + 1)}, {H::VatId, "DE123456789"},
                     {H::OrderNo, QStringLiteral("RE-%1").arg(i + 1)}, {H::Type, "O"}, {H::Date, QDate(2024, 3, 1)},
                     {H::Currency, "EUR"}, {H::Platform, "Shop"}});
        AddPos(oid, 119, 1, 19);
        AddPos(oid, 107, 1, 7);
    }
    db.commit();

    TTaxoraExport exporter(Folder(), QStringLiteral("gross"));
    QStringList history;
    const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(store, 4, nullptr, &history);
    ASSERT_TRUE(result.Success) << result.Error.toStdString();
    ASSERT_EQ(result.Files.size(), 2);
    EXPECT_TRUE(result.Files[1].endsWith(QStringLiteral("gross_1.csv")));
    EXPECT_EQ(history.last(), QStringLiteral("Es wurden 2 Dateien erzeugt"));

    const QByteArray first = ReadAll(result.Files[0]);
    const int firstLines = int(first.count('\n'));
    const qint64 firstText = first.size() - 2 * firstLines;
    EXPECT_GT(firstText, 7500000);
    EXPECT_EQ((firstLines - 1) % 2, 0);  // both rows of each document in one file
    // The last document before the split ends the first file.
    const QByteArray second = ReadAll(result.Files[1]);
    EXPECT_TRUE(second.startsWith(Fixture(QStringLiteral("title_only.csv"))));
    EXPECT_EQ((firstLines - 1) + (second.count('\n') - 1), 84000);
    EXPECT_LE(firstText - 7500000, first.mid(first.lastIndexOf("\r\n", first.size() - 3)).size() * 2);
}

// The comparison with the documents of the read names them as a second reading
// of the store does: in the store's order, whatever the document list is sorted
// by, each document of a key that two documents share.
TEST_F(TaxoraExportTest, CoverageNamesTheDocumentsAsTheStoreHoldsThem)
{
    const int error = int(TIssueLevel::Error);
    const auto doc = [&](const QString& oid, const QString& number, int level, int day) {
        AddDoc(oid, {{H::OrderNo, number}, {H::IssueLevel, level}, {H::Type, "O"}, {H::Date, QDate(2024, 3, day)}});
    };
    doc("A", "RE-1", error, 5);
    AddPos("A", 119, 1, 19);
    doc("B", " ", 0, 1);  // no positions, no number: named by its key
    doc("C", "RE-3", error, 4);
    doc("D", "RE-4", error, 2);  // the positions of its key come later
    doc("E", " RE-5 ", error, 1);
    AddPos("E", 10.7, 1, 7);
    doc("D", "RE-6", 0, 3);
    AddPos("D", 100, 1, 0);
    doc("F", "GU-7", 1, 6);  // its positions sum to 0
    AddPos("F", 5, 1, 19);
    AddPos("F", -5, 1, 19);
    store.SortBy(QStringLiteral("Datum"));

    TTaxoraExport exporter(Folder(), QStringLiteral("x"));
    QStringList history;
    const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(store, 4, nullptr, &history);
    ASSERT_TRUE(result.Success) << result.Error.toStdString();
    EXPECT_EQ(result.DocumentCount, 3);
    EXPECT_EQ(result.Coverage.Written, 4);
    EXPECT_EQ(result.Coverage.ErrorDocuments, (QStringList{"RE-1", "RE-4", "RE-5"}));
    EXPECT_EQ(result.Coverage.MissingDocuments, (QStringList{"B", "RE-3", "GU-7"}));
    EXPECT_TRUE(result.Coverage.Unread.isEmpty());
    EXPECT_EQ(history.last(), QStringLiteral("Die Exportdatei wurde erzeugt"));

    const TExportCoverage again = ExportCoverage(store.Database(), {"A", "D", "E"});
    EXPECT_EQ(result.Coverage.Written, again.Written);
    EXPECT_EQ(result.Coverage.ErrorDocuments, again.ErrorDocuments);
    EXPECT_EQ(result.Coverage.MissingDocuments, again.MissingDocuments);
    EXPECT_EQ(result.Coverage.Lines(), again.Lines());
}

// A missing folder is made; one that cannot be made (a file stands in its
// place) fails without claiming success, naming the full path and the reason.
TEST_F(TaxoraExportTest, AMissingFolderIsMadeAndOneThatCannotBeFailsNamingPathAndReason)
{
    FillSample();
    QFile blocker(Folder() + QStringLiteral("belegt"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct {
        const char* Name;
        QString Folder;
        bool Written;
    } cases[] = {
        {"missing with its parent", Folder() + QStringLiteral("neu/fehlt"), true},
        {"a file in its place", Folder() + QStringLiteral("belegt"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTaxoraExport exporter(c.Folder + QLatin1Char('/'), QStringLiteral("x"));
        QStringList history;
        const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(store, 4, nullptr, &history);
        if (c.Written) {
            EXPECT_TRUE(result.Success) << result.Error.toStdString();
            EXPECT_EQ(result.Files, QStringList{c.Folder + QStringLiteral("/x_0.csv")});
            EXPECT_TRUE(QFile::exists(c.Folder + QStringLiteral("/x_0.csv")));
            continue;
        }
        EXPECT_FALSE(result.Success);
        EXPECT_EQ(result.Error, QStringLiteral("Die Datei \"") + c.Folder
                                    + QStringLiteral("/x_0.csv\" konnte nicht geschrieben werden: Das Verzeichnis <")
                                    + c.Folder + QStringLiteral("> kann nicht erstellt werden: <") + c.Folder
                                    + QStringLiteral("> ist eine Datei (") + qt_error_string(ENOTDIR) + QLatin1Char(')'));
        EXPECT_TRUE(result.Files.isEmpty());
        EXPECT_TRUE(history.isEmpty());
        EXPECT_TRUE(Log().contains(QStringLiteral("Taxora Export: ") + result.Error)) << Log().toStdString();
    }
}

// A run that fails at its second file leaves the folder as it was: neither the new
// first file beside an old second one, nor a new first file alone.
TEST_F(TaxoraExportTest, FailureInTheSecondFileLeavesTheFolderAsItWas)
{
    FillSample();
    {
        QFile old(Folder() + QStringLiteral("x_0.csv"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt 0");
    }
    // Something that is not a file stands where the second file must go.
    ASSERT_TRUE(QDir().mkpath(Folder() + QStringLiteral("x_1.csv")));
    TTaxoraExport exporter(Folder(), QStringLiteral("x"));
    exporter.SplitBytes = 100;
    QStringList history;
    const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(store, 4, nullptr, &history);
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Files.isEmpty());
    EXPECT_TRUE(history.isEmpty());
    EXPECT_TRUE(result.Error.contains(QStringLiteral("x_1.csv"))) << result.Error.toStdString();
    EXPECT_TRUE(QFileInfo(Folder() + QStringLiteral("x_1.csv")).isDir());
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("x_0.csv")), QByteArray("alt 0"));
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("x_0.csv")});
}

// A full disk at the second file: the old files of that name stay, the new first
// file does not appear, and the message names the full disk.
TEST_F(TaxoraExportTest, FullDiskAtTheSecondFileKeepsTheOldFilesAndSaysWhy)
{
    for (int i = 0; i < 400; ++i) {
        const QString oid = QString::number(i + 1);
        AddDoc(oid, {{H::Company, QStringLiteral("Kunde %1").arg(i + 1)}, {H::Type, "O"}, {H::Date, QDate(2024, 3, 1)}});
        AddPos(oid, 119, 1, 19);
        AddPos(oid, 107, 1, 7);
    }
    TSmallFileSystem small(Folder() + QStringLiteral("klein"), 48);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    const QString folder = small.Folder() + QLatin1Char('/');
    for (int i = 0; i < 2; ++i) {
        QFile old(folder + QStringLiteral("x_%1.csv").arg(i));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt " + QByteArray::number(i));
    }
    TTaxoraExport exporter(folder, QStringLiteral("x"));
    exporter.SplitBytes = 30000;
    QStringList history;
    const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(store, 4, nullptr, &history);
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Files.isEmpty());
    EXPECT_TRUE(history.isEmpty());
    EXPECT_TRUE(result.Error.contains(QString::fromUtf8("Der Datenträger ist voll."))) << result.Error.toStdString();
    EXPECT_FALSE(result.Error.contains(QStringLiteral("Unbekannter Fehler")));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("x_0.csv")), QByteArray("alt 0"));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("x_1.csv")), QByteArray("alt 1"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("x_0.csv"), QStringLiteral("x_1.csv")}));
    EXPECT_TRUE(Log().contains(QStringLiteral("Taxora Export: ") + result.Error)) << Log().toStdString();
}

TEST_F(TaxoraExportTest, ExistingFilesOfTheSameNameAreReplaced)
{
    {
        QFile old(Folder() + QStringLiteral("x_0.csv"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'a'));
        QFile other(Folder() + QStringLiteral("x.csv"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("bleibt");
    }
    TTaxoraExport exporter(Folder(), QStringLiteral("x"));
    ASSERT_TRUE(exporter.ExportDocumentsToCsv(store, 4).Success);
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("x_0.csv")), Fixture(QStringLiteral("title_only.csv")));
    EXPECT_EQ(ReadAll(Folder() + QStringLiteral("x.csv")), QByteArray("bleibt"));
}

// The rows are built in batches beside the export's thread and read in a
// thread of their own where the store allows it: whatever the number of
// threads, the files hold the rows in the order of the document list, split
// after the same documents, and the run counts the same documents.
TEST_F(TaxoraExportTest, RowsBuiltInBatchesKeepTheOrderOfTheDocuments)
{
    FillMany(4000);
    const QByteArray oneByOne = RowsOneByOne();
    ASSERT_GT(oneByOne.count('\n'), 4000);
    struct {
        const char* Name;
        int Threads;
        bool InTransaction;  // the store's own connection reads: no reading thread
    } cases[] = {
        {"no row threads", 0, false},
        {"one row thread", 1, false},
        {"three row threads", 3, false},
        {"three row threads, read on the export's thread", 3, true},
        {"no threads at all", 0, true},
    };
    QStringList firstSplit;
    TTaxoraExportResult first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.InTransaction) {
            ASSERT_TRUE(store.Database().transaction());
        }
        const QString folder = Folder() + QString::fromLatin1(c.Name) + QLatin1Char('/');
        TTaxoraExport whole(folder, QStringLiteral("ganz"));
        whole.RowThreads = c.Threads;
        TNullProgress progress;
        const TTaxoraExportResult result = whole.ExportDocumentsToCsv(store, 4, &progress);
        ASSERT_TRUE(result.Success) << result.Error.toStdString();
        ASSERT_EQ(result.Files.size(), 1);
        EXPECT_EQ(ReadAll(result.Files[0]), oneByOne);
        EXPECT_EQ(progress.Position(), 4000);
        EXPECT_EQ(progress.Text(), QStringLiteral("Daten -> CSV 05.12.2024"));

        TTaxoraExport split(folder, QStringLiteral("teil"));
        split.RowThreads = c.Threads;
        split.SplitBytes = 20000;
        const TTaxoraExportResult parts = split.ExportDocumentsToCsv(store, 4);
        if (c.InTransaction)
            store.Database().rollback();
        ASSERT_TRUE(parts.Success) << parts.Error.toStdString();
        ASSERT_GT(parts.Files.size(), 5);
        QStringList contents;
        for (const QString& name : parts.Files)
            contents << QString::fromLatin1(QFileInfo(name).fileName().toLatin1() + '\n' + ReadAll(name));
        EXPECT_EQ(result.DocumentCount, parts.DocumentCount);
        if (firstSplit.isEmpty()) {
            firstSplit = contents;
            first = parts;
            continue;
        }
        EXPECT_EQ(contents, firstSplit);
        EXPECT_EQ(parts.DocumentCount, first.DocumentCount);
        EXPECT_EQ(parts.Coverage.Written, first.Coverage.Written);
        EXPECT_EQ(parts.Coverage.ErrorDocuments, first.Coverage.ErrorDocuments);
        EXPECT_EQ(parts.Coverage.MissingDocuments, first.Coverage.MissingDocuments);
    }
    // The comparison gathered on the way names the documents as a second reading of the store does.
    QSet<QString> keys;
    TStoredDocumentReader reader(store.Database(), TTaxoraExport::ReadFields(), store.SortFields());
    TStoredDocument doc;
    TTaxoraGroups groups(4);
    TTaxoraExport exporter(Folder(), QStringLiteral("x"));
    ASSERT_TRUE(reader.Start());
    while (reader.Next(doc))
        if (!exporter.DocumentRows(doc, groups).isEmpty())
            keys.insert(doc.Head.OID);
    EXPECT_EQ(first.DocumentCount, keys.size());
    const TExportCoverage again = ExportCoverage(store.Database(), keys);
    EXPECT_EQ(first.Coverage.Written, again.Written);
    EXPECT_EQ(first.Coverage.ErrorDocuments, again.ErrorDocuments);
    EXPECT_EQ(first.Coverage.MissingDocuments, again.MissingDocuments);
    EXPECT_FALSE(again.MissingDocuments.isEmpty());
    EXPECT_FALSE(again.ErrorDocuments.isEmpty());
}

// A file that cannot be written in the middle of the run, while batches after
// it are read and built, fails the run as it does without threads: nothing is
// put in place, the message names the file, the documents written before count.
TEST_F(TaxoraExportTest, AFailureAmongTheBatchesFailsTheRunAndNamesTheFile)
{
    FillMany(1500);
    struct {
        const char* Name;
        int Threads;
        bool InTransaction;
    } cases[] = {
        {"no threads at all", 0, true},
        {"three row threads and a reading thread", 3, false},
    };
    qint32 documentCount = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = Folder() + QString::fromLatin1(c.Name) + QLatin1Char('/');
        // Something that is not a file stands where the eleventh file must go.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("x_10.csv")));
        if (c.InTransaction) {
            ASSERT_TRUE(store.Database().transaction());
        }
        TTaxoraExport exporter(folder, QStringLiteral("x"));
        exporter.RowThreads = c.Threads;
        exporter.SplitBytes = 20000;
        QStringList history;
        const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(store, 4, nullptr, &history);
        if (c.InTransaction)
            store.Database().rollback();
        EXPECT_FALSE(result.Success);
        EXPECT_TRUE(result.Files.isEmpty());
        EXPECT_TRUE(history.isEmpty());
        EXPECT_TRUE(result.Error.startsWith(QStringLiteral("Die Datei \"") + folder + QStringLiteral("x_10.csv\"")))
            << result.Error.toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("x_10.csv")).isDir());
        // The run failed in the middle of the documents, with batches before and after.
        EXPECT_GT(result.DocumentCount, 256);
        EXPECT_LT(result.DocumentCount, 1200);
        if (documentCount >= 0) {
            EXPECT_EQ(result.DocumentCount, documentCount);
        }
        documentCount = result.DocumentCount;
    }
}

// A store file that loses its back part while the export reads it ahead and
// builds its rows in threads (a failing disk, another program cutting it
// short): the export fails with the reader's reason, puts no file in place and
// claims nothing.
TEST_F(TaxoraExportTest, AStoreCutShortWhileTheRowThreadsWorkFailsTheRun)
{
    FillMany(12000);
    const QString file = store.Database().databaseName();
    // Cuts the store's file to a quarter when the first document is written.
    struct TCutter : TNullProgress {
        QString File;
        bool Cut = false;
        void SetPosition(int position) override
        {
            TNullProgress::SetPosition(position);
            if (Cut)
                return;
            Cut = true;
            QFile f(File);
            if (f.open(QIODevice::ReadWrite))
                f.resize(f.size() / 4);
        }
    } cutter;
    cutter.File = file;
    TTaxoraExport exporter(Folder(), QStringLiteral("x"));
    exporter.RowThreads = 3;
    QStringList history;
    const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(store, 4, &cutter, &history);
    ASSERT_TRUE(cutter.Cut);
    EXPECT_FALSE(result.Success);
    EXPECT_TRUE(result.Error.contains(QStringLiteral("konnten nicht gelesen werden"))) << qPrintable(result.Error);
    EXPECT_TRUE(result.Files.isEmpty());
    EXPECT_TRUE(history.isEmpty());
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_LT(cutter.Position(), 12000);
}

// The export killed at each step of the file writer in turn: at the next
// start the folder holds the files of the earlier export or all files of the
// new one, never a mix of both.
TEST_F(TaxoraExportTest, AKillWhileTheFilesArePutInPlaceLeavesTheOldOrTheNewFiles)
{
    for (int i = 0; i < 400; ++i) {
        const QString oid = QString::number(i + 1);
        AddDoc(oid, {{H::Company, QStringLiteral("Kunde %1").arg(i + 1)}, {H::Type, "O"}, {H::Date, QDate(2024, 3, 1)}});
        AddPos(oid, 119, 1, 19);
    }
    using TSnapshot = QMap<QString, QByteArray>;
    auto snapshot = [](const QString& folder) {
        TSnapshot files;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            files.insert(name, ReadAll(folder + name));
        return files;
    };
    auto run = [this](const QString& folder) {
        TTaxoraExport exporter(folder, QStringLiteral("x"));
        exporter.SplitBytes = 12000;
        QStringList history;
        return exporter.ExportDocumentsToCsv(store, 4, nullptr, &history).Success;
    };
    const QString elsewhere = Folder() + QStringLiteral("ganz/");
    ASSERT_TRUE(run(elsewhere));
    const TSnapshot after = snapshot(elsewhere);
    ASSERT_GE(after.size(), 3);
    const TSnapshot before{{QStringLiteral("x_0.csv"), "alt 0"}, {QStringLiteral("x_1.csv"), "alt 1"}};
    const QString folder = Folder() + QStringLiteral("export/");
    int finished = 0;
    for (int step = 1; step < 40 && finished == 0; ++step) {
        SCOPED_TRACE(step);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QFile f(folder + it.key());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(it.value());
        }
        const TKillRun killed = RunKilledAtStep(step, [&] { std::_Exit(run(folder) ? 0 : 5); });
        ASSERT_NE(killed.Result, TKillRun::Failed);
        if (killed.Result == TKillRun::Finished)
            finished = step;
        TFileSetJournal::Recover({folder});
        TSnapshot now = snapshot(folder);
        if (killed.Step == QLatin1String("written"))
            for (const QString& name : now.keys())
                if (name.startsWith(QLatin1Char('.')))
                    now.remove(name);
        EXPECT_TRUE(now == before || now == after) << killed.Step.toStdString() << ": "
                                                   << QStringList(now.keys()).join(',').toStdString();
    }
    EXPECT_GT(finished, 3);
}
