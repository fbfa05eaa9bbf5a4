/*
 * Leaves an existing TZ alone; otherwise points TZ at /etc/localtime and makes the C library
 * reread it.
 */
#include "base/TimeZone.h"

#include <QtGlobal>

#include <cstdlib>
#include <ctime>

void ResolveTimeZoneOnce()
{
    if (!qEnvironmentVariableIsSet("TZ")) {
        setenv("TZ", ":/etc/localtime", 1);
        tzset();
    }
}
