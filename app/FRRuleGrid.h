#pragma once
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTableView;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TCachedTable;
class TCachedTableModel;
class TLookupTable;

// Fills a navigator bar with first, prior, next, last, insert, delete (asks
// first), post and cancel over the table that table() gives; after() runs after
// each action (the actions are named prefix + "First" and so on).
void BuildNavigator(QToolBar* bar, const QString& prefix, std::function<TCachedTable*()> table,
                    std::function<void()> after);

// Lets the user pick another client (the copy dialog) and confirm the copy;
// the chosen client's number, 0 when the user stopped.
int AskCopyFromClient(QWidget* owner, const QString& clientList, int clientListFormat);

// The fields of the rule tables whose values are the program's words: whether a
// VAT id is there ("egal", "ja", "nein"), the kind of document, the country
// columns with their "EU" and "Drittl.".
QStringList TranslatedRuleFields();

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

    // Shows the table through its model with these columns.
    void Bind(TCachedTable* table, TCachedTableModel* model, const QVector<TRuleColumn>& columns);
    TCachedTable* Table() const { return m_table; }
    int Column(const QString& field) const;
    // Moves the current rule (1 down, -1 up).
    std::function<void(int direction)> MoveRow;

    // Edits below the grid that show and change a field of the current rule,
    // placed with their label at (row, column pair). A text edit or combo
    // writes its text, a number combo the value of its text, a lookup combo
    // the key of the chosen entry, a check box its on or off value.
    QLineEdit* AddLineEdit(int row, int col, const QString& label, const QString& field, const char* name,
                           int maxLength = 0);
    QComboBox* AddComboEdit(int row, int col, const QString& label, const QString& field, const char* name,
                            bool editable = true);
    QComboBox* AddNumberCombo(int row, int col, const QString& label, const QString& field, const char* name);
    QComboBox* AddLookupCombo(int row, int col, const QString& label, const QString& field, const char* name,
                              const TLookupTable& lookup);
    QCheckBox* AddCheckEdit(int row, int col, const QString& caption, const QString& field, const char* name,
                            const QVariant& on, const QVariant& off);
    // The label of an edit, null when it has none.
    QLabel* LabelOf(QWidget* edit) const;
    // Shows the current rule in the edits.
    void ShowDetail();
    // The VAT rates offered for the rules: the ERP's rates while the ledgers are
    // managed here, otherwise the rates of the standard sales accounts, whole percent.
    static QStringList RuleVatRates();

private:
    enum class TEditKind { Text, Number, Lookup, Check };
    struct TFieldEdit {
        QString Field;
        QWidget* Widget = nullptr;
        QLabel* Label = nullptr;
        TEditKind Kind = TEditKind::Text;
        QVariant On{};
        QVariant Off{};
    };
    void PlaceEdit(int row, int col, const QString& label, TFieldEdit edit);
    void WriteField(const QString& field, const QVariant& value);

    TCachedTable* m_table = nullptr;
    QVector<TRuleColumn> m_columns;
    QVector<TFieldEdit> m_edits;
    bool m_showing = false;

protected:
    // The frames built on this one add their buttons and edits here.
    QTableView* Grid = nullptr;
    QToolBar* Navigator = nullptr;
    QToolButton* SBAddLedgerUp = nullptr;
    QToolButton* SBAddLedgerDown = nullptr;
    // Edits below the grid go here.
    QGridLayout* Edits = nullptr;
    // Buttons left of the grid go here.
    QVBoxLayout* Buttons = nullptr;
};
