// Time of writing documents into the document store, without the ERP: the
// store writer's own work as the sales read leaves it to it.
//
// The documents are made up: a head, two addresses and three positions each,
// every field of its record's type with a value, every fourth field NULL (a
// read leaves about as many empty), texts with a few umlauts.
//
// BM_StoreWrite/<n>: WriteStoreDocument of n documents made before, in one
// transaction on the bench's thread (processor time of that thread): the cost
// of turning the records into rows and of SQLite's inserts, and of the end of
// the fill (SetFilling(false), which makes the store's indexes again).
// BM_StoreFillEnd/<n>: the end of a fill of n documents written before, as a
// read ends it (processor time of the bench's thread): SetFilling(false), which
// makes the store's indexes again, and LinkDataSources, which selects the
// document list and puts its cursor on the first document.
// BM_StoreWriter/<n>: n documents made on the bench's thread and handed to a
// TStoreWriter, which writes them on its own thread, as the read does; the
// processor time of the whole process, so that the making of the documents
// counts as well as the writing and the freeing of the written documents on
// whichever thread that happens.

#include "erp/store/OrderTables.h"
#include "erp/store/StoreWriter.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A value of each type for field `field` of document `i`.
void MakeValue(QString& value, int field, int i)
{
    value = QStringLiteral("Wert %1 Straße %2").arg(field).arg(i);
}
void MakeValue(qint64& value, int field, int i) { value = qint64(i) * 31 + field; }
void MakeValue(double& value, int field, int i) { value = double(i % 1000) * 0.37 + field; }
void MakeValue(bool& value, int field, int i) { value = (i + field) % 2 == 0; }
void MakeValue(QDate& value, int field, int i) { value = QDate(2024, 1, 1).addDays((i + field) % 366); }
void MakeValue(TIssueLevel& value, int, int) { value = TIssueLevel::None; }

template <typename TRecord>
TRecord MakeRecord(int i, const QString& oid)
{
    TRecord record;
    record.Nulls.reset();
    ForEachStoredField(record, [&](auto field, auto& value) { MakeValue(value, int(field), i); });
    for (size_t f = 0; f < record.Nulls.size(); ++f)
        if ((f + size_t(i)) % 4 == 0)
            record.Nulls.set(f);
    using TField = typename TStoredFieldOf<TRecord>::Type;
    record.OID = oid;
    record.SetNull(TField::OID, false);
    // The store numbers the positions.
    if constexpr (std::is_same_v<TRecord, TStoredPosition>)
        record.SetNull(TPositionField::Id);
    return record;
}

TStoreDocument MakeDocument(int i)
{
    // As a read's keys: a prefix and the ERP's running number, so that they do
    // not arrive in the order of their texts ("R10" before "R9").
    const QString oid = QStringLiteral("R%1").arg(i + 1);
    TStoreDocument document;
    document.Document.Head = MakeRecord<TStoredHead>(i, oid);
    document.HeadTimes[size_t(THeadField::Date)] = QTime(10, 30, 5, 7);
    for (int a = 0; a < 2; ++a)
        document.Document.Addresses.push_back(MakeRecord<TStoredAddress>(i + a, oid));
    for (int p = 0; p < 3; ++p)
        document.Document.Positions.push_back(MakeRecord<TStoredPosition>(i + p, oid));
    return document;
}

void BM_StoreWrite(benchmark::State& state)
{
    const int n = int(state.range(0));
    TOrderTables store;
    for (auto _ : state) {
        state.PauseTiming();
        store.PrepareTables(true);
        std::vector<TStoreDocument> documents;
        documents.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            documents.push_back(MakeDocument(i));
        store.SetFilling(true);
        QSqlDatabase db = store.Database();
        db.transaction();
        state.ResumeTiming();
        for (const TStoreDocument& document : documents)
            WriteStoreDocument(store, document);
        state.PauseTiming();
        db.commit();
        documents.clear();
        state.ResumeTiming();
        store.SetFilling(false);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StoreFillEnd(benchmark::State& state)
{
    const int n = int(state.range(0));
    TOrderTables store;
    for (auto _ : state) {
        state.PauseTiming();
        store.PrepareTables(true);
        store.DisableControls();
        store.SetFilling(true);
        QSqlDatabase db = store.Database();
        db.transaction();
        for (int i = 0; i < n; ++i)
            WriteStoreDocument(store, MakeDocument(i));
        db.commit();
        state.ResumeTiming();
        store.SetFilling(false);
        store.LinkDataSources();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_StoreWriter(benchmark::State& state)
{
    const int n = int(state.range(0));
    TOrderTables store;
    for (auto _ : state) {
        state.PauseTiming();
        store.PrepareTables(true);
        store.SetFilling(true);
        QSqlDatabase db = store.Database();
        db.transaction();
        state.ResumeTiming();
        {
            TStoreWriter writer(&store);
            for (int i = 0; i < n; ++i)
                writer.Post(MakeDocument(i));
            writer.Drain();
        }
        state.PauseTiming();
        db.commit();
        state.ResumeTiming();
        store.SetFilling(false);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_StoreWrite)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreFillEnd)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoreWriter)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
