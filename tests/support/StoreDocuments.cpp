/*
 * Turns a test's lists of field values into store records and writes them through the store's own
 * writer. StoreHead, StoreAddress and StorePosition start from a record whose every field is NULL;
 * SetValues then converts each value with the Take overload that matches the field's member type
 * and clears that field's NULL bit. The time of day of a head's QDateTime value goes into a
 * TStoredHeadTimes, which WriteTestDocument passes on to WriteStoreDocument along with the head.
 */
#include "tests/support/StoreDocuments.h"

#include "erp/store/OrderTables.h"

#include <QDateTime>

#include <stdexcept>

namespace {

// Throws with the field's column name, the value's type name and its text, following the pattern
// "%1 takes no %2 (%3)".
[[noreturn]] void Refuse(const QString& field, const QVariant& value)
{
    throw std::invalid_argument(QStringLiteral("%1 takes no %2 (%3)")
                                    .arg(field, QString::fromLatin1(value.typeName()), value.toString())
                                    .toStdString());
}

// Every QVariant has a text, so a text field never refuses a value.
void Take(QString& member, const QVariant& value, const QString&)
{
    member = value.toString();
}

void Take(qint64& member, const QVariant& value, const QString& field)
{
    bool ok = false;
    member = value.toLongLong(&ok);
    if (!ok)
        Refuse(field, value);
}

void Take(double& member, const QVariant& value, const QString& field)
{
    bool ok = false;
    member = value.toDouble(&ok);
    if (!ok)
        Refuse(field, value);
}

// Only a real bool is accepted: an int 1 or the text "true" is refused, not converted.
void Take(bool& member, const QVariant& value, const QString& field)
{
    if (value.typeId() != QMetaType::Bool)
        Refuse(field, value);
    member = value.toBool();
}

// A QDateTime is accepted and reduced to its date; SetValues keeps its time of day separately.
void Take(QDate& member, const QVariant& value, const QString& field)
{
    if (value.typeId() != QMetaType::QDate && value.typeId() != QMetaType::QDateTime)
        Refuse(field, value);
    member = value.toDate();
}

// Either the enum itself or any whole number is accepted, and the number becomes the enum value
// with that number.
void Take(TIssueLevel& member, const QVariant& value, const QString& field)
{
    if (value.metaType() == QMetaType::fromType<TIssueLevel>()) {
        member = value.value<TIssueLevel>();
        return;
    }
    bool ok = false;
    member = TIssueLevel(value.toInt(&ok));
    if (!ok)
        Refuse(field, value);
}

// Pairs are applied in list order, so a field named twice ends with its last value. std::visit
// calls Take on the member pointer that StoredColumn gives for the field, and the member's type
// selects the overload.
template <typename TRecord, typename TField>
void SetValues(TRecord& record, const TStoreValues<TField>& values, TStoredHeadTimes* times)
{
    for (const auto& [field, value] : values) {
        std::visit([&, field = field](auto member) { Take(record.*member, value, StoredColumnName(field)); },
                   StoredColumn(field).Member);
        // This runs only after Take has succeeded; a refused value throws first and leaves the
        // field's NULL bit set.
        record.SetNull(field, false);
        // Only a QDateTime carries a time, and it goes into the slot at the field's index.
        if (times && value.typeId() == QMetaType::QDateTime)
            (*times)[size_t(field)] = value.toDateTime().time();
    }
}

template <typename TRecord>
TRecord NullRecord()
{
    TRecord record;
    // All bits are set, so every field stays NULL until a value names it.
    record.Nulls.set();
    return record;
}

} // namespace

void SetStoreValues(TStoredHead& head, const THeadValues& values, TStoredHeadTimes* times)
{
    SetValues(head, values, times);
}

void SetStoreValues(TStoredAddress& address, const TAddressValues& values)
{
    SetValues(address, values, nullptr);
}

void SetStoreValues(TStoredPosition& position, const TPositionValues& values)
{
    SetValues(position, values, nullptr);
}

TStoredHead StoreHead(const THeadValues& values, TStoredHeadTimes* times)
{
    TStoredHead head = NullRecord<TStoredHead>();
    SetStoreValues(head, values, times);
    return head;
}

TStoredAddress StoreAddress(const TAddressValues& values)
{
    TStoredAddress address = NullRecord<TStoredAddress>();
    SetStoreValues(address, values);
    return address;
}

TStoredPosition StorePosition(const TPositionValues& values)
{
    TStoredPosition position = NullRecord<TStoredPosition>();
    SetStoreValues(position, values);
    return position;
}

qint64 WriteTestDocument(TOrderTables& store, const TStoreDocument& document)
{
    // After the writer has run, the head's row key is read back from the store.
    WriteStoreDocument(store, document);
    return store.CurrentOrderKey();
}

qint64 WriteTestDocument(TOrderTables& store, const TTestDocument& document)
{
    TStoreDocument written;
    written.Document.Head = StoreHead(document.Head, &written.HeadTimes);
    for (const TAddressValues& address : document.Addresses)
        written.Document.Addresses.append(StoreAddress(address));
    for (const TPositionValues& position : document.Positions)
        written.Document.Positions.append(StorePosition(position));
    return WriteTestDocument(store, written);
}

qint64 AppendStoreRecord(TOrderTables& store, const TStoredAddress& address)
{
    return store.AppendRecord(address);
}

qint64 AppendStoreRecord(TOrderTables& store, const TStoredPosition& position)
{
    return store.AppendRecord(position);
}
