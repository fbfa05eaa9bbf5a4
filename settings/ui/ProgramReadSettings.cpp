/*
 * Builds the running program's reader settings from its global settings object, or default
 * settings when that object is missing.
 */
#include "settings/ui/ProgramReadSettings.h"

#include "settings/Flags.h"
#include "settings/GlobalLocal.h"

TSalesReadSettings ProgramReadSettings()
{
    // JTL and Flags are dereferenced below, so a missing part also yields defaults.
    if (!GlobalLocal || !GlobalLocal->JTL || !GlobalLocal->Flags)
        return TSalesReadSettings();
    const TGlobalLocal& local = *GlobalLocal;
    TSalesReadSettings s = TSalesReadSettings::From(*local.JTL, local.DATEV.get(), local.EditionSwitches, *local.Flags);
    s.Year = local.Year;
    s.Month = local.Month;
    s.Client = local.Client;
    s.ConfigFileName = local.ConfigFileName(QString());
    s.ClientCount = local.ClientCount;
    return s;
}
