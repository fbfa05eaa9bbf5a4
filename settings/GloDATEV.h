#pragma once
#include "base/UserMessage.h"
#include "settings/GloXML.h"

#include <memory>

class TXMLConfig;
class TQuantitativeThresholdValues;
class TPersonenkonto;
class TDATEVVorlauf;
class TDATEVEXTF;
class TGloInventoryBooking;

// Ledger accounts of one VAT-rate row; Vat in tenths of a percent.
struct RSachKonto {
    QString Ledger;
    QString LedgerEU;
    qint32 Vat = 0;
};

// The accounts of one side (sales "VK" or purchases "EK"). Rate rows:
// 0 no VAT, 1 reduced, 2 full, 3 other, 4 and 5 the reduced and full rates of
// July to December 2020.
struct RKontenrahmen {
    RSachKonto Rates[6];
    QString TaxFree[6];
    QString ThirdCountryFree;
    QString FixCostUnit;
    RSachKonto UStS;
    QString SplitEntry;
    // Document criterion of the ledger-rule group key: 0 platform, 1 customer
    // group, 2 goods group, 3 company, 4 storage. Stored for the sales side only,
    // like the three switches below.
    qint32 LedgerOrderRelation = 0;
    bool ThirdCountryISOCost1 = false;
    bool CreditGetBillDate = false;
    bool UseTaxableIn = false;
};

struct RSachKontoDeposit {
    QString Ledger;
    qint32 Vat = 0;
};

// Accounts of down payments.
struct RDeposits {
    RSachKontoDeposit Rows[2];
    QString LedgerOther;
    QString Attribut;
};

// Tax-line numbers per rate row (kept only with the tax-line option).
struct TWinlineSteuerzeile {
    RSachKonto Rows[6];
    QString UStfree;
    QString UStfreeDritt;
};

struct TXMLParaTyp {
    QString Path;
    QString Level1;
    QString Level2;
    QString Level3;
    QString PDFPath;
    QString BillPDFPrefix;
    QString VoucherPDFPrefix;
};

// Parameters of the XML interface of the accounting system.
struct TXMLParameter {
    QString generating_info;
    QString PathCashDesk;
    bool Account_info_header = false;
    bool ShippingDateEqualInvoicedate = false;
    bool BookRoundingDifferences = false;
    qint32 MaxDocCount = 2000;
    bool PurchaseCalcNet = false;
    bool BookingText = false;
    bool SetDocField1 = false;
    // 0 "300", 1 "400", 2 "500", 3 "500B".
    qint32 XMLVersion = 0;
    bool DocNoCut = false;
    TXMLParaTyp Purchase;
    TXMLParaTyp Sales;
};

// Export folders (file-path settings file).
struct TDATEVPath {
    QString Postversand;
    QString Archiv;
};

struct RDATEVToken {
    QString refresh;
    qint64 refresh_expires_in = 0;
    QString id_token;  // not stored
    QString access;
    QString type;
    qint64 expires_in = 0;
    // Date and time as days since 30.12.1899.
    double Timestamp = 0;
    // True = production; the program always talks to the production service.
    bool RESTType = true;
};

// Data of the accounting service connection.
struct RDATEVConnect {
    // 0 "Docs+EXTF", 1 "EXTF".
    qint32 Transfers = 0;
    RDATEVToken Token;
};

// Splitting of booking batches, stored as its text.
enum TSepBookingStacks {
    SeparatelyWithDate = 0,
    NotSeparatelyWithDate = 1,
    WithoutDate = 2,
    ForcePerformanceDate = 3,
};

// Accounting settings of the current client: ledger accounts by VAT rate for
// sales and purchases, down-payment accounts, personal-account rules,
// document-field sources, export options, folders and the service tokens.
// Every key lies below "<Client>/DATEV/". A default-constructed object holds
// the defaults: those of a new installation, and those a missing key gives.
class TGloDATEV : public TGloXML
{
public:
    explicit TGloDATEV(const QString& name = QString(), bool taxLineOption = false);
    ~TGloDATEV() override;

    RKontenrahmen Sales;
    RDeposits Deposits;
    TWinlineSteuerzeile TaxLines;
    std::unique_ptr<TQuantitativeThresholdValues> Thresholds;
    RKontenrahmen Purchase;
    std::unique_ptr<TPersonenkonto> Debtor;
    std::unique_ptr<TPersonenkonto> Creditor;
    std::unique_ptr<TDATEVVorlauf> Forerun;
    std::unique_ptr<TDATEVEXTF> EXTF;
    std::unique_ptr<TGloInventoryBooking> InventoryBooking;
    TXMLParameter XMLParameter;

    bool LedgerAccumulate = true;
    qint32 Format = 1;
    bool BillNotoCustNo = false;
    bool LOGasCSV = false;
    bool ExportOrderNo = false;
    bool ASCIIUnternehmenOnline = false;
    QString Bank = QStringLiteral("1200");
    bool CalcForeignCurrency = false;
    bool ExchangeRateFromSystem = false;
    bool EUCountryCodes = true;
    // Document-field sources (numbers of the document-field keys).
    qint32 Belegfeld1 = 13;
    qint32 Belegfeld2 = 13;
    qint32 EKBelegfeld1 = 13;
    qint32 EKBelegfeld2 = 13;
    qint32 EKBelegText = 7;
    qint32 BelegText = 7;
    bool BelegTextPaymentInfo = false;
    bool BelegTextPurchasePrice = false;
    // The last choice of the exchange-rate dialog in this run; not stored.
    qint32 CurrencyDialogChoice = 1;
    bool LedgerTitleNoDE = false;
    // "ML" is the Netherlands (the settings' load sets it whatever the file holds).
    bool ConvertMLtoNL = true;
    TDATEVPath RDATEVPath;
    // The same folders under their short name.
    TDATEVPath& Paths = RDATEVPath;
    // 0 nothing, 1 zip the written files and keep them, 2 zip and delete them.
    qint32 ZipPostversand = 0;
    bool ExportPerformanceDate = false;
    qint32 SepBookingStacks = SeparatelyWithDate;
    bool HelgolandAsThirdCountry = false;
    RDATEVConnect Connect;

    bool TaxLineOption = false;

    // What the last Load found wrong in the file and kept as it stands (a
    // personal account that is no account), for the user; emptied by every Load.
    TUserMessages LoadNotices;

    // Keys of the main settings file; client is the client key ("Client01").
    void Load(const TXMLConfig& config, const QString& client, bool xmlInterface, bool withThresholds);
    void Save(TXMLConfig& config, const QString& client, bool xmlInterface, bool withThresholds) const;
    // Folders of the file-path settings file. exportDefault is the default export
    // folder; an empty stored export folder also reads as it.
    void LoadFolders(const TXMLConfig& config, const QString& client, bool xmlInterface, const QString& appFolder,
                     const QString& exportDefault);
    void SaveFolders(TXMLConfig& config, const QString& client, bool xmlInterface) const;
    // Without the XML interface the export folder; with it kind 0 the sales, 2 the
    // purchase XML folder, 3 the cash-desk folder, any other kind current.
    QString GetExportFolder(bool xmlInterface, int kind, const QString& current = QString()) const;

    static QString SepBookingStacksText(qint32 value);
    static qint32 SepBookingStacksFromText(const QString& text);

private:
    void SetConstructionValues();
    void LoadOptions(const TXMLConfig& config, const QString& base, bool xmlInterface);
    void SaveOptions(TXMLConfig& config, const QString& base, bool xmlInterface) const;
};

// The default account for a VAT rate (percent). Kind: 0 sales SKR03, 1 sales
// SKR04, 2 purchases SKR03, 3 purchases SKR04; region 0 domestic, 1 EU.
// 0 for a rate, region or kind that has none.
qint32 DefaultLedger(int kind, int region, double rate);
