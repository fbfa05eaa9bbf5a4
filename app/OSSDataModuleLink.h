#pragma once
#include "oss/OSS_JTL.h"

class TDMMain;

// The OSS engine's view of the data module. The quarter is always read by its
// dates, whatever document selection the ERP settings hold for the sales page;
// the read reports success when the store holds the quarter's documents (none
// included) and failure when the store was left with an older read or a
// broken one.
TOSSDataModule OSSDataModuleOf(TDMMain& dm);
