/*
 * Fills the writer's settings in one pass from the client's DATEV and ERP settings, the edition,
 * the start switches and the own VAT id. The object it returns is all the writer reads.
 */
#include "export/DATEVWriterSettings.h"

#include "settings/Flags.h"
#include "settings/GloInventoryBooking.h"
#include "settings/GloJTL.h"

TDATEVWriterSettings TDATEVWriterSettings::From(const TGloDATEV& datev, const TGloJTL& jtl,
                                                const TEditionSwitches& edition, const TFlags& flags,
                                                const QString& ownVATID)
{
    TDATEVWriterSettings s;
    s.Edition = edition;
    // The EXTF, forerun, debtor and inventory-booking blocks are optional. A missing block leaves
    // its member as default-constructed, so the writer still gets the values of a new installation
    // for it.
    if (datev.EXTF)
        s.Extf = *datev.EXTF;
    if (datev.Forerun)
        s.Forerun = *datev.Forerun;
    if (datev.Debtor)
        s.Debtor = *datev.Debtor;
    // The braces fill the sources by position, so this order must match the order of
    // TBookingTextSources' members.
    s.BookingTextSources = {jtl.BelegText, datev.EKBelegText, datev.BelegText};
    s.ExportFolder = datev.Paths.Postversand;
    s.ZipPostversand = datev.ZipPostversand;
    s.SepBookingStacks = datev.SepBookingStacks;
    s.ExportOrderNo = datev.ExportOrderNo;
    s.ExportPerformanceDate = datev.ExportPerformanceDate;
    s.ConvertMLtoNL = datev.ConvertMLtoNL;
    s.EUCountryCodes = datev.EUCountryCodes;
    s.LedgerTitleNoDE = datev.LedgerTitleNoDE;
    s.BelegTextPaymentInfo = datev.BelegTextPaymentInfo;
    s.BelegTextPurchasePrice = datev.BelegTextPurchasePrice;
    s.ThirdCountryISOCost1 = datev.Sales.ThirdCountryISOCost1;
    if (datev.InventoryBooking) {
        s.AccrualsExpense = datev.InventoryBooking->AccrualsExpense;
        s.AccrualsLedger = datev.InventoryBooking->AccrualsLedger;
    }
    s.Test = flags.Test;
    s.DebugFull = flags.DebugFull;
    s.Blind = flags.Blind;
    s.OwnVATID = ownVATID;
    return s;
}
