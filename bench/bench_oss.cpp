// The OSS read of one quarter ("Belege verarbeiten"): the documents of a demo
// ERP database read through the SQLite ODBC driver by the data module, then
// classified, grouped and summed by the OSS engine with its temporary database,
// and archived. BM_OSSSmallQuarter runs a small quarter first, so that the
// large one (BM_OSSQuarter) can quote the peak's growth per document.
//
// Counters: items_per_second = documents per second of the whole step;
// documents = the documents the quarter's read stored; read_s = the data
// module's read, route_s = classification and sums, archive_s = the archive
// copy; read_peak_MB = the highest resident memory up to the end of the read,
// peak_MB = the highest of the whole step; on the large quarter, when the
// small one ran before it, also peak_KB_per_document = (peak_MB large -
// peak_MB small) / (documents large - documents small).
//
// Needs ODBCSYSINI/ODBCINI of the build (`make bench` sets them).
// BELLWYN_BENCH_SIZE=<invoices> sets the large quarter (92000: about 100,000
// documents), BELLWYN_BENCH_SMALL_SIZE the small one (20000).

#include "app/DMMain.h"
#include "erp/reader/COMJTL.h"
#include "erp/store/OrderTables.h"
#include "erp/sql/SQLCont.h"
#include "oss/OSS_JTL.h"
#include "app/OSSDataModuleLink.h"
#include "base/AppEnv.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/ui/ProgramReadSettings.h"
#include "base/Log.h"
#include "base/Progress.h"
#include "taxrules/EUCountrys.h"
#include "tools/DemoERPBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchMemory.h"
#include "BenchSetup.h"

#include <cstdio>
#include <map>
#include <malloc.h>

namespace {

using namespace BenchMemory;

struct TBenchDatabase {
    QString File;
    bool Ok = false;
};

int LargeSize()
{
    const int size = qEnvironmentVariableIntValue("BELLWYN_BENCH_SIZE");
    return size > 0 ? size : 92000;
}

int SmallSize()
{
    const int size = qEnvironmentVariableIntValue("BELLWYN_BENCH_SMALL_SIZE");
    return size > 0 ? size : 20000;
}

// A demo year of `size` invoices whose invoices and credit notes are all moved
// into the first quarter.
TBenchDatabase& Database(int size)
{
    static std::map<int, TBenchDatabase> databases;
    const auto known = databases.find(size);
    if (known != databases.end())
        return known->second;
    TBenchDatabase& db = databases[size];
    // Kept in BELLWYN_BENCH_CACHE when set: moving the dates again changes nothing.
    db.File = BenchSetup::DemoDatabase(QStringLiteral("bench-oss-quarter-%1.sqlite").arg(size),
                                       BenchSetup::DemoOptions(11, size, 90));
    db.Ok = !db.File.isEmpty();
    if (!db.Ok)
        return db;
    {
        QSqlDatabase w = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_squeeze"));
        w.setDatabaseName(db.File);
        w.open();
        QSqlQuery q(w);
        for (const char* table : {"\"Rechnung.tRechnung\"", "tGutschrift"}) {
            const QString sql = QStringLiteral("UPDATE %1 SET dErstellt = printf('%04d-%02d-%02d%s', 2024, "
                                               "1 + (cast(substr(dErstellt, 6, 2) as integer) - 1) % 3, "
                                               "min(cast(substr(dErstellt, 9, 2) as integer), 28), substr(dErstellt, 11)) "
                                               // Only the rows not yet moved: a cached database is not rewritten.
                                               "WHERE substr(dErstellt, 1, 4) <> '2024' "
                                               "OR cast(substr(dErstellt, 6, 2) as integer) > 3 "
                                               "OR cast(substr(dErstellt, 9, 2) as integer) > 28")
                                    .arg(QString::fromLatin1(table));
            if (!q.exec(sql))
                std::fprintf(stderr, "squeeze: %s\n", qPrintable(q.lastError().text()));
        }
        w.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_squeeze"));
    return db;
}

// Peak and documents of the small quarter's run, for the growth per document.
struct TSmallRun {
    double PeakMB = 0;
    qint64 Documents = 0;
};
TSmallRun g_small;

void BM_OSSQuarter(benchmark::State& state)
{
    const int size = int(state.range(0));
    TBenchDatabase& db = Database(size);
    if (!db.Ok) {
        state.SkipWithError("no demo database");
        return;
    }
    QTemporaryDir docs;
    TAppEnv::SetDocumentsFolder(docs.path());
    TGlobalLocal local(QStringLiteral("Bellwyn"));
    local.SetApplicationName();
    GlobalLocal = &local;
    local.EditionSwitches.SetTaxoraEdition();
    local.JTL->SetDefaults();
    local.JTL->DocSelectType = 1;
    local.JTL->SQLServer = BenchSetup::StandInParam(db.File, QStringLiteral("sa"));
    qint64 documents = 0, peak = 0, readPeak = 0, readMs = 0, routeMs = 0, archiveMs = 0, rows = 0;
    for (auto _ : state) {
        TDMMain dm;
        DMMain = &dm;
        dm.EUCountries()->LoadTables(local.ConfigFileName(QString()));
        TCOMJTL probe(ProgramReadSettings());
        probe.ReadWawiInfo(TDMMain::WawiInfo());
        TOSSDataModule link = OSSDataModuleOf(dm);
        QElapsedTimer readClock;
        auto read = link.ReadDocuments;
        link.ReadDocuments = [&](const QDate& a, const QDate& b) {
            readClock.start();
            const bool ok = read(a, b);
            readMs = readClock.elapsed();
            readPeak = qMax(readPeak, StatusValue("VmHWM:"));
            readClock.start();
            return ok;
        };
        // What an earlier run freed goes back to the system first: the peak is this run's.
        malloc_trim(0);
        ResetPeak();
        TOSS_JTL oss(link, false, true, false);
        TNullProgress progress;
        if (!oss.ReadQuarter(2024, 1, &progress))
            state.SkipWithError("read failed");
        routeMs = readClock.elapsed();
        documents = dm.QuarterDocumentCount();
        QElapsedTimer archiveClock;
        archiveClock.start();
        oss.Archive.ArchiveExport();
        archiveMs = archiveClock.elapsed();
        rows = oss.TAOSS->RecordCount();
        peak = qMax(peak, StatusValue("VmHWM:"));
        FreeSharedConnections();
        DMMain = nullptr;
    }
    state.SetItemsProcessed(state.iterations() * documents);
    state.counters["documents"] = double(documents);
    state.counters["oss_rows"] = double(rows);
    state.counters["read_s"] = double(readMs) / 1000.0;
    state.counters["route_s"] = double(routeMs) / 1000.0;
    state.counters["archive_s"] = double(archiveMs) / 1000.0;
    state.counters["read_peak_MB"] = double(readPeak) / 1024.0;
    state.counters["peak_MB"] = double(peak) / 1024.0;
    if (size != LargeSize()) {
        g_small = {double(peak) / 1024.0, documents};
    } else if (g_small.Documents > 0 && documents > g_small.Documents) {
        state.counters["peak_KB_per_document"] =
            (double(peak) / 1024.0 - g_small.PeakMB) * 1024.0 / double(documents - g_small.Documents);
    }
    GlobalLocal = nullptr;
    TAppEnv::Reset();
}

} // namespace

void RegisterQuarters()
{
    // The small quarter first: what it leaves behind is given back before the
    // large one starts, and the large one's peak lies above it anyway.
    if (SmallSize() < LargeSize())
        benchmark::RegisterBenchmark("BM_OSSSmallQuarter", BM_OSSQuarter)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Arg(SmallSize());
    benchmark::RegisterBenchmark("BM_OSSQuarter", BM_OSSQuarter)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Arg(LargeSize());
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The ERP is built before anything is measured (the small quarter's when its
    // benchmark starts, outside its measured loop).
    return BenchSetup::RunBenchmarks(argc, argv, [] {
        Database(LargeSize());
        RegisterQuarters();
    });
}
