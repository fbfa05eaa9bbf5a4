/*
 * Tests the install-defaults reader. InstallDefaults returns the values from bellwyn-defaults.ini
 * in the program folder, ReloadInstallDefaults rereads it from there or from a given folder, and
 * ReportMissingInstallDefault and ServiceKey log what is absent. TSettingsEnv prepares the program
 * folder and, unless told otherwise, writes a defaults file whose password and key the tests
 * compare with its constants. The later tests read the shipped and demo files and check how the
 * client list and TGloJTL defaults follow them.
 */
#include "settings/InstallDefaults.h"
#include "base/Scrambler.h"
#include "settings/GloJTL.h"

#include "SettingsEnvSupport.h"

#include <QCoreApplication>
#include <QSettings>

TEST(InstallDefaults, ReadFromTheProgramFolder)
{
    TSettingsEnv env;
    const TInstallDefaults& d = InstallDefaults();
    EXPECT_TRUE(d.Found);
    EXPECT_EQ(d.FileName, env.Program() + "bellwyn-defaults.ini");
    EXPECT_EQ(d.ERPPassword, TSettingsEnv::cERPPassword);
    EXPECT_EQ(d.ServiceKeyHex, TSettingsEnv::cServiceKey);
}

TEST(InstallDefaults, MissingFileLeavesTheValuesEmptyAndIsLoggedOnceWhenUsed)
{
    // Passing false leaves the defaults file out, so Found is false and every value stays empty.
    TSettingsEnv env(false);
    const TInstallDefaults& d = InstallDefaults();
    EXPECT_FALSE(d.Found);
    EXPECT_TRUE(d.ERPPassword.isEmpty());
    EXPECT_TRUE(d.ServiceKeyHex.isEmpty());
    EXPECT_TRUE(env.LogText().isEmpty()) << "reading alone writes nothing";
    // The same key is reported twice, but the missing-file message is logged only once, and only
    // on use rather than on reading.
    ReportMissingInstallDefault("ERP/DefaultPassword");
    ReportMissingInstallDefault("ERP/DefaultPassword");
    EXPECT_EQ(env.LogText().count("bellwyn-defaults.ini> mit den Installationsvorgaben fehlt oder ist nicht lesbar."), 1);
}

TEST(InstallDefaults, MissingKeyIsNamedInTheLog)
{
    TSettingsEnv env;
    QFile f(env.Program() + "bellwyn-defaults.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[ERP]\nDefaultPassword=x\n");
    f.close();
    // The file is rewritten after the environment already read it, so the test rereads it before
    // checking the new values.
    ReloadInstallDefaults();
    EXPECT_EQ(InstallDefaults().ERPPassword, "x");
    // The partial file still supplies the password, while the absent Service/AESKey yields an
    // empty key and a log line naming that key.
    EXPECT_TRUE(ServiceKey().isEmpty());
    EXPECT_TRUE(env.LogText().contains("bellwyn-defaults.ini>: kein Service/AESKey."));
}

TEST(InstallDefaults, TheShippedFileCarriesTheFactoryValuesAndLiesBesideThePrograms)
{
    const QString shipped = QStringLiteral(BELLWYN_FIXTURES_DIR "/../../resources/bellwyn-defaults.ini");
    QSettings ini(shipped, QSettings::IniFormat);
    ASSERT_EQ(ini.status(), QSettings::NoError);
    EXPECT_EQ(ini.value("ERP/DefaultPassword").toString(), "qm71Rz3d");
    const QString key = ini.value("Service/AESKey").toString();
    // The key is stored as 64 hex characters, which decode to 32 bytes.
    EXPECT_EQ(key.size(), 64);
    EXPECT_EQ(QByteArray::fromHex(key.toLatin1()).size(), 32);

    // The build copies it beside the program and beside the test programs.
    EXPECT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/bellwyn-defaults.ini"));
    EXPECT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/../bellwyn-defaults.ini"));
}

// The client list a new installation starts with: the demo's defaults name one
// client per company of the demo ERP, each with its company filter; the shipped
// defaults name none.
TEST(InstallDefaults, TheDemoStartsWithAClientPerCompany)
{
    TSettingsEnv env;
    QFile f(env.Program() + "bellwyn-defaults.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This uses the QSettings array layout: size gives the entry count, and each entry's fields
    // are keyed by its number. Entry 2 has an empty name, and entry 3's company is quoted with
    // surrounding spaces.
    f.write("[Edition]\nSeveralClients=1\n\n[Clients]\nsize=3\n1\\Name=Eins GmbH\n1\\Company=1\n"
            "2\\Name=\n2\\Company=2\n3\\Name=Drei AG\n3\\Company=\" N1,2 \"\n");
    f.close();
    ReloadInstallDefaults();
    ASSERT_EQ(InstallDefaults().Clients.size(), 2) << "a client without a name is left out";
    EXPECT_EQ(InstallDefaults().Clients[0].Name, "Eins GmbH");
    EXPECT_EQ(InstallDefaults().Clients[0].CompanyFilter, "1");
    EXPECT_EQ(InstallDefaults().Clients[1].Name, "Drei AG");
    // The company filter is trimmed, so the quoted value with spaces becomes N1,2.
    EXPECT_EQ(InstallDefaults().Clients[1].CompanyFilter, "N1,2");
    // ClientsUseCompanyFilter stays false for this file even though its clients carry filters.
    EXPECT_FALSE(InstallDefaults().ClientsUseCompanyFilter);

    // The shipped file names no clients and does not enable several clients, and with it
    // TGloJTL::SetDefaults turns ExportAllOrdersAllClients on.
    ReloadInstallDefaults(QStringLiteral(BELLWYN_FIXTURES_DIR "/../../resources"));
    EXPECT_TRUE(InstallDefaults().Clients.isEmpty());
    EXPECT_FALSE(InstallDefaults().SeveralClients);
    TGloJTL shipped;
    shipped.SetDefaults();
    EXPECT_TRUE(shipped.ExportAllOrdersAllClients);

    const QString demo = QCoreApplication::applicationDirPath() + "/../demo";
    // With the demo file loaded, the same SetDefaults call turns ExportAllOrdersAllClients off, so
    // that default follows the loaded install defaults.
    ReloadInstallDefaults(demo);
    EXPECT_TRUE(InstallDefaults().SeveralClients);
    EXPECT_TRUE(InstallDefaults().Accounting);
    EXPECT_TRUE(InstallDefaults().ClientsUseCompanyFilter) << "the demo's clients read by their company filters";
    TGloJTL jtl;
    jtl.SetDefaults();
    EXPECT_FALSE(jtl.ExportAllOrdersAllClients) << "\"Belege aller Firmen auslesen\" starts off";
    QStringList clients;
    // Name and filter are joined with one space so the whole list compares in a single
    // expectation.
    for (const TInstallClient& c : InstallDefaults().Clients)
        clients << c.Name + " " + c.CompanyFilter;
    EXPECT_EQ(clients, (QStringList{"Lindenhof Handelsgesellschaft mbH 1", "Kaffeerösterei Nordlicht 2",
                                    "Lindenhof Outlet 3"}));
    // Rereading from the program folder restores the file the environment wrote, so the demo
    // values do not leak into later tests.
    ReloadInstallDefaults();
}
