// The OSS engine's settings as the program fills them from its own.
#include "tests/settings/SettingsTestSupport.h"

#include "app/OSSDataModuleLink.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"

#include <gtest/gtest.h>

TEST(OSSSettings, TheProgramsSettingsAreHandedOnAsTheyStand)
{
    // Created before any setting below is changed.
    TSettingsSandbox sandbox;
    TGlobalLocal& local = *GlobalLocal;
    local.ClientNo = 3;
    local.UserName = "Buchhaltung";
    local.JTL->Precision = 2;
    local.DATEV->Paths.Postversand = "/daten/postversand/";
    local.DATEV->XMLParameter.Sales.Path = "/daten/xml/verkauf/";
    local.DATEV->ConvertMLtoNL = false;

    // Before the edition switch is set, the export folder is the Postversand path, without preview
    // and with archiving.
    TOSSSettings s = OSSSettingsOf(local);
    EXPECT_EQ(s.ConfigFolder, local.DefaultConfigFolder());
    EXPECT_EQ(s.ClientNo, 3);
    EXPECT_EQ(s.UserName, "Buchhaltung");
    EXPECT_EQ(s.Precision, 2);
    EXPECT_EQ(s.ExportFolder, "/daten/postversand/");
    EXPECT_FALSE(s.ConvertMLtoNL);
    EXPECT_FALSE(s.PreviewReport);
    EXPECT_TRUE(s.ArchiveRuns);

    // An edition with an XML interface exports into the folder of its sales.
    local.EditionSwitches.OnlineAccounting = true;
    // Debug together with DebugFull is expected to switch preview on and archiving off.
    local.DATEV->ConvertMLtoNL = true;
    local.Flags->Debug = true;
    local.Flags->DebugFull = true;
    // Read again from the same settings; s is overwritten as a whole, so each check below applies
    // to the new reading.
    s = OSSSettingsOf(local);
    EXPECT_EQ(s.ExportFolder, "/daten/xml/verkauf/");
    EXPECT_TRUE(s.ConvertMLtoNL);
    EXPECT_TRUE(s.PreviewReport);
    EXPECT_FALSE(s.ArchiveRuns) << "-DEBUGFULL writes files without archiving the run";
}
