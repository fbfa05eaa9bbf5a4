#include "settings/GloInventoryBooking.h"

#include "settings/KeyValues.h"
#include "base/XMLConfig.h"

void TGloInventoryBooking::SetDefaults()
{
    GoodsChangeBuy = 3960;
    GoodsChangeSell = 3960;
    GoodsInStock = 3980;
    AccrualsExpense = 4996;
    AccrualsLedger = 9070;
    ArtValue = 0;
    MarkStockReceipt = false;
    PartList = 0;
    InventoryPostingInSale = false;
    InventoryPostingInBuy = false;
    InventoryPostingInBuyAddCosts = false;
    AccrualsCreateBooking = false;
}

namespace {
// The keys below "InventoryBooking/" but the part lists' choice.
template <class TKeys, class TInventoryBooking>
void InventoryBookingKeys(TKeys& k, TInventoryBooking& b)
{
    k.Int(QStringLiteral("Ledger/GoodsChangeBuy"), b.GoodsChangeBuy, 3960);
    k.Int(QStringLiteral("Ledger/GoodsChangeSell"), b.GoodsChangeSell, 3960);
    k.Int(QStringLiteral("Ledger/GoodsInStock"), b.GoodsInStock, 3980);
    k.Int(QStringLiteral("Accruals/Ledger/Expense"), b.AccrualsExpense, 4996);
    k.Int(QStringLiteral("Accruals/Ledger/Accruals"), b.AccrualsLedger, 9070);
    k.Bool(QStringLiteral("InventoryPostingInSale"), b.InventoryPostingInSale, false);
    k.Bool(QStringLiteral("InventoryPostingInBuy"), b.InventoryPostingInBuy, false);
    k.Bool(QStringLiteral("InventoryPostingInBuyAddCosts"), b.InventoryPostingInBuyAddCosts, false);
    k.Bool(QStringLiteral("Accruals/CreateBooking"), b.AccrualsCreateBooking, false);
    k.Int(QStringLiteral("Accruals/ArtValue"), b.ArtValue, 0);
    k.Bool(QStringLiteral("MarkStockReceipt"), b.MarkStockReceipt, true);
}
}

void TGloInventoryBooking::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyLoad k(config, base + QStringLiteral("InventoryBooking/"));
    InventoryBookingKeys(k, *this);
    PartList = k.Reader().Text(QStringLiteral("PartList"), QStringLiteral("Father")) == QLatin1String("Father") ? 0 : 1;
}

void TGloInventoryBooking::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base + QStringLiteral("InventoryBooking/"));
    InventoryBookingKeys(k, *this);
    // Another value than the two known ones leaves the stored text as it is.
    if (PartList == 0)
        k.Writer().Text(QStringLiteral("PartList"), QStringLiteral("Father"));
    else if (PartList == 1)
        k.Writer().Text(QStringLiteral("PartList"), QStringLiteral("Order"));
}
