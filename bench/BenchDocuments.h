#pragma once
// Documents a benchmark puts into a store as a read leaves them: typed records
// of which only the fields the benchmark sets are written (every other column
// stays NULL), through the store's writer. The records are made and set as the
// read makes and sets them.
#include "erp/reader/COMJTLSalesCommon.h"

#include <utility>

namespace BenchDocuments {

// A record with every field NULL.
template <typename TRecord>
TRecord Empty()
{
    return SalesCommon::EmptyStored<TRecord>();
}

// Sets a field: its member takes the value, and the field is no longer NULL.
template <typename TRecord, typename TField, typename TMember, typename TValue>
void Set(TRecord& record, TField field, TMember TRecord::*member, TValue&& value)
{
    SalesCommon::SetStored(record, field, member, std::forward<TValue>(value));
}

}
