/*
 * Keeps a dated table of EU VAT rates and answers lookups over it. Periods lists each country's
 * rate changes in date order, and a country's first row carries year 0. Newest folds the list once
 * into one newest row per country, and EUVatRateTable and the one-argument FindEUVatRate return
 * those rows. The dated lookups walk Periods directly: the row in force on a day, the rows in
 * force from a day on, their distinct rates and the days of change.
 */
#include "taxrules/EUVatRateTable.h"

#include <algorithm>

namespace {

// The rates of a country from a day on (year 0: since before any change the
// table knows). The rows of a country follow one another by date.
struct TVatPeriod
{
    REUVat Row;
    int Year;
    int Month;
    int Day;

    // A year-0 row has no start day, so From gives an invalid date; that row counts as in force on
    // any day before the country's first dated row.
    QDate From() const { return Year == 0 ? QDate() : QDate(Year, Month, Day); }
};

// source: European Commission, "VAT rates applied in the Member States of the
// European Union", and the member states' announcements of each change.
const TVatPeriod Periods[] = {
    {{"BE", 210, 120, 60, 0, false}, 0, 0, 0},
    {{"BG", 200, 90, 0, 0, false}, 0, 0, 0},
    {{"DK", 250, 0, 0, 0, false}, 0, 0, 0},
    {{"DE", 190, 70, 0, 0, false}, 0, 0, 0},
    {{"DE", 160, 50, 0, 0, false}, 2020, 7, 1},
    {{"DE", 190, 70, 0, 0, false}, 2021, 1, 1},
    {{"EE", 200, 90, 0, 0, false}, 0, 0, 0},
    {{"EE", 200, 90, 50, 0, false}, 2022, 8, 1},
    {{"EE", 220, 90, 50, 0, false}, 2024, 1, 1},
    {{"EE", 220, 130, 90, 0, false}, 2025, 1, 1},
    {{"EE", 240, 130, 90, 0, false}, 2025, 7, 1},
    {{"FI", 240, 140, 100, 0, false}, 0, 0, 0},
    {{"FI", 255, 140, 100, 0, false}, 2024, 9, 1},
    {{"FI", 255, 135, 100, 0, false}, 2026, 1, 1},
    {{"FR", 200, 100, 55, 21, false}, 0, 0, 0},
    {{"GR", 240, 130, 60, 0, false}, 0, 0, 0},
    {{"IE", 230, 135, 90, 48, false}, 0, 0, 0},
    {{"IE", 210, 135, 90, 48, false}, 2020, 9, 1},
    {{"IE", 230, 135, 90, 48, false}, 2021, 3, 1},
    {{"IT", 220, 100, 50, 40, false}, 0, 0, 0},
    {{"HR", 250, 130, 50, 0, false}, 0, 0, 0},
    {{"LV", 210, 120, 50, 0, false}, 0, 0, 0},
    {{"LT", 210, 90, 50, 0, false}, 0, 0, 0},
    {{"LU", 170, 80, 30, 140, false}, 0, 0, 0},
    {{"LU", 160, 70, 30, 130, false}, 2023, 1, 1},
    {{"LU", 170, 80, 30, 140, false}, 2024, 1, 1},
    {{"MT", 180, 70, 50, 0, false}, 0, 0, 0},
    {{"NL", 210, 90, 0, 0, false}, 0, 0, 0},
    {{"AT", 200, 130, 100, 0, false}, 0, 0, 0},
    {{"PL", 230, 80, 50, 0, false}, 0, 0, 0},
    {{"PT", 230, 130, 60, 0, false}, 0, 0, 0},
    {{"RO", 190, 90, 50, 0, false}, 0, 0, 0},
    {{"RO", 210, 110, 0, 0, false}, 2025, 8, 1},
    {{"SE", 250, 120, 60, 0, false}, 0, 0, 0},
    {{"SK", 200, 100, 0, 0, false}, 0, 0, 0},
    {{"SK", 200, 100, 50, 0, false}, 2023, 1, 1},
    {{"SK", 230, 190, 50, 0, false}, 2025, 1, 1},
    {{"SI", 220, 95, 50, 0, false}, 0, 0, 0},
    {{"ES", 210, 100, 40, 0, false}, 0, 0, 0},
    {{"CZ", 210, 150, 100, 0, false}, 0, 0, 0},
    {{"CZ", 210, 120, 0, 0, false}, 2024, 1, 1},
    {{"HU", 270, 180, 50, 0, false}, 0, 0, 0},
    {{"XI", 200, 50, 0, 0, false}, 0, 0, 0},
    {{"CY", 190, 90, 50, 0, false}, 0, 0, 0},
};

// The comparison is exact and case-sensitive, so a lower-case code matches no row.
bool IsCountry(const TVatPeriod& p, const QString& iso)
{
    return iso == QLatin1String(p.Row.ISO);
}

// The newest rows in the order of their countries' first appearance.
struct TNewest
{
    REUVat Rows[EUVatRateCount];
    // A new slot opens whenever a row's code differs from the previous row's. Each later row of
    // the same country overwrites that slot, so the slot ends up holding the country's last,
    // newest row. This needs a country's rows to stand together. The 28 codes of Periods fill
    // exactly EUVatRateCount slots, and the guard drops any code beyond that.
    TNewest()
    {
        int n = -1;
        const char* last = nullptr;
        for (const TVatPeriod& p : Periods) {
            if (!last || qstrcmp(last, p.Row.ISO) != 0) {
                ++n;
                last = p.Row.ISO;
            }
            if (n < EUVatRateCount)
                Rows[n] = p.Row;
        }
    }
};

const TNewest& Newest()
{
    // The table is built once, on the first call.
    static const TNewest newest;
    return newest;
}

} // namespace

const REUVat* EUVatRateTable()
{
    return Newest().Rows;
}

const REUVat* FindEUVatRate(const QString& iso)
{
    for (const REUVat& row : Newest().Rows)
        if (iso == QLatin1String(row.ISO))
            return &row;
    return nullptr;
}

const REUVat* FindEUVatRate(const QString& iso, const QDate& day)
{
    if (!day.isValid())
        return FindEUVatRate(iso);
    const REUVat* found = nullptr;
    // Every row of the country is visited, and each row that starts on or before the day replaces
    // the one found, so the last such row wins. Example: DE on 2020-10-01 first takes the year-0
    // row, then the 2020-07-01 row (160/50); the 2021-01-01 row starts later and is skipped. A day
    // before all dated rows still gets the year-0 row.
    for (const TVatPeriod& p : Periods) {
        if (!IsCountry(p, iso))
            continue;
        const QDate from = p.From();
        if (!from.isValid() || from <= day)
            found = &p.Row;
    }
    return found;
}

QList<REUVat> EUVatRowsSince(const QString& iso, const QDate& from)
{
    // A period ends before `from` when the next change comes on or before it.
    QList<const TVatPeriod*> periods;
    for (const TVatPeriod& p : Periods)
        if (IsCountry(p, iso))
            periods << &p;
    QList<REUVat> rows;
    // Example: DE from 2020-08-01. The year-0 row is left out because the next change (2020-07-01)
    // does not come after that day. The 2020-07-01 row is kept, and so is the last row
    // (2021-01-01), which is always kept.
    for (int i = 0; i < periods.size(); ++i)
        if (!from.isValid() || i + 1 == periods.size() || periods.at(i + 1)->From() > from)
            rows << periods.at(i)->Row;
    return rows;
}

QList<qint32> EUVatRatesSince(const QString& iso, const QDate& from)
{
    QList<qint32> rates;
    // A 0 marks an empty reduced slot and is left out. For the DE example the result is 50, 70,
    // 160, 190.
    for (const REUVat& row : EUVatRowsSince(iso, from))
        for (const qint32 rate : {row.Standard, row.Reduced1, row.Reduced2, row.Reduced3})
            if (rate > 0 && !rates.contains(rate))
                rates << rate;
    std::sort(rates.begin(), rates.end());
    return rates;
}

QList<QDate> EUVatRateChanges(const QString& iso)
{
    QList<QDate> days;
    // Year-0 rows have no change day. The order follows Periods, so the days of each country come
    // out ascending.
    for (const TVatPeriod& p : Periods)
        if (IsCountry(p, iso) && p.From().isValid())
            days << p.From();
    return days;
}
