// A password inside an ODBC connection string never reaches a message, a log
// line or the settings file in clear: the settings dialog, its connection
// test and its database list, for each connection form the settings take.
#include "ShellDialogsTestSupport.h"
#include "app/MDLDBSettings.h"
#include "erp/sql/SQLCont.h"
#include "erp/ui/FRJTLDBSetup.h"
#include "settings/GloJTL.h"
#include "base/Log.h"
#include "base/Scrambler.h"
#include "tests/support/FindChild.h"
#include "tests/support/StandIn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// An unreadable file gives an empty string; the caller then asserts non-empty text, so a missing
// file fails the test.
QString ReadText(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Everything the user and the log got to see.
QString Seen(const TScriptedPrompt& prompt, const QLabel& driverProblem, const QString& log)
{
    // The label, the log and every message caption and text are joined into one string, so a
    // single contains check per secret covers everything that was shown.
    QString seen = driverProblem.text() + '\n' + log;
    for (const TScriptedPrompt::Call& call : prompt.Calls())
        seen += '\n' + call.Caption + '\n' + call.Text;
    return seen;
}
}

TEST(ConnectionSecrets, NoMessageLogLineOrSettingsFileHoldsTheConnectionPassword)
{
    // Each case fills the SQL server settings. With ODBC and an empty Server, the Database field
    // holds the whole connection string. Secrets lists the text that must never be visible.
    // DriverProblem is the expected label text: nullptr skips that check, and "" requires an empty
    // label.
    const struct {
        const char* Name;
        TServerType Type;
        const char* Server;
        const char* Database;
        const char* Password;
        QStringList Secrets;
        // What the dialog names above its buttons.
        const char* DriverProblem;
    } cases[] = {
        {"data-source field: a string without driver or data source", TServerType::ODBC, "", "SERVER=srv01;UID=sa;PWD=Geheim-1", "",
         {"Geheim-1"},
         "Die ODBC-Verbindung <SERVER=srv01;UID=sa;PWD=xxxxx> nennt weder einen ODBC-Treiber noch eine "
         "ODBC-Datenquelle."},
        {"data-source field: braced password, driver not installed", TServerType::ODBC, "",
         "DRIVER={Kein Treiber};SERVER=srv01;UID=sa;PWD={Ge;he}}im-2}", "", {"Ge;he", "im-2"},
         "Der ODBC-Treiber <Kein Treiber> ist nicht installiert."},
        {"data-source field: Password= and a data source that is not set up", TServerType::ODBC, "",
         "DSN=nirgends;UID=sa;Password=Geheim-3", "", {"Geheim-3"},
         "Die ODBC-Datenquelle <nirgends> ist nicht eingerichtet."},
        {"data-source field: FreeTDS, nobody listening", TServerType::ODBC, "",
         "Driver=FreeTDS;Server=127.0.0.1;Port=1;UID=sa;pwd=Geheim-4", "", {"Geheim-4"}, ""},
        {"plain data source and its password", TServerType::ODBC, "", "nirgends", "Geheim-5", {"Geheim-5"},
         "Die ODBC-Datenquelle <nirgends> ist nicht eingerichtet."},
        {"type 9 string", TServerType::ODBCString, "srv01", "Database=eazy;PWD=Geheim-6", "Geheim-7",
         {"Geheim-6", "Geheim-7"}, nullptr},
        {"FreeTDS with host and port", TServerType::FreeTDS, "127.0.0.1,1", "eazybusiness", "Geheim-8", {"Geheim-8"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Sandbox, log and prompt are new for each case, so nothing one case shows or writes
        // carries into the next.
        TShellSandbox box;
        TScopedLog log;
        TScopedScriptedPrompt prompt;
        TMSSQLParam& p = GlobalLocal->JTL->SQLServer;
        p.ServerType = c.Type;
        p.Server = c.Server;
        p.Database = c.Database;
        p.User = "sa";
        p.Password = c.Password;
        {
            TMDLDBSettings dialog;
            auto* frame = dialog.findChild<TFRJTLDBSetup*>();
            ASSERT_NE(frame, nullptr);
            const QLabel& problem = *Child<QLabel>(dialog, "LDriverProblem");
            if (c.DriverProblem) {
                EXPECT_EQ(problem.text(), c.DriverProblem);
            }
            // Store and test as the user does; then the frame's own test and database list.
            QTest::mouseClick(Child<QPushButton>(dialog, "SBSaveConfig"), Qt::LeftButton);
            // The frame's own connection test and database list run after the save click, so each
            // path that can report the connection's failure gets its chance to leak the password.
            frame->SBDBCheckClick();
            frame->FillDatabaseList();
            // Each case points at a connection that fails, so at least two messages are expected.
            EXPECT_GE(prompt->Calls().size(), 2) << "the failed connection was told";
            const QString seen = Seen(*prompt, problem, log.Text());
            for (const QString& secret : c.Secrets)
                EXPECT_FALSE(seen.contains(secret)) << secret.toStdString() << " in:\n" << seen.toStdString();
        }
        const QString file = ReadText(box.MainFile());
        ASSERT_FALSE(file.isEmpty());
        for (const QString& secret : c.Secrets)
            EXPECT_FALSE(file.contains(secret)) << secret.toStdString() << " in:\n" << file.toStdString();
        // Shared connections are freed between cases so that no case reuses one opened by an
        // earlier case.
        FreeSharedConnections();
    }
}

// A settings file of an older version holds the string's password in clear: it
// still connects, and the next save keeps the password scrambled only.
TEST(ConnectionSecrets, AnOlderFileWithTheStringInClearConnectsAndIsScrambledOnSave)
{
    TStandIn standIn;
    // A database file with a tversion table gives the connection string a real target that can be
    // opened.
    standIn.Exec("create table tversion (cVersion text);\ninsert into tversion values ('1.6.40.0');\n");
    TShellSandbox box;
    TScopedLog log;
    TScopedScriptedPrompt prompt;
    const QString connection = "Driver=SQLite3;Database=" + standIn.File() + ";UID=sa;PWD=Geheim-42";
    {
        // The old-style settings file is written directly, with the full connection string,
        // password included, in clear.
        QDir().mkpath(QFileInfo(box.MainFile()).absolutePath());
        TXMLConfig config;
        ASSERT_TRUE(config.Open(box.MainFile()));
        config.SetValue("Client01/JTL/ConnectionTyp/Value", QString("ODBC"));
        config.SetValue("Client01/JTL/SQLServer/DBName/Value", connection);
        ASSERT_TRUE(config.WriteFile());
    }
    ASSERT_TRUE(box.Settings->LoadConfig(QStringLiteral("FibuExport")));
    // Loading keeps the clear string unchanged, so the older file still connects.
    EXPECT_EQ(GlobalLocal->JTL->SQLServer.Database, connection);
    {
        TMDLDBSettings dialog;
        EXPECT_TRUE(Child<QLabel>(dialog, "LDriverProblem")->text().isEmpty());
        QTest::mouseClick(Child<QPushButton>(dialog, "SBSaveConfig"), Qt::LeftButton);
        // Accepted together with no message shows the connection was made from the clear string.
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << "the connection was made";
        EXPECT_TRUE(prompt->Calls().isEmpty());
    }
    const QString file = ReadText(box.MainFile());
    EXPECT_FALSE(file.contains("Geheim-42")) << file.toStdString();
    // After the save, the file holds the whole connection string only in scrambled form.
    EXPECT_TRUE(file.contains(ScramblePassword(connection)));
    EXPECT_FALSE(log.Text().contains("Geheim-42")) << log.Text().toStdString();
    FreeSharedConnections();
}
