#pragma once
#include <QString>
#include <QVector>

// The choices of the document-field settings: which number of a sales document
// fills "Belegfeld 1", "Belegfeld 2" and the addition to the booking text, for
// invoices and for credit notes. A choice's value is a document-field source
// (TDocFieldSource of settings/ConstTables.h).

// One choice: its place in the list, its source value and its caption.
struct TBFMenu {
    qint16 ItemIndex = 0;
    qint32 Value = 0;
    QString Caption;
};

// "Belegfeld 1" of invoices: "Rechnungs-Nr.", "Auftrags-Nr.", "Kunden-Nr.", "Internet Bestell-Nr.".
QVector<TBFMenu> InvoiceField1Choices();
// "Belegfeld 2" of invoices: "kein Eintrag" first, then the invoice numbers and "Zahlungsziel".
QVector<TBFMenu> InvoiceField2Choices();
// The booking-text addition of invoices: "kein Eintrag", the numbers and "Ursprg der Lieferung.".
QVector<TBFMenu> InvoiceTextChoices();
// "Belegfeld 1" of credit notes: "Gutschrift-Nr." first.
QVector<TBFMenu> CreditNoteField1Choices();
// "Belegfeld 2" and the booking-text addition of credit notes: "kein Eintrag" first.
QVector<TBFMenu> CreditNoteField2Choices();

// The choices of the second invoice field when the edition has no sales page:
// "kein Eintrag" and "Text".
QVector<TBFMenu> RestrictedInvoiceField2Choices();
// The one choice of the first invoice field then: "Rechnungs-Nr.".
QVector<TBFMenu> RestrictedInvoiceField1Choices();

// The place of the first choice with this value; -1 when the list has none.
int IndexOfChoiceValue(const QVector<TBFMenu>& choices, int value);
