/*
 * Defines the report settings' load, save, folder and default calls with empty bodies, so none of
 * them touches the settings file or the object.
 */
#include "settings/UNClassReport.h"

#include "settings/UNXMLConfigFile.h"

void TGloReports::Load(const TXMLConfig&, const QString&)
{
}

void TGloReports::Save(TXMLConfig&, const QString&) const
{
}

void TGloReports::LoadFolders(const TXMLConfig&, const QString&)
{
}

void TGloReports::SaveFolders(TXMLConfig&, const QString&) const
{
}

void TGloReports::SetDefaults()
{
}
