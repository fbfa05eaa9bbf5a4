#pragma once
#include "export/DATEVBelegfelder.h"
#include "export/ui/CommonBelegfelder.h"

#include <QVector>

// The document-field groups of invoices for the ERP this program reads: field 1
// and field 2 bound to the invoice lists and, when given, the booking-text group
// filled with the invoice text list.
class TJTLBelegfelder : public TCommonBelegfelder
{
public:
    TJTLBelegfelder(TRadioGroup* group1, TRadioGroup* group2, TRadioGroup* textGroup);

    // Fields 1 and 2, then the text group by value (its first item when the value is not in the list).
    void SetChoices(int field1, int field2, int text) override;
    void GetChoices(int& field1, int& field2, int& text) const override;
    void Prepare() override {}

private:
    QVector<TBFMenu> m_textChoices;
};

// The credit-note groups: field 1 with the credit-note field 1 list, field 2 with
// the field 2 list and, when given, the text group (made visible) with that list too.
void FillCreditNoteFieldChoices(TRadioGroup* group1, TRadioGroup* group2, TRadioGroup* textGroup);
// Settles unrecognised stored choices in the settings object (they reach the
// settings file with its next save) and selects the three stored credit-note
// values; nothing in an edition without a sales page.
void SelectCreditNoteFieldChoices(TRadioGroup* group1, TRadioGroup* group2, TRadioGroup* textGroup);
// Stores the selected values as the credit-note field 1, field 2 and booking-text addition.
void StoreCreditNoteFieldChoices(TRadioGroup* group1, TRadioGroup* group2, TRadioGroup* textGroup);
