#include "service/UserMessages.h"

TUserMessages& ServiceMessages()
{
    static TUserMessages messages;
    return messages;
}
