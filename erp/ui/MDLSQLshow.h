#pragma once
#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolBar;
class QToolButton;
class TDetachedWork;
class QTimer;
class TODBCCanceller;
struct TMSSQLParam;

// "Debug SQL": lets a support person run reading statements against the ERP
// database and look at the result, with three prepared statements and an export
// of the result to Excel.
//
// A statement longer than kMaxStatementChars is refused before anything else
// looks at it; then only a single reading statement runs (TSQLGuard, on the
// typed text and again on the exact text that goes to the driver). It runs on a
// thread of its own, on a connection of its own (on SQL Server inside a
// transaction that is always rolled back), while the window goes on taking
// events: "Abbrechen" stops
// it (SQLCancel), and so does the time-out; at most the row cap of rows are
// fetched, and no more than about kMaxBytes of them; the window says so when it
// cuts. A connection that does not come ends at the ERP connection's login
// time-out; "Abbrechen", the time-out and closing do not wait for it (its thread
// is left to run out alone), and neither does the program's end. On SQL Server the session
// neither waits for the ERP's locks nor takes any for reading.
class TMDLSQLshow : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLSQLshow(QWidget* parent = nullptr);
    ~TMDLSQLshow() override;

    static constexpr qsizetype kMaxStatementChars = 100000;
    static constexpr int kTimeoutSeconds = 60;
    static constexpr int kMaxRows = 10000;
    // The rows kept of a result take at most about this much memory.
    static constexpr qint64 kMaxBytes = qint64(64) * 1024 * 1024;
    // After "Abbrechen" (or the time-out, or closing) a statement's thread that
    // has not ended (a connection being made heeds no cancel) is left to run
    // out alone after this long.
    static constexpr int kAbandonMilliseconds = 2000;

    // Runs the memo's statement and shows its rows; false when it was refused,
    // failed, was cancelled or ran out of time. Events go on being handled
    // while it runs.
    bool BitBtn2Click();
    // "Abbrechen": stops the running statement.
    void BitBtnAbortClick();
    bool Running() const { return m_running; }
    // Other limits than the usual ones (time-out in milliseconds).
    void SetLimits(int timeoutMilliseconds, int maxRows, qint64 maxBytes = kMaxBytes);
    void SetAbandonDelay(int milliseconds) { m_abandonMilliseconds = milliseconds; }
    void SBPaymentOverviewClick();
    void SBTableStorageClick();
    void SBAmaSettlementClick();
    void TBExcelExportClick();

    // Whether the memo's lines may run: one statement that only reads.
    static bool IsReadOnlyStatement(const QStringList& lines);

    // The rows of the last statement.
    QStandardItemModel* Datasource = nullptr;

    void reject() override;

private:
    void FormCreate();
    void SetLines(const QStringList& lines);
    void SetRunning(bool running);

    std::unique_ptr<TMSSQLParam> m_param;
    bool m_running = false;
    std::shared_ptr<TODBCCanceller> m_canceller;
    int m_timeoutMilliseconds = kTimeoutSeconds * 1000;
    int m_maxRows = kMaxRows;
    qint64 m_maxBytes = kMaxBytes;
    int m_abandonMilliseconds = kAbandonMilliseconds;
    // The statement's thread while it runs, and the timer that lets it run out
    // alone when it does not end on a cancel.
    TDetachedWork* m_work = nullptr;
    QTimer* m_abandonTimer = nullptr;

    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtnAbort = nullptr;
    QLabel* LStatus = nullptr;
    QPushButton* SBAmaSettlement = nullptr;
    QPushButton* SBTableStorage = nullptr;
    QPushButton* SBPaymentOverview = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QTableView* DBGMSSQL = nullptr;
    QPlainTextEdit* MSQL = nullptr;
    QToolBar* ToolBar = nullptr;
    QToolButton* TBExcelExport = nullptr;
};
