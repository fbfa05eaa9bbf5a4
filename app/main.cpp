#include "app/Application.h"
#include "app/FOMain.h"
#include "app/dmmain.h"
#include "settings/UNGlobals.h"
#include "settings/ui/UNQtPrompt.h"
#include "settings/ui/UNSharedDialogs.h"

#include <memory>

int main(int argc, char** argv)
{
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    TBellwynApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("JTL - Taxora - Schnittstelle"));
    QApplication::setOrganizationName(QStringLiteral("Taxora"));
    QApplication::setApplicationName(QStringLiteral("Bellwyn"));
    SetPrompt(std::make_unique<TQtPrompt>());
    InstallSharedDialogs();

    auto settings = std::make_unique<TGlobalLocal>(QStringLiteral("Corrant"));
    GlobalLocal = settings.get();
    GlobalLocal->SetApplicationName();

    auto dm = std::make_unique<TDMMain>();
    DMMain = dm.get();
    if (!dm->DataModuleCreate()) {
        const int code = dm->ExitCode();
        dm.reset();
        GlobalLocal = nullptr;
        return code;
    }
    int rc = 0;
    {
        TFOMain mainWindow(dm.get());
        mainWindow.show();
        rc = app.exec();
    }
    dm->SaveTables(true);
    dm.reset();
    GlobalLocal = nullptr;
    return rc;
}
