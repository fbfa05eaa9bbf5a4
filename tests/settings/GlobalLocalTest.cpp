/*
 * Exercises the settings classes through TSettingsSandbox: client key and section naming, version
 * formatting, and where the main and file-path XML files live under the local switches. It also
 * covers how defaults fill in on a first start and when SaveConfig and SaveFilesConfig actually
 * write. Each test builds its own sandbox, so the files, log lines and
 * ConfigChanged/FilesConfigChanged flags it observes belong to that test alone. Loading comes
 * before saving in every test. Damaged or unwritable files are reported through the scripted
 * prompt, and the change flags show whether a save took effect.
 */
#include "SettingsTestSupport.h"

#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"
#include "base/XMLConfig.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(GlobalLocal, ClientKeyAndSectionNames)
{
    // Client numbers are zero-padded to at least two digits: 7 becomes Client07, while 123 keeps
    // all three digits.
    EXPECT_EQ(TGlobalCommon::ClientKey(1), "Client01");
    EXPECT_EQ(TGlobalCommon::ClientKey(7), "Client07");
    EXPECT_EQ(TGlobalCommon::ClientKey(123), "Client123");
    TEditionSwitches sw;
    sw.SetTaxoraEdition();
    EXPECT_EQ(SettingsSectionName(sw), "FibuExport");
    EXPECT_FALSE(sw.XmlInterface());
    sw.Sage = true;
    EXPECT_EQ(SettingsSectionName(sw), "SageExport");
    // Setting BMD while Sage is still set yields BMDExport, so BMD takes precedence over Sage;
    // this edition also reports an XML interface, which the plain edition does not.
    sw.BMD = true;
    EXPECT_EQ(SettingsSectionName(sw), "BMDExport");
    EXPECT_TRUE(sw.XmlInterface());
}

TEST(GlobalLocal, FileVersionFormat)
{
    EXPECT_EQ(TGlobalCommon::FormatFileVersion("4.23.112.0"), "4.23.112");
    EXPECT_EQ(TGlobalCommon::FormatFileVersion("4.5.7.1"), "4.05.07");
    EXPECT_EQ(TGlobalCommon::FormatFileVersion("4.x.7.1"), "4.01.07");
}

TEST(GlobalLocal, FirstStartUsesDefaultsAndFirstSaveCreatesTheFile)
{
    TSettingsSandbox box;
    auto& s = *box.Settings;
    // With no switches, both files sit in a program-named folder below the documents folder, and
    // the Files suffix goes in before the extension.
    const QString mainFile = box.Docs() + "Bellwyn/Bellwyn.xml";
    EXPECT_EQ(s.ConfigFileName(""), mainFile);
    EXPECT_EQ(s.ConfigFileName("Files"), box.Docs() + "Bellwyn/BellwynFiles.xml");
    EXPECT_EQ(s.DefaultConfigFolder(), box.Docs() + "Bellwyn/");

    // Loading succeeds although no file exists yet. Defaults then put XMLPath and
    // RDATEVPath.Postversand into subfolders of the same folder, and the missing file is logged
    // with the sandbox's fixed timestamp.
    EXPECT_TRUE(s.LoadConfig("FibuExport"));
    EXPECT_TRUE(s.LoadFilesConfig("FibuExport"));
    EXPECT_EQ(s.XMLPath, box.Docs() + "Bellwyn/XML/");
    EXPECT_EQ(s.DATEV->RDATEVPath.Postversand, box.Docs() + "Bellwyn/FibuExport/");
    EXPECT_TRUE(box.Log().contains("03.11.2023 / 14:05:09: Die Konfig Datei <" + mainFile + "> ist nicht vorhanden!\r\n"));

    QString written;
    // SaveConfig reports the written file name through the optional pointer; a true result with an
    // empty name means the unchanged settings were skipped.
    EXPECT_TRUE(s.SaveConfig(&written));
    EXPECT_TRUE(written.isEmpty()) << "nothing changed, nothing written";
    EXPECT_FALSE(QFileInfo::exists(mainFile));

    // Only a set ConfigChanged causes a write, and a successful write clears it again.
    s.ConfigChanged = true;
    EXPECT_TRUE(s.SaveConfig(&written));
    EXPECT_EQ(written, mainFile);
    EXPECT_FALSE(s.ConfigChanged);
    EXPECT_TRUE(QFileInfo::exists(mainFile));
    EXPECT_TRUE(box.Log().contains("Die Konfig Datei <" + mainFile + "> wird neu erstellt!"));
    const QString text = box.ReadText(mainFile);
    // The new file starts with an XML declaration and stores the default help flag as Value 1.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    EXPECT_TRUE(text.contains("<Showhelp Value=\"1\"/>"));
}

TEST(GlobalLocal, FoldersFollowTheLocalSwitches)
{
    // Each row lists the arguments and whether the main file, the file-path file and the log live
    // in the program folder rather than the documents folder.
    struct Case {
        QStringList args;
        bool mainLocal, filesLocal, logLocal;
    } cases[] = {
        {{}, false, false, false},
        {{"-LocalIni"}, true, false, true},
        {{"-localconfig"}, true, true, true},
    };
    for (const auto& c : cases) {
        TSettingsSandbox box(c.args);
        auto& s = *box.Settings;
        const QString docs = box.Docs() + "Bellwyn/";
        // -LocalIni moves the main file and the log but leaves the file-path file in the documents
        // folder; -localconfig moves all three.
        EXPECT_EQ(s.ConfigFileName(""), (c.mainLocal ? box.Program() : docs) + "Bellwyn.xml") << c.args.join(' ').toStdString();
        EXPECT_EQ(s.ConfigFileName("Files"), (c.filesLocal ? box.Program() : docs) + "BellwynFiles.xml");
        // cleanPath is applied to both sides so that a trailing separator on either folder does
        // not matter.
        EXPECT_EQ(QDir::cleanPath(s.LogFolder()), QDir::cleanPath(c.logLocal ? box.Program() : docs));
        EXPECT_EQ(s.DefaultConfigFolder(), c.mainLocal ? box.Program() : docs);
        // ConfigFolder(true) must resolve to the same folder as DefaultConfigFolder in every case.
        EXPECT_EQ(s.ConfigFolder(true), s.DefaultConfigFolder());
    }
}

TEST(GlobalLocal, StoredValuesAndFilesFallback)
{
    TSettingsSandbox box;
    auto& s = *box.Settings;
    QDir().mkpath(box.Docs() + "Bellwyn");
    // The stored file sets an empty DATEV-Path, PlivetVuneExport and an ExcelOutPut of excel, and
    // it has no Showhelp entry at all.
    box.WriteText(box.Docs() + "Bellwyn/Bellwyn.xml",
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><CONFIG><Client01>"
                  "<STAMMDATEN><ExcelOutPut Value=\"excel\"/></STAMMDATEN>"
                  "<JTL><DATEV-Path Value=\"\"/><PlivetVuneExport Value=\"true\"/>"
                  "<OrderParamFieldname Value=\"Feld A\"/></JTL></Client01></CONFIG>");
    ASSERT_TRUE(s.LoadConfig("FibuExport"));
    EXPECT_EQ(s.DATEV->RDATEVPath.Postversand, "") << "a stored empty path stays empty";
    EXPECT_TRUE(s.PlivetVuneExport);
    EXPECT_TRUE(s.Flags->ShowHelp) << "a file without Showhelp keeps help on, as a new installation has it";
    EXPECT_EQ(s.Flags->ExcelOutput, 0) << "letter case counts for ExcelOutPut";
    EXPECT_EQ(s.JTL->Order.OrderParamFieldname, "Feld A");
    // No file-path file: folders come from the main file, XMLPath defaults to temp.
    ASSERT_TRUE(s.LoadFilesConfig("FibuExport"));
    // Without the file-path file, XMLPath falls back to the temp subfolder, unlike the XML
    // subfolder a first start without any file gets.
    EXPECT_EQ(s.XMLPath, box.Docs() + "Bellwyn/temp/");
}

TEST(GlobalLocal, NoSaveKeepsTheMainFileButWritesTheFilePathFile)
{
    // -NOSAVE suppresses only the main file: SaveConfig still returns true, but it keeps
    // ConfigChanged set and creates no file.
    TSettingsSandbox box({"-NOSAVE"});
    auto& s = *box.Settings;
    s.LoadConfig("FibuExport");
    s.ConfigChanged = true;
    s.FilesConfigChanged = true;
    EXPECT_TRUE(s.SaveConfig());
    EXPECT_TRUE(s.ConfigChanged);
    EXPECT_FALSE(QFileInfo::exists(s.ConfigFileName("")));
    // The file-path file is written regardless of -NOSAVE and stores XMLPath under the client's
    // JTL key.
    EXPECT_TRUE(s.SaveFilesConfig());
    EXPECT_FALSE(s.FilesConfigChanged);
    TXMLConfig files(s.ConfigFileName("Files"));
    EXPECT_EQ(files.GetValue("Client01/JTL/XML-Path/Value", QString()), s.XMLPath);
}

TEST(GlobalLocal, SaveKeepsKeysItDoesNotWrite)
{
    TSettingsSandbox box;
    auto& s = *box.Settings;
    QDir().mkpath(box.Docs() + "Bellwyn");
    // The file holds one key the settings write and one element, Other, that they do not know
    // about.
    box.WriteText(s.ConfigFileName(""), "<CONFIG><Client01><JTL><DATEV-Path Value=\"/x/\"/></JTL><Other A=\"1\"/></Client01></CONFIG>");
    s.LoadConfig("FibuExport");
    s.ConfigChanged = true;
    // The save merges into the existing document: the loaded path is written back unchanged and
    // the unknown element survives.
    ASSERT_TRUE(s.SaveConfig());
    TXMLConfig cfg(s.ConfigFileName(""));
    EXPECT_EQ(cfg.GetValue("Client01/JTL/DATEV-Path/Value", QString()), "/x/");
    EXPECT_EQ(cfg.GetValue("Client01/Other/A", QString()), "1");
}

TEST(GlobalLocal, DamagedFileIsReportedAndNeverOverwritten)
{
    // The scripted prompt records message boxes instead of showing them, so their caption, text,
    // type and buttons can be checked.
    TScopedScriptedPrompt prompt;
    TSettingsSandbox box;
    auto& s = *box.Settings;
    const QString name = s.ConfigFileName("");
    QDir().mkpath(QFileInfo(name).absolutePath());
    // The unclosed STAMMDATEN element makes the parse fail.
    const QString broken = "<CONFIG><Client01><STAMMDATEN><Showhelp Value=\"0\"/></CONFIG>";
    box.WriteText(name, broken);

    // A parse failure makes LoadConfig return false, request termination and raise exactly one
    // error prompt.
    EXPECT_FALSE(s.LoadConfig("FibuExport"));
    EXPECT_TRUE(s.TerminateRequested);
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "Installation");
    // The parser's finding names where the file is damaged.
    const QString text = prompt->Calls()[0].Text;
    EXPECT_TRUE(text.startsWith("Ihre Konfigurationsdatei\n" + name + "\nist defekt!\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("(Zeile 1, Spalte ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\nBitte spielen Sie eine Datensicherung ein.")) << text.toStdString();
    EXPECT_EQ(prompt->Calls()[0].Type, TMsgDlgType::Error);
    EXPECT_TRUE(s.Flags->ShowHelp) << "nothing of the damaged file is applied";
    // XMLPath keeps its first-start default, so none of the damaged file's values were taken over.
    EXPECT_EQ(s.XMLPath, box.Docs() + "Bellwyn/XML/");

    // Even with ConfigChanged set, SaveConfig refuses to write after a failed load, so the broken
    // file stays exactly as it was.
    s.ConfigChanged = true;
    EXPECT_FALSE(s.SaveConfig());
    EXPECT_EQ(box.ReadText(name), broken);
}

TEST(GlobalLocal, WriteErrorIsShownAndTheChangeFlagStays)
{
    TScopedScriptedPrompt prompt;
    TSettingsSandbox box;
    auto& s = *box.Settings;
    s.LoadConfig("FibuExport");
    // A folder where the settings file should be makes the write fail.
    QDir().mkpath(s.ConfigFileName(""));
    s.ConfigChanged = true;
    EXPECT_FALSE(s.SaveConfig());
    // A failed write leaves ConfigChanged set so a later save can retry; it shows one prompt under
    // the Einstellungen caption and logs the file name.
    EXPECT_TRUE(s.ConfigChanged);
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "Einstellungen");
    EXPECT_TRUE(prompt->Calls()[0].Text.startsWith("Die Einstellungen konnten nicht gespeichert werden:"));
    EXPECT_TRUE(box.Log().contains("Fehler in der XML-Datei:" + s.ConfigFileName("")));
}
