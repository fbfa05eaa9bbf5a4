/*
 * Calls the installers for form translation, screen fitting and the progress window, in that
 * order.
 */
#include "base/ui/SharedDialogs.h"

#include "base/CommonFunc.h"
#include "base/ui/FormTranslator.h"
#include "base/ui/MDLCheckPath.h"
#include "base/ui/GridExport.h"
#include "base/ui/MDLProgress.h"
#include "base/ui/ModalFormTypes.h"

void InstallSharedDialogs()
{
    InstallFormTranslator();
    InstallScreenFit();
    InstallProgressWindow();
}
