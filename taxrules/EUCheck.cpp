/*
 * Builds a list of membership windows from the country tables and answers whether an ISO code was
 * a member at a given time. The constructor gives the first own-country row in ISO order an
 * open-ended window, then adds every EU row in ISO order; AddEntry can append more windows later.
 * IsEUMember scans all windows, so several windows of one code count together.
 */
#include "taxrules/EUCheck.h"

#include "base/DayNumbers.h"
#include "base/MemTable.h"
#include "taxrules/EUCountrys.h"

#include <cmath>

namespace {
QDateTime StartOfDay(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}
const QDate FirstEntry(1950, 1, 1);
const QDate NoExit(2300, 1, 1);
}

TEUCheck::TEUCheck() : GBExitDate(StartOfDay(QDate(2020, 12, 31))) {}

TEUCheck::TEUCheck(const TEUCountrys& countries) : TEUCheck()
{
    const TMemTable& own = *countries.TAOwnCountries();
    const std::vector<int> ownOrder = TEUCountrys::IsoOrder(own);
    if (!ownOrder.empty())
        AddEntry(own.RecordAt(ownOrder.front()).AsString(QStringLiteral("ISO")), StartOfDay(FirstEntry),
                 StartOfDay(NoExit));

    const TMemTable& eu = *countries.TAEUCountries();
    for (int pos : TEUCountrys::IsoOrder(eu)) {
        const TMemRecord row = eu.RecordAt(pos);
        const QString iso = row.AsString(QStringLiteral("ISO"));
        const QDate exit = row.AsDate(QStringLiteral("exitDate"));
        // An exit date that is missing or whose day number is not above 0 leaves the window open
        // until NoExit.
        const QDateTime exitDate = exit.isValid() && DateToDays(exit) > 0 ? StartOfDay(exit) : StartOfDay(NoExit);
        AddEntry(iso, StartOfDay(FirstEntry), exitDate);
        if (iso == QLatin1String("GB"))
            GBExitDate = exitDate;
    }
}

void TEUCheck::AddEntry(const QString& iso, const QDateTime& entryDate, const QDateTime& exitDate)
{
    m_entries.push_back(REUISO{entryDate, exitDate, iso, DateTimeToDays(entryDate), DateTimeToDays(exitDate)});
}

bool TEUCheck::IsEUMember(const QString& iso, const QDateTime& date) const
{
    const double days = DateTimeToDays(date);
    // Entry is compared with the exact time, exit with the floor of the day number: with ExitDays
    // 100, a time at day number 100.5 floors to 100, which is not below 100, so the exit day
    // itself is outside the window.
    const double wholeDay = std::floor(days);
    for (const REUISO& entry : m_entries) {
        if (entry.ISO == iso && entry.EntryDays <= days && wholeDay < entry.ExitDays)
            return true;
    }
    return false;
}
