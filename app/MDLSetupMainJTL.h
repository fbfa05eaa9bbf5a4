#pragma once
#include "app/FRSetupParaJTL.h"
#include "app/SetupSave.h"

#include <QDialog>
#include <functional>

class QAbstractItemModel;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class TDBNavigator;
class QToolButton;
class TOwnPosition;
class TDBConfig;

// What the dialog uses of the configuration database, the data module and the
// ERP reader. Every member may stay empty; the dialog then leaves that part out.
struct TJTLSetupServices {
    // Prepares the current client's excluded platforms (and payment terms) and
    // returns the grid model of the excluded platforms.
    std::function<QAbstractItemModel*()> PreparePlatformExclude;
    // Applies pending platform rows and closes the configuration database; runs
    // when the dialog closes after a save.
    std::function<void()> ApplyPlatformExcludeAndClose;
    // Drops pending platform rows and closes the configuration database; runs
    // on every close without a save, so that rows the user abandoned are not
    // written.
    std::function<void()> DiscardPlatformExcludeAndClose;
    // What the dialog edits in place: the configuration database with the
    // datasets that read it, and the data module's payment filter. A close
    // without a save puts them back as they were when the dialog opened.
    TDBConfig* ConfigDatabase = nullptr;
    QList<TCachedTable*> ConfigDatasets;
    TMemTable* PaymentFilter = nullptr;
    // Writes the excluded platforms on "Speichern"; false when the configuration
    // database refused them (the user has been told why), and the dialog stays open.
    std::function<bool()> SavePlatformExclude;
    // Reads the ERP's platforms into the excluded-platform rows.
    std::function<void()> ReloadPlatforms;
    // The data module's payment filter and its reload from the ERP.
    QAbstractItemModel* PaymentFilterModel = nullptr;
    std::function<void()> ReloadPaymentFilter;
    // The dialog for the last document keys: true with the highest invoice and
    // credit-note keys before the chosen date.
    std::function<bool(qint64& invoiceKey, qint64& creditNoteKey)> GetLastDocIDs;
    // The drop of the additional purchase table (parameter frame).
    TPurchaseTableAccess PurchaseTable;
    // The ERP connection frame of the page "JTL-DB-Verbindung": Create builds it
    // (its InitFrame included), Load fills it from the settings and shows the
    // panel of the stored server type, Save writes it into the settings, Changed
    // tells whether the data source or the database was edited.
    struct TConnectionFrame {
        std::function<QWidget*(QWidget* parent)> Create;
        std::function<void(QWidget* frame)> Load;
        std::function<void(QWidget* frame)> Save;
        std::function<bool(QWidget* frame)> Changed;
    } ConnectionFrame;
    // Edition switches: the batch date and the purchase documents.
    bool BatchDateSwitch = false;
    bool PurchaseSwitch = false;
};

// The dialog "JTL Einstellungen": the ERP-side settings of the current client.
class TMDLSetupMainJTL : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLSetupMainJTL(QWidget* parent = nullptr, const TJTLSetupServices& services = {});
    ~TMDLSetupMainJTL() override;

    void Init(const TOwnPosition& position);

    // Whether the data source or the database was changed in the connection frame.
    bool ConnectionChanged() const;

    // The number of an edit: its decimal digits as a 64-bit number (0 when there
    // are none); false when the digits do not fit.
    static bool NumberFromDigits(const QString& text, qint64& value);

    void BBSaveClick();
    void BitBtn1Click();
    void BBJTLSetupHelpClick();
    void ECImageMenuClick(int index);
    void RBLastIDChange();
    void SBGetLastIDsClick();
    void SBJTLPlatformFilterClick();
    void SBDefaultJTLFilterClick();

public slots:
    void done(int result) override;
    void reject() override;

private:
    void BuildGeneralPage();
    void BuildDocumentPage();
    void BuildConnectionPage();
    void BuildWarningsPage();
    void BuildFilterPage();
    void FormClose(bool discardPlatforms = false);

    TJTLSetupServices m_services;
    bool m_closed = false;
    // The filter lists were read from the ERP since the dialog opened.
    bool m_filterListsLoaded = false;
    // The save, and the way back when the dialog is left without one: the
    // settings, the platforms in the database and the payment filter.
    TSetupSave m_save;

    QListWidget* ECImageMenu = nullptr;
    QStackedWidget* PCJTLSetup = nullptr;
    QWidget* TSJTLAllgemein = nullptr;
    QWidget* TSDocSettings = nullptr;
    QWidget* TSJTLDB = nullptr;
    QWidget* TSJTLWarnings = nullptr;
    QWidget* TSJTLFilter = nullptr;
    QLineEdit* DETemp = nullptr;
    QRadioButton* RBExportToExcel = nullptr;
    QRadioButton* RBExportToExcelFile = nullptr;
    QCheckBox* CBPlivetVuneExport = nullptr;
    QWidget* PBatch = nullptr;
    QDateEdit* DELastBatchDate = nullptr;
    QWidget* POrderSelect = nullptr;
    QRadioButton* RBDateRange = nullptr;
    QRadioButton* RBLastID = nullptr;
    QWidget* PDocIDs = nullptr;
    QLineEdit* ELastInvoiceID = nullptr;
    QLineEdit* ELastVoucherID = nullptr;
    QLineEdit* EMaxCount = nullptr;
    QPushButton* SBGetLastIDs = nullptr;
    TFRSetupParaJTL* FRSetupParaJTL1 = nullptr;
    QWidget* FRJTLDBSetup1 = nullptr;
    QCheckBox* CBErrorMixedUSt = nullptr;
    QCheckBox* CBErrorMixedUSt1 = nullptr;
    QCheckBox* CBErrorUStNull = nullptr;
    QCheckBox* CBIgnoreTaxZoneHint19_7 = nullptr;
    QToolButton* SBJTLPlatformFilter = nullptr;
    QTableView* DBGPlattformFilter = nullptr;
    QToolButton* SBDefaultJTLFilter = nullptr;
    QTableView* DBGrid13 = nullptr;
    TDBNavigator* DBNPlattformFilter = nullptr;
    TDBNavigator* DBNavigator10 = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BBJTLSetupHelp = nullptr;
};
