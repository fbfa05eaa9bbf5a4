/*
 * Builds the data module's batch descriptors, each owning a fresh accounting period, and maps
 * country codes over the country table: vehicle codes to ISO codes, ISO codes to country names.
 */
#include "settings/FibuPaymentData.h"

#include "settings/ConstTables.h"

TFibuPaymentData::TFibuPaymentData(qint32 sourceKind, const QByteArray& name, const QString& nameW)
    : SourceKind(sourceKind)
    , Name(name)
    , NameW(nameW)
    , Period(std::make_unique<TAbrechZeitraum>())
{
}

TFibuPaymentData::~TFibuPaymentData() = default;

QString VehicleCodeToISOIfShort(const QString& code, bool force)
{
    const QString trimmed = code.trimmed();
    // A code of two or of more than three characters comes back as is unless force is set.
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
