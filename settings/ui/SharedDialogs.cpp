/*
 * Registers the form translator, the progress window, the path-check dialog and the open-fallback
 * handler in one call.
 */
#include "settings/ui/SharedDialogs.h"

#include "settings/CommonFunc.h"
#include "settings/ui/FormTranslator.h"
#include "settings/ui/MDLCheckPath.h"
#include "settings/ui/GridExport.h"
#include "settings/ui/MDLProgress.h"

void InstallSharedDialogs()
{
    InstallFormTranslator();
    InstallProgressWindow();
    InstallCheckPathDialog();
    SetOpenFallbackHandler(&ShowOpenFallbackDialog);
}
