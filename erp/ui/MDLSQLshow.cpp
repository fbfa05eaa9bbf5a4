#include "erp/ui/MDLSQLshow.h"

#include "erp/SQLCont.h"
#include "erp/SQLGuard.h"
#include "settings/base/ui/ExcelGridExport.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/base/ui/Prompt.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlField>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QHeaderView>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QPushButton* Button(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

}

TMDLSQLshow::TMDLSQLshow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLSQLshow"));
    setWindowTitle(QStringLiteral("Debug SQL"));
    resize(900, 600);
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    BitBtn2 = Button(QStringLiteral("SQL Ausführen"), "BitBtn2", this);
    SBAmaSettlement = Button(QStringLiteral("Amazon Settlem."), "SBAmaSettlement", this);
    SBTableStorage = Button(QStringLiteral("Tabellenspeicher"), "SBTableStorage", this);
    SBPaymentOverview = Button(QStringLiteral("Zahlungsübersicht 1 Jahr"), "SBPaymentOverview", this);
    BitBtn1 = Button(QStringLiteral("Schließen"), "BitBtn1", this);
    for (QPushButton* b : {BitBtn2, SBAmaSettlement, SBTableStorage, SBPaymentOverview})
        top->addWidget(b);
    top->addStretch(1);
    top->addWidget(BitBtn1);
    main->addLayout(top);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar1"));
    TBExcelExport = new QToolButton(ToolBar);
    TBExcelExport->setObjectName(QStringLiteral("TBExcelExport"));
    TBExcelExport->setText(QStringLiteral("Excel"));
    TBExcelExport->setToolTip(QStringLiteral("Ergebnis in Excel exportieren"));
    ToolBar->addWidget(TBExcelExport);
    main->addWidget(ToolBar);

    Datasource = new QStandardItemModel(this);
    Datasource->setObjectName(QStringLiteral("Datasource"));
    DBGMSSQL = new QTableView(this);
    DBGMSSQL->setObjectName(QStringLiteral("DBGMSSQL"));
    DBGMSSQL->setModel(Datasource);
    DBGMSSQL->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGMSSQL->verticalHeader()->setDefaultSectionSize(20);
    main->addWidget(DBGMSSQL, 3);
    MSQL = new QPlainTextEdit(this);
    MSQL->setObjectName(QStringLiteral("MSQL"));
    MSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    main->addWidget(MSQL, 1);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(SBAmaSettlement, &QPushButton::clicked, this, &TMDLSQLshow::SBAmaSettlementClick);
    connect(SBTableStorage, &QPushButton::clicked, this, &TMDLSQLshow::SBTableStorageClick);
    connect(SBPaymentOverview, &QPushButton::clicked, this, &TMDLSQLshow::SBPaymentOverviewClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(TBExcelExport, &QToolButton::clicked, this, &TMDLSQLshow::TBExcelExportClick);
    FormCreate();
}

TMDLSQLshow::~TMDLSQLshow() = default;

void TMDLSQLshow::FormCreate()
{
    for (QPushButton* b : {SBAmaSettlement, SBTableStorage, SBPaymentOverview})
        b->setEnabled(false);
    m_query = std::make_unique<TSQLCont>(GlobalLocal ? GlobalLocal->JTL->SQLServer : TMSSQLParam(),
                                         QStringLiteral("MSQuery"), false, true);
    for (QPushButton* b : {SBAmaSettlement, SBTableStorage, SBPaymentOverview})
        b->setEnabled(true);
}

bool TMDLSQLshow::IsReadOnlyStatement(const QStringList& lines)
{
    return TSQLGuard::IsReadOnlyStatement(lines.join(QLatin1Char('\n')));
}

bool TMDLSQLshow::BitBtn2Click()
{
    m_query->Close();
    m_query->ClearSQL();
    Datasource->clear();
    const QStringList lines = MSQL->toPlainText().split(QLatin1Char('\n'));
    if (!IsReadOnlyStatement(lines)) {
        MessageDlg(QStringLiteral("SQL Query"), QStringLiteral("Nur \"Select\" Statements sind erlaubt."),
                   TMsgDlgType::Information, {Btn::OK});
        return false;
    }
    for (const QString& line : lines)
        m_query->AddSQL(line);

    // Whatever the statement does, it is undone: the transaction is rolled back.
    if (!m_query->StartTransaction()) {
        m_query->Open(); // shows why there is no connection
        return false;
    }
    bool ok = m_query->Open();
    if (ok) {
        const QSqlRecord columns = m_query->Record();
        QStringList titles;
        for (int c = 0; c < columns.count(); ++c)
            titles << columns.fieldName(c);
        Datasource->setColumnCount(int(titles.size()));
        Datasource->setHorizontalHeaderLabels(titles);
        for (; !m_query->Eof(); m_query->Next()) {
            const QSqlRecord row = m_query->Record();
            QList<QStandardItem*> items;
            for (int c = 0; c < row.count(); ++c) {
                auto* item = new QStandardItem;
                item->setData(row.value(c), Qt::EditRole);
                items << item;
            }
            Datasource->appendRow(items);
        }
        DBGMSSQL->resizeColumnsToContents();
    }
    m_query->Close();
    m_query->Rollback();
    return ok;
}

void TMDLSQLshow::SetLines(const QStringList& lines)
{
    MSQL->setPlainText(lines.join(QLatin1Char('\n')));
}

void TMDLSQLshow::SBPaymentOverviewClick()
{
    SetLines({QStringLiteral("select zart.cName, count(*) as anzahl  from tZahlungsart as zart"),
              QStringLiteral("join tZahlung as za on za.kZahlungsart = zart.kZahlungsart"),
              QStringLiteral("where (za.dDatum > (getdate() - 365))"), QStringLiteral("group by zart.cName")});
}

void TMDLSQLshow::SBTableStorageClick()
{
    SetLines({QStringLiteral("SELECT t.NAME AS TableName, s.Name AS SchemaName, p.rows AS RowCounts,"),
              QStringLiteral("SUM(a.total_pages) * 8 AS TotalSpaceKB,"),
              QStringLiteral("SUM(a.used_pages) * 8 AS UsedSpaceKB,"),
              QStringLiteral("(SUM(a.total_pages) - SUM(a.used_pages)) * 8 AS UnusedSpaceKB"),
              QStringLiteral("FROM sys.tables t"), QStringLiteral("INNER JOIN sys.indexes i ON t.OBJECT_ID = i.object_id"),
              QStringLiteral("INNER JOIN sys.partitions p ON i.object_id = p.OBJECT_ID AND i.index_id = p.index_id"),
              QStringLiteral("INNER JOIN sys.allocation_units a ON p.partition_id = a.container_id"),
              QStringLiteral("LEFT OUTER JOIN sys.schemas s ON t.schema_id = s.schema_id"),
              QStringLiteral("WHERE (t.NAME NOT LIKE 'dt%')"), QStringLiteral("AND (t.is_ms_shipped = 0)"),
              QStringLiteral("AND (i.OBJECT_ID > 255)"), QStringLiteral("GROUP BY t.Name, s.Name, p.Rows"),
              QStringLiteral("ORDER BY TotalSpaceKB desc")});
}

void TMDLSQLshow::SBAmaSettlementClick()
{
    SetLines({QStringLiteral("select (select top 1 MarketplaceName from pf_amazon_settlementpos as amasp"),
              QStringLiteral("where (amasp.SettlementID = amas.SettlementID) and (MarketplaceName <> '')) as "
                             "MarketPlace,"),
              QStringLiteral("*"), QStringLiteral("from pf_amazon_settlement as amas"),
              QStringLiteral("where (SettlementStartDate >= '01.12.2020') and (SettlementStartDate < '01.01.2021')")});
}

void TMDLSQLshow::TBExcelExportClick()
{
    ExportGridToExcel(DBGMSSQL, true, false, QString(), QStringLiteral("#.##0,00"), QString(), nullptr, 1, 2, false);
}
