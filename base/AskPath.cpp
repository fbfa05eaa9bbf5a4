#include "base/AskPath.h"

#include "base/ModalResult.h"

#include <utility>

namespace {

TAskPathHandler& Handler()
{
    static TAskPathHandler handler;
    return handler;
}

}

TAskPathHandler SetAskPathHandler(TAskPathHandler handler)
{
    std::swap(Handler(), handler);
    return handler;
}

int AskPath(QString& folder, const QString& purpose)
{
    if (!Handler())
        return mrNo;
    QString chosen = folder;
    const int result = Handler()(chosen, purpose);
    if (result == mrYes)
        folder = chosen;
    return result;
}
