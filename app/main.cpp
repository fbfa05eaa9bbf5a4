/*
 * Starts the program: the time zone and the high-DPI rounding policy are set before the
 * application object exists, as Qt requires for the policy. Then the names Qt uses for titles and
 * settings are set, the prompt and dialog implementations are installed, and TStartup builds the
 * main window before the event loop runs.
 */
#include "app/BellwynApplication.h"
#include "app/FOMain.h"
#include "app/SessionEnd.h"
#include "app/Startup.h"
#include "service/ui/ServiceDialogs.h"
#include "base/ui/Prompt.h"
#include "base/TimeZone.h"
#include "base/ui/QtPrompt.h"
#include "base/ui/SharedDialogs.h"

#include <memory>

int main(int argc, char** argv)
{
    ResolveTimeZoneOnce();
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    TBellwynApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("JTL - Taxora - Schnittstelle"));
    QApplication::setOrganizationName(QStringLiteral("Taxora"));
    QApplication::setApplicationName(QStringLiteral("Bellwyn"));
    SetPrompt(std::make_unique<TQtPrompt>());
    InstallSharedDialogs();
    InstallServiceDialogs();

    TStartup startup;
    startup.SetProbeAfterShown(true);
    // When startup fails, its exit code ends the program before any window is shown or the event
    // loop runs.
    if (!startup.Start())
        return startup.ExitCode();
    startup.MainWindow()->show();
    // A logout, a shutdown or a signal ends the program as its close does.
    TSessionEnd sessionEnd([&startup] {
        if (TFOMain* window = startup.MainWindow())
            window->close();
        startup.Finish();
        QCoreApplication::quit();
    });
    const int rc = app.exec();
    // Finish also runs here, after the event loop returns, so a normal close passes through it as
    // well.
    startup.Finish();
    return rc;
}
