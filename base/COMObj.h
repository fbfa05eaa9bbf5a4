#pragma once
#include <QDate>
#include <QString>

// Root of the ERP reader chain TCOMObj -> TCOMDATEV -> TCOMJTL -> TSalesReadState -> TCOMJTLSales.
class TCOMObj
{
public:
    virtual ~TCOMObj() = default;

    // "yyyy-MM-dd" of the date, the year padded to four digits; the time of day is ignored.
    static QString DateToSQL(const QDate& date);
};

// The filters below let only the ASCII digits 0-9 and the ASCII letters A-Z, a-z pass;
// blanks, signs, separators and accented letters never count. The text is trimmed
// first (leading and trailing blanks and control characters).

// The text without leading and trailing blanks and control characters (code 32 and below).
QString TrimBlanksAndControls(const QString& text);

// True when the trimmed text is not empty and holds digits only.
bool IsDigitsOnly(const QString& text);
// The digits of the trimmed text; with stopAtNonDigit the visit ends at the first other character.
QString KeepDigits(const QString& text, bool stopAtNonDigit);
// As KeepDigits, letters and digits kept.
QString KeepAlphanumerics(const QString& text, bool stopAtOther);
