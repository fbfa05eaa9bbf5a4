/*
 * Passes messages and yes/no questions to the messenger's window, dropping the caption of a plain
 * Custom message.
 */
#include "service/UserMessages.h"

void TUserMessenger::Show(const QString& caption, const QString& text, TMsgDlgType kind) const
{
    AskUser(Window, {kind == TMsgDlgType::Custom ? QString() : caption, text, kind, {Btn::OK}});
}

bool TUserMessenger::Ask(const QString& caption, const QString& text, TMsgDlgType kind) const
{
    return AskUserYesNo(Window, caption, text, kind);
}
