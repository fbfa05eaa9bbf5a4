/*
 * Stores the inventory and accrual booking accounts and switches below "InventoryBooking/" of the
 * given base. Load and Save share one key list, with the defaults of a default-constructed object.
 * The part-list choice is handled apart, because it is kept as a text rather than as its number.
 */
#include "settings/GloInventoryBooking.h"

#include "settings/KeyValues.h"
#include "base/XMLConfig.h"

// Assigning a fresh object resets every member to its initialiser.
void TGloInventoryBooking::SetDefaults()
{
    *this = TGloInventoryBooking();
}

namespace {
// The part lists' choice as it is kept: 0 "Father", 1 "Order".
QString PartListText(qint32 partList)
{
    // Every value but 1 gives "Father".
    return partList == 1 ? QStringLiteral("Order") : QStringLiteral("Father");
}

// The keys below "InventoryBooking/" but the part lists' choice.
template <class TKeys, class TInventoryBooking>
void InventoryBookingKeys(TKeys& k, TInventoryBooking& b, const TGloInventoryBooking& d)
{
    k.Int(QStringLiteral("Ledger/GoodsChangeBuy"), b.GoodsChangeBuy, d.GoodsChangeBuy);
    k.Int(QStringLiteral("Ledger/GoodsChangeSell"), b.GoodsChangeSell, d.GoodsChangeSell);
    k.Int(QStringLiteral("Ledger/GoodsInStock"), b.GoodsInStock, d.GoodsInStock);
    k.Int(QStringLiteral("Accruals/Ledger/Expense"), b.AccrualsExpense, d.AccrualsExpense);
    k.Int(QStringLiteral("Accruals/Ledger/Accruals"), b.AccrualsLedger, d.AccrualsLedger);
    k.Bool(QStringLiteral("InventoryPostingInSale"), b.InventoryPostingInSale, d.InventoryPostingInSale);
    k.Bool(QStringLiteral("InventoryPostingInBuy"), b.InventoryPostingInBuy, d.InventoryPostingInBuy);
    k.Bool(QStringLiteral("InventoryPostingInBuyAddCosts"), b.InventoryPostingInBuyAddCosts,
           d.InventoryPostingInBuyAddCosts);
    k.Bool(QStringLiteral("Accruals/CreateBooking"), b.AccrualsCreateBooking, d.AccrualsCreateBooking);
    k.Int(QStringLiteral("Accruals/ArtValue"), b.ArtValue, d.ArtValue);
    k.Bool(QStringLiteral("MarkStockReceipt"), b.MarkStockReceipt, d.MarkStockReceipt);
}
}

void TGloInventoryBooking::Load(const TXMLConfig& config, const QString& base)
{
    const TGloInventoryBooking d;
    // The base is joined without a separator, so it has to end with '/'.
    const TKeyLoad k(config, base + QStringLiteral("InventoryBooking/"));
    InventoryBookingKeys(k, *this, d);
    // A missing key reads the default's text, "Father", and gives 0. Any other stored text gives
    // 1, compared with letter case, so even "father" gives 1.
    PartList = k.Reader().Text(QStringLiteral("PartList"), PartListText(d.PartList)) == PartListText(0) ? 0 : 1;
}

void TGloInventoryBooking::Save(TXMLConfig& config, const QString& base) const
{
    // Passing a fresh object supplies the same defaults that Load uses.
    TKeySave k(config, base + QStringLiteral("InventoryBooking/"));
    InventoryBookingKeys(k, *this, TGloInventoryBooking());
    // Another value than the two known ones leaves the stored text as it is.
    if (PartList == 0 || PartList == 1)
        k.Writer().Text(QStringLiteral("PartList"), PartListText(PartList));
}
