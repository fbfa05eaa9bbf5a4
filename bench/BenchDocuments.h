#pragma once
// Documents a benchmark puts into a store as a read leaves them: typed records
// of which only the fields the benchmark sets are written (every other column
// stays NULL), through the store's writer.
#include "erp/store/StoredDocument.h"

#include <utility>

namespace BenchDocuments {

// A record with every field NULL.
template <typename TRecord>
TRecord Empty()
{
    TRecord record;
    record.Nulls.set();
    return record;
}

// Sets a field: its member takes the value, and the field is no longer NULL.
template <typename TRecord, typename TField, typename TMember, typename TValue>
void Set(TRecord& record, TField field, TMember TRecord::*member, TValue&& value)
{
    Q_ASSERT(IsStoredMember(field, member));
    record.*member = TMember(std::forward<TValue>(value));
    record.SetNull(field, false);
}

}
