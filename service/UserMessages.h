#pragma once
#include "base/UserMessage.h"

#include <QString>

// The way from the program's logic to the user: a message to show and a yes/no
// question, both handed to one window (a TAskUser). The caller of the logic
// fills it: the program with its message boxes, a test with a recorder. Left
// empty, a message reaches nobody (what must be kept is logged where it
// arises) and a question is answered "Nein" and logged (AskUser without a
// window).
struct TUserMessenger
{
    TAskUser Window;

    // A plain message (TMsgDlgType::Custom) has no caption of its own.
    void Show(const QString& caption, const QString& text, TMsgDlgType kind) const;
    // True only on "Ja".
    bool Ask(const QString& caption, const QString& text, TMsgDlgType kind = TMsgDlgType::Confirmation) const;
};
