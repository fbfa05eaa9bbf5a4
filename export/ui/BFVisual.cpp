/*
 * Keeps at most MaxChoices of the given choices and shows their captions as the group's items.
 * SelectValue picks the item at the index IndexOfChoiceValue finds, while GetValue matches the
 * selected index against each choice's ItemIndex field rather than its list position.
 */
#include "export/ui/BFVisual.h"

#include "settings/ConstTables.h"
#include "base/ui/RadioGroup.h"

#include <algorithm>

TBFVisual::TBFVisual(TRadioGroup* group, int count, const QVector<TBFMenu>& choices)
    : m_group(group)
    , m_choices(choices.mid(0, std::clamp(count, 0, MaxChoices)))
{
    if (!m_group)
        return;
    m_group->ClearItems();
    for (const TBFMenu& choice : std::as_const(m_choices))
        m_group->AddItem(choice.Caption);
}

void TBFVisual::SelectValue(int value)
{
    if (!m_group)
        return;
    const int index = IndexOfChoiceValue(m_choices, value);
    m_group->SetItemIndex(index >= 0 ? index : 0);
}

int TBFVisual::GetValue() const
{
    if (m_choices.isEmpty())
        return dfsUnknown;
    // Without a group, -1 is looked up, so the first choice's value comes back unless a choice has
    // ItemIndex -1.
    const int index = m_group ? m_group->ItemIndex() : -1;
    for (const TBFMenu& choice : m_choices)
        if (choice.ItemIndex == index)
            return choice.Value;
    return m_choices.first().Value;
}
