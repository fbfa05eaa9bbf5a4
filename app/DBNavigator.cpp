/*
 * Puts a data source into a QTableView through TCaptionedColumnsModel, an identity proxy that
 * gives each chosen field its translated caption and shades, translates or formats its cells.
 * ShowGridFields uses that proxy to hide the other columns and order the chosen ones. Fields are
 * matched by the source's horizontal header text, case-insensitively, so the source must carry
 * field names as its titles. BindGridFieldEdit and BindGridFieldCombo tie one edit to one field of
 * the grid's current row in both directions. TDBNavigator is a toolbar whose actions move that
 * current row and append, delete, post or cancel rows in the model at the bottom of the proxy
 * chain, through a memory or cached table's own methods where there is one.
 */
#include "app/DBNavigator.h"

#include "base/ui/DMImages.h"
#include "base/CommonFunc.h"
#include "base/MemTable.h"
#include "base/ui/Prompt.h"
#include "base/ui/FormTranslator.h"
#include "taxrules/CachedTable.h"

#include <QAbstractProxyModel>
#include <functional>
#include <QComboBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QTableView>

TCaptionedColumnsModel::TCaptionedColumnsModel(const QVector<TGridField>& fields, QObject* parent)
    : QIdentityProxyModel(parent), m_fields(fields)
{
}

int TCaptionedColumnsModel::SourceColumnOfField(const QString& field) const
{
    // Before setSourceModel there is no source, and so no column.
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return -1;
    // Linear search where the first match wins: with two titles that differ only in case, the
    // earlier column is taken.
    for (int c = 0; c < source->columnCount(); ++c)
        if (source->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QVariant TCaptionedColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display titles are replaced; the caption is translated in the context of the
    // proxy's parent, which ShowGridFields makes the view.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && sourceModel()) {
        const QString field = sourceModel()->headerData(section, orientation, role).toString();
        for (const TGridField& f : m_fields)
            if (f.Field.compare(field, Qt::CaseInsensitive) == 0)
                return TFormTranslator::Translate(QObject::parent(), f.Caption);
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

const TGridField* TCaptionedColumnsModel::FieldOfColumn(int column) const
{
    if (!sourceModel())
        return nullptr;
    // The identity proxy keeps column numbers, so the proxy column is read directly as the source
    // column to find its title.
    const QString field = sourceModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    for (const TGridField& f : m_fields)
        if (f.Field.compare(field, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

QVariant TCaptionedColumnsModel::data(const QModelIndex& index, int role) const
{
    // Only display and background are changed; the edit role passes through, so editors and
    // WriteField see the stored value.
    if (role == Qt::DisplayRole || role == Qt::BackgroundRole) {
        if (const TGridField* f = FieldOfColumn(index.column())) {
            if (role == Qt::BackgroundRole && f->Background.isValid())
                return f->Background;
            // Translated takes precedence over Format: a translated field is never
            // number-formatted.
            if (role == Qt::DisplayRole && f->Translated)
                return TFormTranslator::Translate(QObject::parent(), QIdentityProxyModel::data(index, role).toString());
            if (role == Qt::DisplayRole && !f->Format.isEmpty()) {
                const QVariant value = QIdentityProxyModel::data(index, Qt::EditRole);
                bool number = false;
                const double v = value.toDouble(&number);
                if (value.isValid() && !value.toString().isEmpty() && number)
                    return FormatFloatPattern(v, f->Format);
            }
        }
    }
    return QIdentityProxyModel::data(index, role);
}

void ShowGridFields(QTableView* view, QAbstractItemModel* source, const QVector<TGridField>& fields)
{
    // The previous proxy is detached first and deleted later, so nothing that still holds it
    // during the current event is left with a dangling pointer.
    if (auto* old = qobject_cast<TCaptionedColumnsModel*>(view->model())) {
        view->setModel(nullptr);
        old->deleteLater();
    }
    if (!source) {
        view->setModel(nullptr);
        return;
    }
    // The view is the proxy's QObject parent, so the proxy goes with the view; the source itself
    // is not owned.
    auto* proxy = new TCaptionedColumnsModel(fields, view);
    proxy->setSourceModel(source);
    view->setModel(proxy);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsMovable(true);
    // Everything is hidden first, then the chosen fields are revealed one by one; a field missing
    // from the source is skipped and takes no position.
    for (int c = 0; c < proxy->columnCount(); ++c)
        view->setColumnHidden(c, true);
    int visual = 0;
    for (const TGridField& f : fields) {
        const int c = proxy->SourceColumnOfField(f.Field);
        if (c < 0)
            continue;
        view->setColumnHidden(c, false);
        // moveSection works on visual positions: each found field moves to the next free slot, so
        // the chosen fields end at visual 0..k-1 in list order. Example: fields B, A with source
        // columns A=0, B=1: B moves from visual 1 to 0, then A, now at visual 1, stays there.
        header->moveSection(header->visualIndex(c), visual++);
        // Never narrower than its caption.
        if (f.Width > 0)
            view->setColumnWidth(c, qMax(f.Width, header->sectionSizeHint(c)));
    }
}

namespace {
// The source column of a field of the grid's captioned model, -1 when none.
int FieldColumn(QTableView* grid, const QString& field)
{
    // Null when the grid shows no TCaptionedColumnsModel, e.g. before ShowGridFields or after it
    // was given a null source.
    const auto* model = qobject_cast<const TCaptionedColumnsModel*>(grid->model());
    return model ? model->SourceColumnOfField(field) : -1;
}

// Calls show with the field's value of the current row whenever the row or the data change.
void FollowCurrentRow(QWidget* edit, QTableView* grid, const QString& field,
                      const std::function<void(const QVariant&, bool)>& show)
{
    // The column is looked up on every call rather than captured, so a reset that changes the
    // source's columns is followed.
    auto refresh = [grid, field, show] {
        const int column = FieldColumn(grid, field);
        const QModelIndex current = grid->currentIndex();
        const bool has = column >= 0 && current.isValid();
        show(has ? grid->model()->index(current.row(), column).data(Qt::EditRole) : QVariant(), has);
    };
    if (QItemSelectionModel* selection = grid->selectionModel())
        QObject::connect(selection, &QItemSelectionModel::currentRowChanged, edit, refresh);
    if (QAbstractItemModel* model = grid->model()) {
        QObject::connect(model, &QAbstractItemModel::dataChanged, edit, refresh);
        QObject::connect(model, &QAbstractItemModel::modelReset, edit, refresh);
    }
    // Called once so the edit shows the current row at once, before any signal arrives.
    refresh();
}

void WriteField(QTableView* grid, const QString& field, const QVariant& value)
{
    const int column = FieldColumn(grid, field);
    const QModelIndex current = grid->currentIndex();
    // With no current row or an unknown field, the write is dropped without notice.
    if (column >= 0 && current.isValid())
        grid->model()->setData(grid->model()->index(current.row(), column), value);
}
}  // namespace

void BindGridFieldEdit(QLineEdit* edit, QTableView* grid, const QString& field, bool upperCase)
{
    FollowCurrentRow(edit, grid, field, [edit](const QVariant& value, bool has) {
        // While the edit has focus, its text is not overwritten by the dataChanged its own write
        // causes, which would move the cursor; without a row the edit is cleared.
        if (!edit->hasFocus() || !has)
            edit->setText(value.toString());
        edit->setEnabled(has);
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, grid, field, upperCase](const QString& text) {
        // Uppercases only when needed; setText moves the cursor, so the position is restored.
        // textEdited is not emitted for setText, so this does not loop.
        if (upperCase && text != text.toUpper()) {
            const int cursor = edit->cursorPosition();
            edit->setText(text.toUpper());
            edit->setCursorPosition(cursor);
        }
        WriteField(grid, field, edit->text());
    });
}

void BindGridFieldCombo(QComboBox* combo, QTableView* grid, const QString& field)
{
    FollowCurrentRow(combo, grid, field, [combo](const QVariant& value, bool has) {
        // Signals of the combo are blocked while it is set from the data; findText gives -1 for an
        // unknown value, which leaves no entry chosen.
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(has ? combo->findText(value.toString()) : -1);
        combo->setEnabled(has);
    });
    // activated is emitted only on a user choice, so setting the index from the data never writes
    // back.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [combo, grid, field](int index) { WriteField(grid, field, combo->itemText(index)); });
}

TDBNavigator::TDBNavigator(const QString& name, int buttons, QTableView* grid, QWidget* parent)
    : QToolBar(parent), m_grid(grid)
{
    setObjectName(name);
    setIconSize(QSize(16, 16));
    // One row per button: its flag, image name, tooltip text marked for translation, and the
    // suffix of the action's object name.
    struct {
        TButton Button;
        const char* Image;
        const char* Hint;
        const char* Suffix;
    } const all[] = {
        {First, "nav-first", QT_TR_NOOP("Erster Datensatz"), "First"},
        {Prior, "nav-prior", QT_TR_NOOP("Vorheriger Datensatz"), "Prior"},
        {Next, "nav-next", QT_TR_NOOP("Nächster Datensatz"), "Next"},
        {Last, "nav-last", QT_TR_NOOP("Letzter Datensatz"), "Last"},
        {Insert, "nav-insert", QT_TR_NOOP("Datensatz einfügen"), "Insert"},
        {Delete, "nav-delete", QT_TR_NOOP("Datensatz löschen"), "Delete"},
        {Post, "nav-post", QT_TR_NOOP("Änderung speichern"), "Post"},
        {Cancel, "nav-cancel", QT_TR_NOOP("Änderung verwerfen"), "Cancel"},
    };
    for (const auto& b : all) {
        // buttons is a bit mask of TButton values; e.g. First|Next|Post = 1+4+64 = 69 gives three
        // actions, in table order.
        if (!(buttons & b.Button))
            continue;
        QAction* a = addAction(DMImages::Named(QLatin1String(b.Image)), tr(b.Hint));
        // The object name is the toolbar name plus the suffix, e.g. "navFirst" for the name "nav".
        a->setObjectName(name + QLatin1String(b.Suffix));
        m_actions.append({b.Button, a});
        switch (b.Button) {
        case First: connect(a, &QAction::triggered, this, [this] { MoveTo(0); }); break;
        case Prior:
            // Prior stops at row 0; with no current row (-1), both Prior and Next go to row 0.
            connect(a, &QAction::triggered, this, [this] { MoveTo(qMax(0, m_grid->currentIndex().row() - 1)); });
            break;
        case Next:
            connect(a, &QAction::triggered, this, [this] { MoveTo(m_grid->currentIndex().row() + 1); });
            break;
        case Last:
            connect(a, &QAction::triggered, this, [this] {
                if (m_grid->model())
                    MoveTo(FetchAllModelRows(*m_grid->model()) - 1);
            });
            break;
        case Insert: connect(a, &QAction::triggered, this, &TDBNavigator::InsertClick); break;
        case Delete: connect(a, &QAction::triggered, this, &TDBNavigator::DeleteClick); break;
        case Post: connect(a, &QAction::triggered, this, &TDBNavigator::PostClick); break;
        case Cancel: connect(a, &QAction::triggered, this, &TDBNavigator::CancelClick); break;
        }
    }
}

// Null when the button was not in the mask given to the constructor.
QAction* TDBNavigator::Action(TButton button) const
{
    for (const auto& a : m_actions)
        if (a.first == button)
            return a.second;
    return nullptr;
}

QAbstractItemModel* TDBNavigator::SourceModel() const
{
    QAbstractItemModel* model = m_grid->model();
    // Unwraps every proxy layer down to the model holding the data. Row numbers are passed
    // unchanged between the view's model and this source, which holds for identity proxies such as
    // TCaptionedColumnsModel.
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
        model = proxy->sourceModel();
    return model;
}

void TDBNavigator::MoveTo(int row)
{
    QAbstractItemModel* model = m_grid->model();
    if (!model)
        return;
    // A model that hands out its rows in blocks is asked for the next one at its end.
    while (row >= model->rowCount() && model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    // The model is still empty after fetching: there is nothing to select.
    if (model->rowCount() == 0)
        return;
    // Example: Next on the last of 10 rows asks for row 10, which becomes 9 when nothing more can
    // be fetched.
    row = qBound(0, row, model->rowCount() - 1);
    int column = m_grid->currentIndex().column();
    // The user's column is kept when it is visible; otherwise the logical column at visual
    // position 0 is used, so the current cell is never hidden.
    if (column < 0 || m_grid->isColumnHidden(column))
        column = m_grid->horizontalHeader()->logicalIndex(0);
    m_grid->setCurrentIndex(model->index(row, column));
    // The table's record pointer follows the grid. A memory table counts from 1 and a cached table
    // from 0, hence row + 1 against row.
    if (auto* mem = qobject_cast<TMemTableModel*>(SourceModel()); mem && mem->Table())
        mem->Table()->SetRecNo(row + 1);
    else if (auto* cached = qobject_cast<TCachedTableModel*>(SourceModel()); cached && cached->Table())
        cached->Table()->SetRecNo(row);
}

void TDBNavigator::InsertClick()
{
    QAbstractItemModel* source = SourceModel();
    if (!source)
        return;
    // Append followed by Post commits an empty row at once, so it shows as a grid row before
    // anything is typed.
    if (auto* mem = qobject_cast<TMemTableModel*>(source); mem && mem->Table()) {
        mem->Table()->Append();
        mem->Table()->Post();
    } else if (auto* cached = qobject_cast<TCachedTableModel*>(source); cached && cached->Table()) {
        cached->Table()->Append();
        cached->Table()->Post();
    } else {
        // If a model refuses insertRow, rowCount stays the same and MoveTo below goes to the old
        // last row.
        source->insertRow(source->rowCount());
    }
    // Goes to the last row of the view's model, where the new row is taken to be.
    MoveTo(m_grid->model()->rowCount() - 1);
}

void TDBNavigator::DeleteClick()
{
    QAbstractItemModel* source = SourceModel();
    const int row = m_grid->currentIndex().row();
    if (!source || row < 0)
        return;
    // Anything but Yes leaves the data as it is.
    if (MessageDlg(tr("Löschen"), tr("Datensatz löschen?"), TMsgDlgType::Confirmation, {Btn::Yes, Btn::No})
        != Btn::Yes)
        return;
    if (auto* mem = qobject_cast<TMemTableModel*>(source); mem && mem->Table()) {
        // The record pointer is set to the grid row before Delete, with the same 1- or 0-based
        // counting as in MoveTo.
        mem->Table()->SetRecNo(row + 1);
        mem->Table()->Delete();
    } else if (auto* cached = qobject_cast<TCachedTableModel*>(source); cached && cached->Table()) {
        cached->Table()->SetRecNo(row);
        cached->Table()->Delete();
    } else {
        source->removeRow(row);
    }
    // Stays at the same row number, which now shows the following row; MoveTo clamps it when the
    // last row was deleted and returns on an empty model.
    MoveTo(row);
}

void TDBNavigator::PostClick()
{
    QAbstractItemModel* source = SourceModel();
    // Without a source nothing happens; other models get submit, or revert in CancelClick.
    if (auto* mem = qobject_cast<TMemTableModel*>(source); mem && mem->Table())
        mem->Table()->Post();
    else if (auto* cached = qobject_cast<TCachedTableModel*>(source); cached && cached->Table())
        cached->Table()->Post();
    else if (source)
        source->submit();
}

void TDBNavigator::CancelClick()
{
    QAbstractItemModel* source = SourceModel();
    if (auto* mem = qobject_cast<TMemTableModel*>(source); mem && mem->Table())
        mem->Table()->Cancel();
    else if (auto* cached = qobject_cast<TCachedTableModel*>(source); cached && cached->Table())
        cached->Table()->Cancel();
    else if (source)
        source->revert();
}
