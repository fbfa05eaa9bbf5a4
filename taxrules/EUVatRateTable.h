#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

// The EU countries' VAT rates in tenths of a percent (25.5 % is 255): the
// standard rate and up to three reduced rates (0 = none). The OSS return and
// the OSS ledger assistant classify and create rates from it.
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
// The 28 rows in their fixed order (BE, BG, DK, DE, ... XI, CY) with the
// newest rates the table knows.
const REUVat* EUVatRateTable();
// The newest row of a country (upper-case code), null when the table has none.
const REUVat* FindEUVatRate(const QString& iso);
// The row of a country in force on a day: the rates of the last change on or
// before it (an invalid day gives the newest). Null when the table has no
// such country.
const REUVat* FindEUVatRate(const QString& iso, const QDate& day);
// The rows of a country in force on some day from `from` on (an invalid day:
// all), oldest first.
QList<REUVat> EUVatRowsSince(const QString& iso, const QDate& from);
// Every rate above 0 (standard and reduced, each once, ascending) that the
// country had in force on some day from `from` on.
QList<qint32> EUVatRatesSince(const QString& iso, const QDate& from);
// The days on which a country's rates changed, ascending.
QList<QDate> EUVatRateChanges(const QString& iso);
