// What the windows cost: the same work once as the user gets it, through the real
// windows on a display, and once without any window, side by side in one process.
//
//  - The read of a year ("Belege auslesen", 100,000 invoices): through the main
//    window's button, with the progress window the program installs, until the
//    window shows the list of the read; and by the data module alone, without a
//    window (no progress display).
//  - The OSS quarter ("Belege verarbeiten", 92,000 invoices squeezed into the
//    first quarter): through the real OSS dialog and its button, and by the OSS
//    engine alone without a window.
//
// Printed at the end: each pair's seconds and their ratio (the window's cost).
// Start it under Xvfb (`xvfb-run -a build/bench/bench_window`; `make bench` does).
// Needs ODBCSYSINI/ODBCINI of the build (`make bench` sets them).
// BELLWYN_BENCH_SIZE=<invoices> builds smaller databases; BELLWYN_BENCH_CACHE=<folder>
// keeps them for the next run; BELLWYN_BENCH_REPEAT=<n> runs each case n times
// and keeps the fastest (for a busy machine).

#include "app/DMMain.h"
#include "app/FOMain.h"
#include "app/FRDateSelect.h"
#include "app/OSSDataModuleLink.h"
#include "erp/reader/COMJTL.h"
#include "erp/sql/SQLCont.h"
#include "oss/OSS_JTL.h"
#include "oss/ui/MDLCreateOSS.h"
#include "base/AppEnv.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/ui/ProgramReadSettings.h"
#include "base/Progress.h"
#include "base/ui/MDLProgress.h"
#include "taxrules/EUCountrys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextDocument>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include "BenchSetup.h"

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Seconds of each case, the fastest of its runs.
std::map<QString, double> g_seconds;

void Keep(const QString& name, double seconds)
{
    double& kept = g_seconds[name];
    if (kept == 0 || seconds < kept)
        kept = seconds;
}

// Lets events run until the shown window is on the display (at most 10 s).
void WaitUntilExposed(QWidget* widget)
{
    QElapsedTimer waiting;
    waiting.start();
    while ((!widget->windowHandle() || !widget->windowHandle()->isExposed()) && waiting.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

int Size(int fallback)
{
    const int size = qEnvironmentVariableIntValue("BELLWYN_BENCH_SIZE");
    return size > 0 ? size : fallback;
}

// The year of the read: the read benchmark's database of that size.
QString YearDatabase()
{
    static const QString file = BenchSetup::DemoDatabase(
        QStringLiteral("bench-salesread-%1.sqlite").arg(Size(100000)), BenchSetup::DemoOptions(7, Size(100000), 100));
    return file;
}

// A demo year whose invoices and credit notes are all moved into the first quarter.
QString QuarterDatabase()
{
    static const QString file = [] {
        const QString built = BenchSetup::DemoDatabase(QStringLiteral("bench-window-quarter-%1.sqlite").arg(Size(92000)),
                                                       BenchSetup::DemoOptions(11, Size(92000), 90));
        if (built.isEmpty())
            return built;
        {
            // Moving the months again leaves them where they are: a kept database passes unchanged.
            QSqlDatabase w = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_squeeze"));
            w.setDatabaseName(built);
            w.open();
            QSqlQuery q(w);
            for (const char* table : {"\"Rechnung.tRechnung\"", "tGutschrift"}) {
                const QString sql = QStringLiteral("UPDATE %1 SET dErstellt = printf('%04d-%02d-%02d%s', 2024, "
                                                   "1 + (cast(substr(dErstellt, 6, 2) as integer) - 1) % 3, "
                                                   "min(cast(substr(dErstellt, 9, 2) as integer), 28), "
                                                   "substr(dErstellt, 11))")
                                        .arg(QString::fromLatin1(table));
                if (!q.exec(sql))
                    std::fprintf(stderr, "squeeze: %s\n", qPrintable(q.lastError().text()));
            }
            w.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_squeeze"));
        return built;
    }();
    return file;
}

// The program's settings and data module over an ERP file, probed as at the start.
class TProgramState
{
public:
    explicit TProgramState(const QString& file)
        : m_local(QStringLiteral("Bellwyn"))
    {
        TAppEnv::SetDocumentsFolder(m_docs.path());
        m_local.SetApplicationName();
        GlobalLocal = &m_local;
        m_local.EditionSwitches.SetTaxoraEdition();
        m_local.JTL->SetDefaults();
        m_local.JTL->DocSelectType = 1;
        m_local.JTL->SQLServer = BenchSetup::StandInParam(file, QStringLiteral("sa"));
        m_dm = std::make_unique<TDMMain>();
        DMMain = m_dm.get();
        m_dm->EUCountries()->LoadTables(m_local.ConfigFileName(QString()));
        TCOMJTL probe(ProgramReadSettings());
        probe.ReadWawiInfo(TDMMain::WawiInfo());
    }
    ~TProgramState()
    {
        m_dm.reset();
        FreeSharedConnections();
        DMMain = nullptr;
        GlobalLocal = nullptr;
        TAppEnv::Reset();
    }
    TDMMain& DataModule() { return *m_dm; }

private:
    QTemporaryDir m_docs;
    TGlobalLocal m_local;
    std::unique_ptr<TDMMain> m_dm;
};

void ReadYear(benchmark::State& state, bool window)
{
    const QString file = YearDatabase();
    if (file.isEmpty()) {
        state.SkipWithError("no demo database");
        return;
    }
    TProgramState program(file);
    std::unique_ptr<TFOMain> main;
    if (window) {
        main = std::make_unique<TFOMain>(&program.DataModule());
        main->show();
        WaitUntilExposed(main.get());
        main->activateWindow();
        InstallProgressWindow();
    } else {
        SetProgressFactory(nullptr);
    }
    const QDate first(2024, 1, 1);
    const QDate last(2024, 12, 31);
    if (main) {
        // The year in the sales page's date fields, all kinds of documents.
        auto* dates = main->findChild<TFRDateSelect*>(QStringLiteral("FRDSSaleDocs"));
        dates->SetToDate(last);
        dates->SetFromDate(first);
        main->findChild<QRadioButton*>(QStringLiteral("RBVKTypAll"))->setChecked(true);
    }
    qint64 documents = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (main) {
            // "Belege auslesen" as the user clicks it; the clock stops once the
            // window has shown the list of the read (its events have run).
            main->findChild<QToolButton*>(QStringLiteral("TBReadOrders"))->click();
            QCoreApplication::processEvents();
            if (main->findChild<QLabel*>(QStringLiteral("LRechCount"))->text() == QLatin1String("-"))
                state.SkipWithError("read failed");
        } else {
            TSalesReadResult result;
            if (!program.DataModule().ReadDocuments(first, last, TReadKinds::All, QString(), result))
                state.SkipWithError("read failed");
        }
        Keep(window ? QStringLiteral("read, window") : QStringLiteral("read, no window"), double(clock.nsecsElapsed()) / 1e9);
        documents = program.DataModule().DocumentCount();
    }
    SetProgressFactory(nullptr);
    main.reset();
    state.SetItemsProcessed(state.iterations() * documents);
    state.counters["documents"] = double(documents);
}

void OSSQuarter(benchmark::State& state, bool window)
{
    const QString file = QuarterDatabase();
    if (file.isEmpty()) {
        state.SkipWithError("no demo database");
        return;
    }
    TProgramState program(file);
    qint64 documents = 0;
    for (auto _ : state) {
        double seconds = 0;
        // The data module's read, timed on its own: the rest is the engine's work.
        TOSSDataModule link = OSSDataModuleOf(program.DataModule());
        double readSeconds = 0;
        link.ReadDocuments = [read = link.ReadDocuments, &readSeconds](const QDate& a, const QDate& b) {
            QElapsedTimer clock;
            clock.start();
            const bool ok = read(a, b);
            readSeconds = double(clock.nsecsElapsed()) / 1e9;
            return ok;
        };
        if (window) {
            // As the main window opens it: the dialog over the data module, the
            // progress window installed, the quarter chosen, the button clicked.
            InstallProgressWindow();
            TMDLCreateOSS dialog(link);
            dialog.Init();
            dialog.findChild<QSpinBox*>(QStringLiteral("SEYear"))->setValue(2024);
            dialog.findChild<QRadioButton*>(QStringLiteral("RBQ1"))->setChecked(true);
            dialog.show();
            WaitUntilExposed(&dialog);
            // A question of the engine in a dialog of its own (the corrections
            // of a return) is answered with OK.
            QTimer answer;
            int answered = 0;
            QObject::connect(&answer, &QTimer::timeout, [&dialog, &answered] {
                auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (modal && modal != &dialog && !qobject_cast<TMDLProgress*>(modal)) {
                    ++answered;
                    modal->accept();
                }
            });
            answer.start(200);
            QElapsedTimer clock;
            clock.start();
            dialog.findChild<QToolButton*>(QStringLiteral("TBReadOrders"))->click();
            seconds = double(clock.nsecsElapsed()) / 1e9;
            answer.stop();
            state.counters["answered"] = double(answered);
            int hints = 0;
            for (const char* box : {"MHints", "MHints1"})
                hints += dialog.findChild<QPlainTextEdit*>(QString::fromLatin1(box))->document()->blockCount() - 1;
            state.counters["hints"] = double(hints);
            if (!dialog.findChild<QToolButton*>(QStringLiteral("TBCreateOSS"))->isEnabled())
                state.SkipWithError("read failed");
            SetProgressFactory(nullptr);
        } else {
            SetProgressFactory(nullptr);
            // The options the dialog starts with.
            TOSS_JTL oss(link, false, true, false);
            TNullProgress progress;
            QElapsedTimer clock;
            clock.start();
            if (!oss.ReadQuarter(2024, 1, &progress))
                state.SkipWithError("read failed");
            seconds = double(clock.nsecsElapsed()) / 1e9;
        }
        Keep(window ? QStringLiteral("OSS quarter, dialog") : QStringLiteral("OSS quarter, engine"), seconds);
        Keep(window ? QStringLiteral("OSS read, dialog") : QStringLiteral("OSS read, engine"), readSeconds);
        Keep(window ? QStringLiteral("OSS rest, dialog") : QStringLiteral("OSS rest, engine"), seconds - readSeconds);
        state.counters["read_s"] = readSeconds;
        documents = program.DataModule().DocumentCount();
    }
    state.SetItemsProcessed(state.iterations() * documents);
    state.counters["documents"] = double(documents);
}

void Report()
{
    std::printf("\n%-22s %10s %10s %7s\n", "work", "window s", "alone s", "ratio");
    const struct {
        const char* Work;
        QString Window;
        QString Alone;
    } pairs[] = {
        {"read of a year", QStringLiteral("read, window"), QStringLiteral("read, no window")},
        {"OSS quarter", QStringLiteral("OSS quarter, dialog"), QStringLiteral("OSS quarter, engine")},
        {"  of it the read", QStringLiteral("OSS read, dialog"), QStringLiteral("OSS read, engine")},
        {"  of it the rest", QStringLiteral("OSS rest, dialog"), QStringLiteral("OSS rest, engine")},
    };
    for (const auto& p : pairs) {
        const double w = g_seconds[p.Window];
        const double a = g_seconds[p.Alone];
        std::printf("%-22s %10.2f %10.2f %7.2f\n", p.Work, w, a, a > 0 ? w / a : 0.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The windows are measured as the user sees them: on the display when there
    // is one, even where the environment asks every program for the offscreen one.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
        qunsetenv("QT_QPA_PLATFORM");
    auto prepare = [] {
        std::printf("windows on the platform \"%s\"\n", qPrintable(QGuiApplication::platformName()));
        // No prompt is installed: messages are answered as without a window.
        // The year's database is built before the first measurement; the quarter's
        // only when an OSS case runs (outside its clock, before its first run).
        YearDatabase();
        const int repeat = qMax(1, qEnvironmentVariableIntValue("BELLWYN_BENCH_REPEAT"));
        for (int i = 0; i < repeat; ++i) {
            // Every other round the window's case goes first: neither case always
            // runs on the heap, page cache and disk the other one left behind.
            for (const bool window : {i % 2 != 0, i % 2 == 0}) {
                benchmark::RegisterBenchmark(window ? "BM_ReadYear/window" : "BM_ReadYear/no_window",
                                             [window](benchmark::State& s) { ReadYear(s, window); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
            benchmark::RegisterBenchmark("BM_OSSQuarter/engine", [](benchmark::State& s) { OSSQuarter(s, false); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
            benchmark::RegisterBenchmark("BM_OSSQuarter/dialog", [](benchmark::State& s) { OSSQuarter(s, true); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    };
    return BenchSetup::RunBenchmarks<QApplication>(argc, argv, prepare, [] {
        Report();
        return 0;
    });
}
