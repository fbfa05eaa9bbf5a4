#pragma once
#include <QIcon>
#include <QString>

// The image data module: the program's image lists. Each list hands out its
// pictures by index, as the menus and tool bars name them; the pictures are
// compiled into the program (resources/icons). An index the list does not know
// gives the list's neutral picture, never an empty button.
namespace DMImages {

enum class TImageList {
    SmallMenu,       // main tool bar (ILSmallMenu; the disabled look comes from the same picture)
    MenuDisabled,    // main tool bar, disabled buttons (ILMenuDisabled)
    Toolbar32,       // the four settings buttons (ILToolbar32)
    SetupMenu,       // report and setup drop-downs (ILSetupMenu)
    FibuSetupPopup,  // accounting sub-menu (ILFibuSetupPopupM)
    Payment,         // payments sub-menu (ILPayment)
    ProcessImages32, // action tool bars of the OSS dialogs (ILProcessImages32)
    Buttons,         // small grid tools and buttons of the OSS dialogs (ILButtons)
};

// The resource name of a picture (":/icons/....png").
QString ImageName(TImageList list, int index);
QIcon Image(TImageList list, int index);
// A picture by its own name ("nav-first", "excel", ...).
QIcon Named(const QString& name);

}
