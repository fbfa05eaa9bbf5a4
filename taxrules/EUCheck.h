#pragma once
#include <QDateTime>
#include <QString>
#include <vector>

class TEUCountrys;

// One membership window: the dates from EntryDate up to, not including, ExitDate.
struct REUISO {
    QDateTime EntryDate;
    QDateTime ExitDate;
    QString ISO;
    // The dates as day numbers (DateTimeToDays), worked out when the window is added.
    double EntryDays = 0.0;
    double ExitDays = 0.0;
};

// A snapshot of the client's EU countries with their membership windows, taken
// from the country tables when it is created. Unlike the country tables'
// IsEUCountryOnDate, the exit date itself is no longer a member day here.
class TEUCheck
{
public:
    // The home country (always a member) and one window per EU row.
    explicit TEUCheck(const TEUCountrys& countries);
    // An empty snapshot (for callers that add their windows themselves).
    TEUCheck();

    // End of the United Kingdom's window: 31.12.2020 until the EU table has a GB
    // row, then that row's window end.
    QDateTime GBExitDate;

    void AddEntry(const QString& iso, const QDateTime& entryDate, const QDateTime& exitDate);
    int Count() const { return int(m_entries.size()); }
    const REUISO& Entry(int index) const { return m_entries[size_t(index)]; }

    // True when some window of the ISO code holds the date.
    bool IsEUMember(const QString& iso, const QDateTime& date) const;

private:
    std::vector<REUISO> m_entries;
};
