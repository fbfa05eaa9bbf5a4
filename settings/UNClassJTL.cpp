/*
 * Reads and writes only the precision of the ERP settings, under "Precision/Value" below the
 * section path. The value is 4 when the key is missing and 4 again after SetDefaults.
 */
#include "settings/UNClassJTL.h"

#include "settings/UNXMLConfigFile.h"

void TGloJTL::Load(const TXMLConfig& config, const QString& base)
{
    Precision = static_cast<qint16>(config.GetValue(base + "Precision/Value", 4));
}

void TGloJTL::Save(TXMLConfig& config, const QString& base) const
{
    config.SetValue(base + "Precision/Value", int(Precision));
}

void TGloJTL::SetDefaults()
{
    Precision = 4;
}
