#include "erp/ui/MDLSQLshow.h"
#include <atomic>
#include <QPointer>

#include "erp/sql/ODBCStatement.h"
#include "erp/sql/SQLCont.h"
#include "erp/sql/SQLGuard.h"
#include "settings/ui/ExcelGridOutput.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/DetachedWork.h"
#include "base/Log.h"
#include "base/ui/Prompt.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTextDocument>
#include <QTimer>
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

// A count as the German window writes it ("10.000").
QString Count(qsizetype n)
{
    return QLocale(QLocale::German).toString(qlonglong(n));
}

const QString cRefused = QStringLiteral("Nur \"Select\" Statements sind erlaubt.");

QString RefusalText(const QString& cause)
{
    return cause.isEmpty() ? cRefused : cRefused + QStringLiteral("\nNicht erlaubt: ") + cause;
}

// What the statement's thread hands back.
struct TDebugRun {
    QStringList Columns;
    QVector<QVector<QVariant>> Rows;
    bool Ok = false;
    bool Cut = false;      // there were more rows than the cap
    bool CutAtBytes = false; // the rows kept would have grown beyond the byte limit
    QString Refusal;       // the exact text for the driver was refused: the cause
    bool Refused = false;
    QString Error;         // the message for the user ("MSQuery - ...")
};

// Runs on the statement's thread: a connection of its own, the transaction that
// is rolled back, at most `maxRows` rows. Nothing here touches the window.
// About the memory a value takes when kept.
qint64 ValueBytes(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return qint64(sizeof(QVariant)) + 2 * qint64(value.toString().size());
    case QMetaType::QByteArray:
        return qint64(sizeof(QVariant)) + value.toByteArray().size();
    default:
        return qint64(sizeof(QVariant));
    }
}

void RunDebugStatement(const TMSSQLParam& param, const QString& sql, int timeoutSeconds, int maxRows,
                       qint64 maxBytes, const std::shared_ptr<TODBCCanceller>& canceller, TDebugRun* run)
{
    TSQLCont query(param, QStringLiteral("MSQuery"), false, false);
    query.SetTypedStatement(timeoutSeconds, canceller);
    if (!query.Connect()) {
        run->Error = QStringLiteral("DBConnect: ") + query.Label() + QStringLiteral(" - ") + query.LastError();
        return;
    }
    // Whatever the statement does is undone: the transaction is rolled back. Not
    // on the stand-in: inside a transaction its driver reads the whole result
    // into memory before the first row, and SQLite reads a SELECT in a
    // transaction of its own anyway.
    if (!query.IsSQLite() && !query.StartTransaction()) {
        run->Error = query.Label() + QStringLiteral(" - ") + query.LastError();
        return;
    }
    query.AddSQL(sql);
    try {
        query.OpenWithoutMessage();
    } catch (const ESQLContError& e) {
        if (e.ClassName() == QLatin1String("EGuardError")) {
            run->Refused = true;
            run->Refusal = e.Message().section(QStringLiteral(": "), 1);
        } else {
            run->Error = query.Label() + QStringLiteral(" - ") + e.Text();
        }
        query.Rollback();
        return;
    }
    const QSqlRecord columns = query.Record();
    for (int c = 0; c < columns.count(); ++c)
        run->Columns << columns.fieldName(c);
    qint64 bytes = 0;
    for (; !query.Eof() && !canceller->Cancelled(); query.Next()) {
        if (run->Rows.size() >= maxRows) {
            run->Cut = true;
            break;
        }
        const QSqlRecord row = query.Record();
        QVector<QVariant> values;
        values.reserve(row.count());
        qint64 rowBytes = 0;
        for (int c = 0; c < row.count(); ++c) {
            values << row.value(c);
            rowBytes += ValueBytes(values.back());
        }
        // Rows are few but may be large (a text of many MB each): the result is
        // also cut where the rows kept would outgrow the byte limit.
        if (bytes + rowBytes > maxBytes) {
            run->CutAtBytes = true;
            break;
        }
        bytes += rowBytes;
        run->Rows << std::move(values);
    }
    if (!query.LastError().isEmpty())
        run->Error = query.Label() + QStringLiteral(" - ") + query.LastError();
    run->Ok = run->Error.isEmpty() && !canceller->Cancelled();
    query.Close();
    query.Rollback();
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
    BitBtnAbort = Button(QStringLiteral("Abbrechen"), "BitBtnAbort", this);
    BitBtnAbort->setEnabled(false);
    LStatus = new QLabel(this);
    LStatus->setObjectName(QStringLiteral("LStatus"));
    SBAmaSettlement = Button(QStringLiteral("Amazon Settlem."), "SBAmaSettlement", this);
    SBTableStorage = Button(QStringLiteral("Tabellenspeicher"), "SBTableStorage", this);
    SBPaymentOverview = Button(QStringLiteral("Zahlungsübersicht 1 Jahr"), "SBPaymentOverview", this);
    BitBtn1 = Button(QStringLiteral("Schließen"), "BitBtn1", this);
    for (QPushButton* b : {BitBtn2, BitBtnAbort, SBAmaSettlement, SBTableStorage, SBPaymentOverview})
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
    // What the last statement came to: running, rows, cut at the cap, cancelled.
    LStatus->setWordWrap(true);
    main->addWidget(LStatus);
    MSQL = new QPlainTextEdit(this);
    MSQL->setObjectName(QStringLiteral("MSQL"));
    MSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    main->addWidget(MSQL, 1);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtnAbort, &QPushButton::clicked, this, &TMDLSQLshow::BitBtnAbortClick);
    connect(SBAmaSettlement, &QPushButton::clicked, this, &TMDLSQLshow::SBAmaSettlementClick);
    connect(SBTableStorage, &QPushButton::clicked, this, &TMDLSQLshow::SBTableStorageClick);
    connect(SBPaymentOverview, &QPushButton::clicked, this, &TMDLSQLshow::SBPaymentOverviewClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(TBExcelExport, &QToolButton::clicked, this, &TMDLSQLshow::TBExcelExportClick);
    m_abandonTimer = new QTimer(this);
    m_abandonTimer->setSingleShot(true);
    connect(m_abandonTimer, &QTimer::timeout, this, [this] {
        if (m_work)
            m_work->Abandon();
    });
    FormCreate();
}

TMDLSQLshow::~TMDLSQLshow()
{
    // Closed while a statement runs (its parent going): the statement's thread runs out alone.
    if (m_canceller)
        m_canceller->Cancel();
    if (m_work)
        m_work->Abandon();
}

void TMDLSQLshow::FormCreate()
{
    for (QPushButton* b : {SBAmaSettlement, SBTableStorage, SBPaymentOverview})
        b->setEnabled(false);
    // Each statement runs on a connection of its own, opened on its thread.
    m_param = std::make_unique<TMSSQLParam>(GlobalLocal ? GlobalLocal->JTL->SQLServer : TMSSQLParam());
    for (QPushButton* b : {SBAmaSettlement, SBTableStorage, SBPaymentOverview})
        b->setEnabled(true);
}

bool TMDLSQLshow::IsReadOnlyStatement(const QStringList& lines)
{
    return TSQLGuard::IsReadOnlyStatement(lines.join(QLatin1Char('\n')));
}

void TMDLSQLshow::SetLimits(int timeoutMilliseconds, int maxRows, qint64 maxBytes)
{
    m_timeoutMilliseconds = timeoutMilliseconds;
    m_maxRows = maxRows;
    m_maxBytes = maxBytes;
}

void TMDLSQLshow::SetRunning(bool running)
{
    m_running = running;
    for (QWidget* w : std::initializer_list<QWidget*>{BitBtn2, SBAmaSettlement, SBTableStorage, SBPaymentOverview,
                                                      TBExcelExport})
        w->setEnabled(!running);
    MSQL->setReadOnly(running);
    BitBtnAbort->setEnabled(running);
}

void TMDLSQLshow::BitBtnAbortClick()
{
    if (!m_running || !m_canceller)
        return;
    m_canceller->Cancel();
    // A statement ends soon after its cancel. A connection that is still being
    // made does not heed it: after a moment its thread is left to run out alone.
    if (m_work && !m_abandonTimer->isActive())
        m_abandonTimer->start(m_abandonMilliseconds);
}

void TMDLSQLshow::reject()
{
    // The statement stops, and the window closes at once: its thread cleans up alone.
    BitBtnAbortClick();
    if (m_work)
        m_work->Abandon();
    QDialog::reject();
}

// The columns and rows of a statement's result into the grid's model.
static void FillRows(QStandardItemModel& model, const TDebugRun& run)
{
    model.setColumnCount(int(run.Columns.size()));
    model.setHorizontalHeaderLabels(run.Columns);
    for (const QVector<QVariant>& values : std::as_const(run.Rows)) {
        QList<QStandardItem*> items;
        for (const QVariant& value : values) {
            auto* item = new QStandardItem;
            item->setData(value, Qt::EditRole);
            items << item;
        }
        model.appendRow(items);
    }
}

// The status line after a result: the rows shown, and whether a limit cut them.
static QString RowsStatus(const TDebugRun& run, int maxRows, qint64 maxBytes)
{
    if (run.CutAtBytes)
        return QStringLiteral("Nur die ersten %1 Zeilen werden gezeigt: sie füllen die Grenze von %2 MB; "
                              "die Abfrage hat weitere.")
            .arg(Count(run.Rows.size()), Count(maxBytes / (1024 * 1024)));
    if (run.Cut)
        return QStringLiteral("Nur die ersten %1 Zeilen werden gezeigt; die Abfrage hat weitere.").arg(Count(maxRows));
    return QStringLiteral("%1 Zeilen").arg(Count(run.Rows.size()));
}

bool TMDLSQLshow::BitBtn2Click()
{
    if (m_running)
        return false;
    Datasource->clear();
    LStatus->clear();
    // The length is looked at before the text is read or checked.
    if (MSQL->document()->characterCount() > kMaxStatementChars + 1) {
        LStatus->setText(QStringLiteral("Nicht ausgeführt."));
        MessageDlg(QStringLiteral("SQL Query"),
                   QStringLiteral("Die Anweisung ist zu lang (höchstens %1 Zeichen).").arg(Count(kMaxStatementChars)),
                   TMsgDlgType::Information, {Btn::OK});
        return false;
    }
    const QString sql = MSQL->toPlainText();
    // A three-part name may name the ERP's database only. A data source does not
    // tell its database before it is connected: there none passes.
    const TSQLGuardVerdict verdict = TSQLGuard::Check(
        sql, m_param->ServerType == TServerType::ODBC ? QString() : m_param->Database.trimmed());
    if (!verdict.Allowed) {
        LStatus->setText(QStringLiteral("Nicht ausgeführt."));
        MessageDlg(QStringLiteral("SQL Query"), RefusalText(verdict.Cause), TMsgDlgType::Information, {Btn::OK});
        return false;
    }

    m_canceller = std::make_shared<TODBCCanceller>();
    auto run = std::make_shared<TDebugRun>();
    const TMSSQLParam param = *m_param;
    const int timeoutSeconds = (m_timeoutMilliseconds + 999) / 1000;
    const int maxRows = m_maxRows;
    const qint64 maxBytes = m_maxBytes;
    const std::shared_ptr<TODBCCanceller> canceller = m_canceller;
    SetRunning(true);
    LStatus->setText(QStringLiteral("Die Abfrage läuft …"));

    // The statement's thread holds copies and shared pointers only: when it does
    // not end on the cancel (a connection whose server never answers), the window
    // lets it run out alone and is free at once.
    TDetachedWork work([param, sql, timeoutSeconds, maxRows, maxBytes, canceller, run] {
        RunDebugStatement(param, sql, timeoutSeconds, maxRows, maxBytes, canceller, run.get());
    });
    m_work = &work;
    bool timedOut = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, [&] {
        timedOut = true;
        BitBtnAbortClick();
    });
    // No time limit at 0.
    if (m_timeoutMilliseconds > 0)
        timeout.start(m_timeoutMilliseconds);
    // The window goes on taking events ("Abbrechen", repainting) while it runs;
    // it may be closed meanwhile.
    QPointer<TMDLSQLshow> self(this);
    work.Wait();
    timeout.stop();
    // Ended by the program's quit: the statement is stopped, not waited for.
    if (!work.Finished())
        canceller->Cancel();
    if (!self)
        return false;
    m_work = nullptr;
    m_abandonTimer->stop();
    // Only a thread that ended has handed its result over.
    const bool finished = work.Finished();
    const bool cancelled = canceller->Cancelled() || !finished;
    SetRunning(false);

    if (finished && run->Refused) {
        LStatus->setText(QStringLiteral("Nicht ausgeführt."));
        MessageDlg(QStringLiteral("SQL Query"), RefusalText(run->Refusal), TMsgDlgType::Information, {Btn::OK});
        return false;
    }
    if (cancelled) {
        LStatus->setText(timedOut ? QStringLiteral("Abgebrochen: Zeitlimit von %1 s überschritten.").arg(timeoutSeconds)
                                  : QStringLiteral("Abgebrochen."));
        WriteLog(QStringLiteral("MSQuery - ") + LStatus->text());
        return false;
    }
    if (!run->Error.isEmpty()) {
        LStatus->setText(QStringLiteral("Fehler."));
        WriteLog(run->Error);
        AskByPrompt({QString(), run->Error, TMsgDlgType::Custom});
        return false;
    }
    FillRows(*Datasource, *run);
    DBGMSSQL->resizeColumnsToContents();
    LStatus->setText(RowsStatus(*run, maxRows, maxBytes));
    return run->Ok;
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
