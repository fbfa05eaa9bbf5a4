// The ERP connection frame: what it shows, what it stores, its defaults and its test.
#include "erp/ui/FRJTLDBSetup.h"
#include "settings/SettingsTestSupport.h"
#include "settings/Flags.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"
#include "tests/support/FindChild.h"
#include "tests/support/ODBCSystemFiles.h"
#include "tests/support/StandIn.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Fixture for the frame tests. The frame member is built with the fixture, before SetUp runs, so
// the reset in SetUp does not reach the frame's constructor; it only changes what a later
// LoadFromSettings reads.
class ConnectionFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalLocal->JTL->SQLServer = TMSSQLParam();
        // The frame is shown because the panel checks use isVisible(), which Qt reports as true
        // only when the widget and all of its ancestors are shown.
        frame.show();
    }
    // Writes a full parameter set whose server type is given as a raw integer. This lets a case
    // store a value that no radio button stands for, such as 3.
    void Store(qint32 type)
    {
        TMSSQLParam& p = GlobalLocal->JTL->SQLServer;
        p.ServerType = TServerType(type);
        p.Server = "srv01\\JTLWAWI";
        p.Database = "eazybusiness";
        p.User = "jtl";
        // The password holds a semicolon, which is the item separator in ODBC connection strings.
        p.Password = "pw;1";
    }
    // The sandbox is declared before the frame, so it is constructed first and destroyed after the
    // frame.
    TSettingsSandbox sandbox;
    TFRJTLDBSetup frame;
};
}

TEST_F(ConnectionFrame, LoadsAndSavesEachServerType)
{
    // Each case gives the stored type, the button that must end up checked, the type that is saved
    // back, and whether the ODBC panel is the visible one. Stored 3 has no button of its own: it
    // checks RBSQLMS2016 and saves as 8, the same as stored 8.
    const struct {
        qint32 Stored;
        const char* Button;
        qint32 Saved;
        bool OdbcPanel;
    } cases[] = {{0, "RBSQLOverODBC", 0, true}, {7, "RBSQLMSOLD", 7, false}, {9, "RBSQLMSSSL", 9, false},
                 {8, "RBSQLMS2016", 8, false}, {3, "RBSQLMS2016", 8, false}};
    // One frame serves every case. Changed is cleared at the end of each pass, so the check after
    // loading sees only what the load did.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        Store(c.Stored);
        frame.LoadFromSettings();
        EXPECT_TRUE(frame.findChild<QRadioButton*>(c.Button)->isChecked());
        EXPECT_EQ(Child<QGroupBox>(frame, "PFRJTLDBSetupODBCParam")->isVisible(), c.OdbcPanel);
        EXPECT_EQ(Child<QGroupBox>(frame, "PFRJTLDBSetupMSSQLParam")->isVisible(), !c.OdbcPanel);
        // Whatever the kind, the stored database lands in the data-source box and the stored
        // server lands in the host field.
        EXPECT_EQ(Child<QComboBox>(frame, "CB_ODBC_DSN")->currentText(), "eazybusiness");
        EXPECT_EQ(Child<QLineEdit>(frame, "EMSSQLHost")->text(), "srv01\\JTLWAWI");
        EXPECT_FALSE(frame.Changed) << "loading is no edit";

        // The fields of the chosen kind are stored; the ODBC kind keeps the server.
        Child<QComboBox>(frame, "CB_ODBC_DSN")->setEditText("dsn2");
        // Both panels are edited, so the saved values show which panel SaveToSettings reads for
        // the chosen kind.
        Child<QLineEdit>(frame, "EFBODBCUser")->setText("u-odbc");
        Child<QLineEdit>(frame, "EMSSQLHost")->setText("host2");
        Child<QComboBox>(frame, "EFBMSSQLDatabase")->setEditText("db2");
        Child<QLineEdit>(frame, "EFBMSSQLUser")->setText("u-ms");
        frame.SaveToSettings();
        const TMSSQLParam& p = GlobalLocal->JTL->SQLServer;
        EXPECT_EQ(qint32(p.ServerType), c.Saved);
        // For stored 0 the saved values are "dsn2", "u-odbc" and the server from Store. For every
        // other case they are "db2", "u-ms" and "host2".
        EXPECT_EQ(p.Database, c.OdbcPanel ? "dsn2" : "db2");
        EXPECT_EQ(p.User, c.OdbcPanel ? "u-odbc" : "u-ms");
        EXPECT_EQ(p.Server, c.OdbcPanel ? "srv01\\JTLWAWI" : "host2");
        EXPECT_TRUE(frame.Changed) << "the data source or database was edited";
        // Cleared by hand so that the next case's load check starts from false.
        frame.Changed = false;
    }
}

TEST_F(ConnectionFrame, WithoutAChoiceItSavesServerType8AndInitHidesTheOldDriver)
{
    // No setting has been loaded yet, so no kind is chosen, and SelectedServerType falls back to
    // FreeTDS.
    EXPECT_EQ(frame.SelectedServerType(), TServerType::FreeTDS);
    frame.InitFrame(true);
    EXPECT_TRUE(Child<QRadioButton>(frame, "RBSQLMSOLD")->isHidden());
    EXPECT_TRUE(Child<QGroupBox>(frame, "PDBCreateIndex")->isHidden());
    EXPECT_TRUE(Child<QPushButton>(frame, "SBSQLQuery")->isHidden()) << "only with -DEBUGFULL and a debug window";
}

TEST_F(ConnectionFrame, DefaultsOnlyAfterYes)
{
    Store(0);
    frame.LoadFromSettings();
    // Answers the frame's questions from the script in order and records each call. The first
    // click gets "Nein", the second gets "Ja".
    TScopedScriptedPrompt prompt;
    prompt->Script({"Nein", "Ja"});
    QTest::mouseClick(Child<QPushButton>(frame, "BBJTLDefault"), Qt::LeftButton);
    // After "Nein" the fields keep the loaded values.
    EXPECT_EQ(Child<QComboBox>(frame, "CB_ODBC_DSN")->currentText(), "eazybusiness");
    EXPECT_EQ(Child<QLineEdit>(frame, "EFBODBCUser")->text(), "jtl");
    QTest::mouseClick(Child<QPushButton>(frame, "BBJTLDefault"), Qt::LeftButton);
    EXPECT_EQ(Child<QComboBox>(frame, "CB_ODBC_DSN")->currentText(), "eazy");
    EXPECT_EQ(Child<QLineEdit>(frame, "EFBODBCUser")->text(), "sa");
    EXPECT_EQ(Child<QLineEdit>(frame, "EFBODBCPasswort")->text(), TGloJTL::DefaultPassword());
    // One question per click, both with the same caption and text.
    ASSERT_EQ(prompt->Calls().size(), 2);
    EXPECT_EQ(prompt->Calls()[0].Caption, "JTL-Setup");
    EXPECT_EQ(prompt->Calls()[0].Text,
              "Sollen die MS-SQL Zugangangsdaten mit den JTL-Default-Werten überschrieben werden?");
}

TEST_F(ConnectionFrame, ConnectionTestReportsSuccessAndFailure)
{
    TStandIn standIn;
    standIn.Exec("create table tversion (cVersion text);\n");
    TScopedScriptedPrompt prompt;
    Child<QRadioButton>(frame, "RBSQLMS2016")->setChecked(true);
    // The test builds its parameters from the MS-SQL panel; here an ODBC text reaches the stand-in.
    Child<QComboBox>(frame, "EFBMSSQLDatabase")->setEditText(QStringLiteral("Driver=SQLite3;Database=") + standIn.File());
    // Switching back to ODBC leaves the text that was typed into the MS-SQL database box.
    // MSSQLParams still reports the ODBC kind.
    Child<QRadioButton>(frame, "RBSQLOverODBC")->setChecked(true);
    TMSSQLParam p = frame.MSSQLParams();
    EXPECT_EQ(p.ServerType, TServerType::ODBC);
    frame.SBDBCheckClick();
    // Success produces exactly one message, and it is checked only by its opening line.
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "Einstellungen");
    EXPECT_TRUE(prompt->Calls()[0].Text.startsWith("Verbindung erfolgreich aufgebaut.\n\n"));

    Child<QComboBox>(frame, "EFBMSSQLDatabase")->setEditText("bellwyn_no_such_dsn");
    frame.SBDBCheckClick();
    // Failure produces two prompts, so the frame's own message is the third call overall.
    ASSERT_EQ(prompt->Calls().size(), 3) << "the test's own access-data message, then the frame's";
    EXPECT_EQ(prompt->Calls()[2].Text, "Verbindung konnte nicht aufgebaut werden!");
    EXPECT_EQ(GlobalLocal->JTL->SQLServer.Database, TMSSQLParam().Database) << "the test stores nothing";
    // Releases the shared connections the checks opened, before standIn is destroyed at the end of
    // the test.
    FreeSharedConnections();
}

// The data-source box lists what the driver manager knows, from the user's and
// the system's odbc.ini; the server button reads the chosen entry's server.
TEST(ConnectionFrameDataSources, ListsUserAndSystemSourcesAndReadsTheServer)
{
    TSettingsSandbox sandbox;
    GlobalLocal->JTL->SQLServer = TMSSQLParam();
    // Holds the user's odbc.ini for this test.
    QTemporaryDir dir;
    auto write = [&dir](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // The first text defines a driver, the second a system data source that names its server with
    // the Server key.
    TScopedODBCSystemFiles system("[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n",
                                  "[WawiSystem]\nDriver=FreeTDS\nServer=sql01.lager.local\nPort=1433\n");
    ASSERT_TRUE(system.Written());
    // Two user sources: one names its server with the Servername key, the other has no server at
    // all.
    write("user.ini", "[WawiUser]\nDriver=FreeTDS\nServername=sql02\n\n[NoServer]\nDriver=FreeTDS\n");
    {
        // The frame is built inside this scope, so its data-source list comes from the files
        // written above.
        TScopedODBCIni userIni(dir.filePath("user.ini"));
        TFRJTLDBSetup frame;
        QStringList listed;
        for (int i = 0; i < Child<QComboBox>(frame, "CB_ODBC_DSN")->count(); ++i)
            listed << Child<QComboBox>(frame, "CB_ODBC_DSN")->itemText(i);
        // User sources come first in file order, then the system ones.
        EXPECT_EQ(listed, QStringList({"WawiUser", "NoServer", "WawiSystem"}));

        const struct {
            const char* Source;
            const char* Server;
        } cases[] = {{"WawiSystem", "sql01.lager.local"}, {"WawiUser", "sql02"}, {"NoServer", "kept"}};
        for (const auto& c : cases) {
            // The host field is reset to "kept" before each click, so the NoServer case shows that
            // a source without a server leaves the field untouched.
            Child<QLineEdit>(frame, "EMSSQLHost")->setText("kept");
            Child<QComboBox>(frame, "CB_ODBC_DSN")->setEditText(c.Source);
            Child<QPushButton>(frame, "BBODBCServer")->click();
            EXPECT_EQ(Child<QLineEdit>(frame, "EMSSQLHost")->text(), c.Server) << c.Source;
        }
    }
}
