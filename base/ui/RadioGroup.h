#pragma once
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

// A framed group of radio buttons whose items are texts, one of them selected:
// the items are replaced as a whole and the selection is a number. Selecting an
// item in code runs the group's click handler as a user's click would.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit TRadioGroup(const QString& caption, QWidget* parent = nullptr);

    void ClearItems();
    // Appends an item; its button is named after the group and its place ("RG_2").
    void AddItem(const QString& caption);
    int Count() const { return int(m_buttons.size()); }
    QStringList Items() const;
    QRadioButton* Button(int index) const { return m_buttons.value(index); }

    // The selected item; -1 when none is.
    int ItemIndex() const;
    // Selects the item (none for an index outside the list) and runs Clicked.
    void SetItemIndex(int index);

signals:
    void Clicked();

private:
    QButtonGroup* m_group;
    QVBoxLayout* m_layout;
    QList<QRadioButton*> m_buttons;
};
