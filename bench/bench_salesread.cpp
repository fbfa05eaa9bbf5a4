// Time of the whole sales read ("Belege auslesen") over a demo ERP database of
// 20,000 invoices and 2,000 credit notes with three positions each, read
// through the SQLite ODBC driver as a customer's read runs on SQL Server; and,
// for comparison, one plain SELECT of the same rows through the same driver.
//
// Counters: items_per_second = documents per second; peak_MB = the highest
// resident memory of the process during the read.
//
// Needs ODBCSYSINI/ODBCINI of the build (`make bench` sets them).
// BELLWYN_BENCH_SIZE=<invoices> builds a smaller database (for a profiler run).

#include "erp/OrderTables.h"
#include "erp/COMJTLSales.h"
#include "erp/SQLCont.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/Log.h"
#include "settings/Progress.h"
#include "tools/DemoERPBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchMemory.h"

#include <cstdio>
#include <memory>

namespace {

using namespace BenchMemory;



struct TBenchDatabase {
    QTemporaryDir Dir;
    QString File;
    TDemoERPSummary Summary;
    bool Ok = false;
};

TBenchDatabase& Database()
{
    static TBenchDatabase db;
    if (db.Ok || !db.File.isEmpty())
        return db;
    db.File = db.Dir.filePath(QStringLiteral("eazybusiness.sqlite"));
    TDemoERPOptions options;
    options.Seed = 7;
    // BELLWYN_BENCH_SIZE gives a smaller database for profiling runs.
    const int size = qEnvironmentVariableIntValue("BELLWYN_BENCH_SIZE");
    options.Size = size > 0 ? size : 20000;
    options.PositionsPerDocument = 3;
    options.CreditNotesPerMille = 100;
    options.CancellationsPerMille = 0;
    QString error;
    db.Ok = BuildDemoERP(db.File, options, &error, &db.Summary);
    if (!db.Ok)
        std::fprintf(stderr, "demo database: %s\n", qPrintable(error));
    return db;
}

TMSSQLParam Param(const QString& file)
{
    TMSSQLParam p;
    p.ServerType = TServerType::ODBC;
    p.Database = QStringLiteral("Driver=SQLite3;Database=") + file;
    return p;
}

void BM_SalesRead(benchmark::State& state)
{
    TBenchDatabase& db = Database();
    if (!db.Ok) {
        state.SkipWithError("no demo database");
        return;
    }
    TGlobalLocal local(QStringLiteral("Bellwyn"));
    GlobalLocal = &local;
    local.EditionSwitches.SetTaxoraEdition();
    local.JTL->DocSelectType = 1;
    TOrderTables store;
    store.PrepareTables(true);
    qint64 documents = 0;
    qint64 peak = 0;
    for (auto _ : state) {
        TJTLWawiInfo info;
        TCOMJTLSales reader(&info);
        reader.SetConnectionParams(Param(db.File));
        reader.ReadWawiInfo(info);
        TNullProgress progress;
        TSalesReadContext context;
        context.Store = &store;
        context.Progress = &progress;
        reader.SetContext(context);
        TSalesReadRequest request;
        request.FromDate = QDate(2024, 1, 1);
        request.ToDate = QDate(2024, 12, 31);
        ResetPeak();
        const TSalesReadResult result = reader.ReadSalesDocuments(request);
        peak = qMax(peak, StatusValue("VmHWM:"));
        if (!result.Success)
            state.SkipWithError("read failed");
        documents = result.Invoices + result.CreditNotes;
    }
    state.SetItemsProcessed(state.iterations() * documents);
    state.counters["documents"] = double(documents);
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.counters["positions"] = double(store.RowCount(QStringLiteral("TPRODUCT")));
    FreeSharedConnections();
    GlobalLocal = nullptr;
}

// The same documents and positions as one plain SELECT each through the driver.
void BM_PlainSelect(benchmark::State& state)
{
    TBenchDatabase& db = Database();
    if (!db.Ok) {
        state.SkipWithError("no demo database");
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        {
            QSqlDatabase odbc = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("bench_plain"));
            odbc.setDatabaseName(QStringLiteral("Driver=SQLite3;Database=") + db.File);
            if (!odbc.open()) {
                state.SkipWithError("no ODBC connection");
                break;
            }
            for (const char* sql :
                 {"select inv.*, bed.*, au.* from \"Rechnung.tRechnung\" inv "
                  "left join \"Rechnung.tRechnungEckdaten\" bed on bed.kRechnung = inv.kRechnung "
                  "left join \"Verkauf.tAuftrag\" au on au.kAuftrag = (select kAuftrag from "
                  "\"Rechnung.tRechnungPosition\" p where p.kRechnung = inv.kRechnung limit 1)",
                  "select bp.*, bpe.fVKBruttoGesamt from \"Rechnung.tRechnungPosition\" bp "
                  "join \"Rechnung.tRechnungPositionEckdaten\" bpe on bpe.kRechnungPosition = bp.kRechnungPosition",
                  "select * from tGutschrift", "select * from tGutschriftPos"}) {
                QSqlQuery q(odbc);
                q.setForwardOnly(true);
                q.exec(QString::fromLatin1(sql));
                const int columns = q.record().count();
                while (q.next()) {
                    for (int i = 0; i < columns; ++i)
                        benchmark::DoNotOptimize(q.value(i));
                    ++rows;
                }
            }
            odbc.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_plain"));
    }
    state.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(BM_SalesRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainSelect)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir logDir;
    SetLogFolder(logDir.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
