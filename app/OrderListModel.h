#pragma once
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QVector>

class TOrderTables;

// The document list of a store (the store's head table with its issue filter and sort
// order) as a table model. It keeps only the keys of the rows it shows and
// reads the rows themselves in small blocks while a view or an export asks for
// them; only the last few blocks stay in memory. Every row is there from the
// start: rowCount() is the whole list, so a walk over the model never stops
// after a first part of the documents, and a long list costs no more memory
// than a short one.
// Column headers are the column names (as a table model over the table shows
// them); values come typed as the store reads them (QDateTime, bool, qlonglong,
// double, QString). An edit is written to the store at once; the key column
// (THeadField::OID) cannot be edited.
class TOrderListModel : public QAbstractTableModel
{
public:
    explicit TOrderListModel(TOrderTables& store, QObject* parent = nullptr);

    // Takes the store's current list of documents (filter and sort as set now).
    void Reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The columns (an empty record), and the values of one row.
    QSqlRecord record() const { return m_columns; }
    QSqlRecord record(int row) const;
    // The store key of a row; -1 outside the list.
    qint64 Key(int row) const { return row >= 0 && row < m_keys.size() ? m_keys[row] : -1; }

    // Rows read from the store in one go, and the blocks kept.
    static constexpr int BlockRows = 128;
    static constexpr int KeptBlocks = 8;

private:
    // The values of a block's rows (none for a row gone from the store).
    using TBlock = QVector<QVector<QVariant>>;
    const TBlock& Block(int block) const;
    void ReportUnreadRow(const QString& reason) const;

    TOrderTables& m_store;
    QSqlRecord m_columns;
    QVector<qint64> m_keys;
    mutable QHash<int, TBlock> m_blocks;
    mutable QList<int> m_blockUse;   // most recently used last
    mutable bool m_unreadReported = false;
};
