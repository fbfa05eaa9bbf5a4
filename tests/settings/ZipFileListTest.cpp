/*
 * Tests how ZipExportFiles and ZipFilesWithTimestamp pack files into a ZIP archive: naming from a
 * month range or a timestamp, a numbered name when an archive already exists, missing files
 * returned as warning messages and left out, when packed files are deleted, and how document PDFs
 * are named. ReadArchive reads an archive back through libzip, and the fixture creates the files
 * in an Export folder of a settings sandbox with a scripted prompt, so messages come back in the
 * result rather than being shown.
 */
#include "settings/ZipArchives.h"
#include "base/ui/Prompt.h"
#include "SettingsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

// Months are counted as year times twelve plus month minus one: Mar2021 is 24252 + 2, which the
// archive name shows as 2021-03.
const int Jan2021 = 2021 * 12;
const int Mar2021 = 2021 * 12 + 2;

// Entry name -> content of a ZIP archive.
QMap<QString, QByteArray> ReadArchive(const QString& name)
{
    QMap<QString, QByteArray> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(name).constData(), ZIP_RDONLY, &error);
    // An archive that cannot be opened yields an empty map, which no expected content matches.
    if (!archive)
        return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        // The buffer is sized from the entry's stat and the entry name is read as UTF-8.
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, data.data(), st.size);
        zip_fclose(file);
        entries.insert(QString::fromUtf8(st.name), data);
    }
    zip_close(archive);
    return entries;
}

class ZipFileListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = sandbox.Docs() + "Export/";
        QDir().mkpath(folder);
    }
    QString Make(const QString& name, const QByteArray& data)
    {
        QFile f(folder + name);
        // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning
        // void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return folder + name;
    }

    TSettingsSandbox sandbox;
    TScopedScriptedPrompt prompt;
    QString folder;
};

}

TEST_F(ZipFileListTest, ExportArchiveIsNamedAfterItsMonths)
{
    QVector<TZipEntry> files;
    files.append({Make("EXTF_Buchungsstapel.csv", "a;b\r\n"), false});
    files.append({Make("EXTF_Stammdaten.csv", "c"), false});

    // A range of two different months gives _2021-01_2021-03 in the name, a single month only
    // _2021-03; mode 1 packs without deleting.
    const RZipResult quarter = ZipExportFiles(files, folder, "EXTF_VK-Belege", Jan2021, Mar2021, 1, false);
    EXPECT_TRUE(quarter.Written);
    EXPECT_EQ(quarter.FileName, folder + "EXTF_VK-Belege_2021-01_2021-03.zip");
    EXPECT_EQ(ReadArchive(quarter.FileName),
              (QMap<QString, QByteArray>{{"EXTF_Buchungsstapel.csv", "a;b\r\n"}, {"EXTF_Stammdaten.csv", "c"}}));
    // Mode 1 keeps the files.
    EXPECT_TRUE(QFile::exists(folder + "EXTF_Buchungsstapel.csv"));

    const RZipResult oneMonth = ZipExportFiles(files, folder, "EXTF_VK-Belege", Mar2021, Mar2021, 1, false);
    EXPECT_EQ(oneMonth.FileName, folder + "EXTF_VK-Belege_2021-03.zip");
    // No prompt was raised in either call.
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

TEST_F(ZipFileListTest, AnExistingArchiveIsNeverOverwritten)
{
    QVector<TZipEntry> files;
    files.append({Make("EXTF_a.csv", "neu"), false});
    Make("EXTF_VK-Belege_2021-03.zip", "alt");
    Make("EXTF_VK-Belege_2021-03 V1.zip", "alt1");
    const RZipResult r = ZipExportFiles(files, folder, "EXTF_VK-Belege", Mar2021, Mar2021, 1, false);
    EXPECT_TRUE(r.Written);
    // With the plain name and V1 taken, the next free name is V2, and the old archive keeps its
    // bytes.
    EXPECT_EQ(r.FileName, folder + "EXTF_VK-Belege_2021-03 V2.zip");
    QFile old(folder + "EXTF_VK-Belege_2021-03.zip");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("alt"));
}

TEST_F(ZipFileListTest, MissingFilesAreReportedAndLeftOut)
{
    QVector<TZipEntry> files;
    files.append({folder + "weg1.csv", false});
    files.append({Make("da.csv", "x"), false});
    files.append({folder + "weg2.csv", false});
    // Each missing file gives one warning with the caption, an OK button and a text naming the
    // folder and the file on lines of their own; only da.csv is packed.
    const RZipResult r = ZipExportFiles(files, folder, "EXTF_VK-Belege", Jan2021, Mar2021, 1, false);
    EXPECT_TRUE(r.Written);
    EXPECT_EQ(ReadArchive(r.FileName).keys(), QStringList{"da.csv"});
    ASSERT_EQ(r.Messages.size(), 2);
    EXPECT_EQ(r.Messages[0].Caption, "ZIP Datei erstellen");
    EXPECT_EQ(r.Messages[0].Type, TMsgDlgType::Warning);
    EXPECT_EQ(r.Messages[0].Buttons, QStringList{"OK"});
    EXPECT_EQ(r.Messages[0].Text,
              "Die Datei\n" + folder + "\nweg1.csv\nexistiert nicht mehr\nund kann deshalb nicht mehr der ZIP Datei hinzugefügt werden!");
    EXPECT_TRUE(r.Messages[1].Text.contains("\nweg2.csv\n"));
}

TEST_F(ZipFileListTest, NothingToPackWritesNoArchive)
{
    QVector<TZipEntry> files;
    files.append({folder + "weg1.csv", false});
    files.append({folder + "weg2.csv", false});
    // With nothing to pack no archive is written, but the name is still returned and the messages
    // still come back.
    const RZipResult r = ZipExportFiles(files, folder, "EXTF_VK-Belege", Jan2021, Jan2021, 2, false);
    EXPECT_FALSE(r.Written);
    EXPECT_EQ(r.FileName, folder + "EXTF_VK-Belege_2021-01.zip");
    EXPECT_FALSE(QFile::exists(r.FileName));
    EXPECT_EQ(r.Messages.size(), 2);
}

TEST_F(ZipFileListTest, ModeTwoDeletesThePackedFilesAfterTheArchiveIsWritten)
{
    QVector<TZipEntry> files;
    files.append({Make("EXTF_a.csv", "a"), false});
    files.append({folder + "fehlt.csv", false});
    files.append({Make("EXTF_b.csv", "b"), false});
    // Mode 2 deletes both packed files; the missing one is only reported.
    const RZipResult r = ZipExportFiles(files, folder, "EXTF_VK-Belege", Jan2021, Mar2021, 2, false);
    ASSERT_TRUE(r.Written);
    EXPECT_EQ(ReadArchive(r.FileName).size(), 2);
    EXPECT_FALSE(QFile::exists(folder + "EXTF_a.csv"));
    EXPECT_FALSE(QFile::exists(folder + "EXTF_b.csv"));
}

TEST_F(ZipFileListTest, ModeTwoKeepsTheFilesWhenTheArchiveCannotBeWritten)
{
    QVector<TZipEntry> files;
    files.append({Make("EXTF_a.csv", "a"), false});
    // A file stands where the folder would be made.
    {
        // A file named belegt blocks the folder, so the archive cannot be written; mode 2 then
        // keeps the source file and a log line says so.
        QFile blocker(sandbox.Docs() + "belegt");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString missingFolder = sandbox.Docs() + "belegt/";
    const RZipResult r = ZipExportFiles(files, missingFolder, "EXTF_VK-Belege", Jan2021, Mar2021, 2, false);
    EXPECT_FALSE(r.Written);
    EXPECT_FALSE(QFile::exists(r.FileName));
    EXPECT_TRUE(QFile::exists(folder + "EXTF_a.csv"));
    EXPECT_TRUE(sandbox.Log().contains("konnte nicht"));
}

TEST_F(ZipFileListTest, DocumentPdfsOfTheStoTaxEdition)
{
    QVector<TZipEntry> files;
    files.append({Make("R-1.pdf", "%PDF"), true});
    files.append({Make("EXTF_a.csv", "a"), false});
    // Entries marked true are document PDFs; with the last argument true the export prefixes them
    // with Belege_ and the backup puts them in a Belege folder, without it they keep their names.
    // QMap keys come sorted, so the expected lists are sorted too.
    const RZipResult exportZip = ZipExportFiles(files, folder, "EXTF_VK-Belege", Jan2021, Jan2021, 1, true);
    EXPECT_EQ(ReadArchive(exportZip.FileName).keys(), (QStringList{"Belege_R-1.pdf", "EXTF_a.csv"}));
    const RZipResult backup = ZipFilesWithTimestamp(files, folder, "Config_1.0.0", true);
    EXPECT_EQ(ReadArchive(backup.FileName).keys(), (QStringList{"Belege/R-1.pdf", "EXTF_a.csv"}));

    const RZipResult plain = ZipExportFiles(files, folder, "EXTF_VK-Belege", Jan2021, Jan2021, 1, false);
    EXPECT_EQ(ReadArchive(plain.FileName).keys(), (QStringList{"EXTF_a.csv", "R-1.pdf"}));
}

TEST_F(ZipFileListTest, BackupArchiveCarriesTheMomentAndNeverReplacesAnother)
{
    QVector<TZipEntry> files;
    files.append({Make("Bellwyn.xml", "<CONFIG/>"), false});
    const RZipResult first = ZipFilesWithTimestamp(files, folder, "Config_1.0.0", false);
    EXPECT_TRUE(first.Written);
    // The backup name is the base name, the date and the time to the second, joined by
    // underscores.
    EXPECT_EQ(first.FileName, folder + "Config_1.0.0_2023-11-03_14-05-09.zip");
    // Same second: a new name, the first archive stays.
    Make("Bellwyn.xml", "<CONFIG neu=\"1\"/>");
    const RZipResult second = ZipFilesWithTimestamp(files, folder, "Config_1.0.0", false);
    EXPECT_TRUE(second.Written);
    EXPECT_EQ(second.FileName, folder + "Config_1.0.0_2023-11-03_14-05-09 V1.zip");
    EXPECT_EQ(ReadArchive(first.FileName).value("Bellwyn.xml"), QByteArray("<CONFIG/>"));
    EXPECT_EQ(ReadArchive(second.FileName).value("Bellwyn.xml"), QByteArray("<CONFIG neu=\"1\"/>"));
    // The backup keeps its files.
    EXPECT_TRUE(QFile::exists(folder + "Bellwyn.xml"));
}
