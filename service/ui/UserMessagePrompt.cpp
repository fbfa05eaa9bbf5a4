#include "service/ui/UserMessagePrompt.h"

#include "settings/base/ui/Prompt.h"

TUserMessenger PromptUserMessages()
{
    TUserMessenger messages;
    messages.Tell = [](const QString& caption, const QString& text, TMsgDlgType kind) {
        if (kind == TMsgDlgType::Custom)
            ShowMessage(text);
        else
            MessageDlg(caption, text, kind, {Btn::OK});
    };
    messages.Confirm = [](const QString& caption, const QString& text, TMsgDlgType kind) {
        return MessageDlg(caption, text, kind, {Btn::Yes, Btn::No}) == Btn::Yes;
    };
    return messages;
}
