/*
 * Tests how single settings sections load from and save to a TXMLConfig: HTTP proxy credentials,
 * EU export options and folders, the JPK tax number and folder, and report fees. Each key lives in
 * a Value child under the section path, and Stored reads it back as text. Sections split their
 * data between the main settings file, handled by Load and Save, and a file-path file, handled by
 * LoadFolders and SaveFolders. Loading a config that lacks a key sets that field to its default
 * rather than keeping the earlier value.
 */
#include "settings/GloEUExport.h"
#include "settings/GloJPK.h"
#include "settings/GloReports.h"
#include "settings/GloHttp.h"
#include "base/Scrambler.h"

#include "SettingsEnvSupport.h"

#include <QDir>
#include <QRegularExpression>

namespace {
QString Stored(const TXMLConfig& config, const QString& path)
{
    // The fallback text marks a key that was never written, which an empty string could not tell
    // apart from a key written with an empty value.
    return config.GetValue(path + "/Value", QStringLiteral("<missing>"));
}
}

TEST(HttpSettings, PasswordsRoundTripScrambled)
{
    TSettingsEnv env;
    const QString base = "Client01/Http/";
    TGloHttp http;
    http.Host = "proxy.example.org";
    http.Port = 3128;
    http.User = "müller";
    // Non-ASCII characters check that the password is handled as UTF-8 bytes.
    http.Password = "Prox¥-Pässwort";
    http.HtaccessUser = "shop";
    http.HtaccessPassword = "htpw";
    TXMLConfig config = EmptyConfig();
    http.Save(config, base);

    // The stored password is upper-case hex, two digits per UTF-8 byte, that is, the scrambled
    // form and not the clear text.
    const QString stored = Stored(config, base + "Proxy/Password");
    EXPECT_TRUE(QRegularExpression("^([0-9A-F]{2})+$").match(stored).hasMatch()) << stored.toStdString();
    EXPECT_EQ(stored.size(), 2 * http.Password.toUtf8().size());
    EXPECT_EQ(Stored(config, base + "Proxy/Port"), "3128");
    EXPECT_EQ(Stored(config, base + "htaccess/User"), "shop");
    // The htaccess password is scrambled too: its clear text appears nowhere in the serialized
    // config.
    EXPECT_FALSE(config.ToText().contains("htpw"));

    TGloHttp loaded;
    loaded.Load(config, base);
    EXPECT_EQ(loaded.Host, http.Host);
    EXPECT_EQ(loaded.Port, 3128);
    EXPECT_EQ(loaded.User, "müller");
    EXPECT_EQ(loaded.Password, http.Password);
    EXPECT_EQ(loaded.HtaccessPassword, "htpw");

    // Empty passwords are stored as empty text.
    loaded.Password.clear();
    loaded.Save(config, base);
    EXPECT_EQ(Stored(config, base + "Proxy/Password"), "");
}

TEST(HttpSettings, MissingSectionAndBadValues)
{
    TSettingsEnv env;
    TGloHttp http;
    http.Host = "alt";
    http.Port = 8080;
    TXMLConfig config = EmptyConfig();
    http.Load(config, "Client01/Http/");
    EXPECT_EQ(http.Host, "");
    EXPECT_EQ(http.Port, 0);
    EXPECT_EQ(http.Password, "");

    // A port that is not a whole number loads as 0, and a password that is not valid hex loads as
    // empty.
    config.SetValue("Client01/Http/Proxy/Port/Value", QString("80a"));
    config.SetValue("Client01/Http/Proxy/Password/Value", QString("XY"));
    http.Load(config, "Client01/Http/");
    EXPECT_EQ(http.Port, 0);
    EXPECT_EQ(http.Password, "");
    http.Clear();
    EXPECT_EQ(http.Host, "");
}

TEST(EUExportSettings, LoadSaveAndDefaults)
{
    TSettingsEnv env;
    const QString base = "Client01/EUExport/";
    TGloEUExport eu;
    // A fresh object uses the file system root as directory and 70000 as commingling creditor.
    // Loading an empty config keeps GetTarics false and fills the VAT report defaults.
    EXPECT_EQ(eu.DutyPay.Directory, QDir::rootPath());
    EXPECT_FALSE(eu.DutyPay.GetTarics);
    EXPECT_EQ(eu.ProForma.Title, "");
    EXPECT_EQ(eu.ComminglingCreditor, 70000);

    TXMLConfig config = EmptyConfig();
    eu.Load(config, base);
    EXPECT_FALSE(eu.DutyPay.GetTarics);
    EXPECT_EQ(eu.ProForma.Title, "");
    EXPECT_EQ(eu.AmaVat.IncoTermsBill, "DAP");
    EXPECT_EQ(eu.AmaVat.DefaultTaric, "99999000723");

    // Values written directly by path, ending in Value, are read back on the next Load.
    config.SetValue(base + "Commingling/Debtor/Value", QString("66000"));
    config.SetValue(base + "AmaVATReport/SKUFilter/Value", QString("X-%"));
    eu.Load(config, base);
    EXPECT_EQ(eu.ComminglingDebtor, 66000);
    EXPECT_EQ(eu.SKUFilter, "X-%");
    eu.CurOutOfERP = true;
    eu.Save(config, base);
    // Booleans are written as the text True.
    EXPECT_EQ(Stored(config, base + "CurOutOfERP"), "True");
    EXPECT_EQ(Stored(config, base + "AmaVATReport/SKUFilter"), "X-%");
    EXPECT_EQ(Stored(config, base + "Taxora/Directory"), "<missing>") << "folders belong to the file-path file";
}

TEST(EUExportSettings, FoldersDefaultToTheXmlFolderWhichIsCreated)
{
    TSettingsEnv env;
    const QString base = "Client01/EUExport/";
    const QString xmlFolder = env.Documents() + "Bellwyn/XML/";
    // Only the parent is made, so the XML folder that exists afterwards must come from
    // LoadFolders.
    ASSERT_TRUE(QDir().mkpath(env.Documents() + "Bellwyn"));
    TXMLConfig config = EmptyConfig();
    TGloEUExport eu;
    // When it falls back to the XML folder, LoadFolders creates that folder. A directory read from
    // the config is not created, as the later check shows.
    eu.LoadFolders(config, base, xmlFolder);
    EXPECT_EQ(eu.Taxora.Directory, xmlFolder);
    EXPECT_EQ(eu.DutyPay.Directory, xmlFolder);
    EXPECT_TRUE(QDir(xmlFolder).exists());

    eu.Taxora.Directory = "/daten/taxora/";
    eu.SaveFolders(config, base);
    TGloEUExport again;
    again.LoadFolders(config, base, xmlFolder);
    EXPECT_EQ(again.Taxora.Directory, "/daten/taxora/");
    EXPECT_FALSE(QDir("/daten/taxora/").exists());

    TGloEUExport root;
    // With no XML folder given, the directories fall back to the file system root.
    root.LoadFolders(EmptyConfig(), base, QString());
    EXPECT_EQ(root.Taxora.Directory, QDir::rootPath());
    EXPECT_EQ(root.ProForma.Directory, QDir::rootPath());
}

TEST(JPKSettings, TaxNumberAndFolder)
{
    TSettingsEnv env;
    TGloJPK jpk;
    // JPK keeps its fixed section name under the client path. TaxNo goes to the main config and
    // ExportPath to the file-path config.
    EXPECT_EQ(jpk.Section, "JPK_VAT");
    EXPECT_EQ(jpk.ExportPath, QDir::rootPath());
    jpk.TaxNo = "PL1234567890";
    jpk.ExportPath = "/daten/jpk/";
    TXMLConfig main = EmptyConfig();
    TXMLConfig files = EmptyConfig();
    jpk.Save(main, "Client02");
    jpk.SaveFolders(files, "Client02");
    EXPECT_EQ(Stored(main, "Client02/JPK_VAT/TaxNo"), "PL1234567890");
    EXPECT_EQ(Stored(files, "Client02/JPK_VAT/ExportPath"), "/daten/jpk/");
    TGloJPK loaded;
    loaded.Load(main, "Client02");
    loaded.LoadFolders(files, "Client02");
    EXPECT_EQ(loaded.TaxNo, "PL1234567890");
    EXPECT_EQ(loaded.ExportPath, "/daten/jpk/");
    // A client without a saved path gets the root directory, not another client's value.
    loaded.LoadFolders(files, "Client01");
    EXPECT_EQ(loaded.ExportPath, QDir::rootPath());
}

TEST(ReportSettings, HundredthsAndMovementFile)
{
    TSettingsEnv env;
    const QString base = "Client01/ReportTool/";
    // A null stored means the key is absent. Fees are kept as whole hundredths: 1234 loads as
    // 12.34 and saves back as 1234, and text that is no integer loads as 0 and saves as 0.
    struct Case {
        const char* key;
        const char* stored;
        double loaded;
        const char* written;
    } cases[] = {
        {"AmaFeesProz", "1234", 12.34, "1234"},
        {"AmaFeesProz", nullptr, 0, "0"},
        {"PayPalFeesFix", "35", 0.35, "35"},
        {"PayPalFeesProz", "x", 0, "0"},
        {"PayPalFeesProz", "-5", -0.05, "-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TXMLConfig config = EmptyConfig();
        if (c.stored)
            config.SetValue(base + c.key + "/Value", QString(c.stored));
        TGloReports r;
        r.Load(config, base);
        const double value = QString(c.key) == "AmaFeesProz" ? r.AmaFeesProz
            : QString(c.key) == "PayPalFeesFix"               ? r.PayPalFeesFix
                                                              : r.PayPalFeesProz;
        EXPECT_DOUBLE_EQ(value, c.loaded);
        r.Save(config, base);
        EXPECT_EQ(Stored(config, base + c.key), c.written);
    }

    TGloReports r;
    // PercentA defaults to 100 and Perc_3Month to 0. Loading an empty config overwrites the
    // changed Perc_3Month with its default.
    EXPECT_EQ(r.PercentA, 100);
    EXPECT_EQ(r.Perc_3Month, 0);
    r.Perc_3Month = 50;
    r.Load(EmptyConfig(), base);
    EXPECT_EQ(r.Perc_3Month, 0);
    // In hundredths 1e12 becomes 1e14, which does not fit, so Save writes the default 0.
    r.AmaFeesProz = 1e12;
    TXMLConfig config = EmptyConfig();
    r.Save(config, base);
    EXPECT_EQ(Stored(config, base + "AmaFeesProz"), "0") << "a fee that does not fit is written as the default";

    // The movement file lies below the root of the file-path file, not below the client.
    TXMLConfig files = EmptyConfig();
    // A value under the client path is ignored. With the root-level key absent, the movement file
    // defaults to report.txt in the root directory.
    files.SetValue("Client01/ReportTool/Amazon/MovementFilename/Value", QString("/falsch.txt"));
    r.LoadFolders(files, base);
    EXPECT_EQ(r.MovementFilename, QDir::rootPath() + "report.txt");
    files.SetValue("Amazon/MovementFilename/Value", QString("/daten/bewegung.txt"));
    r.LoadFolders(files, base);
    EXPECT_EQ(r.MovementFilename, "/daten/bewegung.txt");
    r.MovementFilename = "/neu.txt";
    // SaveFolders writes the movement file back to the same root-level key that LoadFolders reads.
    r.SaveFolders(files, base);
    EXPECT_EQ(Stored(files, "Amazon/MovementFilename"), "/neu.txt");
}
