/*
 * Registers the progress window, the path-check dialog and the open-fallback handler in one call,
 * without a form translator.
 */
#include "settings/ui/UNSharedDialogs.h"

#include "settings/UNCOMMONFUNC.h"
#include "settings/ui/MDLCheckPath.h"
#include "settings/ui/UNGridExport.h"
#include "settings/ui/mdlprogress.h"

void InstallSharedDialogs()
{
    InstallProgressWindow();
    InstallCheckPathDialog();
    SetOpenFallbackHandler(&ShowOpenFallbackDialog);
}
