#pragma once
#include "oss/OSS_JTL.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolButton;
class QWidget;
class TOSSGridModel;

// "OSS Meldedatei erzeugen": choose the quarter, read and classify its
// documents, look at the OSS and local sums, write the return file, the
// Austrian file and the PDF report.
class TMDLCreateOSS : public QDialog
{
    Q_OBJECT
public:
    // The data module comes as the OSS engine's view of it.
    explicit TMDLCreateOSS(const TOSSDataModule& dataModule, QWidget* parent = nullptr);
    ~TMDLCreateOSS() override;

    void Init();
    TOSS_JTL* Engine() const { return m_engine.get(); }
    QString QuarterName() const { return m_quarterName; }
    int ReadYear() const { return m_readYear; }

    void TBReadOrdersClick();
    void TBCreateOSSClick();
    void TBCreateOSSATClick();
    void TBPDFPrintClick();
    void TBEKExplorerClick();
    void TBEKHelpClick();
    void TBImportOSSClick();
    void TBOSSCSVExportClick();
    void TBOSSExcelExportClick();
    void DBGOSSDblClick();
    void PCNoOSSChange();
    // A hint of the engine; hints reach their boxes together, as the window's
    // events run and at the end of a step (a read gives one for each document in
    // another currency, and a box lays itself out anew for every line it gets).
    void AddHint(const QString& text, bool local);
    void ShowPendingHints();

    TOSSGridModel* OSSModel = nullptr;
    TOSSGridModel* CreditNotesModel = nullptr;
    TOSSGridModel* VoucherBillModel = nullptr;
    TOSSGridModel* NoOSSModel = nullptr;
    TOSSGridModel* NoOSSBillModel = nullptr;

private:
    QTableView* ShownOSSGrid(QString& fileName) const;
    void SetCreateButtons(bool enabled);
    // The closing message of a file the dialog wrote: what it is, its name and
    // its folder, with the offer to show the folder.
    void ShowWrittenFile(const QString& what, const QString& fileName);

    TOSSDataModule m_dataModule;
    std::unique_ptr<TOSS_JTL> m_engine;
    QString m_quarterName;
    int m_readYear = 0;
    bool m_reading = false;
    QStringList m_pendingHints[2]; // the hints box, the local hints box
    bool m_hintsQueued = false;

    QSpinBox* SEYear = nullptr;
    QRadioButton* RBQ1 = nullptr;
    QRadioButton* RBQ2 = nullptr;
    QRadioButton* RBQ3 = nullptr;
    QRadioButton* RBQ4 = nullptr;
    QCheckBox* CBShowErrors = nullptr;
    QCheckBox* CBWithStKey = nullptr;
    QCheckBox* CBISOSource = nullptr;
    QToolButton* TBReadOrders = nullptr;
    QToolButton* TBCreateOSS = nullptr;
    QToolButton* TBCreateOSSAT = nullptr;
    QToolButton* TBPDFPrint = nullptr;
    QToolButton* TBEKExplorer = nullptr;
    QToolButton* TBEKHelp = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* TBImportOSS = nullptr;
    QToolButton* TBOSSExcelExport = nullptr;
    QToolButton* TBOSSCSVExport = nullptr;
    QTabWidget* PCOrderVoucher = nullptr;
    QTableView* DBGOSS = nullptr;
    QTableView* DBGOSSCreditNotes = nullptr;
    QTableView* DBGOSSVoucher = nullptr;
    QPlainTextEdit* MHints = nullptr;
    QTabWidget* PCNoOSS = nullptr;
    QTableView* DBGNoOSS = nullptr;
    QTableView* DBGNoOSSBill = nullptr;
    QPlainTextEdit* MHints1 = nullptr;
    QWidget* PProgess = nullptr;
    QProgressBar* ProgressBar = nullptr;
};
