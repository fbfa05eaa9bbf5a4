// Each settings section spells its defaults once: a default-constructed object
// holds what a load of an empty file gives, and a new installation (no settings
// file at all) starts with the same values as one whose file holds none.
#include "export/DATEVWriterSettings.h"
#include "settings/DATEVEXTF.h"
#include "settings/DATEVVorlauf.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloEUExport.h"
#include "settings/GloHttp.h"
#include "settings/GloInventoryBooking.h"
#include "settings/GloJPK.h"
#include "settings/GloJTL.h"
#include "settings/GloReports.h"
#include "settings/Personenkonto.h"

#include "SettingsEnvSupport.h"
#include "SettingsTestSupport.h"

#include <QDir>

#include <functional>

namespace {

// One section: its keys as a default-constructed object writes them, and as an
// object loaded from a file without any of its keys writes them. SetDefaults,
// where the section has it, must give the default-constructed values as well.
struct TSectionCase {
    const char* Name;
    // Writes the keys of a default-constructed section into config.
    std::function<void(TXMLConfig& config)> SaveDefault;
    // Loads a section (its values changed first, so that nothing is left over) from
    // from and writes it into to.
    std::function<void(const TXMLConfig& from, TXMLConfig& to)> LoadAndSave;
    // Changes the values, resets them with SetDefaults and writes them; empty
    // where the section has no SetDefaults.
    std::function<void(TXMLConfig& to)> ResetAndSave;
};

const QString cClient = QStringLiteral("Client01");

TGloJTL ChangedJTL()
{
    TGloJTL j;
    j.PaymentLedger = 4711;
    j.Numbers.Prefix.OrderPrefix = QStringLiteral("X-");
    j.BelegText = dfsOrderNo;
    j.LastInvoiceID = 99;
    j.Order.SourceVATID = 2;
    j.SQLServer.Server = QStringLiteral("elsewhere");
    j.ExportAllOrdersAllClients = !j.ExportAllOrdersAllClients;
    return j;
}

void ChangeDATEV(TGloDATEV& d)
{
    d.ConvertMLtoNL = false;
    d.Deposits.Attribut = QStringLiteral("Anzahlung");
    d.EKBelegfeld1 = dfsBillNo;
    d.Debtor->PKPaymentCompare = 3;
    d.Forerun->DFV = QStringLiteral("5");
    d.EXTF->Version = 2;
    d.InventoryBooking->MarkStockReceipt = true;
    d.Connect.Token.RESTType = false;
}

const std::vector<TSectionCase>& Sections()
{
    static const std::vector<TSectionCase> cases = {
        {"JTL",
         [](TXMLConfig& c) { TGloJTL().Save(c, SectionPath(cClient, "JTL")); },
         [](const TXMLConfig& from, TXMLConfig& to) {
             TGloJTL j = ChangedJTL();
             j.Load(from, SectionPath(cClient, "JTL"));
             j.Save(to, SectionPath(cClient, "JTL"));
         },
         [](TXMLConfig& to) {
             TGloJTL j = ChangedJTL();
             j.SetDefaults();
             j.Save(to, SectionPath(cClient, "JTL"));
         }},
        {"DATEV (with its personal accounts, forerun, EXTF options, inventory booking, thresholds)",
         [](TXMLConfig& c) { TGloDATEV().Save(c, cClient, false, true); },
         [](const TXMLConfig& from, TXMLConfig& to) {
             TGloDATEV d;
             ChangeDATEV(d);
             d.Load(from, cClient, false, true);
             d.Save(to, cClient, false, true);
         },
         {}},
        {"EXTF options",
         [](TXMLConfig& c) { TDATEVEXTF().Save(c, "Client01/DATEV"); },
         [](const TXMLConfig& from, TXMLConfig& to) {
             TDATEVEXTF x;
             x.BelegfeldLimit12 = false;
             x.Load(from, "Client01/DATEV");
             x.Save(to, "Client01/DATEV");
         },
         {}},
        {"forerun",
         [](TXMLConfig& c) { TDATEVVorlauf().Save(c, "Client01/DATEV"); },
         [](const TXMLConfig& from, TXMLConfig& to) {
             TDATEVVorlauf f;
             f.DFV = QStringLiteral("5");
             f.Load(from, "Client01/DATEV");
             f.Save(to, "Client01/DATEV");
         },
         {}},
        {"inventory booking",
         [](TXMLConfig& c) { TGloInventoryBooking().Save(c, "Client01/DATEV/"); },
         [](const TXMLConfig& from, TXMLConfig& to) {
             TGloInventoryBooking b;
             b.MarkStockReceipt = true;
             b.Load(from, "Client01/DATEV/");
             b.Save(to, "Client01/DATEV/");
         },
         [](TXMLConfig& to) {
             TGloInventoryBooking b;
             b.GoodsInStock = 1;
             b.MarkStockReceipt = true;
             b.SetDefaults();
             b.Save(to, "Client01/DATEV/");
         }},
        {"EU export",
         [](TXMLConfig& c) { TGloEUExport().Save(c, "Client01/EUExport/"); },
         [](const TXMLConfig& from, TXMLConfig& to) {
             TGloEUExport e;
             e.DutyPay.GetTarics = true;
             e.ProForma.Title = QStringLiteral("Titel");
             e.Load(from, "Client01/EUExport/");
             e.Save(to, "Client01/EUExport/");
         },
         [](TXMLConfig& to) {
             TGloEUExport e;
             e.DutyPay.GetTarics = true;
             e.ComminglingDebtor = 1;
             e.SetDefaults();
             e.Save(to, "Client01/EUExport/");
         }},
        {"reports",
         [](TXMLConfig& c) { TGloReports().Save(c, "Client01/ReportTool/"); },
         [](const TXMLConfig& from, TXMLConfig& to) {
             TGloReports r;
             r.Perc_3Month = 50;
             r.PayPalFeesProz = 1.9;
             r.Load(from, "Client01/ReportTool/");
             r.Save(to, "Client01/ReportTool/");
         },
         [](TXMLConfig& to) {
             TGloReports r;
             r.PercentA = 1;
             r.AmaFeesProz = 12.5;
             r.SetDefaults();
             r.Save(to, "Client01/ReportTool/");
         }},
        {"HTTP",
         [](TXMLConfig& c) { TGloHttp().Save(c, "Client01/Http/"); },
         [](const TXMLConfig& from, TXMLConfig& to) {
             TGloHttp h;
             h.Port = 3128;
             h.Load(from, "Client01/Http/");
             h.Save(to, "Client01/Http/");
         },
         [](TXMLConfig& to) {
             TGloHttp h;
             h.Host = QStringLiteral("proxy");
             h.Clear();
             h.Save(to, "Client01/Http/");
         }},
        {"JPK",
         [](TXMLConfig& c) { TGloJPK().Save(c, cClient); },
         [](const TXMLConfig& from, TXMLConfig& to) {
             TGloJPK p;
             p.TaxNo = QStringLiteral("123");
             p.Load(from, cClient);
             p.Save(to, cClient);
         },
         {}},
        {"display options (STAMMDATEN)",
         [](TXMLConfig& c) { TFlags(QStringList()).Save(c, "Client01/STAMMDATEN/"); },
         [](const TXMLConfig& from, TXMLConfig& to) {
             TFlags f{QStringList()};
             f.ShowHelp = !f.ShowHelp;
             f.ExcelOutput = 1 - f.ExcelOutput;
             f.Load(from, "Client01/STAMMDATEN/");
             EXPECT_TRUE(f == TFlags(QStringList())) << "also the keys that are only read";
             f.Save(to, "Client01/STAMMDATEN/");
         },
         {}},
    };
    return cases;
}

}  // namespace

TEST(SettingsDefaults, EverySectionLoadsItsDefaultsFromAnEmptyFile)
{
    TSettingsEnv env;
    for (const TSectionCase& c : Sections()) {
        SCOPED_TRACE(c.Name);
        TXMLConfig expected = EmptyConfig();
        c.SaveDefault(expected);
        ASSERT_FALSE(expected.ToText().isEmpty());

        const TXMLConfig empty = EmptyConfig();
        TXMLConfig loaded = EmptyConfig();
        c.LoadAndSave(empty, loaded);
        EXPECT_EQ(loaded.ToText(), expected.ToText());

        if (c.ResetAndSave) {
            TXMLConfig reset = EmptyConfig();
            c.ResetAndSave(reset);
            EXPECT_EQ(reset.ToText(), expected.ToText()) << "SetDefaults";
        }
    }
}

// The values a new installation starts with (no settings file: the defaults are
// set) are those a settings file without keys gives, and what either writes.
TEST(SettingsDefaults, NewInstallationEqualsAnEmptySettingsFile)
{
    auto savedText = [](TSettingsSandbox& box, const char* fileText) {
        QDir().mkpath(box.Docs() + "Bellwyn");
        const QString file = box.Docs() + "Bellwyn/Bellwyn.xml";
        if (fileText)
            box.WriteText(file, QString::fromUtf8(fileText));
        TGlobalLocal& s = *box.Settings;
        EXPECT_TRUE(s.LoadConfig("FibuExport"));
        QFile::remove(file);
        s.ConfigChanged = true;
        EXPECT_TRUE(s.SaveConfig());
        return box.ReadText(file);
    };
    QString freshText;
    {
        TSettingsSandbox fresh;
        freshText = savedText(fresh, nullptr);
        // The Netherlands' old code is converted in the first run as in every later one.
        EXPECT_TRUE(fresh.Settings->DATEV->ConvertMLtoNL);
    }
    TSettingsSandbox empty;
    const QString emptyText =
        savedText(empty, "<?xml version=\"1.0\" encoding=\"utf-8\"?><CONFIG><Client01/></CONFIG>");
    ASSERT_FALSE(freshText.isEmpty());
    EXPECT_EQ(emptyText.toStdString(), freshText.toStdString());
}

// The writer's settings of a new installation: what a default-constructed object
// holds is what From gives for the default settings.
TEST(SettingsDefaults, DATEVWriterSettingsOfTheDefaults)
{
    TSettingsEnv env;
    const TDATEVWriterSettings fromDefaults =
        TDATEVWriterSettings::From(TGloDATEV(), TGloJTL(), TEditionSwitches(), TFlags(QStringList()), QString());
    EXPECT_TRUE(TDATEVWriterSettings{} == fromDefaults);
    // The ERP's VAT id of the own company comes in through From, nowhere else.
    EXPECT_EQ(TDATEVWriterSettings::From(TGloDATEV(), TGloJTL(), TEditionSwitches(), TFlags(QStringList()),
                                         QStringLiteral("DE287654321"))
                  .OwnVATID,
              "DE287654321");
}
