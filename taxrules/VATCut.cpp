/*
 * Moves the service month of a German or EU-target document into or out of the lowered-rate window
 * when its rate kind does not fit that month; the month bounds are computed once from MonthIndex,
 * and the note says which way the month moved.
 */
#include "taxrules/VATCut.h"

#include "settings/AbrechZeitraum.h"

bool CheckVatCutServiceDate(const QString& taxTarget, const QString& vatCountry, int& rateKind, QString& note,
                            int& serviceMonth)
{
    note.clear();
    // Targets that neither start with "DE" nor equal "EU" are never moved; note is cleared first,
    // so it is empty on every false return.
    if (!(taxTarget.startsWith(QLatin1String("DE")) || taxTarget == QLatin1String("EU")))
        return false;
    if (vatCountry == QLatin1String("LU"))
        return false;

    // The months of the lowered rates, worked out once (asked for every document).
    static const int july = MonthIndex(QDate(2020, 7, 1));
    static const int december = MonthIndex(QDate(2020, 12, 31));
    // Lowered rates (rateKind 2) before the window go to its first month, and after it to its last
    // month; rateKind itself is never changed.
    if (serviceMonth < july && rateKind == 2) {
        note = QStringLiteral("Niedrige USt. Leistungsdatum 07/2020");
        serviceMonth = july;
        return true;
    }
    if (serviceMonth > december && rateKind == 2) {
        note = QStringLiteral("Niedrige USt. Leistungsdatum 12/2020");
        serviceMonth = december;
        return true;
    }
    if (serviceMonth >= july && serviceMonth <= december && rateKind == 1) {
        note = QStringLiteral("Hohe USt. Leistungsdatum 06/2020");
        // Normal rates inside the window go to the month before it, e.g. a service month inside
        // the window becomes july - 1.
        serviceMonth = july - 1;
        return true;
    }
    return false;
}
