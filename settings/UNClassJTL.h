#pragma once
#include "erp/UNSQLCont.h"

#include <QString>

class TXMLConfig;

struct TJTLOrder {
    QString OrderParamFieldname;
    QString ProductParamFieldname;
};

// ERP-side settings: how the ERP database is reached and how its documents are read.
class TGloJTL
{
public:
    QString SubShopID;
    TJTLOrder Order;
    int OrderLedger = 0;
    // ERP connection parameters.
    TMSSQLParam SQLServer;
    // Decimals of the fixed-point amounts.
    qint16 Precision = 4;

    // Keys of the section "JTL"; base is the section path ending in "/".
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;
    // Values when no main settings file exists.
    void SetDefaults();
};
