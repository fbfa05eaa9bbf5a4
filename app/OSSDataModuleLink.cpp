/*
 * Bundles what the OSS evaluation needs from the main data module and the global settings into one
 * TOSSDataModule. The two reading callables hold a raw pointer to dm, so dm must outlive the
 * returned link; the other members are read from dm once, when the link is built.
 */
#include "app/OSSDataModuleLink.h"

#include "app/DMMain.h"
#include "erp/reader/COMJTL.h"
#include "erp/store/OrderTables.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/ui/ProgramReadSettings.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/ConfigDatabase.h"

TOSSDataModule OSSDataModuleOf(TDMMain& dm)
{
    TOSSDataModule link;
    TDMMain* module = &dm;
    link.ReadDocuments = [module](const QDate& firstDay, const QDate& lastDay) {
        return module->ReadQuarterDocuments(firstDay, lastDay);
    };
    link.DocumentCount = [module] { return module->QuarterDocumentCount(); };
    link.Store = dm.QuarterOrderTables();
    link.Countries = dm.EUCountries();
    link.ConfigDatabase = dm.ConfigDatabase();
    link.RateQuestion = dm.RateQuestion();
    link.WawiInfo = &TDMMain::WawiInfo();
    // Without GlobalLocal the settings stay default-constructed.
    if (GlobalLocal)
        link.Settings = OSSSettingsOf(*GlobalLocal);
    link.ReadSettings = ProgramReadSettings();
    return link;
}

TOSSSettings OSSSettingsOf(const TGlobalLocal& local)
{
    TOSSSettings settings;
    settings.ConfigFolder = local.DefaultConfigFolder();
    settings.ClientNo = local.ClientNo;
    settings.UserName = local.UserName;
    settings.Precision = local.GetPrecision();
    // Without accounting settings there is no export folder, and "ML" stays.
    settings.ExportFolder = local.DATEV ? local.DATEV->GetExportFolder(local.EditionSwitches.XmlInterface(), 0) : QString();
    settings.ConvertMLtoNL = local.DATEV && local.DATEV->ConvertMLtoNL;
    // The debug start flags steer the evaluation: Debug turns on the report preview, and DebugFull
    // turns archiving of runs off.
    settings.PreviewReport = local.Flags->Debug;
    settings.ArchiveRuns = !local.Flags->DebugFull;
    return settings;
}
