#pragma once
// Small helpers the units of the sales read share.
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"

#include <QString>
#include <cmath>

namespace SalesCommon {

// The ERP-side settings of the run (their defaults without a settings object).
inline const TGloJTL& JTL()
{
    static const TGloJTL defaults;
    return GlobalLocal && GlobalLocal->JTL ? *GlobalLocal->JTL : defaults;
}

inline TEditionSwitches Edition()
{
    return GlobalLocal ? GlobalLocal->EditionSwitches : TEditionSwitches();
}

// Round to the nearest whole number, ties to even (the processor's default).
inline qint64 RoundEven(double value)
{
    return qint64(std::nearbyint(value));
}

}
