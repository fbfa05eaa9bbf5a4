/*
 * Test helpers that build document timestamps and fill the own-country and foreign-country tables
 * of a TEUCountrys object row by row; FillDefaultCountries adds the home country before
 * CheckEUCountries runs and sets OwnISO last.
 */
#pragma once
#include "settings/SettingsTestSupport.h"
#include "base/MemTable.h"
#include "taxrules/EUCountrys.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// Hours and minutes default to 0, so At(2023, 10, 1) is midnight of 1 October 2023.
inline QDateTime At(int y, int m, int d, int hh = 0, int mm = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm));
}

inline void AddOwnCountry(TEUCountrys& c, const QString& iso, const QString& newIso = QString())
{
    TMemTable& t = *c.TAOwnCountries();
    t.Append();
    t.SetValue(QStringLiteral("ISO"), iso);
    // The Country and Postal columns just repeat the ISO code, and NewISO is written only when a
    // replacement code is given.
    t.SetValue(QStringLiteral("Country"), iso);
    t.SetValue(QStringLiteral("Postal"), iso);
    if (!newIso.isEmpty())
        t.SetValue(QStringLiteral("NewISO"), newIso);
    t.Post();
}

inline void AddForeignCountry(TEUCountrys& c, const QString& iso, bool schwelle, bool schwelleOwn)
{
    TMemTable& t = *c.TAForeignCountries();
    t.Append();
    t.SetValue(QStringLiteral("ISO"), iso);
    t.SetValue(QStringLiteral("Country"), iso);
    t.SetValue(QStringLiteral("Schwelle"), schwelle);
    t.SetValue(QStringLiteral("SchwelleOWN"), schwelleOwn);
    t.Post();
}

// Country tables as a German client has them after the first start: home
// country DE and the default EU list.
inline void FillDefaultCountries(TEUCountrys& c, const QString& home = QStringLiteral("DE"))
{
    AddOwnCountry(c, home);
    c.CheckEUCountries();
    c.OwnISO = home;
}
