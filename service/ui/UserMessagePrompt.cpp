#include "service/ui/UserMessagePrompt.h"

#include "settings/base/Prompt.h"

namespace {

TMsgDlgType BoxType(TUserMessageKind kind)
{
    switch (kind) {
    case TUserMessageKind::Information: return TMsgDlgType::Information;
    case TUserMessageKind::Warning: return TMsgDlgType::Warning;
    case TUserMessageKind::Error: return TMsgDlgType::Error;
    case TUserMessageKind::Confirmation: return TMsgDlgType::Confirmation;
    case TUserMessageKind::Plain: break;
    }
    return TMsgDlgType::Custom;
}

} // namespace

TUserMessages PromptUserMessages()
{
    TUserMessages messages;
    messages.Tell = [](const QString& caption, const QString& text, TUserMessageKind kind) {
        if (kind == TUserMessageKind::Plain)
            ShowMessage(text);
        else
            MessageDlg(caption, text, BoxType(kind), {Btn::OK});
    };
    messages.Confirm = [](const QString& caption, const QString& text, TUserMessageKind kind) {
        return MessageDlg(caption, text, BoxType(kind), {Btn::Yes, Btn::No}) == Btn::Yes;
    };
    return messages;
}
