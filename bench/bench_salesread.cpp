// The whole sales read ("Belege auslesen") over demo ERP databases of 20,000,
// 100,000 and 300,000 invoices (a tenth of them with a credit note, three positions
// each), read through the SQLite ODBC driver as a customer's read runs on SQL
// Server; and, side by side in the same run, its floors: the plain SELECTs of
// the same rows through the read's own ODBC layer (TODBCStatement, which reads
// the read's hot statements; every value turned into the variant the read
// takes), the same SELECTs through Qt's ODBC driver (one QVariant a value), and
// the read's own statements replayed: every execution the read sent to the ERP
// (counts, documents in batches, addresses, positions, each part of a statement
// read in parts, the read transaction's BEGIN and COMMIT), in the read's order
// and with the same bound values, through the read's own ODBC layer, each text
// prepared once, every row fetched and every value turned into the variant the
// read takes; but without the read's work on the rows and without the store.
// What the replay sends is recorded by one read of the same database before
// the timing (TScopedSQLRecorder); that read is not timed.
//
// Printed at the end, per size: the read's time, the floors' times, the ratio
// to each, documents per second, the statement executions the read sent to the
// ERP (`statements`), the process's peak memory during the read next to its
// memory before it and the store's own size, and a checksum over every store
// row compared with the one recorded in bench/salesread-checksums.txt (a change
// of speed must not change a value in the store). A checksum that differs ends
// the run with exit code 1.
//
// The read of 100,000 invoices runs once more with a simulated round trip
// before every statement execution (0.5 ms, as SQL Server over a LAN takes;
// BELLWYN_BENCH_LATENCY_US=<microseconds> sets another, 0 leaves the case out;
// BELLWYN_BENCH_LATENCY_SIZE=<invoices> another size): the line "latency"
// shows how far the read is from its time without it.
//
// Needs ODBCSYSINI/ODBCINI of the build (`make bench` sets them).
// BELLWYN_BENCH_SIZE=<invoices>[,<invoices>...] picks other sizes (a small one
// for a profiler run); BELLWYN_BENCH_REPEAT=<n> runs the read and the SELECT n
// times in turn and keeps the fastest of each (for a busy machine);
// BELLWYN_BENCH_CACHE=<folder> keeps the built databases there for the next run; BELLWYN_BENCH_RECORD=1 writes the checksums of this
// run into the record; BELLWYN_BENCH_QT_READ=1 reads every statement through
// Qt's ODBC driver (to compare with the direct reading of the hot statements);
// BELLWYN_BENCH_BATCH=<documents> sets the documents whose positions and addresses
// the read takes with one statement (default: the reader's own).

#include "erp/reader/COMJTLSales.h"
#include "erp/sql/ODBCStatement.h"
#include "erp/store/OrderTables.h"
#include "erp/sql/SQLCont.h"
#include "settings/GloJTL.h"
#include "settings/GloDATEV.h"
#include "settings/GlobalLocal.h"
#include "settings/Flags.h"
#include "settings/GloJTL.h"
#include "base/Log.h"
#include "base/Progress.h"
#include "base/TimeZone.h"
#include "tools/DemoERPBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchMemory.h"
#include "BenchSetup.h"
#include "BenchStore.h"

#include <cstdio>
#include <malloc.h>
#include <ctime>
#include <map>
#include <memory>
#include <unordered_map>

namespace {

using namespace BenchMemory;
using BenchSetup::CpuSeconds;

struct TRun {
    double Wall = 0;
    double Cpu = 0;
    // Keeps the faster of two runs (a shared machine only ever slows a run down).
    void Keep(const TRun& run)
    {
        if (Wall == 0 || run.Wall < Wall)
            Wall = run.Wall;
        if (Cpu == 0 || run.Cpu < Cpu)
            Cpu = run.Cpu;
    }
};

struct TSizeResult {
    qint64 Documents = 0;
    qint64 Rows = 0;
    qint64 Statements = 0;
    TRun Read;
    TRun Select;
    TRun Direct;
    // The read's own statements replayed: their time, the executions and the
    // rows they gave, and the rows the recorded read fetched.
    TRun Replay;
    qint64 ReplayExecutions = 0;
    qint64 ReplayRows = 0;
    qint64 RecordedRows = 0;
    double BaseMB = 0;
    double PeakMB = 0;
    double StoreMB = 0;
    QByteArray Checksum;
};

std::map<int, TSizeResult> g_results;
// The reads with a simulated round trip per statement execution, by size.
std::map<int, TSizeResult> g_latencyResults;

int LatencyMicroseconds()
{
    return qEnvironmentVariableIsSet("BELLWYN_BENCH_LATENCY_US") ? qEnvironmentVariableIntValue("BELLWYN_BENCH_LATENCY_US")
                                                                 : 500;
}

// The SELECTs of the floors: every document and position the read takes.
const char* const kPlainSelects[] = {
    "select inv.*, bed.*, au.* from \"Rechnung.tRechnung\" inv "
    "left join \"Rechnung.tRechnungEckdaten\" bed on bed.kRechnung = inv.kRechnung "
    "left join \"Verkauf.tAuftrag\" au on au.kAuftrag = (select kAuftrag from "
    "\"Rechnung.tRechnungPosition\" p where p.kRechnung = inv.kRechnung limit 1)",
    "select bp.*, bpe.fVKBruttoGesamt from \"Rechnung.tRechnungPosition\" bp "
    "join \"Rechnung.tRechnungPositionEckdaten\" bpe on bpe.kRechnungPosition = bp.kRechnungPosition",
    "select * from tGutschrift", "select * from tGutschriftPos"};

// The demo database of `size` invoices: built once per run, or kept in the cache folder.
QString Database(int size)
{
    static std::map<int, QString> files;
    auto it = files.find(size);
    if (it != files.end())
        return it->second;
    return files[size] = BenchSetup::DemoDatabase(QStringLiteral("bench-salesread-%1.sqlite").arg(size),
                                                  BenchSetup::DemoOptions(7, size, 100));
}

double StoreMB(const TOrderTables& store)
{
    QSqlQuery q(store.Database());
    if (q.exec(QStringLiteral("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()")) && q.next())
        return q.value(0).toDouble() / (1024.0 * 1024.0);
    return 0;
}

// The settings the reads of the bench run with, for as long as it lives.
struct TReadSettings {
    TGlobalLocal Local{QStringLiteral("Bellwyn")};
    TReadSettings()
    {
        GlobalLocal = &Local;
        Local.EditionSwitches.SetTaxoraEdition();
        // The settings the recorded checksums were read with (a default-constructed
        // client section of the time, before its defaults became a new installation's).
        TGloJTL& jtl = *Local.JTL;
        jtl.DocSelectType = 1;
        jtl.Order.SourceVATID = 0;
        jtl.Order.CorrectionOfShipCountry = false;
        jtl.Numbers.Prefix.OrderPrefix.clear();
        jtl.Numbers.RulesAlsoForOrderNo = false;
        jtl.Numbers.PurchaseRulesAlsoForOrderNo = false;
        jtl.ErrorTaxClassNotMatch = false;
        jtl.Belegfeld1 = 0;
        jtl.Belegfeld2 = 0;
        jtl.BelegText = 0;
        jtl.POSLedger = 0;
        jtl.POSAccumulate = false;
        jtl.PaymentLedger = 0;
        jtl.DebiTakeOver = false;
        jtl.CrediTakeOver = false;
        jtl.ExportAllOrdersAllClients = false;
        jtl.Precision = 4;
        Local.DATEV->ConvertMLtoNL = false;
    }
    ~TReadSettings()
    {
        FreeSharedConnections();
        GlobalLocal = nullptr;
    }
    TReadSettings(const TReadSettings&) = delete;
    TReadSettings& operator=(const TReadSettings&) = delete;
};

// A reader of the demo database `file`, connected, that stores into `store`.
struct TBenchReader {
    TJTLWawiInfo Info;
    TCOMJTLSales Reader{TSalesReadSettings::From(*GlobalLocal->JTL, GlobalLocal->DATEV.get(), GlobalLocal->EditionSwitches,
                                                 *GlobalLocal->Flags),
                        &Info};
    TNullProgress Progress;
    TBenchReader(const QString& file, TOrderTables& store)
    {
        Reader.SetConnectionParams(BenchSetup::StandInParam(file));
        if (qEnvironmentVariableIntValue("BELLWYN_BENCH_BATCH") > 0)
            Reader.SetBatchSize(qEnvironmentVariableIntValue("BELLWYN_BENCH_BATCH"));
        Reader.ReadWawiInfo(Info);
        TSalesReadContext context;
        context.Settings = Reader.Settings();
        context.Store = &store;
        context.Progress = &Progress;
        Reader.SetContext(context);
    }
    // The read of the demo databases' year.
    TSalesReadResult Read()
    {
        TSalesReadRequest request;
        request.FromDate = QDate(2024, 1, 1);
        request.ToDate = QDate(2024, 12, 31);
        return Reader.ReadSalesDocuments(request);
    }
};

void SalesRead(benchmark::State& state, int size, int latencyMicroseconds)
{
    const QString file = Database(size);
    if (file.isEmpty()) {
        state.SkipWithError("no demo database");
        return;
    }
    TSizeResult& result = latencyMicroseconds > 0 ? g_latencyResults[size] : g_results[size];
    TReadSettings settings;
    {
        TOrderTables store;
        store.PrepareTables(true);
        for (auto _ : state) {
            TBenchReader reader(file, store);
            // What the cases before freed goes back first (the plain SELECT of a
            // large period leaves hundreds of MB freed but held), so the peak is the read's own.
            malloc_trim(0);
            result.BaseMB = double(StatusValue("VmRSS:")) / 1024.0;
            ResetPeak();
            TODBCExecutions::SetSimulatedLatency(latencyMicroseconds);
            const qint64 statementsBefore = TODBCExecutions::Count();
            QElapsedTimer wall;
            wall.start();
            const double cpu = CpuSeconds();
            const TSalesReadResult read = reader.Read();
            result.Read.Keep({double(wall.nsecsElapsed()) / 1e9, CpuSeconds() - cpu});
            result.Statements = TODBCExecutions::Count() - statementsBefore;
            TODBCExecutions::SetSimulatedLatency(0);
            result.PeakMB = qMax(result.PeakMB, double(StatusValue("VmHWM:")) / 1024.0);
            if (!read.Success)
                state.SkipWithError("read failed");
            result.Documents = read.Invoices + read.CreditNotes;
        }
        result.StoreMB = StoreMB(store);
        result.Checksum = BenchStore::Checksum(store);
        state.SetItemsProcessed(state.iterations() * result.Documents);
        state.counters["documents"] = double(result.Documents);
        state.counters["statements"] = double(result.Statements);
        state.counters["peak_MB"] = result.PeakMB;
        state.counters["positions"] = double(store.RowCount(QStringLiteral("TPRODUCT")));
    }
}

// A floor's runs: each on a fresh connection through Qt's ODBC driver to the
// database, `body` reading through it (false: it failed and said so to the
// benchmark), the connection closed; the fastest run is kept in `times`.
template <class Body>
void TimeOnConnection(benchmark::State& state, const QString& file, const QString& name, TRun& times, Body body)
{
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double cpu = CpuSeconds();
        bool ok = false;
        {
            QSqlDatabase odbc = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
            odbc.setDatabaseName(QStringLiteral("Driver=SQLite3;Database=") + file);
            if (!odbc.open())
                state.SkipWithError("no ODBC connection");
            else
                ok = body(odbc);
            odbc.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (!ok)
            break;
        times.Keep({double(wall.nsecsElapsed()) / 1e9, CpuSeconds() - cpu});
    }
}

// The same documents and positions as one plain SELECT each through the driver.
void PlainSelect(benchmark::State& state, int size)
{
    const QString file = Database(size);
    if (file.isEmpty()) {
        state.SkipWithError("no demo database");
        return;
    }
    TSizeResult& result = g_results[size];
    qint64 rows = 0;
    TimeOnConnection(state, file, QStringLiteral("bench_plain"), result.Select, [&](QSqlDatabase& odbc) {
        rows = 0;
        for (const char* sql : kPlainSelects) {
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
        return true;
    });
    result.Rows = rows;
    state.counters["rows"] = double(rows);
}

// The same SELECTs through the read's own ODBC layer: prepared by the driver,
// fetched into bound buffers, every value turned into the variant the read takes.
void DirectSelect(benchmark::State& state, int size)
{
    const QString file = Database(size);
    if (file.isEmpty()) {
        state.SkipWithError("no demo database");
        return;
    }
    TSizeResult& result = g_results[size];
    qint64 rows = 0;
    TimeOnConnection(state, file, QStringLiteral("bench_direct"), result.Direct, [&](QSqlDatabase& odbc) {
        rows = 0;
        void* connection = *static_cast<void* const*>(odbc.driver()->handle().constData());
        const TODBCDriverInfo info = TODBCDriverInfo::Ask(connection);
        for (const char* sql : kPlainSelects) {
            TODBCStatement statement(connection, info);
            QString error;
            if (!statement.ExecuteText(QString::fromLatin1(sql), 0, nullptr, &error)) {
                state.SkipWithError(qPrintable(error));
                return false;
            }
            const int columns = statement.ColumnCount();
            while (statement.Fetch()) {
                for (int i = 0; i < columns; ++i)
                    benchmark::DoNotOptimize(statement.Value(i));
                ++rows;
            }
        }
        return true;
    });
    state.counters["rows"] = double(rows);
}

// Every execution the read of `file` sends to the ERP, from one read into a
// store of its own; `rowsFetched` gets the rows the read fetched. Empty when the
// read failed.
QVector<TSQLExecutionRecord> RecordedExecutions(const QString& file, qint64* rowsFetched)
{
    TReadSettings settings;
    TOrderTables store;
    store.PrepareTables(true);
    TBenchReader reader(file, store);
    TScopedSQLRecorder recorder;
    if (!reader.Read().Success)
        return {};
    *rowsFetched = recorder.RowsFetched();
    return recorder.Executions();
}

// The read's own statements through the read's own ODBC layer: every recorded
// execution in the read's order, each text prepared once and its recorded
// values bound as the container binds them, a text without values run as it
// stands; every row fetched and every value turned into the variant the read
// takes.
void ReadStatements(benchmark::State& state, int size)
{
    const QString file = Database(size);
    if (file.isEmpty()) {
        state.SkipWithError("no demo database");
        return;
    }
    TSizeResult& result = g_results[size];
    qint64 recordedRows = 0;
    const QVector<TSQLExecutionRecord> executions = RecordedExecutions(file, &recordedRows);
    if (executions.isEmpty()) {
        state.SkipWithError("the read to record failed");
        return;
    }
    // Only what reads is sent again: the demo database stays as it is.
    static const QRegularExpression reading(QStringLiteral("^\\s*(select\\b|with\\b|begin$|commit$|rollback$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const TSQLExecutionRecord& execution : executions)
        if (!reading.match(execution.Executed).hasMatch()) {
            state.SkipWithError(qPrintable(QStringLiteral("the read sent a command: ") + execution.Executed.left(60)));
            return;
        }
    qint64 rows = 0;
    qsizetype texts = 0;
    TimeOnConnection(state, file, QStringLiteral("bench_statements"), result.Replay, [&](QSqlDatabase& odbc) {
        rows = 0;
        void* connection = *static_cast<void* const*>(odbc.driver()->handle().constData());
        const TODBCDriverInfo info = TODBCDriverInfo::Ask(connection);
        // The prepared statements by text, with the parameter names they were
        // last bound by and the placeholders of those names in the text.
        struct TPrepared {
            std::unique_ptr<TODBCStatement> Statement;
            QStringList Names;
            QStringList Placeholders;
        };
        std::unordered_map<QString, TPrepared> prepared;
        QString error;
        for (const TSQLExecutionRecord& execution : executions) {
            std::unique_ptr<TODBCStatement> once;
            TODBCStatement* statement = nullptr;
            bool ran;
            if (execution.Params.isEmpty()) {
                once = std::make_unique<TODBCStatement>(connection, info);
                statement = once.get();
                ran = statement->ExecuteText(execution.Executed, 0, nullptr, &error);
            } else {
                TPrepared& p = prepared[execution.Executed];
                ran = true;
                if (!p.Statement) {
                    p.Statement = std::make_unique<TODBCStatement>(connection, info);
                    ran = p.Statement->Prepare(execution.Executed, &error);
                }
                const QStringList names = execution.Params.keys();
                if (ran && p.Names != names) {
                    // As the container finds them: a name the text does not hold is not bound.
                    p.Names = names;
                    p.Placeholders.clear();
                    for (const QString& name : names) {
                        const QString placeholder = QLatin1Char(':') + name;
                        p.Placeholders.append(execution.Executed.contains(placeholder, Qt::CaseInsensitive)
                                                  ? placeholder
                                                  : QString());
                    }
                }
                statement = p.Statement.get();
                ran = ran && statement->Rebind(execution.Params, p.Names, p.Placeholders)
                      && statement->Execute(&error);
            }
            if (!ran) {
                state.SkipWithError(qPrintable(execution.Label + QStringLiteral(": ")
                                               + (error.isEmpty() ? QStringLiteral("values not bound") : error)));
                return false;
            }
            // A statement without columns (BEGIN, COMMIT) has no rows to fetch.
            const int columns = statement->ColumnCount();
            while (columns > 0 && statement->Fetch()) {
                for (int i = 0; i < columns; ++i)
                    benchmark::DoNotOptimize(statement->Value(i));
                ++rows;
            }
            if (!statement->Error().isEmpty()) {
                state.SkipWithError(qPrintable(execution.Label + QStringLiteral(": ") + statement->Error()));
                return false;
            }
            statement->Close();
        }
        texts = prepared.size();
        return true;
    });
    result.ReplayExecutions = executions.size();
    result.ReplayRows = rows;
    result.RecordedRows = recordedRows;
    state.counters["executions"] = double(executions.size());
    state.counters["prepared_texts"] = double(texts);
    state.counters["rows"] = double(rows);
    state.counters["read_rows"] = double(recordedRows);
}

QString RecordFile()
{
    return QStringLiteral(BELLWYN_BENCH_SOURCE_DIR "/salesread-checksums.txt");
}

std::map<int, QByteArray> RecordedChecksums()
{
    std::map<int, QByteArray> recorded;
    QFile f(RecordFile());
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() == 2 && !line.startsWith('#'))
                recorded[parts[0].toInt()] = parts[1];
        }
    return recorded;
}

// The summary table; false when a checksum differs from the recorded one.
bool Report()
{
    const std::map<int, QByteArray> recorded = RecordedChecksums();
    bool same = true;
    const auto verdictOf = [&](int size, const TSizeResult& r) {
        const auto it = recorded.find(size);
        if (it == recorded.end())
            return "not recorded";
        if (it->second != r.Checksum) {
            same = false;
            return "DIFFERS";
        }
        return "as recorded";
    };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\nfloors: ODBC = the same rows through the read's own ODBC layer, QODBC = through Qt's ODBC driver, "
                "stmts = the read's own statements (the same executions with the same values) through the read's "
                "own ODBC layer\n");
    std::printf("%9s %9s %15s %15s %15s %15s %13s %13s %13s %8s %10s %9s %9s %9s  %s\n", "invoices", "documents",
                "read s (cpu)", "ODBC s (cpu)", "QODBC s (cpu)", "stmts s (cpu)", "/ODBC (cpu)", "/QODBC (cpu)",
                "/stmts (cpu)", "docs/s", "statements", "base MB", "peak MB", "store MB", "store checksum");
    for (const auto& [size, r] : g_results) {
        std::printf("%9d %9lld %7.2f (%5.2f) %7.2f (%5.2f) %7.2f (%5.2f) %7.2f (%5.2f) %5.2f (%5.2f) %5.2f (%5.2f) "
                    "%5.2f (%5.2f) %8.0f %10lld %9.1f %9.1f %9.1f  %s %s\n",
                    size, r.Documents, r.Read.Wall, r.Read.Cpu, r.Direct.Wall, r.Direct.Cpu, r.Select.Wall, r.Select.Cpu,
                    r.Replay.Wall, r.Replay.Cpu, ratio(r.Read.Wall, r.Direct.Wall), ratio(r.Read.Cpu, r.Direct.Cpu),
                    ratio(r.Read.Wall, r.Select.Wall), ratio(r.Read.Cpu, r.Select.Cpu), ratio(r.Read.Wall, r.Replay.Wall),
                    ratio(r.Read.Cpu, r.Replay.Cpu), ratio(double(r.Documents), r.Read.Wall), r.Statements, r.BaseMB,
                    r.PeakMB, r.StoreMB, r.Checksum.left(16).constData(), verdictOf(size, r));
    }
    for (const auto& [size, r] : g_results) {
        if (r.ReplayExecutions == 0)
            continue;
        // The replay fetches every row of a result; the read leaves the rest of
        // one it needs the first row of only (the tax zone's look-up).
        const char* verdict = r.ReplayRows == r.RecordedRows ? "the same"
                              : r.ReplayRows > r.RecordedRows ? "fewer: it stops where it needs only the first row"
                                                              : "MORE than the replay: a recorded execution is missing";
        std::printf("stmts %d invoices: %lld executions replayed, %lld rows; the read fetched %lld, %s\n", size,
                    r.ReplayExecutions, r.ReplayRows, r.RecordedRows, verdict);
    }
    for (const auto& [size, r] : g_latencyResults) {
        const auto plain = g_results.find(size);
        const double without = plain == g_results.end() ? 0.0 : plain->second.Read.Wall;
        std::printf("latency %.2f ms per statement execution, %d invoices: read %.2f s (cpu %.2f), %lld statements, "
                    "%.2f x the read without latency (%.2f s); store checksum %s %s\n",
                    LatencyMicroseconds() / 1000.0, size, r.Read.Wall, r.Read.Cpu, r.Statements,
                    ratio(r.Read.Wall, without), without, r.Checksum.left(16).constData(), verdictOf(size, r));
    }
    if (qEnvironmentVariableIntValue("BELLWYN_BENCH_RECORD") == 1) {
        std::map<int, QByteArray> merged = recorded;
        for (const auto& [size, r] : g_results)
            merged[size] = r.Checksum;
        QFile f(RecordFile());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write("# invoices, then the checksum over every store row after the read (bench_salesread)\n");
            for (const auto& [size, sum] : merged)
                f.write(QByteArray::number(size) + ' ' + sum + '\n');
            std::printf("checksums recorded in %s\n", qPrintable(RecordFile()));
        }
        return true;
    }
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    auto registerSizes = [] {
        if (qEnvironmentVariableIntValue("BELLWYN_BENCH_QT_READ") == 1)
            TSQLCont::SetDirectReading(false);
        QList<int> sizes;
        for (const QString& part :
             qEnvironmentVariable("BELLWYN_BENCH_SIZE", QStringLiteral("20000,100000,300000")).split(u','))
            if (part.trimmed().toInt() > 0)
                sizes << part.trimmed().toInt();
        const int repeat = qMax(1, qEnvironmentVariableIntValue("BELLWYN_BENCH_REPEAT"));
        // Every database is built before the first measurement.
        for (int size : sizes)
            Database(size);
        for (int size : sizes) {
            for (int i = 0; i < repeat; ++i) {
                benchmark::RegisterBenchmark(QStringLiteral("BM_SalesRead/%1").arg(size).toLatin1().constData(),
                                             [size](benchmark::State& s) { SalesRead(s, size, 0); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
                benchmark::RegisterBenchmark(QStringLiteral("BM_ODBCSelect/%1").arg(size).toLatin1().constData(),
                                             [size](benchmark::State& s) { DirectSelect(s, size); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
                benchmark::RegisterBenchmark(QStringLiteral("BM_PlainSelect/%1").arg(size).toLatin1().constData(),
                                             [size](benchmark::State& s) { PlainSelect(s, size); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
                benchmark::RegisterBenchmark(QStringLiteral("BM_ReadStatements/%1").arg(size).toLatin1().constData(),
                                             [size](benchmark::State& s) { ReadStatements(s, size); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
        }
        // The read at a server's distance, once, after the reads without.
        const int latencySize = qEnvironmentVariableIsSet("BELLWYN_BENCH_LATENCY_SIZE")
                                    ? qEnvironmentVariableIntValue("BELLWYN_BENCH_LATENCY_SIZE")
                                    : 100000;
        if (LatencyMicroseconds() > 0 && sizes.contains(latencySize))
            benchmark::RegisterBenchmark(QStringLiteral("BM_SalesReadLatency/%1").arg(latencySize).toLatin1().constData(),
                                         [latencySize](benchmark::State& s) { SalesRead(s, latencySize, LatencyMicroseconds()); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
    };
    return BenchSetup::RunBenchmarks(argc, argv, registerSizes, [] {
        const bool same = Report();
        if (!same)
            std::fprintf(stderr, "The store differs from the recorded read: a value changed.\n");
        return same ? 0 : 1;
    });
}
