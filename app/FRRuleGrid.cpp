/*
 * Edits the records of a TCachedTable in two views: a table view that lists the rows, and a grid
 * of field editors below it for the current record. Bind attaches the table and model, and the
 * Add* methods place editors that write user input through WriteField into the current record.
 * ShowDetail fills all editors from the record. While it runs, m_showing makes WriteField ignore
 * the change signals it causes. Selecting a row, the navigator toolbar and the up and down buttons
 * all move the table's record first and then call ShowDetail. The file also holds helpers for
 * copying from a client, the navigator and the rule VAT rates.
 */
#include "app/FRRuleGrid.h"

#include "settings/ui/ProgramReadSettings.h"
#include "base/ui/DMImages.h"

#include "erp/reader/COMJTL.h"
#include "base/Formats.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "taxrules/ui/MDLFibuCopyLedger.h"
#include "taxrules/CachedTable.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

int AskCopyFromClient(QWidget* owner, const QString& clientList, int clientListFormat)
{
    TMDLFibuCopyLedger dialog(owner);
    dialog.LoadClients(clientList, clientListFormat);
    // Returns 0 if the dialog is cancelled, if no client with an id above 0 is chosen, or if the
    // confirmation is declined. Otherwise it returns the chosen client's id.
    if (dialog.exec() != mrOk || dialog.SelectedClient() <= 0)
        return 0;
    if (MessageDlg(QStringLiteral("FiBu"),
                   QStringLiteral("Wollen Sie wirklich die Kontenzuordnung\raus dem Mandant <%1> kopieren?")
                       .arg(dialog.SelectedClientName()),
                   TMsgDlgType::Confirmation, {Btn::Yes, Btn::No})
        != Btn::Yes)
        return 0;
    return dialog.SelectedClient();
}

void BuildNavigator(QToolBar* bar, const QString& prefix, std::function<TCachedTable*()> table,
                    std::function<void()> after)
{
    // The pictures and hints of the grid navigators.
    struct TAction {
        const char* Name;
        const char* Image;
        const char* Hint;
    };
    const TAction actions[] = {{"First", "nav-first", "Erster Datensatz"},
                               {"Prior", "nav-prior", "Vorheriger Datensatz"},
                               {"Next", "nav-next", "Nächster Datensatz"},
                               {"Last", "nav-last", "Letzter Datensatz"},
                               {"Insert", "nav-insert", "Datensatz einfügen"},
                               {"Delete", "nav-delete", "Datensatz löschen"},
                               {"Post", "nav-post", "Änderung speichern"},
                               {"Cancel", "nav-cancel", "Änderung verwerfen"}};
    bar->setIconSize(QSize(16, 16));
    for (const TAction& a : actions) {
        // Eight actions in a fixed order. The object name is the prefix followed by the action
        // name, for example "DBNavigatorFirst".
        QAction* action = bar->addAction(DMImages::Named(QLatin1String(a.Image)), QString::fromUtf8(a.Hint));
        const QString name = QLatin1String(a.Name);
        action->setObjectName(prefix + name);
        QObject::connect(action, &QAction::triggered, bar, [table, after, name] {
            // The table is fetched at click time, so the navigator can be built before Bind and
            // follows whatever table is bound later.
            TCachedTable* t = table();
            // With no table or an inactive one, the click does nothing and after is not called.
            if (!t || !t->Active())
                return;
            if (name == QLatin1String("Cancel"))
                t->Cancel();
            else if (name == QLatin1String("Post"))
                t->Post();
            else if (name == QLatin1String("Delete")) {
                // On an empty table, or if the question is declined, nothing is deleted, but after
                // still runs.
                if (!t->IsEmpty() && AskYesNo(QStringLiteral("Löschen"), QStringLiteral("Datensatz löschen?")))
                    t->Delete();
            } else {
                // Moving and inserting first post any pending edit. "Insert" falls through to
                // Append.
                t->Post();
                if (name == QLatin1String("First"))
                    t->First();
                else if (name == QLatin1String("Prior"))
                    t->Prior();
                else if (name == QLatin1String("Next"))
                    t->Next();
                else if (name == QLatin1String("Last"))
                    t->Last();
                else
                    t->Append();
            }
            if (after)
                after();
        });
    }
    // Sized to fit all eight actions, so none is pushed into the toolbar's overflow.
    bar->setMinimumWidth(bar->sizeHint().width());
}

TFRRuleGrid::TFRRuleGrid(const QString& divider, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* title = new QLabel(divider, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    top->addWidget(title);
    Navigator = new QToolBar(this);
    Navigator->setObjectName(QStringLiteral("DBNavigator"));
    top->addWidget(Navigator);
    top->addStretch(1);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout();
    Buttons = new QVBoxLayout();
    SBAddLedgerUp = new QToolButton(this);
    SBAddLedgerUp->setObjectName(QStringLiteral("SBAddLedgerUp"));
    SBAddLedgerUp->setText(QStringLiteral("▲"));
    SBAddLedgerUp->setToolTip(QStringLiteral("Zeile nach oben verschieben"));
    SBAddLedgerDown = new QToolButton(this);
    SBAddLedgerDown->setObjectName(QStringLiteral("SBAddLedgerDown"));
    SBAddLedgerDown->setText(QStringLiteral("▼"));
    SBAddLedgerDown->setToolTip(QStringLiteral("Zeile nach unten verschieben"));
    Buttons->addWidget(SBAddLedgerUp);
    Buttons->addWidget(SBAddLedgerDown);
    Buttons->addStretch(1);
    middle->addLayout(Buttons);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("DBGAddLedger"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    middle->addWidget(Grid, 1);
    layout->addLayout(middle, 1);
    Edits = new QGridLayout();
    layout->addLayout(Edits);

    // After a navigator action, this selects the table's current row and refreshes the editors.
    // That selection change reaches the currentRowChanged handler in Bind with the same row, so
    // the handler returns early.
    BuildNavigator(Navigator, QStringLiteral("DBNavigator"), [this] { return m_table; }, [this] {
        if (m_table && m_table->RecNo() >= 0)
            Grid->selectRow(m_table->RecNo());
        ShowDetail();
    });
    for (const auto& [button, direction] : {std::pair{SBAddLedgerUp, -1}, std::pair{SBAddLedgerDown, 1}})
        connect(button, &QToolButton::clicked, this, [this, direction] {
            // Does nothing until a MoveRow callback is set and a table is bound. The direction is
            // -1 for up and 1 for down.
            if (MoveRow && m_table) {
                MoveRow(direction);
                Grid->selectRow(m_table->RecNo());
                ShowDetail();
            }
        });
}

TFRRuleGrid::~TFRRuleGrid()
{
    Grid->setModel(nullptr);
}

void TFRRuleGrid::Bind(TCachedTable* table, TCachedTableModel* model, const QVector<TRuleColumn>& columns)
{
    m_table = table;
    m_columns = columns;
    QStringList fields;
    for (const TRuleColumn& c : columns)
        fields << c.Field;
    // The model shows the bound fields in the order of columns, so column i of the view is
    // columns[i].
    model->SetColumns(fields);
    for (int i = 0; i < columns.size(); ++i)
        model->SetTitle(i, columns.at(i).Title);
    model->SetTranslatedFields(TranslatedRuleFields());
    Grid->setModel(model);
    // Never narrower than the title.
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).Width > 0)
            Grid->setColumnWidth(i, qMax(columns.at(i).Width, Grid->horizontalHeader()->sectionSizeHint(i)));
    // The selection model exists only once setModel has run, so the connection has to be made
    // after it.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        // When the row already matches the table's record, as after a navigator move, nothing is
        // posted or reloaded.
        if (!current.isValid() || !m_table || m_table->RecNo() == current.row())
            return;
        // Posting first keeps the edit of the row being left before the record changes.
        m_table->Post();
        m_table->SetRecNo(current.row());
        ShowDetail();
    });
    ShowDetail();
}

int TFRRuleGrid::Column(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).Field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    // The match is case-insensitive. A field not bound to any column gives -1.
    return -1;
}

void TFRRuleGrid::PlaceEdit(int row, int col, const QString& label, TFieldEdit edit)
{
    if (!label.isEmpty()) {
        edit.Label = new QLabel(label, this);
        // Each logical column takes two grid columns: the label at col*2 and the editor at
        // col*2+1. For example, col 1 puts the label in column 2 and the editor in column 3. With
        // an empty label no label widget is created.
        Edits->addWidget(edit.Label, row, col * 2);
    }
    Edits->addWidget(edit.Widget, row, col * 2 + 1);
    m_edits.append(edit);
}

QLineEdit* TFRRuleGrid::AddLineEdit(int row, int col, const QString& label, const QString& field, const char* name,
                                    int maxLength)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    // A maxLength of 0 or less keeps the line edit's own limit.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    PlaceEdit(row, col, label, {field, e});
    // textEdited fires only on user input, not on the setText calls in ShowDetail.
    connect(e, &QLineEdit::textEdited, this, [this, field](const QString& text) { WriteField(field, text); });
    return e;
}

QStringList TranslatedRuleFields()
{
    return {QStringLiteral("USTID"),     QStringLiteral("LUSTID"),    QStringLiteral("LDOCTYPE"),
            QStringLiteral("COUNTRY"),   QStringLiteral("TAXISO"),    QStringLiteral("SOURCEISO"),
            QStringLiteral("TARGETISO")};
}

QComboBox* TFRRuleGrid::AddComboEdit(int row, int col, const QString& label, const QString& field, const char* name,
                                     bool editable)
{
    auto* c = new QComboBox(this);
    c->setObjectName(QLatin1String(name));
    c->setEditable(editable);
    PlaceEdit(row, col, label, {field, c});
    // currentTextChanged also fires when ShowDetail sets the text; WriteField ignores it then
    // because m_showing is set.
    connect(c, &QComboBox::currentTextChanged, this, [this, field](const QString& text) { WriteField(field, text); });
    return c;
}

QComboBox* TFRRuleGrid::AddNumberCombo(int row, int col, const QString& label, const QString& field, const char* name)
{
    auto* c = new QComboBox(this);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    PlaceEdit(row, col, label, {field, c, nullptr, TEditKind::Number});
    connect(c, &QComboBox::currentTextChanged, this, [this, field](const QString& text) {
        bool ok = false;
        // A decimal comma is accepted: "7,5" writes 7.5. Text that does not parse, such as an
        // empty field while typing, writes nothing.
        const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok)
            WriteField(field, value);
    });
    return c;
}

QComboBox* TFRRuleGrid::AddLookupCombo(int row, int col, const QString& label, const QString& field, const char* name,
                                       const TLookupTable& lookup)
{
    auto* c = new QComboBox(this);
    c->setObjectName(QLatin1String(name));
    for (int i = 0; i < lookup.Count(); ++i)
        c->addItem(lookup.NameAt(i), lookup.IdAt(i));
    PlaceEdit(row, col, label, {field, c, nullptr, TEditKind::Lookup});
    // activated fires only on a user's choice, and it writes the chosen item's id.
    connect(c, &QComboBox::activated, this, [this, c, field](int index) { WriteField(field, c->itemData(index)); });
    return c;
}

QCheckBox* TFRRuleGrid::AddCheckEdit(int row, int col, const QString& caption, const QString& field, const char* name,
                                     const QVariant& on, const QVariant& off)
{
    auto* c = new QCheckBox(caption, this);
    c->setObjectName(QLatin1String(name));
    PlaceEdit(row, col, QString(), {field, c, nullptr, TEditKind::Check, on, off});
    // Writes the on value when checked and the off value when unchecked, whatever type those
    // values have.
    connect(c, &QCheckBox::clicked, this, [this, field, on, off](bool checked) { WriteField(field, checked ? on : off); });
    return c;
}

QLabel* TFRRuleGrid::LabelOf(QWidget* edit) const
{
    for (const TFieldEdit& e : m_edits)
        if (e.Widget == edit)
            return e.Label;
    // Returns null for an editor that was never placed, or that was placed without a label.
    return nullptr;
}

void TFRRuleGrid::WriteField(const QString& field, const QVariant& value)
{
    // This ignores writes while ShowDetail fills the editors, when no active table is bound, and
    // for fields the table lacks.
    if (m_showing || !m_table || !m_table->Active() || m_table->FieldIndex(field) < 0)
        return;
    // In browse state a write needs a current record and a successful Edit(). In other states the
    // value is written straight into the record being edited.
    if (m_table->State() == TCachedTable::TState::Browse && (m_table->IsEmpty() || !m_table->Edit()))
        return;
    m_table->FieldByName(field).SetValue(value);
}

void TFRRuleGrid::ShowDetail()
{
    // The rollback restores the previous value of m_showing on return, even when calls are nested.
    const QScopedValueRollback<bool> showing(m_showing, true);
    const bool has = m_table && m_table->Active() && m_table->RecNo() >= 0 && !m_table->IsEmpty();
    for (const TFieldEdit& e : std::as_const(m_edits)) {
        // Without a current record every editor gets a null value: empty text, no selected item,
        // or unchecked.
        const QVariant value = has && m_table->FieldIndex(e.Field) >= 0 ? m_table->FieldByName(e.Field).Value() : QVariant();
        switch (e.Kind) {
        case TEditKind::Text:
            if (auto* line = qobject_cast<QLineEdit*>(e.Widget))
                line->setText(value.toString());
            else if (auto* combo = qobject_cast<QComboBox*>(e.Widget))
                combo->setCurrentText(value.toString());
            break;
        case TEditKind::Number: {
            auto* combo = static_cast<QComboBox*>(e.Widget);
            combo->setCurrentText(value.isNull() ? QString() : FormatFloatDE(value.toDouble(), 1, false));
            break;
        }
        case TEditKind::Lookup: {
            auto* combo = static_cast<QComboBox*>(e.Widget);
            combo->setCurrentIndex(value.isNull() ? -1 : combo->findData(value.toInt()));
            break;
        }
        case TEditKind::Check: {
            auto* check = static_cast<QCheckBox*>(e.Widget);
            // Checked when the value matches the on value as text, ignoring case (for example "j"
            // against "J"), or when both are booleans with the same value.
            check->setChecked(value.toString().compare(e.On.toString(), Qt::CaseInsensitive) == 0
                              || (value.typeId() == QMetaType::Bool && value.toBool() == e.On.toBool()));
            break;
        }
        }
        // Editors are disabled whenever there is no current record to write to.
        e.Widget->setEnabled(has);
    }
}

QStringList TFRRuleGrid::RuleVatRates()
{
    QStringList rates;
    if (!GlobalLocal)
        return rates;
    // Rates are read from JTL only when its OrderLedger is 0. Otherwise the DATEV sales rates are
    // used, each divided by ten. With neither source the list is empty.
    if (GlobalLocal->JTL && GlobalLocal->JTL->OrderLedger == 0) {
        TCOMJTL reader(ProgramReadSettings());
        reader.Tell = &AskByPrompt;
        rates = reader.GetVatRates();
    } else if (GlobalLocal->DATEV) {
        for (const auto& rate : GlobalLocal->DATEV->Sales.Rates)
            rates << QString::number(rate.Vat / 10);
    }
    return rates;
}
