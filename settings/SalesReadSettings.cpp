/*
 * Builds read settings by copying the ERP settings, the edition and four start switches. DATEV
 * stays the caller's pointer, and the period, client and file fields keep their defaults.
 */
#include "settings/SalesReadSettings.h"

#include "settings/Flags.h"

TSalesReadSettings TSalesReadSettings::From(const TGloJTL& jtl, const TGloDATEV* datev,
                                            const TEditionSwitches& edition, const TFlags& flags)
{
    TSalesReadSettings s;
    s.JTL = jtl;
    s.DATEV = datev;
    s.Edition = edition;
    s.Blind = flags.Blind;
    s.Debug = flags.Debug;
    s.DebugFull = flags.DebugFull;
    s.NoSave = flags.NoSave;
    return s;
}
