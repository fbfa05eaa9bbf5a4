#pragma once
#include <QString>

// Text helpers at the root of the DATEV exporter classes.
class TCommonFileFuncs
{
public:
    // Removes leading and trailing characters up to the blank (code 32 and
    // below), then keeps the first `maximum` characters when the text is longer.
    static QString CutToLength(const QString& text, int maximum);
};
