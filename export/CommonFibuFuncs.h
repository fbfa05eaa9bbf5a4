#pragma once
#include "export/CommonFileFuncs.h"

#include <QDate>

// EU codes, VAT-id split, tax-file country codes and period texts of the DATEV exporters.
class TCommonFibuFuncs : public TCommonFileFuncs
{
public:
    // Exact, case-sensitive membership in the exporters' list of 28 EU codes
    // (Greece as "EL"; "GB" is a member).
    static bool IsEUCountry(const QString& code);
    // "%4.4d-%2.2d" (year, month) with yearFirst, otherwise "%2.2d/%4.4d" (month, year).
    static QString PeriodText(int monthIndex, bool yearFirst);
    // "GR" -> "EL" (when greeceAsEL), "SL" -> "SI", "IR" -> "IE", and "ML" -> "NL"
    // with mlToNl (the accounting setting ConvertMLtoNL); other codes unchanged.
    static QString TaxFileCountryCode(const QString& code, bool greeceAsEL, bool mlToNl);
    // A VAT id without blanks and dashes, upper-cased; one without an EU prefix gets
    // the prefix of the customer's country (countryText, a vehicle or ISO code)
    // where that country has VAT ids of this form. With numberOnly a VAT id with
    // an EU prefix comes back without it. With mlIsNL (the edition's source variant 3)
    // the country "ML" gives the prefix "NL".
    static QString SplitVATID(const QString& vatId, bool forceLookup, const QString& countryText, bool numberOnly,
                              bool mlIsNL);
    // Whether text has the form of an EU VAT id on that day: the code of a country
    // that issues EU VAT ids ("EL" Greece, "XI" Northern Ireland, "GB" before 2021)
    // followed by 2 to 13 letters or digits. With countryAlone the code by itself
    // passes as well (the EU columns of a booking name the country alone).
    static bool IsEUVATIDForm(const QString& text, const QDate& date, bool countryAlone);
};
