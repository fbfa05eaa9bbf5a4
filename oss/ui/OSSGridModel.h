#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include "base/MemTable.h"

class QIcon;
class QSize;
class QSqlQueryModel;
class QTableView;
class QToolButton;


// One column of an OSS grid: title, field and display format ("0.00",
// "0.00%", "0.0 %", "0.000000", "#,###.#0", "0'%'", the date "dd.mm.yyyy"; empty: the
// value as text).
struct TOSSColumn
{
    QString Title;
    QString Field;
    QString Format;
    bool Visible = true;
};

// An OSS grid over a memory table of the engine or a query: the columns as the
// dialog lists them, numbers in their formats (decimal comma), and rows whose
// marker field is set drawn light red.
class TOSSGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TOSSGridModel(const QVector<TOSSColumn>& columns, QObject* parent = nullptr);

    void SetTable(TMemTable* table);
    void SetQuery(QSqlQueryModel* query);
    TMemTable* Table() const { return m_table; }
    // Rows whose field holds this text (or any text, with an empty one) are marked.
    void SetErrorMarker(const QString& field, const QString& value);

    QVariant Value(int row, const QString& field) const;
    QString DisplayText(int row, int column) const;
    int ColumnOfField(const QString& field) const;
    void SetColumnVisible(QTableView* view, const QString& title, bool visible);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A query hands out its rows as they are fetched.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static QString FormatValue(const QVariant& value, const QString& format);
    // How the Excel output writes the column: "float", "integer", "date", "boolean" or "text".
    QString FieldKind(int column) const;

private:
    void Reset();
    void Disconnect();

    QVector<TOSSColumn> m_columns;
    QPointer<TMemTable> m_table;
    QPointer<QSqlQueryModel> m_query;
    QString m_markerField;
    QString m_markerValue;
};

// A read-only grid selecting whole rows, as the OSS dialogs show them.
QTableView* NewOSSGrid(const QString& objectName, TOSSGridModel* model, QWidget* parent);

// A button of the OSS dialogs' tool bars: its caption under its picture, or the
// picture alone on the small grid tools (below 50 pixels high), where the caption
// is kept for the tooltip's owner and for accessibility.
QToolButton* NewOSSToolButton(const QString& objectName, const QString& caption, const QIcon& icon, const QSize& size,
                              QWidget* parent);
