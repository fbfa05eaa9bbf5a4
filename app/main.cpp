#include "app/FOMain.h"
#include "settings/UNGlobals.h"
#include "settings/ui/UNQtPrompt.h"
#include "taxrules/unjtldbconfig.h"
#include "settings/ui/UNSharedDialogs.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Taxora"));
    QApplication::setApplicationName(QStringLiteral("Bellwyn"));
    QApplication::setApplicationDisplayName(QStringLiteral("JTL - Taxora - Schnittstelle"));
    SetPrompt(std::make_unique<TQtPrompt>());
    InstallSharedDialogs();

    auto settings = std::make_unique<TGlobalLocal>(QStringLiteral("Corrant"));
    GlobalLocal = settings.get();
    GlobalLocal->SetApplicationName();
    if (!GlobalLocal->CheckRequiredLibraries(1))
        return 1;
    GlobalLocal->EditionSwitches.SetTaxoraEdition();
    GlobalLocal->ClientIdentity = QStringLiteral("BELLWYN");
    GlobalLocal->ClientCount = 1;
    // The configuration database lives for the whole run.
    TJTLDBConfig configDatabase(GlobalLocal->DefaultConfigFolder(), QStringLiteral("MarrowbyConfig.db"),
                                QStringLiteral("Corrant"));
    configDatabase.InitModules();
    if (configDatabase.Failed())
        return 1;
    configDatabase.SetClient(GlobalLocal->ClientNo);
    const QString section = SettingsSectionName(GlobalLocal->EditionSwitches);
    GlobalLocal->LoadConfig(section);
    GlobalLocal->LoadFilesConfig(section);
    if (GlobalLocal->TerminateRequested)
        return 1;

    TFOMain mainWindow;
    mainWindow.show();
    const int rc = app.exec();
    GlobalLocal = nullptr;
    return rc;
}
