#pragma once
#include "settings/base/UserMessage.h"

#include <QString>
#include <functional>

// The way from the program's logic to the user: a message to show and a yes/no
// question. The window fills both with its message boxes, a test with a
// recorder. Left empty, a message reaches nobody (what must be kept is logged
// where it arises) and a question gets its first answer, "Ja", as every run
// without a window always has.
struct TUserMessenger
{
    std::function<void(const QString& caption, const QString& text, TMsgDlgType kind)> Tell;
    std::function<bool(const QString& caption, const QString& text, TMsgDlgType kind)> Confirm;

    void Show(const QString& caption, const QString& text, TMsgDlgType kind) const
    {
        if (Tell)
            Tell(caption, text, kind);
    }
    bool Ask(const QString& caption, const QString& text,
             TMsgDlgType kind = TMsgDlgType::Confirmation) const
    {
        return Confirm ? Confirm(caption, text, kind) : true;
    }
};

// The messages of the service client (update check, downloads, backups of the
// configuration); the program installs its message boxes at start-up.
TUserMessenger& ServiceMessages();
