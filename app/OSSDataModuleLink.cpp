#include "app/OSSDataModuleLink.h"

#include "app/DMMain.h"
#include "erp/COMJTL.h"
#include "erp/OrderTables.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/ConfigDatabase.h"

TOSSDataModule OSSDataModuleOf(TDMMain& dm)
{
    TOSSDataModule link;
    TDMMain* module = &dm;
    link.ReadDocuments = [module](const QDate& firstDay, const QDate& lastDay) {
        return module->ReadQuarterDocuments(firstDay, lastDay);
    };
    link.DocumentCount = [module] { return module->QuarterDocumentCount(); };
    link.Store = dm.QuarterOrderTables();
    link.Countries = dm.EUCountries();
    link.ConfigDatabase = dm.ConfigDatabase();
    link.RateQuestion = dm.RateQuestion();
    link.WawiInfo = &TDMMain::WawiInfo();
    return link;
}
