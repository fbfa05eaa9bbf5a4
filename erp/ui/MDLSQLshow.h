#pragma once
#include <QDialog>
#include <memory>

class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolBar;
class QToolButton;
class TSQLCont;

// "Debug SQL": lets a support person run reading statements against the ERP
// database and look at the result, with three prepared statements and an export
// of the result to Excel. Only a single reading statement runs (TSQLGuard), and
// it runs inside a transaction that is always rolled back.
class TMDLSQLshow : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLSQLshow(QWidget* parent = nullptr);
    ~TMDLSQLshow() override;

    // Runs the memo's statement and shows its rows; false when it was refused or failed.
    bool BitBtn2Click();
    void SBPaymentOverviewClick();
    void SBTableStorageClick();
    void SBAmaSettlementClick();
    void TBExcelExportClick();

    // Whether the memo's lines may run: one statement that only reads.
    static bool IsReadOnlyStatement(const QStringList& lines);

    // The rows of the last statement.
    QStandardItemModel* Datasource = nullptr;

private:
    void FormCreate();
    void SetLines(const QStringList& lines);

    std::unique_ptr<TSQLCont> m_query;

    QPushButton* BitBtn2 = nullptr;
    QPushButton* SBAmaSettlement = nullptr;
    QPushButton* SBTableStorage = nullptr;
    QPushButton* SBPaymentOverview = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QTableView* DBGMSSQL = nullptr;
    QPlainTextEdit* MSQL = nullptr;
    QToolBar* ToolBar = nullptr;
    QToolButton* TBExcelExport = nullptr;
};
