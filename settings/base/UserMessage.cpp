/*
 * Routes messages to a replaceable handler and falls back to the first button as the answer when
 * no handler is installed. It also keeps one process-wide message window that callers swap in and
 * out.
 */
#include "settings/base/UserMessage.h"

QString AskUser(const TAskUser& ask, const TUserMessage& message)
{
    if (ask)
        return ask(message);
    // With no handler the first button counts as chosen, so AskUserYesNo then answers yes. A
    // message without buttons gives an empty answer.
    return message.Buttons.isEmpty() ? QString() : message.Buttons.constFirst();
}

bool AskUserYesNo(const TAskUser& ask, const QString& caption, const QString& text, TMsgDlgType type)
{
    return AskUser(ask, {caption, text, type, {Btn::Yes, Btn::No}}) == Btn::Yes;
}

void TellUser(const TAskUser& ask, const TUserMessages& messages)
{
    for (const TUserMessage& message : messages)
        AskUser(ask, message);
}

namespace {
TAskUser& MessageWindow()
{
    static TAskUser window;
    return window;
}
}

TAskUser InstallMessageWindow(TAskUser window)
{
    // The swap hands back the previous window, so the caller can put it back later.
    std::swap(MessageWindow(), window);
    return window;
}

QString TellMessageWindow(const TUserMessage& message)
{
    return AskUser(MessageWindow(), message);
}
