#include "base/NumericLocale.h"

TCNumericScope::TCNumericScope()
{
    // Everything but the number format stays as the process has it.
    locale_t base = duplocale(LC_GLOBAL_LOCALE);
    if (base == locale_t(0))
        return;
    m_locale = newlocale(LC_NUMERIC_MASK, "C", base);
    if (m_locale == locale_t(0)) {
        freelocale(base);
        return;
    }
    m_previous = uselocale(m_locale);
}

TCNumericScope::~TCNumericScope()
{
    if (m_locale == locale_t(0))
        return;
    uselocale(m_previous);
    freelocale(m_locale);
}
