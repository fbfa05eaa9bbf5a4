/*
 * Tests of TMenuDispatcher, driven either through a TFRMainMenu frame or by calling MenuClick
 * directly. MenuClick records the id, puts the caption into the window title built by WindowTitle,
 * and hands off to ShowPage, OSSEvaluation or an entry of Dialogs when one is set. Every test
 * builds a TShellSandbox before anything else, so the settings all calls read are the sandbox's
 * own. TScopedScriptedPrompt records each message instead of showing it, so the tests check
 * captions, texts and buttons. SaveSettings and ResetSettings return whether they wrote or read
 * the settings.
 */
#include "ShellDialogsTestSupport.h"

#include "app/FRMainMenu.h"
#include "app/MenuDispatcher.h"
#include "settings/Flags.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(MenuDispatcher, SetupClickReportsItsIdentifierAndSetsTheTitle)
{
    TShellSandbox box;
    QMainWindow window;
    TMenuDispatcher dispatcher(&window);
    TFRMainMenu frame(&window);
    // Init takes the menu and setup lists from the dispatcher's static builders; the next line
    // wires the frame's clicks into MenuClick.
    frame.Init(TMenuDispatcher::BuildMenuList({}), TMenuDispatcher::BuildSetupMenuList(), {}, {}, false);
    frame.OnMenuClick = [&dispatcher](qint32 id, const QString& caption) { dispatcher.MenuClick(id, caption); };
    // The stack frame becomes a child of the window here, so it is detached again at the end of
    // the test.
    window.setCentralWidget(&frame);
    window.show();

    // Button 77 is "Setup": the click reaches MenuClick through OnMenuClick, which stores the id
    // and writes the caption into the title.
    QTest::mouseClick(frame.Button(77), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dispatcher.LastMenuID(), 77);
    EXPECT_EQ(window.windowTitle(), "JTL - Fibu - Schnittstelle [Setup] (x64)");

    QStringList pages;
    // ShowPage is set only after the setup click, so the recorded pages come from the later
    // clicks: button 1, button 78, id 0, while id 72 adds no page.
    dispatcher.ShowPage = [&pages](const QString& page) { pages << page; };
    QTest::mouseClick(frame.Button(1), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(frame.Button(78), Qt::LeftButton, {}, QPoint(5, 5));
    dispatcher.MenuClick(0, "Mandanten");
    dispatcher.MenuClick(72, "Bestand");
    EXPECT_EQ(pages, QStringList({"JTL -> Beleg Export", "Changelog", "Mandanten"}));
    EXPECT_EQ(window.windowTitle(), "JTL - Fibu - Schnittstelle [Bestand] (x64)") << "any identifier changes the title";
    frame.setParent(nullptr);
}

TEST(MenuDispatcher, TitleNotesHostingServicePublicAddressAndProgramFolderConfiguration)
{
    {
        // "-LOCALINI" appends the note on the user-independent configuration to the title.
        TShellSandbox box({"-LOCALINI"});
        QMainWindow window;
        TMenuDispatcher dispatcher(&window);
        dispatcher.MenuClick(1, "Verkauf");
        EXPECT_EQ(window.windowTitle(),
                  "JTL - Fibu - Schnittstelle [Verkauf] (x64) (benutzerunabhängige Konfiguration)");
    }
    TShellSandbox box;
    // Host names match regardless of case ("ECOMDATA"), and the bare "jtl-cloud.com" gets no note.
    // The 10, 172.16 to 172.31, 192.168 and loopback ranges count as private, while 172.32 lies
    // outside them and is public. A port after a comma is ignored, and an octet of 256 is no
    // address.
    const struct {
        const char* server;
        const char* title;
    } cases[] = {
        {"sql01.jtl-cloud.com", "JTL - Fibu - Schnittstelle [Setup] (x64) (JTL Cloud)"},
        {"kunde.ECOMDATA.de", "JTL - Fibu - Schnittstelle [Setup] (x64) (EcomData Cloud)"},
        {"db.wawi-host.de\\JTL", "JTL - Fibu - Schnittstelle [Setup] (x64) (WaWi Host)"},
        {"jtl-cloud.com", "JTL - Fibu - Schnittstelle [Setup] (x64)"},
        {"192.168.10.5", "JTL - Fibu - Schnittstelle [Setup] (x64)"},
        {"10.1.2.3", "JTL - Fibu - Schnittstelle [Setup] (x64)"},
        {"172.20.0.1", "JTL - Fibu - Schnittstelle [Setup] (x64)"},
        {"127.0.0.1", "JTL - Fibu - Schnittstelle [Setup] (x64)"},
        {"172.32.0.1", "JTL - Fibu - Schnittstelle [Setup] (x64) (Public IP)"},
        {"85.13.140.7", "JTL - Fibu - Schnittstelle [Setup] (x64) (Public IP)"},
        {"85.13.140.7,1433", "JTL - Fibu - Schnittstelle [Setup] (x64) (Public IP)"},
        {"85.13.140.256", "JTL - Fibu - Schnittstelle [Setup] (x64)"},
        {"localhost\\JTLWAWI", "JTL - Fibu - Schnittstelle [Setup] (x64)"},
    };
    for (const auto& c : cases) {
        // WindowTitle is static and reads the sandbox settings on each call, so changing Server
        // between calls is enough.
        box.Settings->JTL->SQLServer.Server = c.server;
        EXPECT_EQ(TMenuDispatcher::WindowTitle("Setup"), c.title) << c.server;
    }
    box.Settings->JTL->SQLServer.Server = "localhost";
    // The BMD edition gives another title, without "(x64)" and with an en dash.
    box.Settings->EditionSwitches.BMD = true;
    EXPECT_EQ(TMenuDispatcher::WindowTitle("Setup"), "JTL - BMD – Schnittstelle [Setup]");
}

TEST(MenuDispatcher, MissingOSSArchiveAndDialogsOfOtherUnits)
{
    TShellSandbox box;
    TScopedScriptedPrompt prompt;
    QMainWindow window;
    TMenuDispatcher dispatcher(&window);
    QString openedArchive;
    // OSSEvaluation only records the archive and client number, so no evaluation is opened.
    dispatcher.OSSEvaluation = [&](QWidget*, const TOwnPosition&, const QString& archive, int client) {
        openedArchive = archive + QStringLiteral("#%1").arg(client);
    };
    // No archive file exists yet: one message is shown and OSSEvaluation is not called.
    dispatcher.MenuClick(69, "Erstellte OSS Auswertungen");
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "OSS Export");
    EXPECT_EQ(prompt->Calls()[0].Text, "Es wurden noch keine OSS Exporte erstellt!");
    EXPECT_TRUE(openedArchive.isEmpty());

    // An empty file at this path is enough for the next click to pass it on, with client 1.
    const QString archive = box.Settings->DefaultConfigFolder() + "Archiv/OSS.db";
    QDir().mkpath(box.Settings->DefaultConfigFolder() + "Archiv");
    QFile(archive).open(QIODevice::WriteOnly);
    dispatcher.MenuClick(69, "Erstellte OSS Auswertungen");
    EXPECT_EQ(openedArchive, archive + "#1");

    int taxora = 0;
    // Dialogs maps a menu id to its opener, and the owner passed is the dispatcher's window.
    dispatcher.Dialogs[MenuIDs::Taxora] = [&taxora, &window](QWidget* owner, const TOwnPosition&) {
        EXPECT_EQ(owner, &window);
        ++taxora;
    };
    dispatcher.MenuClick(108, "Taxora");
    dispatcher.MenuClick(100, "Sachkonten"); // no dialog in this build: only the title
    EXPECT_EQ(taxora, 1);
    EXPECT_EQ(window.windowTitle(), "JTL - Fibu - Schnittstelle [Sachkonten] (x64)");
}

TEST(MenuDispatcher, SaveSettingsReportsOnlyWhatWasWritten)
{
    {
        TShellSandbox box;
        TScopedScriptedPrompt prompt;
        QMainWindow window;
        TMenuDispatcher dispatcher(&window);
        int after = 0;
        // AfterSaveSettings runs once after a successful save.
        dispatcher.AfterSaveSettings = [&after] { ++after; };
        box.Settings->JTL->Numbers.Prefix.BillPrefix = "RE-";
        EXPECT_TRUE(dispatcher.SaveSettings());
        EXPECT_EQ(after, 1);
        EXPECT_EQ(box.Stored("Client01/JTL/BillPrefix"), "RE-");
        EXPECT_TRUE(QFile::exists(box.FilesFile()));
        ASSERT_EQ(prompt->Calls().size(), 1);
        EXPECT_EQ(prompt->Calls()[0].Caption, "Einstellungen");
        EXPECT_EQ(prompt->Calls()[0].Text, "Die Einstellungen wurden gespeichert.");
    }
    {
        // With "-NOSAVE", SaveSettings returns false and skips the main file, but still writes the
        // files file.
        TShellSandbox box({"-NOSAVE"});
        TScopedScriptedPrompt prompt;
        QMainWindow window;
        TMenuDispatcher dispatcher(&window);
        EXPECT_FALSE(dispatcher.SaveSettings());
        EXPECT_FALSE(QFile::exists(box.MainFile()));
        EXPECT_TRUE(QFile::exists(box.FilesFile())) << "the file paths are written all the same";
        ASSERT_EQ(prompt->Calls().size(), 1);
        EXPECT_EQ(prompt->Calls()[0].Text,
                  "Die Einstellungen wurden nicht gespeichert (Programmstart mit \"-NOSAVE\").\n"
                  "Nur die Dateipfade wurden geschrieben.");
    }
    {
        // The main file's place is taken by a folder: it cannot be written.
        TShellSandbox box;
        TScopedScriptedPrompt prompt;
        QMainWindow window;
        TMenuDispatcher dispatcher(&window);
        // A folder at the main file's path makes writing fail, and the error names that path.
        QDir().mkpath(box.MainFile());
        EXPECT_FALSE(dispatcher.SaveSettings());
        QStringList texts;
        for (const auto& call : prompt->Calls())
            texts << call.Text;
        EXPECT_FALSE(texts.contains("Die Einstellungen wurden gespeichert.")) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains("Fehler beim Schreiben der XML Config-Datei\n" + box.MainFile()));
    }
}

TEST(MenuDispatcher, ResetSettingsReadsTheFilesAgainOnlyOnYes)
{
    TShellSandbox box;
    TScopedScriptedPrompt prompt;
    QMainWindow window;
    TMenuDispatcher dispatcher(&window);
    box.Settings->JTL->Numbers.Prefix.BillPrefix = "RE-";
    box.Settings->ConfigChanged = true;
    // ConfigChanged is set before SaveConfig; the saved "RE-" is what a confirmed reset reads
    // back.
    ASSERT_TRUE(box.Settings->SaveConfig());
    box.Settings->JTL->Numbers.Prefix.BillPrefix = "geändert";

    // The first question is answered "Nein", which keeps the changed value, and the second "Ja".
    prompt->Script({"Nein", "Ja"});
    EXPECT_FALSE(dispatcher.ResetSettings());
    EXPECT_EQ(box.Settings->JTL->Numbers.Prefix.BillPrefix, "geändert");
    EXPECT_TRUE(dispatcher.ResetSettings());
    EXPECT_EQ(box.Settings->JTL->Numbers.Prefix.BillPrefix, "RE-");
    ASSERT_EQ(prompt->Calls().size(), 2);
    EXPECT_EQ(prompt->Calls()[0].Caption, "Einstellungen");
    EXPECT_EQ(prompt->Calls()[0].Text, "Sollen die Einstellungen wiederhergestellt werden ?");
    EXPECT_EQ(prompt->Calls()[0].Buttons, QStringList({"Ja", "Nein"}));
}

TEST(MenuDispatcher, TaxoraEntryOpensTheTaxoraSettings)
{
    TShellSandbox box;
    QMainWindow window;
    TMenuDispatcher dispatcher(&window);
    QString title;
    OnNextModal<QDialog>([&title](QDialog* d) {
        title = d->metaObject()->className();
        // With no Dialogs entry set, id 108 opens a real modal dialog; done(2) closes it, and only
        // its class is checked.
        d->done(2);
    });
    dispatcher.MenuClick(108, "Taxora");
    EXPECT_EQ(title, "TMDLSetupEUTaxora");
}
