/*
 * Exercises TXMLConfig: opening a missing, valid or broken file, reading values at slash-separated
 * paths with typed defaults, the modified flag, and how characters XML cannot hold are stored and
 * logged. Values are set in memory and written by Flush; a second instance opening the same file
 * checks what reached the disk.
 */
#include "base/XMLConfig.h"
#include "base/Log.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(XMLConfigFile, MissingFileGivesDefaultsAndCreatesOnFlush)
{
    QTemporaryDir dir;
    // The sub folder does not exist yet: Open still succeeds, Exists stays false, and Flush
    // creates the file together with its folder.
    const QString name = dir.filePath("sub/Bellwyn.xml");
    TXMLConfig cfg;
    ASSERT_TRUE(cfg.Open(name));
    EXPECT_FALSE(cfg.Exists());
    EXPECT_EQ(cfg.GetValue("Client01/STAMMDATEN/Showhelp/Value", QString("x")), "x");
    cfg.SetValue("Client01/STAMMDATEN/Showhelp/Value", 1);
    ASSERT_TRUE(cfg.Flush());
    TXMLConfig again;
    ASSERT_TRUE(again.Open(name));
    EXPECT_EQ(again.GetValue("Client01/STAMMDATEN/Showhelp/Value", 0), 1);
    EXPECT_EQ(again.Root().tagName(), "CONFIG");
}

TEST(XMLConfigFile, TypedReads)
{
    TXMLConfig cfg;
    cfg.Open(QString());
    cfg.SetValue("A/B/Value", QString("yes"));
    cfg.SetValue("A/C/Value", QString("true"));
    cfg.SetValue("A/D/Value", QString());
    cfg.SetValue("A/E/Value", QString("12x"));
    // "yes" is not read as a boolean, so either default comes back, while "true" is; an empty
    // stored value returns empty text rather than the default, and "12x" falls back to 7.
    EXPECT_TRUE(cfg.GetValue("A/B/Value", true));
    EXPECT_FALSE(cfg.GetValue("A/B/Value", false));
    EXPECT_TRUE(cfg.GetValue("A/C/Value", false));
    EXPECT_EQ(cfg.GetValue("A/D/Value", QString("def")), "");
    EXPECT_EQ(cfg.GetValue("A/E/Value", 7), 7);
    cfg.SetValue("A/F/Value", false);
    // A false boolean is stored as the text False.
    EXPECT_EQ(cfg.GetValue("A/F/Value", QString()), "False");
}

TEST(XMLConfigFile, UnchangedSaveLeavesFileUntouchedAndBrokenFileIsReported)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("c.xml");
    {
        TXMLConfig cfg(name);
        cfg.SetValue("X/Y/Value", QString("1"));
        ASSERT_TRUE(cfg.Flush());
    }
    TXMLConfig cfg(name);
    cfg.SetValue("X/Y/Value", QString("1"));
    // Setting the value already in the file leaves Modified false; deleting its path sets it.
    EXPECT_FALSE(cfg.Modified());
    cfg.DeletePath("X/Y");
    EXPECT_TRUE(cfg.Modified());

    QFile f(dir.filePath("bad.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The unclosed <a> makes Open fail and fill the error text.
    f.write("<CONFIG><a></CONFIG>");
    f.close();
    TXMLConfig bad;
    QString error;
    EXPECT_FALSE(bad.Open(dir.filePath("bad.xml"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(XMLConfigFile, CharactersXmlCannotHoldAreStoredAsSpacesAndTheFileStaysReadable)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("Bellwyn.xml");
    // Each character XML cannot hold becomes one space: vertical tab, U+0000, U+0001, U+001F,
    // U+FFFE, U+FFFF and a lone high or low surrogate; tab, CR, LF, a complete surrogate pair and
    // markup characters survive the round trip unchanged.
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
    struct TCase {
        QString Value;
        QString Stored;
    } cases[] = {
        {QString("Vorkasse\vBank"), "Vorkasse Bank"},
        {QString("a") + QChar(0) + QChar(1) + QChar(0x1F) + "b", "a   b"},
        {QString("Tab\tCR\rLF\n"), QString("Tab\tCR\rLF\n")},
        {QString("x") + QChar(char16_t(0xFFFE)) + QChar(char16_t(0xFFFF)) + "y", "x  y"},
        {QString("lone ") + high + " and " + low, "lone   and  "},
        {QString("pair ") + high + low, QString("pair ") + high + low},
        {QString("Ümlaute & <Zeichen> \"ok\""), QString("Ümlaute & <Zeichen> \"ok\"")},
    };
    {
        TXMLConfig cfg(name);
        int i = 0;
        for (const TCase& c : cases)
            cfg.SetValue(QString("Client01/JTL/V%1/Value").arg(i++), c.Value);
        ASSERT_TRUE(cfg.Flush());
    }
    TXMLConfig again;
    QString error;
    ASSERT_TRUE(again.Open(name, &error)) << error.toStdString();
    int i = 0;
    for (const TCase& c : cases) {
        EXPECT_EQ(again.GetValue(QString("Client01/JTL/V%1/Value").arg(i), QString()), c.Stored) << i;
        ++i;
    }
}

TEST(XMLConfigFile, TheLogNamesReplacedCharactersByTheirCodes)
{
    QTemporaryDir dir;
    SetLogFolder(dir.filePath("log"));
    const QString name = dir.filePath("Bellwyn.xml");
    struct TCase {
        QString Value;
        QString Codes;
    } cases[] = {
        {QString("Vorkasse\vBank"), "(U+000B)"},
        {QString("a") + QChar(0) + QChar(1) + QChar(1) + "b", "(U+0000, U+0001)"},
        {QString("x") + QChar(char16_t(0xFFFF)) + "y", "(U+FFFF)"},
    };
    // Setting each value writes one log line naming the path and the codes of the replaced
    // characters, each code once: two U+0001 give a single entry.
    TXMLConfig cfg(name);
    int i = 0;
    for (const TCase& c : cases)
        cfg.SetValue(QString("Client01/JTL/V%1/Value").arg(i++), c.Value);
    QFile logFile(dir.filePath("log/log.txt"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    SetLogFolder(QString());
    i = 0;
    for (const TCase& c : cases) {
        const QStringList lines = log.split('\n').filter(QString("V%1/Value:").arg(i++));
        ASSERT_EQ(lines.size(), 1) << log.toStdString();
        EXPECT_TRUE(lines[0].contains(c.Codes)) << lines[0].toStdString();
    }
    // The raw characters themselves never reach the log.
    for (const QChar raw : {QChar(0x0B), QChar(0), QChar(1), QChar(char16_t(0xFFFF))})
        EXPECT_FALSE(log.contains(raw)) << int(raw.unicode());
}

TEST(XMLConfigFile, ParseErrorNamesLineAndColumn)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("bad.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The vertical tab inside the attribute on the file's third line makes parsing fail; the error
    // text names that line and a column.
    f.write("<CONFIG>\n<a V=\"1\"/>\n<b V=\"\x0b\"/>\n</CONFIG>");
    f.close();
    TXMLConfig bad;
    QString error;
    EXPECT_FALSE(bad.Open(dir.filePath("bad.xml"), &error));
    EXPECT_TRUE(error.contains("Zeile 3, Spalte")) << error.toStdString();
}
