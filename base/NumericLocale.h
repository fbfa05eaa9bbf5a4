#pragma once
#include <locale.h>

// Libraries that print numbers with the C library (the workbook writer among
// them) follow the locale's decimal separator. On a German desktop that would be
// a comma, which breaks file formats that need a point. While an object of this
// class lives, the current thread formats numbers as in the "C" locale; the
// process's locale is left as it is.
class TCNumericScope
{
public:
    TCNumericScope();
    ~TCNumericScope();
    TCNumericScope(const TCNumericScope&) = delete;
    TCNumericScope& operator=(const TCNumericScope&) = delete;

private:
    locale_t m_locale = locale_t(0);
    locale_t m_previous = locale_t(0);
};
