#pragma once
#include <QtGlobal>

// How a ledger rule or a booking line stands towards the EU. The document store
// keeps it as the two flags isEU and isIGL, a ledger rule as ISEU together with
// its VAT-id condition; the conversions below are the only place that maps them.
enum class TEUClass : qint32 {
    None = 0,             // no EU case
    EU = 1,               // EU sale taxed in the country of destination or at home
    IntraEUDelivery = 2,  // tax-free intra-EU delivery
};

inline bool IsEU(TEUClass euClass)
{
    return euClass == TEUClass::EU || euClass == TEUClass::IntraEUDelivery;
}

inline bool IsIntraEUDelivery(TEUClass euClass)
{
    return euClass == TEUClass::IntraEUDelivery;
}

// The class from the stored flags; isIGL counts only together with isEU.
inline TEUClass EUClassFromFlags(bool isEU, bool isIGL)
{
    if (!isEU)
        return TEUClass::None;
    return isIGL ? TEUClass::IntraEUDelivery : TEUClass::EU;
}
