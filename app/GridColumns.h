#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVector>

class QTableView;

// One column of a data grid: title, field of the data source, width, and how it is shown.
struct TGridColumn
{
    QString Title;
    QString Field;
    int Width = -1;       // pixels; -1 the grid's default width
    bool ReadOnly = false;
    bool Visible = true;
    QString Format;       // "", ",0.00", "0.00", "0.000000", "0.0000" ...
    bool AlignRight = false;
    bool TitleRight = false;
    QColor Background;    // invalid: the grid's colour
    bool TranslatedValues = false;  // fixed words of the program ("Rechnung"), shown in the interface's language
};

// The light red of rows with an error and the light yellow of rows with a warning
// (the Windows colour values 0xA6A6FF and 0x9FFFFF).
QColor ErrorRowColour();
QColor WarningRowColour();

// Shows a table model of the document store with the grid's own columns, titles and
// formats; optionally colours each row by its issue level (THeadField::IssueLevel).
// The source names its columns in its horizontal header (as Qt's SQL models do); a
// source that hands out its rows in blocks is asked for more as the grid asks.
class TGridColumnsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TGridColumnsModel(const QVector<TGridColumn>& columns, QObject* parent = nullptr);

    void SetSource(QAbstractItemModel* source);
    QAbstractItemModel* Source() const { return m_source; }
    void SetColourByIssue(bool on) { m_colourByIssue = on; }

    QVector<TGridColumn>& Columns() { return m_columns; }
    const TGridColumn& Column(int column) const { return m_columns[column]; }
    int ColumnOfField(const QString& field) const;
    void SetFormat(int column, const QString& format);

    // The text a cell shows.
    QString DisplayText(int row, int column) const;
    // The value of a field of the source in a row (also of a field the grid does not show).
    QVariant FieldValue(int row, const QString& field) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Title image of a column: 0 sort column, 1 sortable, -1 none.
    void SetTitleImage(int column, int image);
    int TitleImage(int column) const;

private:
    int SourceColumn(int column) const;
    int SourceFieldColumn(const QString& field) const;
    QVariant SourceValue(int row, int column) const;
    void ReadSourceFields();

    QVector<TGridColumn> m_columns;
    QVector<int> m_titleImages;
    QPointer<QAbstractItemModel> m_source;
    QHash<QString, int> m_sourceFields;   // upper-cased field name -> source column
    QVector<int> m_sourceColumns;         // source column of each column, -1 without one
    bool m_colourByIssue = false;
};

// Draws a selected or focused cell on white with the window-text colour, every
// other cell the default way (with the row colour of the model).
class TSelectedWhiteDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The colours a cell is drawn with.
    static QColor CellBackground(const QStyleOptionViewItem& option, const QModelIndex& index);
};

// Applies widths and visibility of the columns to a view.
void ApplyColumnLayout(QTableView* view, const TGridColumnsModel* model);

// Fits the columns of a grid to what they show (the title and the values of up
// to the header's precision rows), whenever its model is reset; a column whose
// width the user has set keeps that width from then on.
class TColumnFitter : public QObject
{
    Q_OBJECT
public:
    TColumnFitter(QTableView* view, TGridColumnsModel* model);
    void Fit();
    // Widths the user set, by field name.
    const QHash<QString, int>& UserWidths() const { return m_userWidths; }
    void SetUserWidths(const QHash<QString, int>& widths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* m_view;
    TGridColumnsModel* m_model;
    QHash<QString, int> m_userWidths;
    bool m_fitting = false;
    bool m_userResizing = false;
};
