// Time of the Taxora CSV export over a filled document store, and the memory
// the export needs on top of the store.
//
// Counters: items_per_second = documents per second of real time (the export
// and the walk work in threads of their own); extra_peak_kB = the
// highest resident memory during the export minus the memory before it. The
// latter must stay about the same for 10,000 and 100,000 documents.
//
// BM_StoreWalk is the export's floor: the same store read the way the export
// reads it (the store reader with its reading thread, the export's fields, the
// document list's order), without writing anything. The export's documents per
// second over the walk's is what the writing leaves of the reading speed.

#include "erp/store/OrderTables.h"
#include "erp/store/StoredDocumentReader.h"
#include "erp/store/StoreWriter.h"
#include "taxora/TaxoraExport.h"
#include "base/Log.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchDocuments.h"
#include "BenchMemory.h"
#include "BenchSetup.h"

#include <malloc.h>
#include <map>
#include <memory>

namespace {

using namespace BenchDocuments;
using namespace BenchMemory;



// A store of n documents as a read leaves it: two positions (19 % and 7 %,
// one EU) and a billing and a delivery address each, every tenth a credit note.
std::map<int, std::unique_ptr<TOrderTables>> g_stores;

TOrderTables& FilledStore(int n)
{
    auto& slot = g_stores[n];
    if (slot)
        return *slot;
    slot = std::make_unique<TOrderTables>();
    TOrderTables& store = *slot;
    store.PrepareTables(true);
    QSqlDatabase db = store.Database();
    db.transaction();
    const QDate start(2024, 1, 1);
    for (int i = 0; i < n; ++i) {
        const QString oid = QString::number(100000 + i);
        const bool credit = i % 10 == 9;
        const double sign = credit ? -1.0 : 1.0;
        using H = THeadField;
        using A = TAddressField;
        using P = TPositionField;
        TStoreDocument written;
        TStoredDocument& doc = written.Document;
        TStoredHead& head = doc.Head = Empty<TStoredHead>();
        Set(head, H::OID, &TStoredHead::OID, oid);
        Set(head, H::Company, &TStoredHead::Company, QStringLiteral("Kundin Nummer %1 Müller").arg(i));
        Set(head, H::VatId, &TStoredHead::VatId, i % 3 == 0 ? QStringLiteral("ATU%1").arg(10000000 + i) : QString());
        Set(head, H::VatSource, &TStoredHead::VatSource, QStringLiteral("DE"));
        Set(head, H::Platform, &TStoredHead::Platform, QString::fromLatin1(i % 2 ? "Amazon.de" : "Shopware"));
        Set(head, H::OrderNo, &TStoredHead::OrderNo,
            i % 2 ? QStringLiteral("INV-DE-ABC123-2024-%1").arg(i) : QStringLiteral("RE-%1").arg(i));
        Set(head, H::InternetOrderNo, &TStoredHead::InternetOrderNo, QStringLiteral("303-%1-7654321").arg(1000000 + i));
        Set(head, H::Type, &TStoredHead::Type, QString::fromLatin1(credit ? "V" : "O"));
        Set(head, H::Date, &TStoredHead::Date, start.addDays(i % 366));
        Set(head, H::Currency, &TStoredHead::Currency, QStringLiteral("EUR"));
        const auto address = [&](const char* kind, const char* street, const char* postCode, const char* city,
                                 const char* country) {
            TStoredAddress a = Empty<TStoredAddress>();
            Set(a, A::OID, &TStoredAddress::OID, oid);
            Set(a, A::Kind, &TStoredAddress::Kind, QString::fromLatin1(kind));
            Set(a, A::Street, &TStoredAddress::Street, QString::fromUtf8(street));
            Set(a, A::PostCode, &TStoredAddress::PostCode, QString::fromLatin1(postCode));
            Set(a, A::City, &TStoredAddress::City, QString::fromUtf8(city));
            Set(a, A::Country, &TStoredAddress::Country, QString::fromLatin1(country));
            doc.Addresses.append(a);
        };
        address("Rechnung", "Hauptstraße 12", "50667", "Köln", "DE");
        address("Lieferung", "Via Roma 3", "00100", "Roma", i % 4 ? "DE" : "IT");
        const auto position = [&](const char* article, double quantity, double price, double rate) -> TStoredPosition& {
            TStoredPosition& p = doc.Positions.emplace_back(Empty<TStoredPosition>());
            Set(p, P::OID, &TStoredPosition::OID, oid);
            Set(p, P::ArticleNo, &TStoredPosition::ArticleNo, QString::fromLatin1(article));
            Set(p, P::Quantity, &TStoredPosition::Quantity, quantity);
            Set(p, P::GrossPrice, &TStoredPosition::GrossPrice, price);
            Set(p, P::VatRate, &TStoredPosition::VatRate, rate);
            return p;
        };
        position("A-1", 2.0, sign * 59.5, 19.0);
        Set(position("A-2", 1.0, sign * 10.7, 7.0), P::IsEU, &TStoredPosition::IsEU, i % 4 == 0);
        WriteStoreDocument(store, written);
    }
    db.commit();
    return store;
}

// The sizes and timing of both cases: in real time, since both read (and the
// export writes) in threads of their own and the time the user waits counts.
void Cases(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
}

void BM_TaxoraExport(benchmark::State& state)
{
    const int n = int(state.range(0));
    TOrderTables& store = FilledStore(n);
    QTemporaryDir dir;
    qint64 extraPeak = 0;
    qint64 files = 0;
    for (auto _ : state) {
        malloc_trim(0);  // freed memory goes back, so the export's own needs show
        const qint64 before = StatusValue("VmRSS:");
        ResetPeak();
        TTaxoraExport exporter(dir.path() + QLatin1Char('/'), QStringLiteral("bench"));
        const TTaxoraExportResult result = exporter.ExportDocumentsToCsv(store, 4);
        if (!result.Success || result.DocumentCount != n)
            state.SkipWithError(qPrintable(QStringLiteral("export failed: ") + result.Error));
        extraPeak = qMax(extraPeak, StatusValue("VmHWM:") - before);
        files = result.Files.size();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["extra_peak_kB"] = double(extraPeak);
    state.counters["files"] = double(files);
}

BENCHMARK(BM_TaxoraExport)->Apply(Cases);

void BM_StoreWalk(benchmark::State& state)
{
    const int n = int(state.range(0));
    TOrderTables& store = FilledStore(n);
    for (auto _ : state) {
        TStoredDocumentReader reader(store.Database(), TTaxoraExport::ReadFields(), store.SortFields());
        reader.SetReadAhead(true);
        TStoredDocument doc;
        qint64 documents = 0;
        if (reader.Start())
            while (reader.Next(doc)) {
                benchmark::DoNotOptimize(doc.Head.OID);
                ++documents;
            }
        if (documents != n || !reader.Error().isEmpty())
            state.SkipWithError("the store could not be walked");
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_StoreWalk)->Apply(Cases);

}  // namespace

int main(int argc, char** argv)
{
    return BenchSetup::RunBenchmarks(argc, argv, {}, [] {
        g_stores.clear();  // the stores' connections go before the application
        return 0;
    });
}
