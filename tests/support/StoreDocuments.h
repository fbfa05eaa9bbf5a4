#pragma once
// Documents a test puts into a store. A test names the fields it needs with
// their values; every other field stays NULL, as a column the read leaves
// empty. The documents are written by the store's own writer
// (WriteStoreDocument), so no test spells a column of the store.
#include "erp/store/StoreWriter.h"

#include <QList>
#include <QVariant>

#include <utility>

class TOrderTables;

// Fields of a record and their values: a text as QString (or const char*), a
// number as int, qint64 or double, a Boolean as bool, a date as QDate (a head's
// date also as QDateTime, which keeps its time of day), an issue level as TIssueLevel or int.
template <typename TField>
using TStoreValues = QList<std::pair<TField, QVariant>>;
using THeadValues = TStoreValues<THeadField>;
using TAddressValues = TStoreValues<TAddressField>;
using TPositionValues = TStoreValues<TPositionField>;

// Gives the fields their values (the last value of a field counts); a value the
// field's type cannot take raises std::invalid_argument.
void SetStoreValues(TStoredHead& head, const THeadValues& values, TStoredHeadTimes* times = nullptr);
void SetStoreValues(TStoredAddress& address, const TAddressValues& values);
void SetStoreValues(TStoredPosition& position, const TPositionValues& values);

// A record with these fields; every other field NULL.
TStoredHead StoreHead(const THeadValues& values, TStoredHeadTimes* times = nullptr);
TStoredAddress StoreAddress(const TAddressValues& values);
TStoredPosition StorePosition(const TPositionValues& values);

// One document of a test: its head, then its addresses and positions.
struct TTestDocument
{
    THeadValues Head = {};
    QList<TAddressValues> Addresses = {};
    QList<TPositionValues> Positions = {};
};

// Writes a document into the store as the read writes one; the row key of its head.
qint64 WriteTestDocument(TOrderTables& store, const TTestDocument& document);
qint64 WriteTestDocument(TOrderTables& store, const TStoreDocument& document);

// Appends one row of a record to its table, as WriteStoreDocument writes it (for
// a test that adds an address or a position to a document already written);
// the new row's key.
qint64 AppendStoreRecord(TOrderTables& store, const TStoredAddress& address);
qint64 AppendStoreRecord(TOrderTables& store, const TStoredPosition& position);
