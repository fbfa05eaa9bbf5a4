#include "service/ui/UserMessagePrompt.h"

#include "settings/base/ui/Prompt.h"

TUserMessenger PromptUserMessages()
{
    return TUserMessenger{&AskByPrompt};
}
