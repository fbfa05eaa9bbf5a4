#include "settings/GloInventoryBooking.h"

#include "settings/KeyValues.h"
#include "settings/XMLConfig.h"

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

void TGloInventoryBooking::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyReader r(config, base + QStringLiteral("InventoryBooking/"));
    GoodsChangeBuy = r.Int(QStringLiteral("Ledger/GoodsChangeBuy"), 3960);
    GoodsChangeSell = r.Int(QStringLiteral("Ledger/GoodsChangeSell"), 3960);
    GoodsInStock = r.Int(QStringLiteral("Ledger/GoodsInStock"), 3980);
    AccrualsExpense = r.Int(QStringLiteral("Accruals/Ledger/Expense"), 4996);
    AccrualsLedger = r.Int(QStringLiteral("Accruals/Ledger/Accruals"), 9070);
    InventoryPostingInSale = r.Bool(QStringLiteral("InventoryPostingInSale"), false);
    InventoryPostingInBuy = r.Bool(QStringLiteral("InventoryPostingInBuy"), false);
    InventoryPostingInBuyAddCosts = r.Bool(QStringLiteral("InventoryPostingInBuyAddCosts"), false);
    MarkStockReceipt = r.Bool(QStringLiteral("MarkStockReceipt"), true);
    AccrualsCreateBooking = r.Bool(QStringLiteral("Accruals/CreateBooking"), false);
    ArtValue = r.Int(QStringLiteral("Accruals/ArtValue"), 0);
    PartList = r.Text(QStringLiteral("PartList"), QStringLiteral("Father")) == QLatin1String("Father") ? 0 : 1;
}

void TGloInventoryBooking::Save(TXMLConfig& config, const QString& base) const
{
    TKeyWriter w(config, base + QStringLiteral("InventoryBooking/"));
    w.Int(QStringLiteral("Ledger/GoodsChangeBuy"), GoodsChangeBuy);
    w.Int(QStringLiteral("Ledger/GoodsChangeSell"), GoodsChangeSell);
    w.Int(QStringLiteral("Ledger/GoodsInStock"), GoodsInStock);
    w.Int(QStringLiteral("Accruals/Ledger/Expense"), AccrualsExpense);
    w.Int(QStringLiteral("Accruals/Ledger/Accruals"), AccrualsLedger);
    w.Bool(QStringLiteral("InventoryPostingInSale"), InventoryPostingInSale);
    w.Bool(QStringLiteral("InventoryPostingInBuy"), InventoryPostingInBuy);
    w.Bool(QStringLiteral("InventoryPostingInBuyAddCosts"), InventoryPostingInBuyAddCosts);
    w.Bool(QStringLiteral("Accruals/CreateBooking"), AccrualsCreateBooking);
    w.Int(QStringLiteral("Accruals/ArtValue"), ArtValue);
    w.Bool(QStringLiteral("MarkStockReceipt"), MarkStockReceipt);
    if (PartList == 0)
        w.Text(QStringLiteral("PartList"), QStringLiteral("Father"));
    else if (PartList == 1)
        w.Text(QStringLiteral("PartList"), QStringLiteral("Order"));
}
