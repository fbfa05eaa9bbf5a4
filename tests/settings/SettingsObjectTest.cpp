/*
 * Exercises a settings object that loads and saves a main configuration file and a separate files
 * configuration file, each test on the pinned folders and clock of a fresh TSettingsEnv. A test
 * may first write XML files into the Documents subfolder. It then builds a new object through
 * NewSettings and calls LoadConfig and then LoadFilesConfig with the same section. It checks the
 * fields, the log text, and the files that SaveConfig and SaveFilesConfig write. Each save is
 * preceded by setting ConfigChanged or FilesConfigChanged, and reloading always uses a new object,
 * so what is checked comes from disk.
 */
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloEUExport.h"
#include "settings/GloJPK.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "settings/GloReports.h"
#include "settings/DATEVEXTF.h"
#include "settings/DATEVVorlauf.h"
#include "settings/GloHttp.h"
#include "settings/GlobalLocal.h"
#include "settings/QuantitativeThresholdValues.h"

#include "SettingsEnvSupport.h"

#include <QDir>
#include <memory>

namespace {
// Passed as the section to every LoadConfig and LoadFilesConfig call below.
const QString cSection = QStringLiteral("FibuExport");

// A settings object of the Taxora edition on the test's folders.
std::unique_ptr<TGlobalLocal> NewSettings()
{
    // A new object is built for every load, so nothing read earlier stays in memory and each
    // reload reflects only the files on disk.
    auto settings = std::make_unique<TGlobalLocal>(QStringLiteral("Corrant"));
    settings->SetApplicationName();
    settings->EditionSwitches.SetTaxoraEdition();
    return settings;
}

void WriteFile(const QString& name, const QByteArray& text)
{
    // The Documents subfolder does not exist before the settings object first saves, so missing
    // parent folders are created before the file is opened.
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    // ASSERT_TRUE in a void helper returns only from this helper; the calling test goes on, and
    // its later checks then fail on the missing content.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    // A missing or unreadable file gives an empty array, so comparisons against it fail rather
    // than abort.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

TEST(SettingsObject, FirstStartDefaultsAndRoundTripOfEverySection)
{
    TSettingsEnv env;
    const QString mainFile = env.Documents() + "Bellwyn/Bellwyn.xml";
    {
        auto s = NewSettings();
        ASSERT_TRUE(s->LoadConfig(cSection));
        ASSERT_TRUE(s->LoadFilesConfig(cSection));
        // First-start defaults: the ERP password comes from the installation defaults file that
        // TSettingsEnv wrote, and the export path lies under the Documents folder.
        EXPECT_EQ(s->JTL->Numbers.Prefix.OrderPrefix, "AU-");
        EXPECT_EQ(s->JTL->SQLServer.Password, TSettingsEnv::cERPPassword);
        EXPECT_EQ(s->DATEV->Paths.Postversand, env.Documents() + "Bellwyn/FibuExport/");

        // 4'294'967'296 is 2^32, so 4'294'967'313 needs more than 32 bits, and 3'000'000'000 is
        // above the signed 32-bit maximum of 2'147'483'647; both must survive the round trip
        // unchanged.
        s->JTL->LastInvoiceID = 4'294'967'296LL + 17;
        s->JTL->LastVoucherID = 3'000'000'000LL;
        s->JTL->MaxDocCount = 10'000'000'000LL;
        s->JTL->SQLServer.ServerType = TServerType::ODBCString;
        s->JTL->SQLServer.Password = "Wawi-Kennwort";
        s->Http->Host = "proxy";
        s->Http->Password = "Proxy-Kennwort";
        s->DATEV->EKBelegfeld1 = 2;
        s->DATEV->Debtor->customer_account_plus = 50'000'000'000LL;
        s->DATEV->Connect.Token.expires_in = 8'000'000'000LL;
        s->DATEV->Connect.Token.refresh = "Erneuerungs-Token";
        s->DATEV->Forerun->consultant_no = 12345;
        s->DATEV->Thresholds->ISO[0] = "FR";
        s->DATEV->Thresholds->Vat[0][0] = 200;
        s->EUExport->ComminglingDebtor = 66000;
        s->JPK->TaxNo = "PL123";
        s->Reports->AmaFeesProz = 12.34;
        s->ConfigChanged = true;
        QString written;
        // SaveConfig reports through the out parameter the path it wrote, expected to be the main
        // file under Documents.
        ASSERT_TRUE(s->SaveConfig(&written));
        EXPECT_EQ(written, mainFile);
        // The first save finds no file and logs that it is being created.
        EXPECT_TRUE(env.LogText().contains("> wird neu erstellt!"));

        // These paths belong to the files configuration, a second file that is written only by
        // SaveFilesConfig after FilesConfigChanged is set.
        s->DATEV->Paths.Postversand = "/daten/export/";
        s->EUExport->Taxora.Directory = "/daten/taxora/";
        s->JPK->ExportPath = "/daten/jpk/";
        s->FilesConfigChanged = true;
        ASSERT_TRUE(s->SaveFilesConfig());
    }

    // The file holds scrambled secrets: readable by its owner only, no secret in clear.
    const QFileDevice::Permissions perms = QFile::permissions(mainFile);
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    // Neither group nor others may hold a read or write bit.
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    const QByteArray text = ReadFile(mainFile);
    EXPECT_FALSE(text.contains("Wawi-Kennwort"));
    EXPECT_FALSE(text.contains("Proxy-Kennwort"));
    EXPECT_FALSE(text.contains("Erneuerungs-Token"));
    EXPECT_FALSE(text.contains(TSettingsEnv::cERPPassword));

    // A fresh object reads everything back from the two files just written.
    auto s = NewSettings();
    ASSERT_TRUE(s->LoadConfig(cSection));
    ASSERT_TRUE(s->LoadFilesConfig(cSection));
    EXPECT_EQ(s->JTL->LastInvoiceID, 4'294'967'296LL + 17);
    EXPECT_EQ(s->JTL->LastVoucherID, 3'000'000'000LL);
    EXPECT_EQ(s->JTL->MaxDocCount, 10'000'000'000LL);
    EXPECT_EQ(s->JTL->SQLServer.ServerType, TServerType::ODBCString);
    EXPECT_EQ(s->JTL->SQLServer.Password, "Wawi-Kennwort");
    EXPECT_EQ(s->JTL->Numbers.Prefix.OrderPrefix, "AU-");
    EXPECT_EQ(s->Http->Host, "proxy");
    EXPECT_EQ(s->Http->Password, "Proxy-Kennwort");
    EXPECT_EQ(s->DATEV->EKBelegfeld1, 2);
    EXPECT_EQ(s->DATEV->Debtor->customer_account_plus, 50'000'000'000LL);
    EXPECT_EQ(s->DATEV->Connect.Token.expires_in, 8'000'000'000LL);
    EXPECT_EQ(s->DATEV->Connect.Token.refresh, "Erneuerungs-Token");
    EXPECT_EQ(s->DATEV->Forerun->consultant_no, 12345);
    EXPECT_EQ(s->DATEV->Thresholds->ISO[0], "FR");
    EXPECT_EQ(s->DATEV->Thresholds->Vat[0][0], 200);
    // Never set above, so this checks a default that survives the save and the reload.
    EXPECT_TRUE(s->DATEV->ConvertMLtoNL);
    EXPECT_EQ(s->EUExport->ComminglingDebtor, 66000);
    EXPECT_EQ(s->JPK->TaxNo, "PL123");
    EXPECT_DOUBLE_EQ(s->Reports->AmaFeesProz, 12.34);
    EXPECT_EQ(s->DATEV->Paths.Postversand, "/daten/export/");
    EXPECT_EQ(s->EUExport->Taxora.Directory, "/daten/taxora/");
    EXPECT_EQ(s->JPK->ExportPath, "/daten/jpk/");
    EXPECT_EQ(s->GetPrecision(), 4);

    // Loaded values are written back as they were read: a second save changes nothing.
    s->ConfigChanged = true;
    ASSERT_TRUE(s->SaveConfig());
    const QByteArray before = ReadFile(mainFile);
    // A second object loads the file and saves it again; byte-for-byte equality with the first
    // save shows that load and save are stable.
    auto again = NewSettings();
    ASSERT_TRUE(again->LoadConfig(cSection));
    again->ConfigChanged = true;
    ASSERT_TRUE(again->SaveConfig());
    EXPECT_EQ(ReadFile(mainFile), before);
}

TEST(SettingsObject, OlderFileIsReadAndWrittenInTheCurrentForm)
{
    TSettingsEnv env;
    const QString mainFile = env.Documents() + "Bellwyn/Bellwyn.xml";
    // An older file: the VAT flag under its old name, an old connection type, an unreadable
    // invoice number, a precision and a start month out of range, an exponent-form token lifetime,
    // an empty password and a named receipt field.
    WriteFile(mainFile, R"(<?xml version="1.0" encoding="utf-8"?>
<CONFIG>
  <Client01>
    <JTL>
      <Order><OnlyShippingVATID Value="True"/></Order>
      <ConnectionTyp Value="MSSQLOLD"/>
      <OS><InvoiceID Value="kaputt"/></OS>
      <Precision Value="123456"/>
      <IgnoreLSPOSOrder Value="True"/>
      <SQLServer><Password Value=""/></SQLServer>
    </JTL>
    <DATEV>
      <EK><Belegfeld1 Value="custno"/></EK>
      <EXTF><StartmonthOfYear Value="99999"/></EXTF>
      <Connect><Token><expires_in Value="1e9"/></Token></Connect>
    </DATEV>
  </Client01>
</CONFIG>
)");
    auto s = NewSettings();
    ASSERT_TRUE(s->LoadConfig(cSection));
    // Bad values alone must not make the object ask the program to terminate.
    EXPECT_FALSE(s->TerminateRequested);
    // The old flag OnlyShippingVATID="True" reads as 0 and is saved under the new name as
    // "SHIPPING".
    EXPECT_EQ(s->JTL->Order.SourceVATID, 0);
    // MSSQLOLD reads as ODBCString, which is saved as "MSSQLSSL".
    EXPECT_EQ(s->JTL->SQLServer.ServerType, TServerType::ODBCString);
    // Invalid values fall back to their defaults (0 and 4), and each one is logged with its value
    // and its full path, as checked below.
    EXPECT_EQ(s->JTL->LastInvoiceID, 0);
    EXPECT_EQ(s->JTL->Precision, 4);
    // An empty stored password is replaced by the installation default.
    EXPECT_EQ(s->JTL->SQLServer.Password, TSettingsEnv::cERPPassword);
    // "custno" reads as 2 and is saved back as "custno".
    EXPECT_EQ(s->DATEV->EKBelegfeld1, 2);
    EXPECT_EQ(s->DATEV->EXTF->StartmonthOfYear, 1);
    // "1e9" is not accepted as an integer, so the lifetime reads as 0.
    EXPECT_EQ(s->DATEV->Connect.Token.expires_in, 0);
    const QString log = env.LogText();
    EXPECT_TRUE(log.contains("<kaputt> bei <Client01/JTL/OS/InvoiceID/Value>")) << log.toStdString();
    EXPECT_TRUE(log.contains("<123456> bei <Client01/JTL/Precision/Value>"));
    EXPECT_TRUE(log.contains("<99999> bei <Client01/DATEV/EXTF/StartmonthOfYear/Value>"));

    s->ConfigChanged = true;
    ASSERT_TRUE(s->SaveConfig());
    TXMLConfig saved;
    ASSERT_TRUE(saved.Open(mainFile));
    EXPECT_EQ(saved.GetValue("Client01/JTL/Order/SourceVATID/Value", QString()), "SHIPPING");
    EXPECT_EQ(saved.GetValue("Client01/JTL/ConnectionTyp/Value", QString()), "MSSQLSSL");
    EXPECT_EQ(saved.GetValue("Client01/JTL/Precision/Value", QString()), "4");
    // An entry the settings object never exposes here is still present after the save.
    EXPECT_EQ(saved.GetValue("Client01/JTL/IgnoreLSPOSOrder/Value", QString()), "True");
    EXPECT_EQ(saved.GetValue("Client01/DATEV/EK/Belegfeld1/Value", QString()), "custno");
    // The password is stored, but scrambled, so only its presence is checked.
    EXPECT_FALSE(saved.GetValue("Client01/JTL/SQLServer/Password/Value", QString()).isEmpty());
}

TEST(SettingsObject, EmptyExportFolderReadsAsTheDefaultFolder)
{
    TSettingsEnv env;
    WriteFile(env.Documents() + "Bellwyn/Bellwyn.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<CONFIG><Client01><JTL><DATEV-Path Value=""/></JTL></Client01></CONFIG>
)");
    WriteFile(env.Documents() + "Bellwyn/BellwynFiles.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<CONFIG><Client01><DATEV><Postversand><Path Value=""/></Postversand></DATEV></Client01></CONFIG>
)");
    auto s = NewSettings();
    ASSERT_TRUE(s->LoadConfig(cSection));
    // The main file's empty path stays empty after LoadConfig; only LoadFilesConfig replaces it
    // with the default folder.
    EXPECT_EQ(s->DATEV->Paths.Postversand, "");
    ASSERT_TRUE(s->LoadFilesConfig(cSection));
    EXPECT_EQ(s->DATEV->Paths.Postversand, env.Documents() + "Bellwyn/FibuExport/");
    // The service export folder defaults to the temp folder, which is created.
    EXPECT_EQ(s->EUExport->Taxora.Directory, env.Documents() + "Bellwyn/temp/");
    EXPECT_TRUE(QDir(env.Documents() + "Bellwyn/temp/").exists());
}

TEST(SettingsObject, FirstStartWithoutInstallationDefaults)
{
    TSettingsEnv env(false);
    auto s = NewSettings();
    ASSERT_TRUE(s->LoadConfig(cSection));
    // Without the defaults file, the password stays empty, the user name keeps "sa", and the
    // missing file is logged.
    EXPECT_EQ(s->JTL->SQLServer.Password, "");
    EXPECT_EQ(s->JTL->SQLServer.User, "sa");
    EXPECT_TRUE(env.LogText().contains("mit den Installationsvorgaben fehlt oder ist nicht lesbar."));
}
