// Start of the program up to its shown main window against a stand-in ERP of
// 100,000 invoices: the settings, the data module with the ERP's connection test
// and probe, the main window, shown and exposed. A timed tool run: start it under
// Xvfb (`xvfb-run -a build/bench/bench_startup`) or with QT_QPA_PLATFORM=offscreen.
//
// Prints the time from the process's start and from main() to the exposed window,
// and when the ERP probe, which the program runs once its window is shown, has
// filled in the company.
// Needs ODBCSYSINI/ODBCINI of the build (`make bench` sets them).
// BELLWYN_BENCH_SIZE=<invoices> picks another size; BELLWYN_BENCH_CACHE=<folder>
// keeps the built database there for the next run, and the program's documents
// folder too: the first run is then a first start (it makes the configuration
// database), every later one the start of a returning user. Without the cache
// each run is a first start.

#include "app/BellwynApplication.h"
#include "app/DMMain.h"
#include "app/FOMain.h"
#include "app/Startup.h"
#include "erp/reader/COMJTL.h"
#include "erp/sql/SQLCont.h"
#include "base/AppEnv.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/ui/Prompt.h"
#include "base/TimeZone.h"
#include "base/ui/QtPrompt.h"
#include "base/ui/SharedDialogs.h"
#include "tools/DemoERPBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>

#include "BenchSetup.h"

#include <cstdio>
#include <unistd.h>

namespace {

using BenchSetup::CpuSeconds;

// Seconds since the process started (from /proc).
double SinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Field 22 (start time in clock ticks), counted after the command name's closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double started = fields.value(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    return uptime.readAll().split(' ').value(0).toDouble() - started;
}

QString Database(int size)
{
    return BenchSetup::DemoDatabase(QStringLiteral("bench-startup-%1.sqlite").arg(size),
                                    BenchSetup::DemoOptions(7, size, 100));
}

// The main settings as an earlier run left them, with the stand-in as the ERP.
bool WriteSettings(const QString& file)
{
    TGlobalLocal settings(QStringLiteral("Bellwyn"));
    settings.SetApplicationName();
    GlobalLocal = &settings;
    settings.EditionSwitches.SetTaxoraEdition();
    settings.LoadConfig(SettingsSectionName(settings.EditionSwitches));
    TMSSQLParam p;
    p.ServerType = TServerType::ODBC;
    p.Database = QStringLiteral("eazy;Database=") + file;
    settings.JTL->SQLServer = p;
    settings.ConfigChanged = true;
    const bool ok = settings.SaveConfig();
    GlobalLocal = nullptr;
    return ok;
}

// Takes the clocks when the main window is first exposed and painted.
class TExposeClock : public QObject
{
public:
    TExposeClock(const QElapsedTimer& starting, const QElapsedTimer& fromMain, double cpuStart)
        : m_starting(starting), m_fromMain(fromMain), m_cpu(cpuStart)
    {
    }
    bool Exposed() const { return m_exposed; }
    double StartMs() const { return double(m_startNs) / 1e6; }
    qint64 FromMainNs() const { return m_fromMainNs; }
    double CpuSeconds() const { return m_cpu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (!m_exposed && event->type() == QEvent::Expose && window && window->isExposed()) {
            // The window paints what it shows as it takes the event: the clocks are
            // read once that is done.
            watched->event(event);
            m_exposed = true;
            m_startNs = m_starting.nsecsElapsed();
            m_fromMainNs = m_fromMain.nsecsElapsed();
            m_cpu = BenchSetup::CpuSeconds();
            return true;
        }
        return false;
    }

private:
    const QElapsedTimer& m_starting;
    const QElapsedTimer& m_fromMain;
    double m_cpu = 0;
    bool m_exposed = false;
    qint64 m_startNs = 0;
    qint64 m_fromMainNs = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer fromMain;
    fromMain.start();
    const double beforeMain = SinceProcessStart();
    ResolveTimeZoneOnce();
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    TBellwynApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("JTL - Taxora - Schnittstelle"));
    QApplication::setOrganizationName(QStringLiteral("Taxora"));
    QApplication::setApplicationName(QStringLiteral("Bellwyn"));

    // The stand-in and the settings are made first and not counted.
    const int size = qEnvironmentVariableIntValue("BELLWYN_BENCH_SIZE") > 0
        ? qEnvironmentVariableIntValue("BELLWYN_BENCH_SIZE")
        : 100000;
    QElapsedTimer preparing;
    preparing.start();
    const double cpuBeforePreparing = CpuSeconds();
    const QString file = Database(size);
    QTemporaryDir docs, program;
    const QString cache = qEnvironmentVariable("BELLWYN_BENCH_CACHE");
    const QString docsFolder = cache.isEmpty() ? docs.path() : QDir(cache).filePath(QStringLiteral("startup-documents"));
    const QString programFolder =
        cache.isEmpty() ? program.path() : QDir(cache).filePath(QStringLiteral("startup-program"));
    QDir().mkpath(docsFolder);
    QDir().mkpath(programFolder);
    TAppEnv::SetDocumentsFolder(docsFolder);
    TAppEnv::SetProgramFolder(programFolder);
    // A configuration database left by an earlier run: the start of a returning user.
    bool returning = false;
    for (QDirIterator it(docsFolder, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        returning = true;
    }
    if (file.isEmpty() || !WriteSettings(file)) {
        std::fprintf(stderr, "could not prepare the stand-in or the settings\n");
        return 1;
    }
    const qint64 prepared = preparing.nsecsElapsed();

    const double cpuPrepared = CpuSeconds();
    SetPrompt(std::make_unique<TQtPrompt>());
    InstallSharedDialogs();
    QElapsedTimer starting;
    starting.start();
    TStartup startup;
    startup.SetProbeAfterShown(true);
    if (!startup.Start()) {
        std::fprintf(stderr, "the program ended before its main window\n");
        return 1;
    }
    // The moment the window is exposed is taken as it happens: the window's first
    // painting then starts the ERP probe, which the wait below lets run.
    TExposeClock clock(starting, fromMain, cpuPrepared);
    startup.MainWindow()->show();
    QWindow* window = startup.MainWindow()->windowHandle();
    if (window)
        window->installEventFilter(&clock);
    QElapsedTimer waiting;
    waiting.start();
    while ((!clock.Exposed() || startup.DataModule()->ProbePending()) && waiting.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const bool exposed = clock.Exposed();
    const double probed = double(starting.nsecsElapsed()) / 1e6;
    const double start = clock.StartMs();
    const double startCpu = (clock.CpuSeconds() - cpuPrepared) * 1000.0;
    const double processCpu = (clock.CpuSeconds() - (cpuPrepared - cpuBeforePreparing)) * 1000.0;
    const double main = double(clock.FromMainNs() - prepared) / 1e6;
    const double process = main + beforeMain * 1000.0;
    std::printf("%d invoices, %s: main window shown after %.0f ms from the process's start "
                "(%.0f ms from main, %.0f ms of them the start itself); processor time %.0f ms from the "
                "process's start, %.0f ms of it the start itself; the ERP probe's company shown after %.0f ms "
                "of the start%s\n",
                size, returning ? "returning user" : "first start", process, main, start, processCpu, startCpu,
                probed, exposed ? "" : " - NOT EXPOSED");
    // Finish() deletes the main window and with it the window handle read above.
    startup.MainWindow()->close();
    startup.Finish();
    FreeSharedConnections();
    return exposed ? 0 : 1;
}
