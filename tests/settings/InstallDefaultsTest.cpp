#include "settings/InstallDefaults.h"
#include "base/Scrambler.h"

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
    TSettingsEnv env(false);
    const TInstallDefaults& d = InstallDefaults();
    EXPECT_FALSE(d.Found);
    EXPECT_TRUE(d.ERPPassword.isEmpty());
    EXPECT_TRUE(d.ServiceKeyHex.isEmpty());
    EXPECT_TRUE(env.LogText().isEmpty()) << "reading alone writes nothing";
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
    ReloadInstallDefaults();
    EXPECT_EQ(InstallDefaults().ERPPassword, "x");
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
    EXPECT_EQ(key.size(), 64);
    EXPECT_EQ(QByteArray::fromHex(key.toLatin1()).size(), 32);

    // The build copies it beside the program and beside the test programs.
    EXPECT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/bellwyn-defaults.ini"));
    EXPECT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/../bellwyn-defaults.ini"));
}
