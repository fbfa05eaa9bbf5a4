#pragma once
#include "settings/ConstTables.h"
#include "settings/DATEVEXTF.h"
#include "settings/DATEVVorlauf.h"
#include "settings/GloDATEV.h"
#include "settings/GlobalModul.h"
#include "settings/Personenkonto.h"

#include <QString>

class TFlags;
class TGloJTL;

// The settings a DATEV writer works with: the caller fills them from the
// client's settings, the edition, the start switches and the facts of the ERP
// database (From), and the writer reads nothing else. A default-constructed
// object holds what From gives for the settings of a new installation.
struct TDATEVWriterSettings {
    TEditionSwitches Edition;
    TDATEVEXTF Extf;                    // the options of the EXTF files
    TDATEVVorlauf Forerun;              // consultant and client number, account length
    TPersonenkonto Debtor;              // the debtor accounts of the master data
    // The sources of the booking text (ERP "Voucher/BelegText", "EK/BelegText", "BelegText").
    TBookingTextSources BookingTextSources;
    QString ExportFolder;               // the folder of the files ("Postversand")
    // 0 no archive, 1 zip the written files and keep them, 2 zip and delete them.
    qint32 ZipPostversand = 0;
    qint32 SepBookingStacks = SeparatelyWithDate;
    bool ExportOrderNo = false;
    bool ExportPerformanceDate = false;
    bool ConvertMLtoNL = true;          // "ML" is the Netherlands
    bool EUCountryCodes = true;         // the EU text may be a country code alone
    bool LedgerTitleNoDE = false;       // no country "DE" in the master data
    bool BelegTextPaymentInfo = false;  // the booking text ends with "(" payment ")"
    bool BelegTextPurchasePrice = false;// the booking text is the purchase price and article
    bool ThirdCountryISOCost1 = false;  // the third country goes into "KOST1"
    qint32 AccrualsExpense = 4996;      // the accounts of the inventory booking's accruals
    qint32 AccrualsLedger = 9070;
    // The VAT id of the own company in the ERP; the EU VAT id of the origin
    // country of a delivery that has none of its own.
    QString OwnVATID;
    bool Test = false;                  // "-TEST": small files
    bool DebugFull = false;             // "-DEBUGFULL": every file name to the log
    bool Blind = false;                 // "-BLIND": customers by number, not by name

    bool operator==(const TDATEVWriterSettings&) const = default;

    // The values of the client's DATEV and ERP settings, the edition, the start
    // switches and the own company's VAT id as the ERP database gives it.
    static TDATEVWriterSettings From(const TGloDATEV& datev, const TGloJTL& jtl, const TEditionSwitches& edition,
                                     const TFlags& flags, const QString& ownVATID);
};
