#pragma once
// A checksum over every row of a document store: each table's rows in key
// order, each value with its stored type. Two reads that leave the same
// store give the same checksum.
#include "erp/store/OrderTables.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace BenchStore {

inline QByteArray Checksum(const TOrderTables& store)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char* table : {"TORDER", "TPRODUCT", "TADRESS"}) {
        hash.addData(table);
        QSqlQuery q(store.Database());
        q.setForwardOnly(true);
        // typeof() keeps an integer 1 apart from a real 1.0 or a text "1".
        QString columns;
        const QSqlRecord record = store.Database().record(QString::fromLatin1(table));
        for (int i = 0; i < record.count(); ++i)
            columns += QStringLiteral(", typeof(\"%1\"), quote(\"%1\")").arg(record.fieldName(i));
        if (!q.exec(QStringLiteral("SELECT rowid") + columns + QStringLiteral(" FROM \"%1\" ORDER BY rowid")
                        .arg(QLatin1String(table))))
            return QByteArray("error: ") + q.lastError().text().toUtf8();
        const int n = q.record().count();
        while (q.next()) {
            for (int i = 0; i < n; ++i) {
                hash.addData(q.value(i).toString().toUtf8());
                hash.addData("\x1f", 1);
            }
            hash.addData("\x1e", 1);
        }
    }
    return hash.result().toHex();
}

}
