#include "erp/sql/StatementParts.h"

#include <atomic>

namespace {

// Days of one part of a statement read in parts.
constexpr int kPartDays = 7;

// The rows of a part cut by rows (tests make it smaller).
std::atomic<qint64> g_partRows{TStatementParts::kRows};
std::atomic<bool> g_readingInParts{true};

} // namespace

void TStatementParts::ReadIn(const QString& fromName, const QString& toName, qint64 expectedRows)
{
    m_from = fromName;
    m_to = toName;
    m_expectedRows = expectedRows;
}

void TStatementParts::CutByRows(const QString& table, const QString& dateColumn)
{
    m_table = table;
    m_dateColumn = dateColumn;
}

void TStatementParts::Forget()
{
    m_from.clear();
    m_to.clear();
    m_expectedRows = 0;
    m_table.clear();
    m_dateColumn.clear();
}

void TStatementParts::SetRows(qint64 rows)
{
    g_partRows = rows > 0 ? rows : kRows;
}

void TStatementParts::SetReadingInParts(bool on)
{
    g_readingInParts = on;
}

bool TStatementParts::Wanted(const QMap<QString, QVariant>& params) const
{
    if (m_from.isEmpty() || !g_readingInParts)
        return false;
    const QVariant from = params.value(m_from);
    const QVariant to = params.value(m_to);
    return from.typeId() == QMetaType::QDateTime && to.typeId() == QMetaType::QDateTime && from.toDateTime().isValid()
        && to.toDateTime() > from.toDateTime().addSecs(Seconds(from.toDateTime(), to.toDateTime()));
}

QString TStatementParts::StartsStatement() const
{
    if (m_table.isEmpty())
        return QString();
    // The date of every kRows-th row of the range, in date order: a part
    // starts at each (rows of one date stay in one part).
    const QString column = m_dateColumn;
    return QStringLiteral("select b.d from (select ") + column
        + QStringLiteral(" as d, row_number() over (order by ") + column + QStringLiteral(") as n from ") + m_table
        + QStringLiteral(" where (") + column + QStringLiteral(" >= :partfrom) and (") + column
        + QStringLiteral(" < :partto)) as b where ((b.n - 1) % ") + QString::number(g_partRows.load())
        + QStringLiteral(" = 0) order by b.d");
}

void TStatementParts::Plan(const QMap<QString, QVariant>& params, QVector<QDateTime>* startsByRows)
{
    const QDateTime from = RangeFrom(params);
    const QDateTime to = RangeTo(params);
    if (startsByRows) {
        // Parts of about kRows rows each, the first from the range's start.
        QVector<QDateTime>& starts = *startsByRows;
        starts.prepend(from);
        starts.append(to);
        for (qsizetype i = 0; i + 1 < starts.size(); ++i)
            m_parts.append({starts.at(i), starts.at(i + 1)});
    } else {
        const qint64 seconds = Seconds(from, to);
        for (QDateTime start = from; start < to; start = start.addSecs(seconds))
            m_parts.append({start, qMin(start.addSecs(seconds), to)});
    }
}

qint64 TStatementParts::Seconds(const QDateTime& from, const QDateTime& to) const
{
    const qint64 week = qint64(kPartDays) * 86400;
    if (m_expectedRows <= 0)
        return week;
    const qint64 span = from.secsTo(to);
    // Rows spread over the range: a part of about kRows of them.
    const double seconds = double(span) * double(kRows) / double(m_expectedRows);
    return qBound<qint64>(3600, qint64(seconds), week);
}

QMap<QString, QVariant> TStatementParts::Params(int part, const QMap<QString, QVariant>& params) const
{
    QMap<QString, QVariant> result = params;
    result.insert(m_from, m_parts.at(part).first);
    result.insert(m_to, m_parts.at(part).second);
    return result;
}

QString TStatementParts::Key(int part) const
{
    const QPair<QDateTime, QDateTime>& range = m_parts.at(part);
    return range.first.toString(Qt::ISODateWithMs) + QLatin1Char('/') + range.second.toString(Qt::ISODateWithMs);
}
