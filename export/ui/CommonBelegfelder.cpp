/*
 * Forwards field 1 and 2 values to the two bindings a subclass creates in BF1 and BF2; the text
 * value is ignored here, and an absent binding is skipped, leaving its output untouched.
 */
#include "export/ui/CommonBelegfelder.h"

#include "export/ui/BFVisual.h"

TCommonBelegfelder::TCommonBelegfelder(TRadioGroup* group1, TRadioGroup* group2, TRadioGroup* textGroup)
    : RG1(group1)
    , RG2(group2)
    , RGText(textGroup)
{
}

TCommonBelegfelder::~TCommonBelegfelder() = default;

void TCommonBelegfelder::SetChoices(int field1, int field2, int)
{
    if (BF1)
        BF1->SelectValue(field1);
    if (BF2)
        BF2->SelectValue(field2);
}

void TCommonBelegfelder::GetChoices(int& field1, int& field2, int&) const
{
    if (BF1)
        field1 = BF1->GetValue();
    if (BF2)
        field2 = BF2->GetValue();
}
