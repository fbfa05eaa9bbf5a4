/*
 * Checks the writer that produces the export file. Open creates the file and writes the quoted
 * title line. Lines are then added either through WriteLine or by putting bytes into Buffer() and
 * calling LinesAdded, and Close or Abort ends the file. BytesWritten counts every byte except the
 * CR LF line ends. Each case compares the file byte for byte with the title_only.csv fixture plus
 * what the case added. A failed Open creates nothing and reports through false returns and
 * ErrorString, and an aborted export leaves an earlier file of that name unchanged.
 */
#include "taxora/TaxoraFileExport.h"
#include "tests/support/GoldenFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Reads a reference file from the taxora folder under BELLWYN_FIXTURES_DIR, which must be a string
// literal so it joins the folder name inside QStringLiteral.
QByteArray Fixture(const QString& name)
{
    return ReadAll(QStringLiteral(BELLWYN_FIXTURES_DIR "/taxora/") + name);
}

}  // namespace

TEST(TaxoraFileExport, TitleLineIsWindows1252WithCrLf)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t_0.csv"));
    TTaxoraFileExport writer(QStringLiteral(","));
    ASSERT_TRUE(writer.Open(name));
    EXPECT_EQ(writer.BytesWritten, 365);  // 367 bytes in the file, CR LF not counted
    ASSERT_TRUE(writer.Close());

    const QByteArray bytes = ReadAll(name);
    EXPECT_EQ(bytes.size(), 367);
    EXPECT_EQ(bytes, Fixture(QStringLiteral("title_only.csv")));
    // Each non-ASCII character in the titles is a single byte here, so a multi-byte UTF-8 form of
    // the same text would not match these checks.
    EXPECT_TRUE(bytes.contains("\"Anschrift des Kunden Stra\xdf" "e + HNr.\""));
    EXPECT_TRUE(bytes.contains("\"W\xe4hrung\""));
    EXPECT_TRUE(bytes.endsWith("\"Type\"\r\n"));
}

TEST(TaxoraFileExport, DataLinesCountWithoutLineEnd)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t_0.csv"));
    TTaxoraFileExport writer(QStringLiteral(","));
    ASSERT_TRUE(writer.Open(name));
    const qint64 title = writer.BytesWritten;
    const QByteArray line(100, 'x');
    ASSERT_TRUE(writer.WriteLine(line));
    // A 100-byte line adds exactly 100, and the CR LF that follows it in the file is left out of
    // the count. The next line is 8 bytes: two quotes and six name bytes, with the non-ASCII byte
    // counted once.
    EXPECT_EQ(writer.BytesWritten, title + 100);
    ASSERT_TRUE(writer.WriteLine("\"M\xfcller\""));  // bytes go out as given
    EXPECT_EQ(writer.BytesWritten, title + 100 + 8);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadAll(name), Fixture(QStringLiteral("title_only.csv")) + line + "\r\n\"M\xfcller\"\r\n");
}

// Lines given one by one and several at once (built in the writer's buffer) reach the file in their order,
// also past the pieces the writer gathers before it writes.
TEST(TaxoraFileExport, LinesInBlocksCountWithoutLineEnds)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t_0.csv"));
    TTaxoraFileExport writer(QStringLiteral(","));
    ASSERT_TRUE(writer.Open(name));
    QByteArray expected = Fixture(QStringLiteral("title_only.csv"));
    qint64 text = writer.BytesWritten;
    for (int i = 0; i < 5000; ++i) {
        // Each line is the quoted index, a comma and 90 copies of one letter, so lines differ and
        // any reordering shows in the final comparison.
        const QByteArray line = "\"" + QByteArray::number(i) + "\"," + QByteArray(90, char('a' + i % 26));
        if (i % 3 == 0) {
            ASSERT_TRUE(writer.WriteLine(line));
            expected += line + "\r\n";
            text += line.size();
        } else {
            // For i = 1 the line is 94 bytes and the block is 94 + 2 + 95 + 2 = 193 bytes, and
            // BytesWritten must grow by 189, which is the block less its four line-end bytes.
            const QByteArray block = line + "\r\n" + line + "x\r\n";
            // Bytes placed in the buffer directly must be followed by LinesAdded with their size
            // and line count, and the writer counts them without one line end per line.
            writer.Buffer() += block;
            ASSERT_TRUE(writer.LinesAdded(block.size(), 2));
            expected += block;
            text += 2 * line.size() + 1;
        }
        ASSERT_EQ(writer.BytesWritten, text);
    }
    ASSERT_GT(expected.size(), 800000);
    ASSERT_TRUE(writer.Close());
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both large buffers.
    EXPECT_TRUE(ReadAll(name) == expected);
}

TEST(TaxoraFileExport, OpenReplacesExistingFileAndCanBeReused)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("t_0.csv"));
    const QString second = dir.filePath(QStringLiteral("t_1.csv"));
    {
        QFile old(first);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is far longer than the new file, so leftover bytes would show if Open
        // did not replace it.
        old.write(QByteArray(5000, 'o'));
    }
    TTaxoraFileExport writer(QStringLiteral(","));
    ASSERT_TRUE(writer.Open(first));
    ASSERT_TRUE(writer.WriteLine("a"));
    ASSERT_TRUE(writer.Close());
    // Opening again after Close starts a new file and sets BytesWritten back to the title's 365.
    ASSERT_TRUE(writer.Open(second));
    EXPECT_EQ(writer.BytesWritten, 365);
    ASSERT_TRUE(writer.Close());

    const QByteArray title = Fixture(QStringLiteral("title_only.csv"));
    EXPECT_EQ(ReadAll(first), title + "a\r\n");
    EXPECT_EQ(ReadAll(second), title);
}

TEST(TaxoraFileExport, SeparatorOnlyBetweenTitles)
{
    TTaxoraFileExport writer(QStringLiteral(";"));
    const QByteArray header = writer.HeaderLine();
    EXPECT_TRUE(header.startsWith("\"Vorname, Name des Kunden\";\"Anschrift"));
    // The separator stands only between quoted titles, never at either end; the comma inside the
    // first title is quoted text, not a separator.
    EXPECT_EQ(header.count(';'), 19);
}

TEST(TaxoraFileExport, FailuresAreReportedAndLeaveNoFile)
{
    QTemporaryDir dir;
    // A folder that cannot be made: a file stands in its place.
    const QString blocker = dir.filePath(QStringLiteral("belegt"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString blocked = blocker + QStringLiteral("/t_0.csv");
    TTaxoraFileExport writer(QStringLiteral(","));
    EXPECT_FALSE(writer.Open(blocked));
    // The message names the blocking path both as the folder to create and as the file in its way;
    // only this beginning is compared.
    EXPECT_TRUE(writer.ErrorString().startsWith(QStringLiteral("Das Verzeichnis <") + blocker
                                                + QStringLiteral("> kann nicht erstellt werden: <") + blocker
                                                + QStringLiteral("> ist eine Datei (")))
        << writer.ErrorString().toStdString();
    // After a failed Open, both WriteLine and Close return false, and no file appears at the
    // target.
    EXPECT_FALSE(writer.WriteLine("a"));
    EXPECT_FALSE(writer.Close());
    EXPECT_FALSE(QFile::exists(blocked));

    // An export that stops half way keeps the earlier file of that name.
    const QString name = dir.filePath(QStringLiteral("t_0.csv"));
    {
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt");
    }
    {
        TTaxoraFileExport aborted(QStringLiteral(","));
        ASSERT_TRUE(aborted.Open(name));
        ASSERT_TRUE(aborted.WriteLine("neu"));
        aborted.Abort();
    }
    EXPECT_EQ(ReadAll(name), QByteArray("alt"));
    // Only the blocker and the old file are left, so the aborted export leaves no partial output
    // beside them; entryList sorts by name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("belegt"), QStringLiteral("t_0.csv")}));
}
