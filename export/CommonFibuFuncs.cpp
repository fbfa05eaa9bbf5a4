#include "export/CommonFibuFuncs.h"

#include "settings/FibuPaymentData.h"
#include "settings/AbrechZeitraum.h"
#include "settings/GloDATEV.h"
#include "settings/GlobalLocal.h"

#include <QSet>

namespace {

bool ConvertMLtoNL()
{
    return GlobalLocal && GlobalLocal->DATEV && GlobalLocal->DATEV->ConvertMLtoNL;
}

}  // namespace

bool TCommonFibuFuncs::IsEUCountry(const QString& code)
{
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
    return yearFirst ? QString::asprintf("%4.4d-%2.2d", year, month) : QString::asprintf("%2.2d/%4.4d", month, year);
}

QString TCommonFibuFuncs::TaxFileCountryCode(const QString& code, bool greeceAsEL)
{
    if (greeceAsEL && code == QLatin1String("GR"))
        return QStringLiteral("EL");
    if (code == QLatin1String("SL"))
        return QStringLiteral("SI");
    if (code == QLatin1String("IR"))
        return QStringLiteral("IE");
    if (code == QLatin1String("ML") && ConvertMLtoNL())
        return QStringLiteral("NL");
    return code;
}

QString TCommonFibuFuncs::SplitVATID(const QString& vatId, bool forceLookup, const QString& countryText,
                                     bool numberOnly)
{
    QString value = vatId;
    value.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    QString result = value;
    if (value.size() > 2) {
        const QString prefix = value.left(2);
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
            const QString country = VehicleCodeToISOIfShort(countryText, forceLookup);
            if (asIs.contains(country))
                result = country + value;
            else if (country == QLatin1String("GR"))
                result = QStringLiteral("EL") + value;
            else if (country == QLatin1String("ML") && GlobalLocal && GlobalLocal->EditionSwitches.SourceVariant == 3)
                result = QStringLiteral("NL") + value;
        }
    }
    return result.toUpper();
}
