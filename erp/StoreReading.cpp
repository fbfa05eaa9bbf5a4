/*
 * Reading helpers for the SQLite document store. StoreColumns lists a table's upper-cased column
 * names, and StoreSelectItems uses them to build a select list that tolerates missing columns.
 * Stored dates, flags and percentages are decoded from their text or numeric forms, and
 * TDetailCursor runs a query and steps onto its first row.
 */
#include "erp/StoreReading.h"

#include <QSqlError>
#include <cmath>

#include "settings/Formats.h"

QSet<QString> StoreColumns(const QSqlDatabase& db, const QString& table)
{
    QSet<QString> columns;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        while (q.next())
            columns.insert(q.value(1).toString().toUpper());
    return columns;
}

QString StoreSelectItems(const QString& alias, const QStringList& wanted, const QSet<QString>& columns)
{
    QStringList items;
    for (const QString& name : wanted) {
        const QString upper = name.toUpper();
        // Keeps one item per wanted name, in order. For example, alias p with wanted {Name, Gone}
        // and only NAME present gives p."NAME",NULL.
        items << (columns.contains(upper) ? QStringLiteral("%1.\"%2\"").arg(alias, upper) : QStringLiteral("NULL"));
    }
    return items.join(QLatin1Char(','));
}

QDate StoredDate(const QVariant& value)
{
    if (value.isNull())
        return QDate();
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate();
    case QMetaType::QDateTime: return value.toDateTime().date();
    default: break;
    }
    const QString text = value.toString();
    // Stored as "yyyy-MM-ddTHH:mm:ss.zzz" (or a plain ISO date).
    if (text.size() >= 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        bool y = false, m = false, d = false;
        // The parts are read at offsets 0, 5 and 8. A number that parses but is out of range, such
        // as month 13, still gives an invalid QDate.
        const QDate date(QStringView(text).mid(0, 4).toInt(&y), QStringView(text).mid(5, 2).toInt(&m),
                         QStringView(text).mid(8, 2).toInt(&d));
        if (y && m && d)
            return date;
    }
    return QDate();
}

bool StoredBool(const QVariant& value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // Empty text, "0" and "false" in any case are false, so " FALSE " is false; any other text
        // is true.
        return !(text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }
    return value.toBool();
}

bool NearWhole(double value, double* whole)
{
    // The negated test also rejects NaN.
    if (!(std::fabs(value) < 1e12))
        return false;
    *whole = std::nearbyint(value);
    return std::fabs(value - *whole) < 1e-6;
}

qint32 RateTenths(double percent)
{
    double whole = 0;
    // This absorbs floating error: 0.7 * 10 is not exactly 7 but lies within 1e-6 of it, so it
    // gives 7. A value like 72.5 instead goes to RoundHalfToEven.
    if (NearWhole(percent * 10.0, &whole))
        return qint32(whole);
    return qint32(RoundHalfToEven(percent * 10.0, 0));
}

bool TDetailCursor::Exec(const QString& sql)
{
    if (!m_query.exec(sql))
        return false;
    // m_valid tells whether a first row exists. An empty result still returns true, so false means
    // only that the query failed.
    m_valid = m_query.next();
    return true;
}

bool TDetailCursor::Run()
{
    if (!m_query.exec())
        return false;
    m_valid = m_query.next();
    return true;
}

QString TDetailCursor::Error() const
{
    return m_query.lastError().text();
}
