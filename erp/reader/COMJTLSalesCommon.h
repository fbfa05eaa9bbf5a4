#pragma once
// Small helpers the units of the sales read share (the reader, its statements,
// documents, positions and checks).
#include "erp/store/StoredDocument.h"
#include "settings/GloJTL.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cmath>
#include <type_traits>
#include <utility>

// A batch statement of the read (the positions or the marketplace addresses of
// several documents at once): its lines, their text as one (the name of a batch
// read ahead begins with it), and the names of its parameters ("posid0",
// "posid1", ...). The text is the same for every batch of a read; it is made
// for the ERP's version and batch size it holds.
struct TBatchStatement
{
    TBatchStatement() = default;
    TBatchStatement(QStringList sql, const QString& parameter, int size, QString version)
        : Sql(std::move(sql)), Text(Sql.join(QLatin1Char('\n'))), Size(size), Version(std::move(version))
    {
        Names.reserve(size);
        for (int i = 0; i < size; ++i)
            Names << parameter + QString::number(i);
    }
    QStringList Sql;
    QString Text;
    QStringList Names;
    int Size = 0;
    QString Version;
};

namespace SalesCommon {

// A record of the store with every field NULL, to be set by the read.
template <typename TRecord>
TRecord EmptyStored()
{
    TRecord record;
    record.Nulls.set();
    return record;
}

// A record of the store appended to a document's list with every field NULL,
// and filled where it lies: no move of the whole record into the list once it
// is filled. Unless kept, it is taken off the list again (a fill that fails
// part-way leaves the list as it was).
template <typename TRecord>
class TAppendedRecord
{
public:
    explicit TAppendedRecord(QVector<TRecord>& records) : m_records(records), m_record(records.emplaceBack())
    {
        m_record.Nulls.set();
    }
    ~TAppendedRecord()
    {
        if (!m_kept)
            m_records.removeLast();
    }
    TAppendedRecord(const TAppendedRecord&) = delete;
    TAppendedRecord& operator=(const TAppendedRecord&) = delete;
    TRecord& Record() { return m_record; }
    void Keep() { m_kept = true; }

private:
    QVector<TRecord>& m_records;
    TRecord& m_record;
    bool m_kept = false;
};

// Sets a field of a stored record: the field's member takes the value, and the
// field is no longer NULL (a null text is stored as NULL all the same). Always
// inlined: it is a few instructions, asked for every value of every document.
template <typename TRecord, typename TField, typename TMember, typename TValue>
Q_ALWAYS_INLINE void SetStored(TRecord& record, TField field, TMember TRecord::*member, TValue&& value)
{
    using TGiven = std::decay_t<TValue>;
    // A number is no text, and a fraction no whole number.
    static_assert(!(std::is_same_v<TMember, QString> && std::is_arithmetic_v<TGiven>));
    static_assert(!(std::is_integral_v<TMember> && std::is_floating_point_v<TGiven>));
    static_assert(!(std::is_same_v<TMember, bool> && !std::is_same_v<TGiven, bool>));
    Q_ASSERT(IsStoredMember(field, member));
    record.*member = TMember(std::forward<TValue>(value));
    record.SetNull(field, false);
}

// Sets a date of the head with the time of day the store keeps beside it; an
// invalid date leaves the field NULL.
inline void SetStoredDate(TStoredHead& head, TStoredHeadTimes& times, THeadField field, QDate TStoredHead::*member,
                          const QDateTime& value)
{
    Q_ASSERT(IsStoredMember(field, member));
    const bool valid = value.isValid();
    head.*member = valid ? value.date() : QDate();
    times[size_t(field)] = valid ? value.time() : QTime();
    head.SetNull(field, !valid);
}

// Round to the nearest whole number, ties to even (the processor's default).
inline qint64 RoundEven(double value)
{
    return qint64(std::nearbyint(value));
}

}
