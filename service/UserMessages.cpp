#include "service/UserMessages.h"

TUserMessenger& ServiceMessages()
{
    static TUserMessenger messages;
    return messages;
}
