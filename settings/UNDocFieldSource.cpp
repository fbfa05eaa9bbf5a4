/*
 * Maps document-field sources to their stored keys and back through one key table whose positions
 * are the source numbers.
 */
#include "settings/UNDocFieldSource.h"

namespace {
const char* const cKeys[] = {"orderno",    "billno",      "custno",     "afterbuycustno",     "reasonforpayment",
                             "voucherno",  "text",        "noentry",    "amaorderid",         "paymenttarget",
                             "extorderno", "ConfirmationNumber", "SourceISO"};
constexpr int cKeyCount = int(sizeof(cKeys) / sizeof(cKeys[0]));
}

QString DocFieldSourceKey(TDocFieldSource source)
{
    // Numbers outside the table write as "noentry", including 13 for unknown. An unknown key that
    // is read and saved again therefore becomes "noentry".
    if (source < 0 || source >= cKeyCount)
        return QStringLiteral("noentry");
    return QLatin1String(cKeys[source]);
}

TDocFieldSource DocFieldSourceFromKey(const QString& key)
{
    // This is a linear search in which the first match wins; an empty key matches nothing and
    // gives 13.
    for (int i = 0; i < cKeyCount; ++i) {
        if (key == QLatin1String(cKeys[i]))
            return i;
    }
    return cDocFieldUnknown;
}
