/*
 * Installs the shared dialogs in one call: the form translator, screen fit, progress window and
 * path-check dialog. It also registers ShowOpenFallbackDialog as the open fallback handler.
 */
#include "settings/base/ui/SharedDialogs.h"

#include "settings/base/CommonFunc.h"
#include "settings/base/ui/FormTranslator.h"
#include "settings/base/ui/MDLCheckPath.h"
#include "settings/base/ui/GridExport.h"
#include "settings/base/ui/MDLProgress.h"
#include "settings/base/ui/ModalFormTypes.h"

void InstallSharedDialogs()
{
    InstallFormTranslator();
    InstallScreenFit();
    InstallProgressWindow();
    InstallCheckPathDialog();
    SetOpenFallbackHandler(&ShowOpenFallbackDialog);
}
