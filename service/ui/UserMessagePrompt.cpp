/*
 * Wraps AskByPrompt in a TUserMessenger for the program's message boxes.
 */
#include "service/ui/UserMessagePrompt.h"

#include "base/ui/Prompt.h"

TUserMessenger PromptUserMessages()
{
    return TUserMessenger{&AskByPrompt};
}
