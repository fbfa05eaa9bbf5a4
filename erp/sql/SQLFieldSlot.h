#pragma once
#include <QString>

// A column position found for a field name (the query container's lookup).
struct TSQLFieldSlot {
    QString Name;
    int Index = -1;
};
