/*
 * Defines the section's load, save and folder calls with empty bodies, so the settings file is
 * neither read nor written.
 */
#include "settings/UNClassJPK.h"

#include "settings/UNXMLConfigFile.h"

void TGloJPK::Load(const TXMLConfig&, const QString&)
{
}

void TGloJPK::Save(TXMLConfig&, const QString&) const
{
}

void TGloJPK::LoadFolders(const TXMLConfig&, const QString&)
{
}

void TGloJPK::SaveFolders(TXMLConfig&, const QString&) const
{
}
