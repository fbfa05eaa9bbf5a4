/*
 * Maps country codes over the shared country table: a vehicle code becomes its ISO code when
 * forced or when it is shorter than two or exactly three characters, and an ISO code becomes its
 * country name.
 */
#include "settings/CountryLookups.h"

#include "settings/ConstTables.h"

QString VehicleCodeToISOIfShort(const QString& code, bool force)
{
    const QString trimmed = code.trimmed();
    if (trimmed.size() < 2 || trimmed.size() == 3 || force)
        return VehicleCodeToISO(trimmed);
    return trimmed;
}

QString ISOToCountryName(const QString& isoCode)
{
    const QString trimmed = isoCode.trimmed();
    for (const TCountryRow& row : CountryTable()) {
        if (row.ISO == trimmed)
            return row.Name;
    }
    return trimmed;
}
