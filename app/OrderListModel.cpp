#include "app/OrderListModel.h"

#include "erp/store/OrderTables.h"
#include "erp/store/StoredDocument.h"
#include "base/CommonFunc.h"
#include "base/ExcelOutput.h"
#include "base/Log.h"

#include <QSqlField>

namespace {
const QString kOrder = QString::fromLatin1(StoredTable(THeadField::OID));

// The document key ties a document to its positions and addresses; a changed
// key would cut it off them, so the list never writes it.
bool IsKeyColumn(const QSqlRecord& columns, int column)
{
    return columns.fieldName(column).compare(StoredColumnName(THeadField::OID), Qt::CaseInsensitive) == 0;
}
}

TOrderListModel::TOrderListModel(TOrderTables& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store)
{
    m_columns = m_store.RowTemplate(kOrder);
}

void TOrderListModel::Reload()
{
    beginResetModel();
    m_columns = m_store.RowTemplate(kOrder);
    m_keys = m_store.OrderViewKeys();
    m_blocks.clear();
    m_blockUse.clear();
    m_unreadReported = false;
    endResetModel();
}

int TOrderListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

int TOrderListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.count();
}

const TOrderListModel::TBlock& TOrderListModel::Block(int block) const
{
    const auto it = m_blocks.constFind(block);
    if (it != m_blocks.constEnd()) {
        if (m_blockUse.constLast() != block) {
            m_blockUse.removeOne(block);
            m_blockUse.append(block);
        }
        return it.value();
    }
    while (m_blockUse.size() >= KeptBlocks)
        m_blocks.remove(m_blockUse.takeFirst());
    const int first = block * BlockRows;
    const int last = qMin(int(m_keys.size()), first + BlockRows);
    // The block's rows in one statement.
    TBlock rows;
    try {
        rows = m_store.ReadRowValues(kOrder, m_keys.mid(first, last - first));
    } catch (const EOrderTablesError& e) {
        ReportUnreadRow(e.Message());
        rows = TBlock(last - first);
    }
    m_blockUse.append(block);
    return *m_blocks.insert(block, std::move(rows));
}

void TOrderListModel::ReportUnreadRow(const QString& reason) const
{
    WriteLog(QStringLiteral("Belegliste: ") + reason);
    // An empty row in the list (and in an export of it) is never left
    // unexplained. The user is told once per list, after the view or export
    // that asked for the row is done, not in the middle of its painting.
    if (m_unreadReported)
        return;
    m_unreadReported = true;
    if (!m_store.Tell)
        return;
    QMetaObject::invokeMethod(
        const_cast<TOrderListModel*>(this),
        [tell = m_store.Tell, reason] {
            AskUser(tell, {QStringLiteral("Belegliste"),
                           QStringLiteral("Ein Beleg der Liste konnte nicht gelesen werden und wird leer "
                                          "angezeigt:\n%1")
                               .arg(reason),
                           TMsgDlgType::Error});
        },
        Qt::QueuedConnection);
}

QSqlRecord TOrderListModel::record(int row) const
{
    if (row < 0 || row >= m_keys.size())
        return m_columns;
    const QVector<QVariant>& values = Block(row / BlockRows).at(row % BlockRows);
    // A row gone from the store since the list was taken shows empty.
    QSqlRecord record = m_columns;
    for (int i = 0; i < values.size() && i < record.count(); ++i)
        record.setValue(i, values[i]);
    return record;
}

QVariant TOrderListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_keys.size() || index.column() >= m_columns.count())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const QVector<QVariant>& values = Block(index.row() / BlockRows).at(index.row() % BlockRows);
    // A row gone from the store since the list was taken shows empty.
    return index.column() < values.size() ? values[index.column()] : m_columns.value(index.column());
}

bool TOrderListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_keys.size()
        || index.column() >= m_columns.count() || IsKeyColumn(m_columns, index.column()))
        return false;
    try {
        if (!m_store.UpdateRow(kOrder, m_keys[index.row()], {{m_columns.fieldName(index.column()), value}}))
            return false;
    } catch (const EOrderTablesError& e) {
        WriteLog(QStringLiteral("Belegliste: ") + e.Message());
        return false;
    }
    // A changed value may move the document in a sorted or filtered list; the
    // rows of the list stay those of the store's list.
    if (m_store.OrderViewKeys() != m_keys) {
        Reload();
        return true;
    }
    const int block = index.row() / BlockRows;
    m_blocks.remove(block);
    m_blockUse.removeOne(block);
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

Qt::ItemFlags TOrderListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (IsKeyColumn(m_columns, index.column()))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TOrderListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole) && section >= 0
        && section < m_columns.count())
        return m_columns.fieldName(section);
    // The store's column types: an export knows each column's kind without walking the rows.
    if (orientation == Qt::Horizontal && role == FieldKindRole && section >= 0 && section < m_columns.count())
        return FieldKindNameOfType(m_columns.field(section).metaType().id());
    return QAbstractTableModel::headerData(section, orientation, role);
}
