#pragma once
#include "service/UserMessages.h"

// Messages and questions shown with the program's message boxes: a message
// with "OK", a question with "Ja" and "Nein" (true only on "Ja"), a plain
// message without a caption of its own.
TUserMessenger PromptUserMessages();
