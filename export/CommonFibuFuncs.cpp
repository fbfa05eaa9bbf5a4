/*
 * Country-code and VAT-ID helpers for the accounting export. They hold an EU code set, build
 * period text from a month index, map codes to their tax-file forms, normalise VAT IDs with a
 * country prefix and check a VAT ID's form. SplitVATID depends on IsEUCountry and on the country
 * lookup for its prefix decisions.
 */
#include "export/CommonFibuFuncs.h"

#include "settings/CountryLookups.h"
#include "settings/AbrechZeitraum.h"

#include <QSet>

bool TCommonFibuFuncs::IsEUCountry(const QString& code)
{
    // Greece is listed as EL, not GR. The test is case-sensitive.
    static const QSet<QString> codes = {
        QStringLiteral("BE"), QStringLiteral("DK"), QStringLiteral("DE"), QStringLiteral("BG"), QStringLiteral("EE"),
        QStringLiteral("FI"), QStringLiteral("FR"), QStringLiteral("EL"), QStringLiteral("GB"), QStringLiteral("IE"),
        QStringLiteral("IT"), QStringLiteral("LV"), QStringLiteral("LT"), QStringLiteral("HR"), QStringLiteral("LU"),
        QStringLiteral("MT"), QStringLiteral("NL"), QStringLiteral("AT"), QStringLiteral("PL"), QStringLiteral("PT"),
        QStringLiteral("RO"), QStringLiteral("SE"), QStringLiteral("SK"), QStringLiteral("SI"), QStringLiteral("ES"),
        QStringLiteral("CZ"), QStringLiteral("HU"), QStringLiteral("CY")};
    return codes.contains(code);
}

QString TCommonFibuFuncs::PeriodText(int monthIndex, bool yearFirst)
{
    const int year = MonthIndexYear(monthIndex);
    const int month = MonthIndexMonth(monthIndex);
    // Example: with yearFirst the text is "yyyy-mm", otherwise "mm/yyyy", both zero-padded.
    return yearFirst ? QString::asprintf("%4.4d-%2.2d", year, month) : QString::asprintf("%2.2d/%4.4d", month, year);
}

QString TCommonFibuFuncs::TaxFileCountryCode(const QString& code, bool greeceAsEL, bool mlToNl)
{
    // GR is mapped only with greeceAsEL and ML only with mlToNl. SL and IR are always mapped; any
    // other code comes back unchanged.
    if (greeceAsEL && code == QLatin1String("GR"))
        return QStringLiteral("EL");
    if (code == QLatin1String("SL"))
        return QStringLiteral("SI");
    if (code == QLatin1String("IR"))
        return QStringLiteral("IE");
    if (code == QLatin1String("ML") && mlToNl)
        return QStringLiteral("NL");
    return code;
}

QString TCommonFibuFuncs::SplitVATID(const QString& vatId, bool forceLookup, const QString& countryText,
                                     bool numberOnly, bool mlIsNL)
{
    QString value = vatId;
    // Example: "DE 123-456" becomes "DE123456".
    value.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    QString result = value;
    // Values of two characters or fewer are only uppercased.
    if (value.size() > 2) {
        const QString prefix = value.left(2);
        // The prefix is tested before uppercasing, so "de123" does not count as prefixed and goes
        // to the country branch.
        if (IsEUCountry(prefix)) {
            result = numberOnly ? value.mid(2) : value;
        } else {
            static const QSet<QString> asIs = {
                QStringLiteral("AT"), QStringLiteral("CH"), QStringLiteral("BE"), QStringLiteral("BG"),
                QStringLiteral("CY"), QStringLiteral("CZ"), QStringLiteral("DE"), QStringLiteral("DK"),
                QStringLiteral("EE"), QStringLiteral("ES"), QStringLiteral("FI"), QStringLiteral("FR"),
                QStringLiteral("GB"), QStringLiteral("HR"), QStringLiteral("HU"), QStringLiteral("IE"),
                QStringLiteral("IT"), QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("LV"),
                QStringLiteral("MT"), QStringLiteral("NL"), QStringLiteral("PL"), QStringLiteral("PT"),
                QStringLiteral("RO"), QStringLiteral("SI"), QStringLiteral("SK"), QStringLiteral("SE")};
            // Example: "123456789" with country "AT" gives "AT123456789". A country outside this
            // set, and not GR or ML, leaves the value as it was.
            const QString country = VehicleCodeToISOIfShort(countryText, forceLookup);
            if (asIs.contains(country))
                result = country + value;
            else if (country == QLatin1String("GR"))
                result = QStringLiteral("EL") + value;
            else if (country == QLatin1String("ML") && mlIsNL)
                result = QStringLiteral("NL") + value;
        }
    }
    // Every path is uppercased here, including the unchanged ones.
    return result.toUpper();
}

bool TCommonFibuFuncs::IsEUVATIDForm(const QString& text, const QDate& date, bool countryAlone)
{
    static const QSet<QString> codes = {
        QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("CY"), QStringLiteral("CZ"),
        QStringLiteral("DE"), QStringLiteral("DK"), QStringLiteral("EE"), QStringLiteral("EL"), QStringLiteral("ES"),
        QStringLiteral("FI"), QStringLiteral("FR"), QStringLiteral("HR"), QStringLiteral("HU"), QStringLiteral("IE"),
        QStringLiteral("IT"), QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("LV"), QStringLiteral("MT"),
        QStringLiteral("NL"), QStringLiteral("PL"), QStringLiteral("PT"), QStringLiteral("RO"), QStringLiteral("SE"),
        QStringLiteral("SI"), QStringLiteral("SK"), QStringLiteral("XI")};
    if (text.size() < 2)
        return false;
    const QString code = text.left(2);
    // GB is accepted only with a valid date before the cut-off in the code.
    const bool britishBefore2021 = code == QLatin1String("GB") && date.isValid() && date < QDate(2021, 1, 1);
    if (!codes.contains(code) && !britishBefore2021)
        return false;
    const qsizetype rest = text.size() - 2;
    // The country code alone is valid only when countryAlone is set.
    if (rest == 0)
        return countryAlone;
    // After the code, between 2 and 13 characters are allowed.
    if (rest < 2 || rest > 13)
        return false;
    for (qsizetype i = 2; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Only ASCII letters and digits pass; lowercase letters are accepted here, though the code
        // itself must be uppercase.
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}
