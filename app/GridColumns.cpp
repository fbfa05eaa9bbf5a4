/*
 * Presents a source item model as a grid of configured columns. Each TGridColumn names a source
 * field, matched case-insensitively against the source's header titles, and the model formats
 * values in German style, colours rows by issue level and passes edits back to the source. Source
 * resets, row inserts, row removals and data changes are forwarded, so views keep their position
 * while fetchMore loads further rows. TSelectedWhiteDelegate paints selected cells white instead
 * of highlighted. TColumnFitter sizes visible columns to their contents unless the user set a
 * width, which it remembers by field name. ApplyColumnLayout applies each column's configured
 * visibility and width.
 */
#include "app/GridColumns.h"

#include "base/ui/FormTranslator.h"

#include "base/CommonFunc.h"
#include "base/Formats.h"
#include "erp/store/StoredDocument.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QRegularExpression>
#include <QTableView>

QColor ErrorRowColour()
{
    // Row colours for issue levels, shown through BackgroundRole and therefore also by the
    // delegate.
    return QColor(0xFF, 0xA6, 0xA6);
}

QColor WarningRowColour()
{
    return QColor(0xFF, 0xFF, 0x9F);
}

TGridColumnsModel::TGridColumnsModel(const QVector<TGridColumn>& columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(columns), m_titleImages(columns.size(), -1)
{
}

void TGridColumnsModel::SetSource(QAbstractItemModel* source)
{
    // The whole swap sits inside one reset, so views drop indexes into the old source. The old
    // source's connections are cut first, so its signals no longer reach this model.
    beginResetModel();
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    ReadSourceFields();
    if (m_source) {
        connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        // After the source resets, the field map is read again, since its columns may have
        // changed.
        connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
            ReadSourceFields();
            endResetModel();
        });
        // A layout change such as a re-sort becomes a full reset, since rows are not mapped one by
        // one.
        connect(m_source, &QAbstractItemModel::layoutChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
        // Rows the source adds (a further block of a long list) are added to
        // the grid where they are, so that its position and current row stay.
        connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                    // Only top-level rows are forwarded, matching rowCount, which gives zero for
                    // any valid parent.
                    if (!parent.isValid())
                        beginInsertRows(QModelIndex(), first, last);
                });
        connect(m_source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
            if (!parent.isValid())
                endInsertRows();
        });
        connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex& parent, int first, int last) {
                    if (!parent.isValid())
                        beginRemoveRows(QModelIndex(), first, last);
                });
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent) {
            if (!parent.isValid())
                endRemoveRows();
        });
        connect(m_source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& a, const QModelIndex& b) {
            // A change in any source cells is widened to whole rows over every grid column, since
            // grid columns do not follow the source's column order.
            emit dataChanged(index(a.row(), 0), index(b.row(), columnCount() - 1));
        });
    }
    endResetModel();
}

void TGridColumnsModel::ReadSourceFields()
{
    m_sourceFields.clear();
    m_sourceColumns.clear();
    if (!m_source)
        return;
    // Titles are uppercased, so "Amount" and "AMOUNT" name the same field. When two source columns
    // share a title, the later one replaces the earlier.
    for (int c = 0; c < m_source->columnCount(); ++c)
        m_sourceFields.insert(m_source->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toUpper(), c);
    // Every cell asks for its source column: found once here, not by name per cell.
    m_sourceColumns.clear();
    // A column whose field the source lacks maps to -1; it shows nothing and cannot be edited.
    for (const TGridColumn& column : std::as_const(m_columns))
        m_sourceColumns << m_sourceFields.value(column.Field.toUpper(), -1);
}

bool TGridColumnsModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_source && m_source->canFetchMore(QModelIndex());
}

void TGridColumnsModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid() && m_source)
        m_source->fetchMore(QModelIndex());
}

int TGridColumnsModel::ColumnOfField(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].Field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TGridColumnsModel::SetFormat(int column, const QString& format)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].Format = format;
    // An empty grid emits nothing; otherwise the column's rows are marked changed, so views redraw
    // them in the new format.
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

int TGridColumnsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_source)
        return 0;
    return m_source->rowCount();
}

int TGridColumnsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

int TGridColumnsModel::SourceFieldColumn(const QString& field) const
{
    return m_source ? m_sourceFields.value(field.toUpper(), -1) : -1;
}

int TGridColumnsModel::SourceColumn(int column) const
{
    if (!m_source || column < 0 || column >= m_sourceColumns.size())
        return -1;
    return m_sourceColumns[column];
}

QVariant TGridColumnsModel::FieldValue(int row, const QString& field) const
{
    // Reads any source field by name, also one the grid does not show, as the raw EditRole value.
    const int sc = SourceFieldColumn(field);
    if (sc < 0)
        return QVariant();
    return m_source->data(m_source->index(row, sc), Qt::EditRole);
}

QVariant TGridColumnsModel::SourceValue(int row, int column) const
{
    const int sc = SourceColumn(column);
    if (sc < 0)
        return QVariant();
    return m_source->data(m_source->index(row, sc), Qt::EditRole);
}

namespace {
// Number of "0" after the point of a format such as "0.0000" or ",0.00".
int Decimals(const QString& format)
{
    // "0.0000" gives 4, ",0.00" gives 2, a format without a point gives 0. Counting stops at the
    // first character that is not "0", so "0.00#" gives 2.
    const int dot = int(format.indexOf(QLatin1Char('.')));
    if (dot < 0)
        return 0;
    int n = 0;
    for (int i = dot + 1; i < format.size() && format[i] == QLatin1Char('0'); ++i)
        ++n;
    return n;
}

// A cell shows one line: the lines of a text (the issues of a document, one a
// line) are shown one after the other, separated by "; ".
QString OneLine(const QString& text)
{
    // Text without line breaks comes back unchanged without using the regular expression.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    // "a\r\n b\n\n" splits into "a" and " b", trims to "a" and "b", and joins as "a; b"; lines
    // holding only spaces are dropped after trimming.
    QStringList lines = text.split(breaks, Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.join(QStringLiteral("; "));
}

QString FormatValue(const QVariant& value, const QString& format)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A date-time shows only its date.
        return FormatDateDE(dt.date());
    }
    case QMetaType::QDate:
        return FormatDateDE(value.toDate());
    case QMetaType::Bool:
        // A boolean shows no text; its check box comes from CheckStateRole.
        return QString();
    case QMetaType::Double:
    case QMetaType::Float:
        // Without a format, a double shows two decimals. A format starting with "," passes true as
        // FormatFloatDE's third argument.
        if (!format.isEmpty())
            return FormatFloatDE(value.toDouble(), Decimals(format), format.startsWith(QLatin1Char(',')));
        return FormatFloatDE(value.toDouble(), 2, false);
    default:
        // Other types with a format are shown as numbers when they convert: an integer 5 with
        // "0.00" shows with two decimals. Text that is no number falls through to OneLine.
        if (!format.isEmpty()) {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (ok)
                return FormatFloatDE(d, Decimals(format), format.startsWith(QLatin1Char(',')));
        }
        return OneLine(value.toString());
    }
}
}

QString TGridColumnsModel::DisplayText(int row, int column) const
{
    return FormatValue(SourceValue(row, column), m_columns[column].Format);
}

QVariant TGridColumnsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_source)
        return QVariant();
    const TGridColumn& col = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        // Translated columns pass the formatted text through TFormTranslator.
        if (col.TranslatedValues)
            return TFormTranslator::Translate(nullptr, DisplayText(index.row(), index.column()));
        return DisplayText(index.row(), index.column());
    case Qt::EditRole:
        return SourceValue(index.row(), index.column());
    case Qt::CheckStateRole: {
        const QVariant v = SourceValue(index.row(), index.column());
        if (v.metaType().id() == QMetaType::Bool)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    case Qt::TextAlignmentRole:
        // Any column with a number format is right-aligned, as are columns flagged AlignRight.
        if (col.AlignRight || !col.Format.isEmpty())
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case Qt::BackgroundRole: {
        if (m_colourByIssue) {
            // With issue colouring on, the level is read per row from the IssueLevel field, and an
            // error or warning colour overrides the column's own background.
            const auto level = TIssueLevel(FieldValue(index.row(), StoredColumnName(THeadField::IssueLevel)).toInt());
            if (level == TIssueLevel::Error)
                return ErrorRowColour();
            if (level == TIssueLevel::Warning)
                return WarningRowColour();
        }
        if (col.Background.isValid())
            return col.Background;
        return QVariant();
    }
    default:
        return QVariant();
    }
}

bool TGridColumnsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Read-only columns and columns without a source field refuse every edit.
    if (!index.isValid() || !m_source || m_columns[index.column()].ReadOnly)
        return false;
    const int sc = SourceColumn(index.column());
    if (sc < 0)
        return false;
    QVariant v = value;
    // A check state becomes a bool before it reaches the source; roles other than edit and check
    // state are refused.
    if (role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole)
        return false;
    const bool ok = m_source->setData(m_source->index(index.row(), sc), v, Qt::EditRole);
    if (ok)
        emit dataChanged(index, index);
    return ok;
}

Qt::ItemFlags TGridColumnsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TGridColumn& col = m_columns[index.column()];
    if (!col.ReadOnly && SourceColumn(index.column()) >= 0) {
        const QVariant v = SourceValue(index.row(), index.column());
        // The current value decides the kind of edit: boolean cells get a check box, all others an
        // editor.
        f |= v.metaType().id() == QMetaType::Bool ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    }
    return f;
}

QVariant TGridColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const TGridColumn& col = m_columns[section];
    if (role == Qt::DisplayRole) {
        // The sort marker of the title (image 0: sort column, 1: sortable).
        const int image = m_titleImages[section];
        if (image == 0)
            return col.Title + QStringLiteral(" \u25B2");
        return col.Title;
    }
    if (role == Qt::TextAlignmentRole && col.TitleRight)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // The column's format is offered under both roles.
    if (role == Qt::UserRole || role == NumberFormatRole)
        return col.Format;
    if (role == FieldKindRole) {
        // The kind the source declares for the column; a column without a source
        // field shows no values and is text.
        const int sc = SourceColumn(section);
        if (sc < 0)
            return QStringLiteral("text");
        return m_source ? m_source->headerData(sc, Qt::Horizontal, FieldKindRole) : QVariant();
    }
    return QVariant();
}

void TGridColumnsModel::SetTitleImage(int column, int image)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_titleImages[column] = image;
    // Views repaint only the title of that column.
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int TGridColumnsModel::TitleImage(int column) const
{
    return column >= 0 && column < m_titleImages.size() ? m_titleImages[column] : -1;
}

QColor TSelectedWhiteDelegate::CellBackground(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Selected or focused cells get white; otherwise the row's BackgroundRole colour, or the
    // palette's base colour when there is none.
    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus))
        return Qt::white;
    const QVariant bg = index.data(Qt::BackgroundRole);
    if (bg.canConvert<QColor>())
        return bg.value<QColor>();
    return option.palette.color(QPalette::Base);
}

void TSelectedWhiteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
        // Clearing the state flags keeps the style from drawing a selection highlight. The text
        // uses the window text colour so it stays readable on white.
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        opt.backgroundBrush = QBrush(Qt::white);
        opt.palette.setColor(QPalette::Text, QApplication::palette().color(QPalette::WindowText));
    }
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
}

TColumnFitter::TColumnFitter(QTableView* view, TGridColumnsModel* model)
    : QObject(view), m_view(view), m_model(model)
{
    // Columns are fitted again after every model reset.
    connect(model, &QAbstractItemModel::modelReset, this, &TColumnFitter::Fit);
    // Only a width the user drags (or double-clicks) on the title row counts as his.
    view->horizontalHeader()->viewport()->installEventFilter(this);
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Widths are kept by field name rather than index. Widths set during Fit and widths of
        // hidden columns are ignored.
        if (m_fitting || !m_userResizing || column < 0 || column >= m_model->columnCount()
            || m_view->isColumnHidden(column))
            return;
        m_userWidths[m_model->Column(column).Field] = width;
    });
}

bool TColumnFitter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_userResizing = true;
        break;
    case QEvent::MouseButtonRelease:
        // The double click's own resize comes after its release.
        QMetaObject::invokeMethod(this, [this] { m_userResizing = false; }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TColumnFitter::SetUserWidths(const QHash<QString, int>& widths)
{
    m_userWidths = widths;
    Fit();
}

void TColumnFitter::Fit()
{
    // m_fitting keeps the sectionResized handler from recording widths set here as user widths.
    m_fitting = true;
    for (int i = 0; i < m_model->columnCount(); ++i) {
        if (m_view->isColumnHidden(i))
            continue;
        const auto user = m_userWidths.constFind(m_model->Column(i).Field);
        if (user != m_userWidths.constEnd())
            m_view->setColumnWidth(i, *user);
        else
            m_view->resizeColumnToContents(i);
    }
    m_fitting = false;
}

void ApplyColumnLayout(QTableView* view, const TGridColumnsModel* model)
{
    for (int i = 0; i < model->columnCount(); ++i) {
        const TGridColumn& col = model->Column(i);
        // A width of 0 hides the column; a negative width leaves it visible at its current width.
        view->setColumnHidden(i, !col.Visible || col.Width == 0);
        if (col.Width > 0)
            view->setColumnWidth(i, col.Width);
    }
}
