#pragma once
#include <QString>

// Header values of one document that the position read needs.
class TOrderHeadData
{
public:
    QString TaxTarget;
    bool HasVATID = false;
    QString DeliveryCountry;
    QString ShipFromCountry;
    qint32 TaxZone = 0;
    bool DepositDocument = false;
    QString DebtorAccount; // decimal text of the debtor account
};
