#pragma once
#include <QColor>
#include <QIdentityProxyModel>
#include <QToolBar>
#include <QVector>

class QComboBox;
class QLineEdit;
class QTableView;

// A grid's columns chosen from its data source: the fields in the given order
// with their captions and widths; the source's other fields stay hidden.
struct TGridField
{
    QString Field;
    QString Caption;
    int Width = -1;
    // Number pattern of the shown text ("0.00 €", "0.000000"); empty: as the source shows it.
    QString Format{};
    // Shaded columns; invalid: the grid's colour.
    QColor Background{};
    // Fixed words of the program (the German country names): shown in the interface's
    // language, stored and edited as they are.
    bool Translated = false;
};

// The data source with the captions of the chosen fields in its title row.
class TCaptionedColumnsModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    TCaptionedColumnsModel(const QVector<TGridField>& fields, QObject* parent = nullptr);
    // The source column of a field (its title is the field name), -1 when none.
    int SourceColumnOfField(const QString& field) const;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const TGridField* FieldOfColumn(int column) const;
    QVector<TGridField> m_fields;
};

// Shows the source in the view with just the chosen fields, in their order.
// The view takes the source through a TCaptionedColumnsModel it owns; null
// detaches the view.
void ShowGridFields(QTableView* view, QAbstractItemModel* source, const QVector<TGridField>& fields);

// Edits that show one field of the grid's current row and change it through the
// grid's model (a grid set up by ShowGridFields; the field may be a hidden column
// of the source). The combo writes the text of the chosen entry.
void BindGridFieldEdit(QLineEdit* edit, QTableView* grid, const QString& field, bool upperCase = false);
void BindGridFieldCombo(QComboBox* combo, QTableView* grid, const QString& field);

// The small navigator bar of a grid: first, prior, next, last and, as asked,
// insert, delete (after a question), post and cancel. It moves the grid's
// current row and edits the data source behind the grid: a memory table or a
// configuration-database table through their own append, delete, post and
// cancel; any other model through insertRow and removeRow.
class TDBNavigator : public QToolBar
{
    Q_OBJECT
public:
    enum TButton { First = 1, Prior = 2, Next = 4, Last = 8, Insert = 16, Delete = 32, Post = 64, Cancel = 128 };
    TDBNavigator(const QString& name, int buttons, QTableView* grid, QWidget* parent = nullptr);

    QAction* Action(TButton button) const;

    void MoveTo(int row);
    void InsertClick();
    void DeleteClick();
    void PostClick();
    void CancelClick();

private:
    QAbstractItemModel* SourceModel() const;
    QTableView* m_grid;
    QVector<QPair<TButton, QAction*>> m_actions;
};
