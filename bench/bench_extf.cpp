// Time of the DATEV EXTF export (booking batches and master data) over a filled
// document store, and the memory the export needs on top of the store.
//
// Counters: items_per_second = documents per second of real time; extra_peak_kB = the highest
// resident memory during the export minus the memory before it; files = files
// written. All documents of a run lie in one month (so 100,000 documents of two
// positions fill more than two files of 94,000 bookings) or spread over twelve:
// in date order, as a read stores them (its statements go by date or by key),
// or with the months taking turns document by document (the third argument 1),
// which no read does: then every month's walk meets rows all over the store.
// The extra memory is bounded by one booking file's buffer, not by the number of
// documents. BM_StoreScan reads the same store without writing anything: the
// floor the export is measured against.

#include "erp/OrderTables.h"
#include "export/EXTFExport.h"
#include "settings/FibuPaymentData.h"
#include "settings/AbrechZeitraum.h"
#include "base/AppEnv.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/Log.h"
#include "base/Progress.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "BenchMemory.h"
#include "BenchSetup.h"

#include <malloc.h>
#include <map>
#include <memory>
#include <tuple>

namespace {

using namespace BenchMemory;

std::map<std::tuple<int, int, bool>, std::unique_ptr<TOrderTables>> g_stores;

// n documents as a read leaves them, in `months` months of 2024 from January: two
// positions (19 % and 7 % on different ledgers), a customer address each, every
// tenth a credit note, every fourth with a VAT id. In date order, or with the
// months taking turns.
TOrderTables& FilledStore(int n, int months, bool monthsTakingTurns)
{
    auto& slot = g_stores[{n, months, monthsTakingTurns}];
    if (slot)
        return *slot;
    slot = std::make_unique<TOrderTables>();
    TOrderTables& store = *slot;
    store.PrepareTables(true);
    QSqlDatabase db = store.Database();
    db.transaction();
    for (int i = 0; i < n; ++i) {
        const QString oid = (i % 10 == 9 ? QStringLiteral("G") : QStringLiteral("R")) + QString::number(100000 + i);
        const bool credit = i % 10 == 9;
        const double sign = credit ? -1.0 : 1.0;
        const int month = monthsTakingTurns ? i % months : int(qint64(i) * months / n);
        const QDate date(2024, 1 + month, 1 + (monthsTakingTurns ? i % 28 : int(qint64(i) * months * 28 / n) % 28));
        store.AppendRow(QStringLiteral("TORDER"),
                        {{"OID", oid},
                         {"Type", credit ? "V" : "O"},
                         {"Datum", date},
                         {"AbrZeitr", MonthIndex(date)},
                         {"DatevKonto", 10000 + i % 5000},
                         {"Firma", QStringLiteral("Kundin Nummer %1 Müller").arg(i)},
                         {"UStID", i % 4 == 0 ? QStringLiteral("ATU%1").arg(10000000 + i) : QString()},
                         {"IUstLief", i % 4 == 0 ? "AT-EU" : "DE"},
                         {"Land", i % 4 == 0 ? "AT" : "DE"},
                         {"UStSource", "DE"},
                         {"Waehrung", "EUR"},
                         {"RechNo", QStringLiteral("RE-2024-%1").arg(i)},
                         {"AuftragNo", QStringLiteral("AU-%1").arg(i)},
                         {"Belegf1", QStringLiteral("RE-2024-%1").arg(i)},
                         {"KDNr", QString::number(10000 + i % 5000)},
                         {"KtoTrans", true}});
        store.AppendRow(QStringLiteral("TPRODUCT"), {{"OID", oid}, {"ArtNo", "A-1"}, {"Menge", 2.0},
                                                      {"PriceBrt", sign * 59.5}, {"Steuer", 19.0},
                                                      {"Sachkonto", "8400"}, {"Steuersatz", 3}});
        store.AppendRow(QStringLiteral("TPRODUCT"), {{"OID", oid}, {"ArtNo", "A-2"}, {"Menge", 1.0},
                                                      {"PriceBrt", sign * 10.7}, {"Steuer", 7.0},
                                                      {"Sachkonto", "8300"}, {"Steuersatz", 2}});
        store.AppendRow(QStringLiteral("TADRESS"), {{"OID", oid}, {"Typ", "Kunde"}, {"KdNr", QString::number(10000 + i % 5000)},
                                                     {"Firma", QStringLiteral("Kundin Nummer %1 Müller").arg(i)},
                                                     {"Strasse", "Hauptstraße 12"}, {"PLZ", "50667"}, {"Ort", "Köln"},
                                                     {"Land", "DE"}});
    }
    db.commit();
    return store;
}

void BM_EXTFExport(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int months = int(state.range(1));
    TOrderTables& store = FilledStore(n, months, state.range(2) != 0);
    TGlobalLocal local(QStringLiteral("Bellwyn"));
    TGlobalLocal* previous = GlobalLocal;
    GlobalLocal = &local;
    local.EditionSwitches.SetTaxoraEdition();
    TFibuPaymentData batch(FibuPaymentSourceKind, QByteArray("Belege"), QStringLiteral("Belege"));
    batch.Period->LowMonth = MonthIndex(QDate(2024, 1, 1));
    batch.Period->HighMonth = MonthIndex(QDate(2024, months, 1));
    qint64 extraPeak = 0;
    qint64 files = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        local.DATEV->Paths.Postversand = dir.path();
        TAppEnv::SetNow(QDateTime(QDate(2024, 12, 1), QTime(8, 0, run++ % 60)));
        malloc_trim(0);  // freed memory goes back, so the export's own needs show
        const qint64 before = StatusValue("VmRSS:");
        ResetPeak();
        state.ResumeTiming();
        TEXTFExport exporter(batch, TDATEVWriterSettings::From(*local.DATEV, *local.JTL, local.EditionSwitches,
                                                               *local.Flags));
        qint64 invoice = 0, credit = 0;
        TNullProgress progress;
        const TEXTFExportResult result =
            exporter.ExportBatch(store, invoice, credit,
                                 {.Cumulate = local.DATEV->LedgerAccumulate,
                                  .SelectByLastKey = true,
                                  .DocumentCount = n,
                                  .RatesFromERP = local.DATEV->ExchangeRateFromSystem,
                                  .Progress = &progress});
        if (!result.Success)
            state.SkipWithError(qPrintable(QStringLiteral("export failed: ") + result.Errors.join(QLatin1Char(' '))));
        extraPeak = qMax(extraPeak, StatusValue("VmHWM:") - before);
        files = result.Files.size();
        state.PauseTiming();
        dir.remove();
        state.ResumeTiming();
    }
    GlobalLocal = previous;
    TAppEnv::Reset();
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["extra_peak_kB"] = double(extraPeak);
    state.counters["files"] = double(files);
}

BENCHMARK(BM_EXTFExport)
    ->Args({10000, 1, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 12, 0})
    ->Args({100000, 12, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()  // the store is read in threads of its own: the time the user waits counts
    ->MinTime(2.0);

// The floor of the export: the same store read through the sqlite3 API, every
// row of the documents, their positions and their addresses, every value as
// text once. The export cannot read the store faster than this.
void BM_StoreScan(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int months = int(state.range(1));
    TOrderTables& store = FilledStore(n, months, state.range(2) != 0);
    const QVariant handle = store.Database().driver()->handle();
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const char* table : {"TORDER", "TPRODUCT", "TADRESS"}) {
            sqlite3_stmt* statement = nullptr;
            const QByteArray sql = QByteArray("SELECT * FROM \"") + table + "\" ORDER BY rowid";
            if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
            const int columns = sqlite3_column_count(statement);
            while (sqlite3_step(statement) == SQLITE_ROW)
                for (int c = 0; c < columns; ++c) {
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
                    bytes += sqlite3_column_bytes(statement, c);
                }
            sqlite3_finalize(statement);
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_StoreScan)
    ->Args({100000, 12, 0})
    ->Args({100000, 12, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    return BenchSetup::RunBenchmarks(argc, argv, {}, [] {
        g_stores.clear();  // the stores' connections go before the application
        return 0;
    });
}
