/*
 * Gives the accounting settings load and save entry points that read and write nothing. Only
 * LoadFolders acts, taking the passed export folder as the accounting files' folder.
 */
#include "settings/UNClassDATEV.h"

#include "settings/UNXMLConfigFile.h"

void TGloDATEV::Load(const TXMLConfig&, const QString&, bool, bool)
{
}

void TGloDATEV::Save(TXMLConfig&, const QString&, bool, bool) const
{
}

void TGloDATEV::LoadFolders(const TXMLConfig&, const QString&, bool, const QString&, const QString& exportFolder)
{
    RDATEVPath.Postversand = exportFolder;
}

void TGloDATEV::SaveFolders(TXMLConfig&, const QString&, bool) const
{
}
