#pragma once
// What the benchmarks share: the demo ERP database they read, the connection
// parameters of a stand-in file, processor time, and the run of the registered
// benchmarks inside a Qt application with the log in a temporary folder.
#include "base/Log.h"
#include "settings/MSSQLParam.h"
#include "base/TimeZone.h"
#include "tools/DemoERPBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace BenchSetup {

// Processor seconds of the process so far (all threads).
inline double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A demo ERP database named fileName, built for this run into a temporary
// folder; with mayCache and BELLWYN_BENCH_CACHE=<folder> it is built there once
// and kept for the next run. Empty when it could not be built (said on stderr).
inline QString DemoDatabase(const QString& fileName, const TDemoERPOptions& options, bool mayCache = true)
{
    static QTemporaryDir temp;
    const QString cache = mayCache ? qEnvironmentVariable("BELLWYN_BENCH_CACHE") : QString();
    const QString folder = cache.isEmpty() ? temp.path() : cache;
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(fileName);
    if (!cache.isEmpty() && QFile::exists(file))
        return file;
    QFile::remove(file);
    // Built in a child process, so that what the build allocates never counts in the
    // memory figures (base, peak) of the benchmark that reads the database.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        QString error;
        const bool built = BuildDemoERP(file, options, &error);
        if (!built)
            std::fprintf(stderr, "demo database: %s\n", qPrintable(error));
        std::fflush(nullptr);
        _exit(built ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "demo database: not built\n");
        QFile::remove(file);
        return QString();
    }
    return file;
}

// The demo databases' shape: three positions per document, no cancellations.
inline TDemoERPOptions DemoOptions(int seed, int size, int creditNotesPerMille)
{
    TDemoERPOptions options;
    options.Seed = seed;
    options.Size = size;
    options.PositionsPerDocument = 3;
    options.CreditNotesPerMille = creditNotesPerMille;
    options.CancellationsPerMille = 0;
    // The databases the recorded store checksums were taken on.
    options.CrossedCompanyHistories = true;
    return options;
}

// A stand-in file reached through the SQLite ODBC driver: server type 0 with an
// ODBC connection string in the data-source field.
inline TMSSQLParam StandInParam(const QString& file, const QString& user = QString())
{
    TMSSQLParam p;
    p.ServerType = TServerType::ODBC;
    p.Database = QStringLiteral("Driver=SQLite3;Database=") + file;
    p.User = user;
    return p;
}

// Runs the benchmarks inside a Qt application with the log in a temporary
// folder. prepare runs once the application exists (to register benchmarks),
// finish after the run (its result is the exit code; it also lets objects that
// hold connections go before the application).
// A benchmark that shows windows passes QApplication as App.
template <class App = QCoreApplication>
int RunBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {},
                  const std::function<int()>& finish = {})
{
    // The process's time zone, resolved once, as the program does: otherwise every
    // date conversion reads the zone file again.
    ResolveTimeZoneOnce();
    App app(argc, argv);
    QTemporaryDir logs;
    SetLogFolder(logs.path());
    if (prepare)
        prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return finish ? finish() : 0;
}

}  // namespace BenchSetup
