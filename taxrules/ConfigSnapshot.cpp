/*
 * Copies every user table of the configuration database into memory so that edits can be undone by
 * rewriting the tables. Take lists the tables from sqlite_master, leaving out SQLite's internal
 * ones and VERSION, and reads each through ReadTable in rowid order. Retake refreshes one stored
 * copy. Restore compares each copy with the file and rewrites only the tables that differ, inside
 * one transaction. Drop empties the copies and marks the snapshot as not taken, which turns Retake
 * and Restore into no-ops.
 */
#include "taxrules/ConfigSnapshot.h"

#include "taxrules/DBConfig.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Quotes an identifier for SQL by doubling embedded double quotes, e.g. my"tab becomes "my""tab".
QString Quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}
} // namespace

bool TConfigSnapshot::ReadTable(TDBConfig& config, const QString& name, TTable& table, QString* error)
{
    // Emptied first, so a failed read leaves no rows from an earlier read behind.
    table = {};
    QSqlQuery q(config.SharedDatabase(error));
    // Ordering by rowid keeps the rows in a stable order, so two reads of unchanged data compare
    // equal in Restore.
    if (!config.SelectSQL(q, QStringLiteral("select * from %1 order by rowid").arg(Quoted(name)), {}, error))
        return false;
    const QSqlRecord record = q.record();
    for (int c = 0; c < record.count(); ++c)
        table.Columns << record.fieldName(c);
    while (q.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int c = 0; c < record.count(); ++c)
            row << q.value(c);
        table.Rows << row;
    }
    return true;
}

bool TConfigSnapshot::Take(TDBConfig& config, QString* error)
{
    // Any earlier snapshot is dropped first, so a failed Take leaves none.
    Drop();
    QStringList names;
    {
        QSqlQuery q(config.SharedDatabase(error));
        if (!config.SelectSQL(q,
                              QStringLiteral("select name from sqlite_master where type = 'table' and name not like "
                                             "'sqlite_%' and upper(name) <> 'VERSION'"),
                              {}, error))
            return false;
        while (q.next())
            names << q.value(0).toString();
    }
    for (const QString& name : std::as_const(names)) {
        TTable table;
        if (!ReadTable(config, name, table, error)) {
            // A failure part-way discards the tables read so far; m_taken stays false and there is
            // no half snapshot.
            m_tables.clear();
            return false;
        }
        m_tables.insert(name, table);
    }
    m_taken = true;
    return true;
}

bool TConfigSnapshot::Retake(TDBConfig& config, const QString& table, QString* error)
{
    if (!m_taken)
        return true;
    // Names are matched case-insensitively, as SQLite treats table names. A table not in the
    // snapshot is left alone and counts as success.
    for (auto it = m_tables.begin(); it != m_tables.end(); ++it)
        if (it.key().compare(table, Qt::CaseInsensitive) == 0)
            return ReadTable(config, it.key(), it.value(), error);
    return true;
}

void TConfigSnapshot::Drop()
{
    m_tables.clear();
    m_taken = false;
}

bool TConfigSnapshot::Restore(TDBConfig& config, QString* error)
{
    // Without a snapshot there is nothing to put back.
    if (!m_taken)
        return true;
    QString reason;
    auto fail = [&] {
        config.Rollback();
        if (error)
            *error = reason;
        return false;
    };
    // What the dialog left pending belongs to what is put back.
    config.Rollback();
    QStringList changed;
    // Columns and rows are compared as a whole; any difference marks the table for a full rewrite.
    for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
        TTable now;
        if (!ReadTable(config, it.key(), now, &reason))
            return fail();
        if (now.Columns != it->Columns || now.Rows != it->Rows)
            changed << it.key();
    }
    if (changed.isEmpty()) {
        Drop();
        return true;
    }
    if (!config.StartTransaction(&reason))
        return fail();
    for (const QString& name : std::as_const(changed)) {
        const TTable& table = m_tables[name];
        // Each changed table is emptied and refilled with all snapshot rows, the values bound by
        // position as :p0, :p1 and so on in column order.
        if (!config.ExecSQL(QStringLiteral("delete from %1").arg(Quoted(name)), {}, &reason))
            return fail();
        QStringList columns;
        QStringList values;
        for (int c = 0; c < table.Columns.size(); ++c) {
            columns << Quoted(table.Columns.at(c));
            values << QStringLiteral(":p%1").arg(c);
        }
        const QString insert = QStringLiteral("insert into %1 (%2) values (%3)")
                                   .arg(Quoted(name), columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
        for (const QVariantList& row : table.Rows) {
            QVariantMap params;
            for (int c = 0; c < row.size(); ++c)
                params.insert(QStringLiteral("p%1").arg(c), row.at(c));
            if (!config.ExecSQL(insert, params, &reason))
                return fail();
        }
    }
    // Any failure up to here rolls back, leaving the file as it was. The snapshot is kept, so
    // Restore can be tried again.
    if (!config.Commit(&reason))
        return fail();
    Drop();
    return true;
}
