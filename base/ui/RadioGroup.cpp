/*
 * A QGroupBox holding an exclusive QButtonGroup whose button ids are the list positions, so
 * checkedId is the selected index. A user's click and SetItemIndex both emit Clicked.
 */
#include "base/ui/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
    , m_layout(new QVBoxLayout(this))
{
    m_group->setExclusive(true);
    // buttonClicked fires only for user clicks, not for setChecked in code, which is why
    // SetItemIndex emits Clicked itself.
    connect(m_group, &QButtonGroup::buttonClicked, this, [this] { emit Clicked(); });
}

void TRadioGroup::ClearItems()
{
    for (QRadioButton* button : std::as_const(m_buttons)) {
        m_group->removeButton(button);
        delete button;
    }
    m_buttons.clear();
}

void TRadioGroup::AddItem(const QString& caption)
{
    auto* button = new QRadioButton(caption, this);
    button->setObjectName(objectName() + QLatin1Char('_') + QString::number(m_buttons.size()));
    // The id is the button's place in the list; after ClearItems the ids start again at 0.
    m_group->addButton(button, int(m_buttons.size()));
    m_layout->addWidget(button);
    m_buttons.append(button);
}

QStringList TRadioGroup::Items() const
{
    QStringList items;
    for (const QRadioButton* button : m_buttons)
        items << button->text();
    return items;
}

int TRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < m_buttons.size()) {
        // Checking one button in an exclusive group unchecks the previous one.
        m_buttons[index]->setChecked(true);
    } else if (QAbstractButton* checked = m_group->checkedButton()) {
        // An exclusive group keeps one button checked: lift that for a moment.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    // Clicked is emitted even when the index is out of range or nothing changed.
    emit Clicked();
}
