#pragma once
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
    qint32 SourceVATID = 0;
    bool CorrectionOfShipCountry = false;
};

struct TJTLDocumentNumberPrefix {
    QString BillPrefix;
    QString CreditPrefix;
    QString OrderPrefix;
};

struct TJTLDocumentNumberOptions {
    TJTLDocumentNumberPrefix Prefix;
    qint32 BillNoFromPos = 0;
    qint32 MaxInvoiceLength = 0;
    bool OnlyNumInOrderNo = false;
    bool RulesAlsoForOrderNo = false;
    bool PurchaseOnlyNumInOrderNo = false;
    bool PurchaseRulesAlsoForOrderNo = false;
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
// read and checked. Kept in the section "JTL" of the current client.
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
    bool ErrorTaxClassNotMatch = false;
    bool IgnoreDocsWithoutPos = false;
    qint16 AddTransAID = 0;
    // 0 documents after the last exported keys, 1 documents of a period.
    qint32 DocSelectType = 0;
    qint64 LastInvoiceID = 0;
    qint64 LastVoucherID = 0;
    // Most documents one read takes; 0 = no limit.
    qint64 MaxDocCount = 0;
    // Document-field sources (numbers of the document-field keys).
    qint32 Belegfeld1 = 0;
    qint32 Belegfeld2 = 0;
    qint32 BelegText = 0;
    RCostUnit CostUnit;
    bool KPMGSeperateCountries = false;
    bool KPMGOrderDateEQBillDate = false;
    qint16 KPMGDateFormat = 0;
    bool IgnoreLSPOSOrder = false;
    bool LSPOSIgnoreRueckgabe = false;
    // 0 debtor, 1 interface, 2 point-of-sale.
    qint32 LSPOSNoDebtor = 0;
    bool LSPOSForceDebtor = false;
    qint32 POSLedger = 0;
    bool POSAccumulate = false;
    // 0 by payment method, 1 by shop.
    qint32 POSLedgerAssignment = 0;
    bool POSCalcPayOuts = false;
    bool UseBelegfeld2 = false;
    bool UseBelegText = false;
    bool PurchaseUseBelegText = false;
    qint32 PaymentLedger = 0;
    TMSSQLParam SQLServer;
    bool DebiTakeOver = false;
    bool CrediTakeOver = false;
    bool PaymentToLedgerPrio = false;
    bool CreditBillAsBillNo = false;
    qint16 CustNoOrg = 0;
    // 0 or 1.
    qint32 OrderLedger = 0;
    bool OrderLedgerFromArt = false;
    bool OrderLedgerFromOrder = false;
    bool TaxKeyOutOfJTL = false;
    bool ExportAllOrdersAllClients = false;
    // Decimals of the fixed-point amounts.
    qint16 Precision = 4;
    bool LedgerCheckPrio = false;
    bool SettlementFromDB = false;
    QString OrderAttribNoVatID;
    RPurchase Purchase;
    bool PaymentSearchValueIgnore = false;
    QDate BatchLastDate;

    // Keys of the section "JTL"; base is the section path ending in "/".
    void Load(const TXMLConfig& config, const QString& base);
    // Writes every key but the read-only ones ("Belegfeld2", "CreditBillasBillno",
    // "IgnoreLSPOSOrder"), whose stored values stay.
    void Save(TXMLConfig& config, const QString& base) const;
    // Values when no main settings file exists.
    void SetDefaults();

    // The password of the ERP connection when none is stored (installation defaults).
    static QString DefaultPassword();
};
