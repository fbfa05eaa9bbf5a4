#pragma once
#include "settings/GloXML.h"

class TXMLConfig;

// Accounts and switches of inventory and accrual bookings, kept below
// "<Client>/DATEV/InventoryBooking/".
class TGloInventoryBooking : public TGloXML
{
public:
    qint32 GoodsChangeBuy = 3960;
    qint32 GoodsChangeSell = 3960;
    qint32 GoodsInStock = 3980;
    qint32 AccrualsExpense = 4996;
    qint32 AccrualsLedger = 9070;
    qint32 ArtValue = 0;
    bool MarkStockReceipt = false;
    // Booking of bills of material: 0 "Father", 1 "Order".
    qint32 PartList = 0;
    bool InventoryPostingInSale = false;
    bool InventoryPostingInBuy = false;
    bool InventoryPostingInBuyAddCosts = false;
    bool AccrualsCreateBooking = false;

    // The values of a default-constructed object (those of a new installation).
    void SetDefaults();
    // A missing key gives the default. Base is "<Client>/DATEV/".
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;
};
