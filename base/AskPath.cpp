/*
 * Runs the handler on a copy, so the caller's folder changes only on mrYes.
 */
#include "base/AskPath.h"

#include "base/ModalResult.h"

int AskPath(const TAskPathHandler& ask, QString& folder, const QString& purpose)
{
    if (!ask)
        return mrNo;
    QString chosen = folder;
    const int result = ask(chosen, purpose);
    if (result == mrYes)
        folder = chosen;
    return result;
}
