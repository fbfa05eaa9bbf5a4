/*
 * Maps image list and index pairs to compiled-in PNG resources and turns them into icons.
 * ImageName looks the index up in a fixed table per list and falls back to the neutral "general"
 * picture. Image and Named first make sure the icon resources are registered, then build a QIcon
 * from the resource path.
 */
#include "base/ui/DMImages.h"

#include <QFile>
#include <map>

// The pictures are compiled into the core's resources; naming them here links
// them into every program that shows a window.
static void InitIconResources()
{
    // The function-local static is set up once, so Q_INIT_RESOURCE runs only on the first call,
    // however often icons are asked for.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    // The flag only exists to trigger the one-time setup; this keeps the compiler quiet about an
    // unused variable.
    Q_UNUSED(done);
}

namespace DMImages {

namespace {
QString Resource(const char* name)
{
    // "proxy" becomes ":/icons/proxy.png".
    return QStringLiteral(":/icons/") + QLatin1String(name) + QStringLiteral(".png");
}

// Returns the picture name for the index, or neutral when the table has no entry for it.
const char* Lookup(const std::map<int, const char*>& pictures, int index, const char* neutral)
{
    const auto it = pictures.find(index);
    return it == pictures.end() ? neutral : it->second;
}
}

// SmallMenu and MenuDisabled share one table. For example, SetupMenu with index 3 gives
// ":/icons/proxy.png", and index 4, which is not in its table, gives ":/icons/general.png".
QString ImageName(TImageList list, int index)
{
    switch (list) {
    case TImageList::SmallMenu:
    case TImageList::MenuDisabled: {
        // Each table is a static local, so it is built once, on the first request for that list.
        static const std::map<int, const char*> pictures = {
            {0, "clients"},  {1, "sales"},         {17, "stock"},        {20, "setup"},
            {21, "updates"}, {22, "update-other"}, {23, "update-available"}, {24, "update-failed"},
        };
        return Resource(Lookup(pictures, index, "general"));
    }
    case TImageList::Toolbar32: {
        static const std::map<int, const char*> pictures = {
            {0, "settings-save"}, {1, "settings-restore"}, {2, "settings-info"}, {3, "settings-exit"},
            {4, "settings-nosave"},
        };
        return Resource(Lookup(pictures, index, "general"));
    }
    case TImageList::SetupMenu: {
        static const std::map<int, const char*> pictures = {
            {0, "erp-settings"}, {3, "proxy"}, {5, "datev"}, {11, "excel"}, {10, "export"},
        };
        return Resource(Lookup(pictures, index, "general"));
    }
    case TImageList::FibuSetupPopup: {
        static const std::map<int, const char*> pictures = {
            {0, "taxora"}, {1, "clients"}, {2, "document-settings"}, {4, "document-settings"}, {5, "datev"},
        };
        return Resource(Lookup(pictures, index, "general"));
    }
    case TImageList::Payment:
        // Every index of this list gives the same picture.
        return Resource("export");
    case TImageList::ProcessImages32: {
        static const std::map<int, const char*> pictures = {
            {0, "read-documents"}, {1, "export"}, {2, "explorer"}, {3, "help"}, {11, "close"}, {23, "pdf"},
        };
        return Resource(Lookup(pictures, index, "general"));
    }
    case TImageList::Buttons: {
        static const std::map<int, const char*> pictures = {
            {0, "excel"}, {1, "csv"}, {13, "reload"}, {14, "close"}, {15, "help"}, {16, "report-send"}, {23, "explorer"},
        };
        return Resource(Lookup(pictures, index, "general"));
    }
    }
    // Reached only for a list value outside the enumerators.
    return Resource("general");
}

QIcon Image(TImageList list, int index)
{
    // Registration has to come before QIcon reads the resource path.
    InitIconResources();
    return QIcon(ImageName(list, index));
}

QIcon Named(const QString& name)
{
    InitIconResources();
    // The name is not checked against the table.
    return QIcon(QStringLiteral(":/icons/") + name + QStringLiteral(".png"));
}

}
