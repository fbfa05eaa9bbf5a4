#pragma once
#include "oss/OSS_JTL.h"

class TDMMain;
class TGlobalLocal;

// The OSS engine's view of the data module: the quarter's read into a store of
// its own (the main window keeps its read), always by the quarter's dates,
// whatever document selection the ERP settings hold for the sales page. The read
// reports success when the store holds the quarter's documents (none included)
// and failure when it could not read them all.
// Its settings are the program's as they stand when it is made (OSSSettingsOf).
TOSSDataModule OSSDataModuleOf(TDMMain& dm);

// The OSS engine's settings from the program's: folders, client, user, the
// precision of the sums, the country codes of the return, "-DEBUG" and "-DEBUGFULL".
TOSSSettings OSSSettingsOf(const TGlobalLocal& local);
