#pragma once
#include <memory>

class TBFVisual;
class TRadioGroup;

// The radio groups of the document fields 1 and 2 and of the booking-text
// addition, with the bindings of fields 1 and 2 to their choice lists (either
// may be absent). An ERP's variant fills the lists and adds the text group.
class TCommonBelegfelder
{
public:
    TCommonBelegfelder(TRadioGroup* group1, TRadioGroup* group2, TRadioGroup* textGroup);
    virtual ~TCommonBelegfelder();

    // Selects fields 1 and 2 by their values.
    virtual void SetChoices(int field1, int field2, int text);
    // Reads fields 1 and 2 back; the text value is left to the variant.
    virtual void GetChoices(int& field1, int& field2, int& text) const;
    virtual void Prepare() = 0;

    TBFVisual* Field1() const { return BF1.get(); }
    TBFVisual* Field2() const { return BF2.get(); }

protected:
    TRadioGroup* RG1;
    TRadioGroup* RG2;
    TRadioGroup* RGText;
    std::unique_ptr<TBFVisual> BF1;
    std::unique_ptr<TBFVisual> BF2;
};
