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
        // Selection by last key would read documents of other quarters.
        const qint32 selection = GlobalLocal ? GlobalLocal->JTL->DocSelectType : 1;
        if (GlobalLocal)
            GlobalLocal->JTL->DocSelectType = 1;
        TSalesReadResult result;
        const bool ok = module->ReadDocuments(firstDay, lastDay, TReadKinds::All, QString(), result);
        if (GlobalLocal)
            GlobalLocal->JTL->DocSelectType = selection;
        // A read that failed part of the way is no base for a return.
        if (module->LastReadIncomplete()) {
            module->SetDocumentCount(0);
            return false;
        }
        if (!ok)
            module->SetDocumentCount(0);
        // A read that found nothing leaves an empty store: the quarter has no documents.
        return ok || module->LastReaderSucceeded();
    };
    link.DocumentCount = [module] { return module->DocumentCount(); };
    link.Store = dm.OrderTables();
    link.Countries = dm.EUCountries();
    link.ConfigDatabase = dm.ConfigDatabase();
    link.WawiInfo = &TDMMain::WawiInfo();
    return link;
}
