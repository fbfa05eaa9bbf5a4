#pragma once
#include "export/CommonFileFuncs.h"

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
    // with the accounting setting ConvertMLtoNL; other codes unchanged.
    static QString TaxFileCountryCode(const QString& code, bool greeceAsEL);
    // A VAT id without blanks and dashes, upper-cased; one without an EU prefix gets
    // the prefix of the customer's country (countryText, a vehicle or ISO code)
    // where that country has VAT ids of this form. With numberOnly a VAT id with
    // an EU prefix comes back without it.
    static QString SplitVATID(const QString& vatId, bool forceLookup, const QString& countryText, bool numberOnly);
};
