#include "app/FRRuleGrid.h"

#include "settings/ModalResult.h"
#include "settings/Prompt.h"
#include "taxrules/ui/MDLFibuCopyLedger.h"
#include "taxrules/CachedTable.h"

#include <QAction>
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
    const QList<QPair<const char*, QString>> actions{
        {"First", QStringLiteral("|<")}, {"Prior", QStringLiteral("<")}, {"Next", QStringLiteral(">")},
        {"Last", QStringLiteral(">|")},  {"Insert", QStringLiteral("+")}, {"Delete", QStringLiteral("-")},
        {"Post", QStringLiteral("✓")},   {"Cancel", QStringLiteral("x")}};
    for (const auto& a : actions) {
        QAction* action = bar->addAction(a.second);
        const QString name = QLatin1String(a.first);
        action->setObjectName(prefix + name);
        QObject::connect(action, &QAction::triggered, bar, [table, after, name] {
            TCachedTable* t = table();
            if (!t || !t->Active())
                return;
            if (name == QLatin1String("Cancel"))
                t->Cancel();
            else if (name == QLatin1String("Post"))
                t->Post();
            else if (name == QLatin1String("Delete")) {
                if (!t->IsEmpty() && AskYesNo(QStringLiteral("Löschen"), QStringLiteral("Datensatz löschen?")))
                    t->Delete();
            } else {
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

    BuildNavigator(Navigator, QStringLiteral("DBNavigator"), [this] { return m_table; }, [this] {
        if (m_table && m_table->RecNo() >= 0)
            Grid->selectRow(m_table->RecNo());
    });
    connect(SBAddLedgerUp, &QToolButton::clicked, this, [this] {
        if (MoveRow && m_table) {
            MoveRow(-1);
            Grid->selectRow(m_table->RecNo());
        }
    });
    connect(SBAddLedgerDown, &QToolButton::clicked, this, [this] {
        if (MoveRow && m_table) {
            MoveRow(1);
            Grid->selectRow(m_table->RecNo());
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
    model->SetColumns(fields);
    for (int i = 0; i < columns.size(); ++i)
        model->SetTitle(i, columns.at(i).Title);
    Grid->setModel(model);
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).Width > 0)
            Grid->setColumnWidth(i, columns.at(i).Width);
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!current.isValid() || !m_table || m_table->RecNo() == current.row())
            return;
        m_table->Post();
        m_table->SetRecNo(current.row());
    });
}

int TFRRuleGrid::Column(const QString& field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).Field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
