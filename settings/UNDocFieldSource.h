#pragma once
#include <QString>

// Source of a document field or booking text, stored in the settings by its key:
// 0 "orderno", 1 "billno", 2 "custno", 3 "afterbuycustno", 4 "reasonforpayment",
// 5 "voucherno", 6 "text", 7 "noentry", 8 "amaorderid", 9 "paymenttarget",
// 10 "extorderno", 11 "ConfirmationNumber", 12 "SourceISO".
using TDocFieldSource = int;

constexpr TDocFieldSource cDocFieldNoEntry = 7;
// What an unknown or empty key reads as; written back as "noentry".
constexpr TDocFieldSource cDocFieldUnknown = 13;

// The stored key of a source; 7 and every number outside 0..12 give "noentry".
QString DocFieldSourceKey(TDocFieldSource source);
// The source of a stored key, compared exactly (letter case matters); 13 when unknown.
TDocFieldSource DocFieldSourceFromKey(const QString& key);
