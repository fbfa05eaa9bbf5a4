/*
 * Trims characters of code 32 and below from both ends, then cuts to maximum characters; a
 * negative maximum keeps the whole trimmed text.
 */
#include "export/CommonFileFuncs.h"

QString TCommonFileFuncs::CutToLength(const QString& text, int maximum)
{
    int first = 0;
    int last = int(text.size()) - 1;
    while (first <= last && text.at(first).unicode() <= 32)
        ++first;
    while (last >= first && text.at(last).unicode() <= 32)
        --last;
    const int length = last - first + 1;
    return text.mid(first, maximum >= 0 && length > maximum ? maximum : length);
}
