/*
 * Defines the EU export settings' load, save, folder and default calls with empty bodies, so none
 * of them reads, writes or changes anything.
 */
#include "settings/UNClassEUExport.h"

#include "settings/UNXMLConfigFile.h"

void TGloEUExport::Load(const TXMLConfig&, const QString&)
{
}

void TGloEUExport::Save(TXMLConfig&, const QString&) const
{
}

void TGloEUExport::LoadFolders(const TXMLConfig&, const QString&, const QString&)
{
}

void TGloEUExport::SaveFolders(TXMLConfig&, const QString&) const
{
}

void TGloEUExport::SetDefaults()
{
}
