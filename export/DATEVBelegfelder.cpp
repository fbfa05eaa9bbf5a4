/*
 * Builds the choice lists of the document-field settings from fixed source sequences. Each list
 * numbers its entries in the given order and takes their captions from one translated table.
 * IndexOfChoiceValue maps a stored source value back to its place in such a list.
 */
#include "export/DATEVBelegfelder.h"

#include "settings/ConstTables.h"

#include <QCoreApplication>
#include <initializer_list>

namespace {

// All captions are translated under one fixed context, so every list shares the same translations.
QString Tr(const char* text)
{
    return QCoreApplication::translate("UNDATEVBELEGFELDERPAS", text);
}

QString Caption(int source)
{
    // A source without a case here gets an empty caption rather than an error.
    switch (source) {
    case dfsBillNo: return Tr("Rechnungs-Nr.");
    case dfsOrderNo: return Tr("Auftrags-Nr.");
    case dfsCustNo: return Tr("Kunden-Nr.");
    case dfsExtOrderNo: return Tr("Internet Bestell-Nr.");
    case dfsNoEntry: return Tr("kein Eintrag");
    case dfsPaymentTarget: return Tr("Zahlungsziel");
    case dfsSourceISO: return Tr("Ursprg der Lieferung.");
    case dfsVoucherNo: return Tr("Gutschrift-Nr.");
    case dfsText: return Tr("Text");
    default: return QString();
    }
}

QVector<TBFMenu> List(std::initializer_list<int> sources)
{
    QVector<TBFMenu> choices;
    // ItemIndex is the count before appending, so the third source of a list gets 2 and places
    // follow the given order.
    for (const int source : sources)
        choices.append({qint16(choices.size()), source, Caption(source)});
    return choices;
}

}

QVector<TBFMenu> InvoiceField1Choices()
{
    return List({dfsBillNo, dfsOrderNo, dfsCustNo, dfsExtOrderNo});
}

QVector<TBFMenu> InvoiceField2Choices()
{
    return List({dfsNoEntry, dfsBillNo, dfsOrderNo, dfsCustNo, dfsPaymentTarget, dfsExtOrderNo});
}

QVector<TBFMenu> InvoiceTextChoices()
{
    return List({dfsNoEntry, dfsBillNo, dfsOrderNo, dfsCustNo, dfsExtOrderNo, dfsSourceISO});
}

QVector<TBFMenu> CreditNoteField1Choices()
{
    return List({dfsVoucherNo, dfsBillNo, dfsOrderNo, dfsCustNo, dfsExtOrderNo});
}

QVector<TBFMenu> CreditNoteField2Choices()
{
    return List({dfsNoEntry, dfsVoucherNo, dfsBillNo, dfsOrderNo, dfsCustNo, dfsExtOrderNo});
}

QVector<TBFMenu> RestrictedInvoiceField1Choices()
{
    return List({dfsBillNo});
}

QVector<TBFMenu> RestrictedInvoiceField2Choices()
{
    return List({dfsNoEntry, dfsText});
}

int IndexOfChoiceValue(const QVector<TBFMenu>& choices, int value)
{
    // Returns the stored ItemIndex, which List makes equal to the place; with a value listed twice
    // the first one wins.
    for (const TBFMenu& choice : choices)
        if (choice.Value == value)
            return choice.ItemIndex;
    return -1;
}
