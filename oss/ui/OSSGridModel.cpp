/*
 * Lets one QTableView show either a memory table or a SQL query model through a fixed list of
 * columns, each naming a field and a display format. SetTable and SetQuery choose the source and
 * drop the other, and they relay the source's change signals as model resets or row inserts so the
 * view stays in step. Value reads a raw value by row and field name. DisplayText and FormatValue
 * turn that value into text with a decimal comma, and data adds alignment and the marker colour.
 * NewOSSGrid and NewOSSToolButton build the grid and the tool buttons that the OSS dialogs share.
 */
#include "oss/ui/OSSGridModel.h"

#include "base/ui/FormTranslator.h"

#include "base/CommonFunc.h"
#include "base/Formats.h"
#include "base/MemTable.h"
#include "base/SortAndText.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QIcon>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

TOSSGridModel::TOSSGridModel(const QVector<TOSSColumn>& columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(columns)
{
}

// Makes the view re-read counts and cells. It also emits modelReset, which starts NewOSSGrid's
// timer to refit the columns.
void TOSSGridModel::Reset()
{
    beginResetModel();
    endResetModel();
}

// Drops every connection from the current source to this model, including the relaying lambdas
// that have this as their context, so an old table or query can no longer reset the model or
// insert rows.
void TOSSGridModel::Disconnect()
{
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
}

// Disconnect must come first, while m_table and m_query still point at the old source. A null
// table leaves the model empty.
void TOSSGridModel::SetTable(TMemTable* table)
{
    Disconnect();
    m_table = table;
    m_query = nullptr;
    if (m_table)
        connect(m_table, &TMemTable::Changed, this, &TOSSGridModel::Reset);
    Reset();
}

void TOSSGridModel::SetQuery(QSqlQueryModel* query)
{
    Disconnect();
    m_table = nullptr;
    m_query = query;
    if (m_query) {
        // A reset of the query, for example by setQuery, becomes a reset here.
        connect(m_query, &QAbstractItemModel::modelReset, this, &TOSSGridModel::Reset);
        // Rows the query fetches later (a grid scrolled down, an export) come in as new rows.
        connect(m_query, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    // Only top-level rows exist in a table model. Begin and end are passed on in
                    // pairs, so after each insert the view's row count matches the query's
                    // rowCount.
                    if (!parent.isValid())
                        beginInsertRows(QModelIndex(), first, last);
                });
        connect(m_query, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int, int) {
            if (!parent.isValid())
                endInsertRows();
        });
    }
    Reset();
}

// Only a query fetches in steps; a memory table has all its rows, so the view asks for more only
// when the source is a query.
bool TOSSGridModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_query && m_query->canFetchMore();
}

void TOSSGridModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid() && m_query)
        m_query->fetchMore();
}

// No signal is sent here; the marker is read when cells are next painted.
void TOSSGridModel::SetErrorMarker(const QString& field, const QString& value)
{
    m_markerField = field;
    m_markerValue = value;
}

// An inactive memory table counts as empty. For a query the count is what it has fetched so far,
// and it grows with fetchMore.
int TOSSGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (m_table)
        return m_table->Active() ? m_table->RecordCount() : 0;
    return m_query ? m_query->rowCount() : 0;
}

int TOSSGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

// Field names are matched without regard to case, and with duplicates the first column wins.
int TOSSGridModel::ColumnOfField(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].Field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// From a memory table this reads the record at row and its field by name, and an Amount field is
// handed out through AsFloat. From a query it reads the record's value by field name. A row out of
// range, an unknown field or no source gives an invalid QVariant.
QVariant TOSSGridModel::Value(int row, const QString& field) const
{
    if (m_table) {
        const TMemRecord r = m_table->RecordAt(row);
        if (!r.IsValid())
            return QVariant();
        const int f = m_table->FindField(field);
        if (f < 0)
            return QVariant();
        QVariant v = r.Value(f);
        if (m_table->FieldDef(f).DataType == TFieldType::Amount && v.isValid())
            return r.AsFloat(field);
        return v;
    }
    if (m_query) {
        const QSqlRecord rec = m_query->record(row);
        const int i = rec.indexOf(field);
        return i < 0 ? QVariant() : rec.value(i);
    }
    return QVariant();
}

// Null or invalid values give empty text. A value that isn't a number falls back to its own text,
// and so does an unknown format. Worked values: 1234.5 gives "1234,50" with "0.00" and "1.234,50"
// with "#,###.#0"; 19 with "0.0 %" gives "19,0 %".
QString TOSSGridModel::FormatValue(const QVariant& value, const QString& format)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (format.isEmpty()) {
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        return value.toString();
    }
    // The format key is written with "mm", while the output uses Qt's "MM" for the month. For text
    // only the first 10 characters are parsed, so a date-time text gives its day. Text that isn't
    // an ISO date is shown unchanged.
    if (format == QLatin1String("dd.mm.yyyy")) {
        // Dates come as dates from the memory tables and as ISO text from the
        // OSS databases.
        QDate day = value.typeId() == QMetaType::QDate       ? value.toDate()
                    : value.typeId() == QMetaType::QDateTime ? value.toDateTime().date()
                                                             : QDate::fromString(value.toString().left(10), Qt::ISODate);
        return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : value.toString();
    }
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        return value.toString();
    const auto comma = [](double v, int decimals) {
        QString t = FormatFloatDot(v, decimals);
        t.replace(QLatin1Char('.'), QLatin1Char(','));
        return t;
    };
    if (format == QLatin1String("0.00"))
        return comma(d, 2);
    if (format == QLatin1String("0.00%"))
        return comma(d, 2) + QLatin1Char('%');
    if (format == QLatin1String("0.0 %"))
        return comma(d, 1) + QStringLiteral(" %");
    if (format == QLatin1String("0.000000"))
        return comma(d, 6);
    // qRound64 rounds half away from zero before the sign is added: 7.5 gives "8%".
    if (format == QLatin1String("0'%'"))
        return QString::number(qRound64(d)) + QLatin1Char('%');
    if (format == QLatin1String("#,###.#0"))
        return QLocale(QLocale::German).toString(d, 'f', 2);
    return value.toString();
}

// A column out of range gives empty text. Only a memory table's Amount field with the format
// "0.00" takes the fixed-point path below; every other cell goes through Value and FormatValue.
QString TOSSGridModel::DisplayText(int row, int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    const TOSSColumn& c = m_columns[column];
    // An amount of a memory table is shown as its fixed point rounds to the
    // cent (half away from zero), as the OSS files take it, not as the
    // binary floating-point number formats.
    if (m_table && c.Format == QLatin1String("0.00")) {
        const int f = m_table->FindField(c.Field);
        if (f >= 0 && m_table->FieldDef(f).DataType == TFieldType::Amount) {
            const TMemRecord r = m_table->RecordAt(row);
            const QVariant raw = r.IsValid() ? r.Value(f) : QVariant();
            if (!raw.isValid() || raw.isNull())
                return QString();
            // The stored integer, the field's Size and 2 give whole cents. These are divided by
            // 100 and shown with two decimals, so 12345 cents show as "123,45".
            const qint64 cents = RoundHalfAwayFromZero(raw.toLongLong(), m_table->FieldDef(f).Size, 2);
            QString text = FormatFloatDot(double(cents) / 100.0, 2);
            text.replace(QLatin1Char('.'), QLatin1Char(','));
            return text;
        }
    }
    return FormatValue(Value(row, c.Field), c.Format);
}

QVariant TOSSGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(index.row(), index.column());
    case FieldValueRole:
        return Value(index.row(), m_columns[index.column()].Field);
    // A column with a format other than the date format is aligned right. Plain text and date
    // columns keep the default alignment.
    case Qt::TextAlignmentRole:
        if (!m_columns[index.column()].Format.isEmpty() && m_columns[index.column()].Format != QLatin1String("dd.mm.yyyy"))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant();
    case Qt::BackgroundRole:
        // With an empty marker value, any non-empty text in the marker field marks the row;
        // otherwise the text must equal the value exactly. Without a marker field no row is
        // coloured.
        if (!m_markerField.isEmpty()) {
            const QString v = Value(index.row(), m_markerField).toString();
            if (m_markerValue.isEmpty() ? !v.isEmpty() : v == m_markerValue)
                return QColor(0xFF, 0xA6, 0xA6);
        }
        return QVariant();
    default:
        return QVariant();
    }
}

// For a memory table the field's type decides, and a field the table lacks counts as text. An
// integer field that has a display format counts as "float", like the other formatted numbers.
QString TOSSGridModel::FieldKind(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    const TOSSColumn& c = m_columns[column];
    // Amounts of the OSS lists may be in the currency of a local sale: they go
    // out as numbers in the list's number format, never with a currency sign.
    if (m_table) {
        const int field = m_table->FindField(c.Field);
        if (field < 0)
            return QStringLiteral("text");
        switch (m_table->FieldDef(field).DataType) {
        case TFieldType::Float:
        case TFieldType::Amount: return QStringLiteral("float");
        case TFieldType::SmallInt:
        case TFieldType::Integer:
        case TFieldType::LargeInt: return c.Format.isEmpty() ? QStringLiteral("integer") : QStringLiteral("float");
        case TFieldType::Date:
        case TFieldType::DateTime: return QStringLiteral("date");
        case TFieldType::Boolean: return QStringLiteral("boolean");
        case TFieldType::String: return QStringLiteral("text");
        }
    }
    // A query's column shows a date or a number when it has a display format, else its text.
    if (c.Format == QLatin1String("dd.mm.yyyy"))
        return QStringLiteral("date");
    // A query column with "dd.mm.yyyy" is a date, with "0.00" a float, and with no format it is
    // text.
    return c.Format.isEmpty() ? QStringLiteral("text") : QStringLiteral("float");
}

QVariant TOSSGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // FieldKindRole is answered only on horizontal headers, so a caller can ask each column's kind
    // through the model.
    if (orientation == Qt::Horizontal && role == FieldKindRole)
        return FieldKind(section);
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return TFormTranslator::Translate(QObject::parent(), m_columns[section].Title);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Every column with that title changes, not only the first. m_columns keeps the flag, and the view
// hides or shows the column at once.
void TOSSGridModel::SetColumnVisible(QTableView* view, const QString& title, bool visible)
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].Title == title) {
            m_columns[i].Visible = visible;
            view->setColumnHidden(i, !visible);
        }
}

// Rows are selected whole and one at a time, and cells can't be edited. Rows are 20 pixels high
// and have no row header.
QTableView* NewOSSGrid(const QString& objectName, TOSSGridModel* model, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setObjectName(objectName);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->verticalHeader()->hide();
    // The columns follow their titles and contents after every change of the
    // data; the changes of one read are gathered into one pass.
    auto* fit = new QTimer(view);
    // With interval 0 and a single shot, several resets before control returns to the event loop
    // restart the same timer and lead to one resize. The timer is the view's child and goes with
    // it. Only modelReset starts it, so rows added by a fetch don't refit the columns.
    fit->setSingleShot(true);
    fit->setInterval(0);
    QObject::connect(fit, &QTimer::timeout, view, [view] { view->resizeColumnsToContents(); });
    QObject::connect(model, &QAbstractItemModel::modelReset, fit, qOverload<>(&QTimer::start));
    // The first fit, before any reset arrives.
    view->resizeColumnsToContents();
    return view;
}

QToolButton* NewOSSToolButton(const QString& objectName, const QString& caption, const QIcon& icon, const QSize& size,
                              QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setIcon(icon);
    // A button below 50 pixels high shows only its picture, at 24 pixels and exactly the given
    // size. Taller buttons show the caption under a 32-pixel picture and may grow beyond the size.
    const bool small = size.height() < 50;
    // A caption wider than the button goes on two lines, broken at the blank
    // nearest its middle.
    const int room = size.width() - 12;
    // For a button 70 pixels wide the caption may use 58 pixels. "OSS Daten lesen" has blanks at 3
    // and 9 and its middle at 7, so it breaks at 9 into "OSS Daten" and "lesen". On equal distance
    // the first blank stays. A caption with no blank, or whose only blank is at its start, keeps
    // one line but still gets the tooltip.
    if (!small && b->fontMetrics().horizontalAdvance(caption) > room) {
        int best = -1;
        for (int i = caption.indexOf(QLatin1Char(' ')); i >= 0; i = caption.indexOf(QLatin1Char(' '), i + 1))
            if (best < 0 || qAbs(i - caption.size() / 2) < qAbs(best - caption.size() / 2))
                best = i;
        if (best > 0)
            b->setText(caption.left(best) + QLatin1Char('\n') + caption.mid(best + 1));
        b->setToolTip(caption);
    }
    b->setIconSize(small ? QSize(24, 24) : QSize(32, 32));
    b->setToolButtonStyle(small ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    if (small)
        b->setFixedSize(size);
    else
        b->setMinimumSize(size);
    return b;
}
