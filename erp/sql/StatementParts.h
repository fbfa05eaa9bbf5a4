#pragma once
#include <QDateTime>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

// The parts a statement of a container is read in: its date-time parameters
// bound a range [from, to), which is cut into parts of a week, shorter where the
// caller expects many rows, or of a few hundred rows each where a table of the
// statement can count them (see TSQLCont::ReadInParts and CutPartsByRows). The
// parts of the statement that runs, the current one, and whether a part had a
// row (the columns keep their description from then on).
class TStatementParts
{
public:
    // A part holds about this many rows: the driver keeps a part's rows in memory.
    // Parts cut by rows hold this many (more only where rows share one date). Parts
    // cut by time are sized to hold it on average when the caller expects more in a
    // week (at least an hour, at most a week); documents crowd into working hours and
    // month ends, so that the fullest of those holds several times this number.
    static constexpr qint64 kRows = 500;

    // What the caller asked for (ReadInParts, CutPartsByRows); Forget drops it (ClearSQL).
    void ReadIn(const QString& fromName, const QString& toName, qint64 expectedRows);
    void CutByRows(const QString& table, const QString& dateColumn);
    void Forget();
    bool Requested() const { return !m_from.isEmpty(); }

    // For tests: the rows of a part cut by rows (0: the default), and whether
    // statements are read in parts at all.
    static void SetRows(qint64 rows);
    static void SetReadingInParts(bool on);

    // Whether the range the parameters give is read in parts (more than one part).
    bool Wanted(const QMap<QString, QVariant>& params) const;
    // The range [from, to) the parameters give.
    QDateTime RangeFrom(const QMap<QString, QVariant>& params) const { return params.value(m_from).toDateTime(); }
    QDateTime RangeTo(const QMap<QString, QVariant>& params) const { return params.value(m_to).toDateTime(); }
    // The statement that gives the first date of every part cut by rows, with
    // the range as the parameters "partfrom" and "partto"; empty when the parts
    // are cut by time.
    QString StartsStatement() const;
    // Cuts the range of `params` into parts: at `startsByRows` (the first date
    // of each part after the first, ascending, inside the range; the range's
    // ends are added to it) when given,
    // else by time.
    void Plan(const QMap<QString, QVariant>& params, QVector<QDateTime>* startsByRows);
    // The parts of the statement that runs (none: it runs as it stands).
    void Clear() { m_parts.clear(); }
    // For a new open: no parts, none had a row.
    void Restart()
    {
        m_parts.clear();
        m_index = 0;
        m_hadRow = false;
    }
    bool Empty() const { return m_parts.isEmpty(); }
    int Count() const { return int(m_parts.size()); }
    int Index() const { return m_index; }
    // Goes on to the next part.
    void Advance() { ++m_index; }
    bool HadRow() const { return m_hadRow; }
    void SetHadRow(bool hadRow) { m_hadRow = hadRow; }
    // `params` with the range of that part.
    QMap<QString, QVariant> Params(int part, const QMap<QString, QVariant>& params) const;
    // A key naming that part's range.
    QString Key(int part) const;

private:
    // The length of a part of the range [from, to).
    qint64 Seconds(const QDateTime& from, const QDateTime& to) const;

    QString m_from;
    QString m_to;
    qint64 m_expectedRows = 0;
    QString m_table;
    QString m_dateColumn;
    QVector<QPair<QDateTime, QDateTime>> m_parts;
    int m_index = 0;
    bool m_hadRow = false;
};
