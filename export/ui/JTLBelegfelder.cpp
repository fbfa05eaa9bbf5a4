/*
 * Connects invoice and credit-note radio groups to their choice lists and to the stored values in
 * the global settings. TJTLBelegfelder adds a booking-text group to the two bindings of its base.
 * Credit-note groups have no binding object and go through three free functions, called in the
 * order fill, select, store. The file-local helpers map values to items by list position.
 */
#include "export/ui/JTLBelegfelder.h"

#include "export/ui/BFVisual.h"
#include "settings/ConstTables.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/ui/RadioGroup.h"

namespace {

// Each helper does nothing for a null group (ValueInGroup returns its fallback), so absent groups
// may be passed as null.
void FillGroup(TRadioGroup* group, const QVector<TBFMenu>& choices)
{
    if (!group)
        return;
    group->ClearItems();
    for (const TBFMenu& choice : choices)
        group->AddItem(choice.Caption);
}

void SelectInGroup(TRadioGroup* group, const QVector<TBFMenu>& choices, int value)
{
    if (!group)
        return;
    const int index = IndexOfChoiceValue(choices, value);
    group->SetItemIndex(index >= 0 ? index : 0);
}

// The value of the group's selected item; the list's first when none is selected.
int ValueInGroup(const TRadioGroup* group, const QVector<TBFMenu>& choices, int fallback)
{
    if (!group || choices.isEmpty())
        return fallback;
    const int index = group->ItemIndex();
    // Items map to choices by position here, unlike TBFVisual::GetValue. With no selection (-1) or
    // an index past the list, the first choice's value is returned.
    return index >= 0 && index < choices.size() ? choices[index].Value : choices.first().Value;
}

}

TJTLBelegfelder::TJTLBelegfelder(TRadioGroup* group1, TRadioGroup* group2, TRadioGroup* textGroup)
    : TCommonBelegfelder(group1, group2, textGroup)
{
    const QVector<TBFMenu> field1 = InvoiceField1Choices();
    const QVector<TBFMenu> field2 = InvoiceField2Choices();
    BF1 = std::make_unique<TBFVisual>(group1, int(field1.size()), field1);
    BF2 = std::make_unique<TBFVisual>(group2, int(field2.size()), field2);
    // The text list is kept only when a text group exists; without one, SetChoices selects nothing
    // and GetChoices leaves text as it came in.
    if (RGText) {
        m_textChoices = InvoiceTextChoices();
        RGText->setVisible(true);
        FillGroup(RGText, m_textChoices);
    }
}

void TJTLBelegfelder::SetChoices(int field1, int field2, int text)
{
    TCommonBelegfelder::SetChoices(field1, field2, text);
    SelectInGroup(RGText, m_textChoices, text);
}

void TJTLBelegfelder::GetChoices(int& field1, int& field2, int& text) const
{
    TCommonBelegfelder::GetChoices(field1, field2, text);
    text = ValueInGroup(RGText, m_textChoices, text);
}

void FillCreditNoteFieldChoices(TRadioGroup* group1, TRadioGroup* group2, TRadioGroup* textGroup)
{
    FillGroup(group1, CreditNoteField1Choices());
    FillGroup(group2, CreditNoteField2Choices());
    if (textGroup) {
        textGroup->setVisible(true);
        // The credit-note text group offers the field 2 list, and the select and store functions
        // use that same list for it.
        FillGroup(textGroup, CreditNoteField2Choices());
    }
}

void SelectCreditNoteFieldChoices(TRadioGroup* group1, TRadioGroup* group2, TRadioGroup* textGroup)
{
    if (!GlobalLocal || GlobalLocal->EditionSwitches.SalesPageOff)
        return;
    TGloJTL& jtl = *GlobalLocal->JTL;
    TGloDATEV& datev = *GlobalLocal->DATEV;
    // Only invoice field 1 and the two credit-note fields are settled; the results are written
    // back first, so the groups show the settled values.
    TDocFieldChoices choices;
    choices.InvoiceField1 = datev.Belegfeld1;
    choices.CreditNoteField1 = jtl.Belegfeld1;
    choices.CreditNoteField2 = jtl.Belegfeld2;
    SettleUnknownDocFieldChoices(choices, jtl.CreditBillAsBillNo, jtl.UseBelegfeld2);
    datev.Belegfeld1 = choices.InvoiceField1;
    jtl.Belegfeld1 = choices.CreditNoteField1;
    jtl.Belegfeld2 = choices.CreditNoteField2;

    SelectInGroup(group1, CreditNoteField1Choices(), jtl.Belegfeld1);
    SelectInGroup(group2, CreditNoteField2Choices(), jtl.Belegfeld2);
    SelectInGroup(textGroup, CreditNoteField2Choices(), jtl.BelegText);
}

void StoreCreditNoteFieldChoices(TRadioGroup* group1, TRadioGroup* group2, TRadioGroup* textGroup)
{
    if (!GlobalLocal)
        return;
    TGloJTL& jtl = *GlobalLocal->JTL;
    // Each stored value is its own fallback, so a missing group or an empty list keeps it.
    jtl.Belegfeld1 = ValueInGroup(group1, CreditNoteField1Choices(), jtl.Belegfeld1);
    jtl.Belegfeld2 = ValueInGroup(group2, CreditNoteField2Choices(), jtl.Belegfeld2);
    jtl.BelegText = ValueInGroup(textGroup, CreditNoteField2Choices(), jtl.BelegText);
}
