#pragma once
#include <QString>
#include <QtGlobal>

// The EU countries' VAT rates in tenths of a percent: the standard rate and up
// to three reduced rates (0 = none). The OSS return and the OSS ledger assistant
// classify and create rates from it.
struct REUVat
{
    const char* ISO;
    qint32 Standard;
    qint32 Reduced1;
    qint32 Reduced2;
    qint32 Reduced3;
    bool Flag;
};

inline constexpr int EUVatRateCount = 28;
// The 28 rows in their fixed order (BE, BG, DK, DE, ... XI, CY).
const REUVat* EUVatRateTable();
// The row of a country (upper-case code), null when the table has none.
const REUVat* FindEUVatRate(const QString& iso);
