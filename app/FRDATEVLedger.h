#pragma once
#include <QDate>
#include <QString>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;
class QToolBar;
class QToolButton;
class TLookupTable;
class QButtonGroup;
class QVBoxLayout;
class TCachedTable;
class TCachedTableModel;
class TConfigDBTaxLedger;
class TEUCountrys;
struct TEUVatAnswers;
class TDBConfig;

// The one-way switch from the simple ledgers to the ledger-mapping rules: refused
// while simple additional-cost rows exist, asked, and backed up first. True when
// the caller may build the default rules.
bool ConfirmNewLedgerMapping(bool hasSimpleCostRows, TDBConfig* database);

// The editor of the ledger-mapping rules: the ordered rules of the current
// client (sales or purchase) in a grid with a detail panel, filters by tax
// country, VAT rate and validity, row moves, copies, exports and, for sales,
// the OSS assistant.
class TFRDATEVLedger : public QWidget
{
    Q_OBJECT
public:
    TFRDATEVLedger(TConfigDBTaxLedger* module, TEUCountrys* countries, QWidget* parent = nullptr);
    ~TFRDATEVLedger() override;

    bool IsPurchase = false;
    // The rates (tenths) behind the items of the rate filter, same order.
    QVector<int> VatRates;
    // The client list and its format for "copy from another client"; the
    // button is offered only with several clients.
    bool SeveralClients = false;
    QString ClientList;
    int ClientListFormat = 0;

    void InitSales();
    void InitPurchase();
    void FillFilterLists(bool purchase);
    void LoadFromSettings();
    void SaveToSettings();
    // The box "Konten mit gleichem Sachkonto und Steuerschlüssel kumulieren"; the
    // sales dialog keeps it with the setting, which the revenue-ledger frame shows too.
    bool Accumulate() const;
    void SetAccumulate(bool accumulate);
    void Release();
    // Before the rules are saved: every rule names a country and begins before
    // it ends. The first that does not is shown and named in a message; false then.
    bool CheckRules();

    // The table shown (sales or purchase rules).
    TCachedTable& Table() const;
    TCachedTableModel* Model() const;
    // The grid column of a field, -1 when none.
    int Column(const QString& field) const;
    // The captions of the ticked items of a check group.
    static QStringList Ticked(QGroupBox* group);
    static int FilterGroupHeight(int count);

    void ApplyFilter();
    void ClearFilter();
    // A new tax country of a posted purchase row.
    void TaxCountryPosted(const QString& country);

    // The OSS assistant: asks, then creates the rules. Run after the dialog
    // returned OK; false when nothing was changed.
    void SBCreateEUVatClick();
    bool CreateEUVatRows(const TEUVatAnswers& answers);

private:
    // The grid over the rules of the mode with the VAT-id choices of the mode.
    void BindGrid(const TLookupTable& vatIds);
    void FillCountryCombos();
    void FitColumnsToTitles();
    // Column 9 (the tax key) shown with this title, also beside its edit.
    void SetKeyTitle(const QString& title);
    // The layouts of the Sage and BMD exports; Sage's currency column for the sales rules only.
    void SetSageColumns(bool currency);
    void SetBMDColumns();
    void BuildControls();
    void BindDetail();
    void ShowDetail();
    void WriteDetail(const QString& field, const QVariant& value);
    void RGLedgerOrderRelationClick();
    void SBCopyLedgerClick();
    void SBVKOrdersToExcelClick();
    void SPCSVExportClick();
    void FillGroups();
    void SetCheckGroup(QGroupBox* group, const QStringList& captions);
    void SetAllTicked(QGroupBox* group, bool ticked);

    TConfigDBTaxLedger* m_module;
    TEUCountrys* m_countries;
    QVBoxLayout* m_countryItems = nullptr;
    QVBoxLayout* m_rateItems = nullptr;
    bool m_filling = false;

    QTableView* DBGLedgerMapping = nullptr;
    QToolBar* DBNLedgerMapping = nullptr;
    QGroupBox* CGISOTax = nullptr;
    QGroupBox* CGTaxValue = nullptr;
    QWidget* PFilter = nullptr;
    QCheckBox* CBAktConfig = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SBCountrydeselect = nullptr;
    QToolButton* SBAddLedgerUp = nullptr;
    QToolButton* SBAddLedgerDown = nullptr;
    QToolButton* SBCopyLine = nullptr;
    QToolButton* SBVKOrdersToExcel = nullptr;
    QToolButton* SBCopyLedger = nullptr;
    QToolButton* SBCreateEUVat = nullptr;
    QToolButton* SPCSVExport = nullptr;
    QGroupBox* RGLedgerOrderRelation = nullptr;
    QButtonGroup* RGLedgerOrderRelationItems = nullptr;
    QCheckBox* CBDrittlandKost1 = nullptr;
    QCheckBox* CBUseTaxableIn = nullptr;
    QCheckBox* CBCreditgetBillDate = nullptr;
    QCheckBox* CBKontenKumul = nullptr;
    // Detail panel.
    QComboBox* DBCBSachUSt = nullptr;
    QComboBox* DBCBSourceISO = nullptr;
    QComboBox* DBCBTargetISO = nullptr;
    QComboBox* DBCBUstID = nullptr;
    QLineEdit* DBELedger = nullptr;
    QLineEdit* DBEIssue = nullptr;
    // The branch (BMD).
    QLineEdit* DBEIssue2 = nullptr;
    QLineEdit* DBERemark = nullptr;
    QCheckBox* DBCBTransferTax = nullptr;
    QComboBox* DBCBIxGroup = nullptr;
    QLabel* LXGroup = nullptr;
    QLabel* LSourceISO = nullptr;
    QLabel* LTargetISO = nullptr;
    QLabel* LIssue = nullptr;
    QLabel* LIssue2 = nullptr;
    QDateEdit* DBDEValidFrom = nullptr;
    QDateEdit* DBDEValidTo = nullptr;
};
