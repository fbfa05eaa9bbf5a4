#pragma once
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

class QGridLayout;
class QLabel;
class QTableView;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TCachedTable;
class TCachedTableModel;

// Fills a navigator bar with first, prior, next, last, insert, delete (asks
// first), post and cancel over the table that table() gives; after() runs after
// each action (the actions are named prefix + "First" and so on).
void BuildNavigator(QToolBar* bar, const QString& prefix, std::function<TCachedTable*()> table,
                    std::function<void()> after);

// Lets the user pick another client (the copy dialog) and confirm the copy;
// the chosen client's number, 0 when the user stopped.
int AskCopyFromClient(QWidget* owner, const QString& clientList, int clientListFormat);

// One grid column of a rule table: field (lookup fields included), title, width.
struct TRuleColumn {
    QString Field;
    QString Title;
    int Width = -1;
};

// A divider, a navigator (first, prior, next, last, insert, delete, post,
// cancel), buttons to move the current rule up and down and a grid over a
// cached table with the given columns: the common part of the frames that edit
// the ordered additional ledger rules.
class TFRRuleGrid : public QWidget
{
    Q_OBJECT
public:
    TFRRuleGrid(const QString& divider, QWidget* parent = nullptr);
    ~TFRRuleGrid() override;

    QTableView* Grid = nullptr;
    QToolBar* Navigator = nullptr;
    QToolButton* SBAddLedgerUp = nullptr;
    QToolButton* SBAddLedgerDown = nullptr;
    // Edits below the grid go here.
    QGridLayout* Edits = nullptr;
    // Buttons left of the grid go here.
    QVBoxLayout* Buttons = nullptr;

    // Shows the table through its model with these columns.
    void Bind(TCachedTable* table, TCachedTableModel* model, const QVector<TRuleColumn>& columns);
    TCachedTable* Table() const { return m_table; }
    int Column(const QString& field) const;
    // Moves the current rule (1 down, -1 up).
    std::function<void(int direction)> MoveRow;

private:
    TCachedTable* m_table = nullptr;
    QVector<TRuleColumn> m_columns;
};
