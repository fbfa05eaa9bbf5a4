#pragma once
#include "app/DMMain.h"

#include <QMainWindow>
#include <QUrl>
#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSplitter;
class TColumnFitter;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QToolBar;
class QToolButton;
class QWidget;
class TFRChangeLog;
class TFRDateSelect;
class TFRMainMenu;
class TMenuDispatcher;
class TGridColumnsModel;
class TMemTableModel;
class TXMLConfig;

// The main window: the client page, the sales-document page with the document,
// position and address grids, the counts, the issue filter and the VAT summary,
// and the change-log page.
class TFOMain : public QMainWindow, public IDMMainView
{
    Q_OBJECT
public:
    // dm: the data module whose document store and tables the window shows.
    explicit TFOMain(TDMMain* dm, QWidget* parent = nullptr);
    ~TFOMain() override;

    // The window's set-up (the create event); runs once, called by the constructor.
    void FormCreate();
    // Writes the window position (the close of the program).
    void FormDestroy();

    // IDMMainView
    void LinkGrids(bool on) override;
    void ShowVatHints(bool show, const QString& html) override;
    void ShowCompanyInfo() override;
    void ShowVersionCaption(const QString& caption) override;
    void ShowNoRead() override;

    // "0." followed by as many "0" as Precision says.
    void SetAmountFormat();
    static QString AmountFormat(int precision);
    static QString VersionCaption();
    // Fills the counts panel after a successful read.
    void ShowReadResult(const TSalesReadResult& result);
    // The counts of documents with errors and with warnings as the list holds them
    // now: an export marks the documents it refused or wrote with a fault as errors.
    void ShowIssueCounts();

    // The exception handler of "-DEBUG": logs the exception and ends the program
    // with a non-zero exit code (exit is replaceable for tests).
    static void AppException(const QString& className, const QString& message,
                             const std::function<void(int)>& exit = nullptr);

    // The menu frame's event: forwarded to the dispatcher.
    void MenuClick(qint32 id, const QString& caption);
    // The menu frame's settings buttons.
    void TBOKClick();
    void TBResetSettingsClick();
    void TBAppCloseClick();
    void TBAboutMessageClick();

    // Handlers.
    void BBBelegExportClick();
    void TBVKTaxoraClick();
    // The OSS creation dialog (no control of this edition shows it).
    void TBOSSExportClick();
    // "DATEV Format": the EXTF export of the last read.
    void TBVKDATEVV3Click();
    void DBGBelegTitleClick(int column);
    void SBVKZoominClick();
    void SBVKZoomoutClick();
    void SBCloseVatHintsClick();
    void IHPInfosHotClick(const QUrl& url);
    void SBVKOrdersToExcelClick();
    void SBOrderToCSVClick();
    // "Windows Explorer öffnen": the export folder with the desktop's file
    // manager; for the sales page's button (TBExplorerVK) the sales export
    // folder (the XML one after an XML export), for any other control the
    // purchase folder.
    void BBOpenExplorerClick(QObject* control);
    // The XML export of the editions with an XML writer: marks the last export
    // as XML, checks the forerun's company name, prepares the XML folder and
    // runs the export (here only its last-key step).
    void BBVKBelege2DATEVXMLClick();
    // Help pages of the accounting set-up on the help site.
    void BBDATEVHelpClick();
    void BBDATEVDebitorHelpClick();
    void BBDATEVledgerHelpClick();
    void TBEKHelpClick();
    // A new row of the payment methods for the current row's payment (debtor 65000, no currency).
    void BBNewPaymentClick();
    // A key in a settings field: the main settings count as changed.
    void ChangesMadeKeyDown();
    bool LastExportWasXml() const { return m_lastExportWasXml; }

    // Runs the menu entries.
    TMenuDispatcher* Dispatcher = nullptr;

    TGridColumnsModel* OrderModel() const { return m_orderModel; }
    TGridColumnsModel* ProductModel() const { return m_productModel; }
    TGridColumnsModel* AddressModel() const { return m_addressModel; }
    TDMMain* DataModule() const { return m_dm; }

    // The company lines last shown (the menu frame's info lines).
    QStringList CompanyInfo() const { return m_companyInfo; }
    // The version caption last shown.
    QString ShownVersionCaption() const { return m_versionCaption; }

signals:
    // "Taxora Export" with the period of the page; the export dialog answers it.
    void TaxoraExportRequested(const QDate& fromDate, const QDate& toDate, int precision);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The first painting of the window starts the data module's pending ERP probe.
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildClientPage();
    // The menus' requests to the window, by menu.
    void WireDispatcher();
    void ShowPage(const QString& caption);
    void BuildSalesPage();
    QWidget* BuildCountsPanel(QWidget* parent);
    QWidget* BuildFilterPanel(QWidget* parent);
    QWidget* BuildVatPanel(QWidget* parent);
    void SetColumnVisibility();
    void CurrentOrderChanged();
    // Attaches the position and address grids to the current document's rows, or
    // empties them when the document grid has no current row.
    void LinkDetailGrids(bool on);
    void ShowOrderIssues();

    TDMMain* m_dm;
    TGridColumnsModel* m_orderModel = nullptr;
    TGridColumnsModel* m_productModel = nullptr;
    TGridColumnsModel* m_addressModel = nullptr;
    TColumnFitter* m_orderFitter = nullptr;
    TColumnFitter* m_productFitter = nullptr;
    TColumnFitter* m_addressFitter = nullptr;
    TMemTableModel* m_clientModel = nullptr;
    TMemTableModel* m_paymentFilterModel = nullptr;
    QStringList m_companyInfo;
    QString m_versionCaption;
    bool m_lastExportWasXml = false;
    bool m_created = false;
    bool m_probeQueued = false;
    bool m_destroyed = false;

    TFRMainMenu* FRMainMenu1 = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* TSMandanten = nullptr;
    QWidget* TSJTLVKBelege = nullptr;
    QWidget* TSChangelog = nullptr;
    TFRChangeLog* FRChangeLog1 = nullptr;
    QTableView* DBGMandanten = nullptr;
    QToolBar* DBNavigator5 = nullptr;
    QToolBar* TBMJTLOrders = nullptr;
    QToolButton* TBReadOrders = nullptr;
    QToolButton* TBExplorerVK = nullptr;
    QToolButton* TBVKHelp = nullptr;
    QToolButton* TBVKDATEVV3 = nullptr;
    QToolButton* TBVKTaxora = nullptr;
    TFRDateSelect* FRDSSaleDocs = nullptr;
    QGroupBox* PVKFilter = nullptr;
    QLineEdit* EVKCustFilter = nullptr;
    QGroupBox* PVKTypFilter = nullptr;
    QRadioButton* RBVKTypAll = nullptr;
    QRadioButton* RBVKTypInvoice = nullptr;
    QRadioButton* RBVKTypVoucher = nullptr;
    QGroupBox* PVKOrderHeader = nullptr;
    QTableView* DBGBeleg = nullptr;
    QFrame* POdersSums = nullptr;
    QLabel* LDatumVon = nullptr;
    QLabel* LDatumBis = nullptr;
    QLabel* LBillCount = nullptr;
    QLabel* LRechCount = nullptr;
    QLabel* LGesamtsumme = nullptr;
    QFrame* PVKErrCount = nullptr;
    QLabel* LErrorCount = nullptr;
    QFrame* PVKWarningCount = nullptr;
    QLabel* LWarnCount = nullptr;
    QToolButton* SBVKOrdersToExcel = nullptr;
    QToolButton* SBOrderToCSV = nullptr;
    QToolButton* SBVKZoomin = nullptr;
    QToolButton* SBVKZoomout = nullptr;
    QCheckBox* CBShowWarnings = nullptr;
    QCheckBox* CBShowErrors = nullptr;
    QSplitter* SplitterVatHints = nullptr;
    QFrame* PVatHints = nullptr;
    QToolButton* SBCloseVatHints = nullptr;
    QTextBrowser* IHPInfos = nullptr;
    QTableView* DBGAdressen = nullptr;
    QTableView* DBGProdukte = nullptr;
    QPlainTextEdit* DBMOrderError = nullptr;
};
