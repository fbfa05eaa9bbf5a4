#pragma once
#include "export/DATEVBelegfelder.h"

#include <QVector>

class TRadioGroup;

// Binds a radio group to a list of document-field choices: the group shows the
// captions, and a selected item translates to its source value and back.
class TBFVisual
{
public:
    // The most choices one group shows.
    static constexpr int MaxChoices = 11;

    // Takes the first count choices (at most 11) and makes them the group's items.
    TBFVisual(TRadioGroup* group, int count, const QVector<TBFMenu>& choices);

    // Selects the first choice with this value, or the first item when none has it.
    void SelectValue(int value);
    // The value of the selected choice (the first choice's when none is selected).
    int GetValue() const;

    TRadioGroup* Group() const { return m_group; }
    int Count() const { return int(m_choices.size()); }
    const QVector<TBFMenu>& Choices() const { return m_choices; }

private:
    TRadioGroup* m_group;
    QVector<TBFMenu> m_choices;
};
