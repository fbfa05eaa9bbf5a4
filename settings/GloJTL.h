#pragma once
#include "base/AppEnv.h"
#include "base/Formats.h"
#include "settings/ConstTables.h"
#include "settings/InstallDefaults.h"
#include "settings/MSSQLParam.h"

#include <QDate>
#include <QString>

class TXMLConfig;

struct TJTLOrder {
    QString OrderParamFieldname;
    QString ProductParamFieldname;
    bool BillNoFromPos = false;
    bool IgnoreVoucher = false;
    bool Ignore0 = false;
    bool IgnoreVATIDIfVATNot0 = false;
    // Where the customer's VAT identification number comes from:
    // 0 shipping address, 1 shipping then billing address, 2 all.
    qint32 SourceVATID = 1;
    bool CorrectionOfShipCountry = true;
};

struct TJTLDocumentNumberPrefix {
    QString BillPrefix;
    QString CreditPrefix;
    QString OrderPrefix = QStringLiteral("AU-");
};

struct TJTLDocumentNumberOptions {
    TJTLDocumentNumberPrefix Prefix;
    qint32 BillNoFromPos = 0;
    qint32 MaxInvoiceLength = 0;
    bool OnlyNumInOrderNo = false;
    bool RulesAlsoForOrderNo = true;
    bool PurchaseOnlyNumInOrderNo = false;
    bool PurchaseRulesAlsoForOrderNo = true;
};

struct RCostUnit {
    QString Attribut1;
    QString Attribut2;
    QString OrderAttribut1;
    QString OrderAttribut2;
    qint32 Priority = 0;
    qint32 Source = 0;
};

struct RPurchase {
    bool DateFromInfoField = false;
    bool ForeignCurrency = false;
    bool WithShippingDate = false;
    bool ReleasedForPayment = false;
    QString ExcludeSupplier;
};

// The stored part of the ERP connection parameters (server, database or ODBC data
// source, user, password, server type) is the ERP reader's connection record.
using TJTLSQLServer = TMSSQLParam;

// ERP-side settings: how the ERP database is reached and how its documents are
// read and checked. Kept in the section "JTL" of the current client. The member
// initialisers are the defaults: those of a new installation, and those a key
// missing from the file gives.
class TGloJTL
{
public:
    // Company and sub-shop filter of the current client; not stored.
    QString SubShopID;
    TJTLOrder Order;
    bool BookPositive = false;
    bool VoucherIgnore0 = false;
    TJTLDocumentNumberOptions Numbers;
    bool OnlyNumInCust = false;
    qint32 CustNoFromPos = 0;
    bool ErrorMixedUST = false;
    bool ErrorMixedUSTGreaterNull = false;
    bool ErrorUStNull = false;
    bool ErrorTaxClassNotMatch = true;
    bool IgnoreDocsWithoutPos = false;
    qint16 AddTransAID = 0;
    // 0 documents after the last exported keys, 1 documents of a period.
    qint32 DocSelectType = 1;
    qint64 LastInvoiceID = 0;
    qint64 LastVoucherID = 0;
    // Most documents one read takes; 0 = no limit.
    qint64 MaxDocCount = 0;
    // Document-field sources (numbers of the document-field keys).
    qint32 Belegfeld1 = dfsUnknown;
    qint32 Belegfeld2 = dfsUnknown;
    qint32 BelegText = dfsNoEntry;
    RCostUnit CostUnit;
    bool KPMGSeperateCountries = false;
    bool KPMGOrderDateEQBillDate = false;
    qint16 KPMGDateFormat = 0;
    bool IgnoreLSPOSOrder = false;
    bool LSPOSIgnoreRueckgabe = false;
    // 0 debtor, 1 interface, 2 point-of-sale.
    qint32 LSPOSNoDebtor = 0;
    bool LSPOSForceDebtor = false;
    qint32 POSLedger = 1000;
    bool POSAccumulate = true;
    // 0 by payment method, 1 by shop.
    qint32 POSLedgerAssignment = 0;
    bool POSCalcPayOuts = false;
    bool UseBelegfeld2 = false;
    bool UseBelegText = false;
    bool PurchaseUseBelegText = false;
    qint32 PaymentLedger = 1200;
    // The password the installation supplies (see DefaultPassword).
    TMSSQLParam SQLServer = DefaultConnection();
    bool DebiTakeOver = true;
    bool CrediTakeOver = true;
    bool PaymentToLedgerPrio = false;
    bool CreditBillAsBillNo = false;
    qint16 CustNoOrg = 0;
    // 0 or 1.
    qint32 OrderLedger = 0;
    bool OrderLedgerFromArt = false;
    bool OrderLedgerFromOrder = false;
    bool TaxKeyOutOfJTL = false;
    // All companies' documents, unless the installation's clients read by their company filters.
    bool ExportAllOrdersAllClients = !InstallDefaults().ClientsUseCompanyFilter;
    // Decimals of the fixed-point amounts.
    qint16 Precision = DefaultPrecision;
    bool LedgerCheckPrio = false;
    bool SettlementFromDB = false;
    QString OrderAttribNoVatID;
    RPurchase Purchase;
    bool PaymentSearchValueIgnore = false;
    // Stored as today when it is not set; the default is today.
    QDate BatchLastDate = TAppEnv::Today();

    // Keys of the section "JTL"; base is the section path ending in "/".
    void Load(const TXMLConfig& config, const QString& base);
    // Writes every key but the read-only ones ("Belegfeld2", "CreditBillasBillno",
    // "IgnoreLSPOSOrder"), whose stored values stay.
    void Save(TXMLConfig& config, const QString& base) const;
    // Values when no main settings file exists: those of a default-constructed object.
    void SetDefaults();

    // The password of the ERP connection when none is stored (installation
    // defaults); logs when the installation supplies none.
    static QString DefaultPassword();
    // The connection of a new installation: the parameters' defaults with the
    // password the installation supplies (not logged when it is missing).
    static TMSSQLParam DefaultConnection();
};
