/*
 * Reads and writes the JPK section's tax number and export folder under the path that SectionPath
 * gives for the client key and Section, each pair of methods against its own config.
 */
#include "settings/GloJPK.h"

#include "settings/GloEUExport.h"
#include "settings/KeyValues.h"
#include "settings/GloXML.h"
#include "base/XMLConfig.h"

// ExportPath starts at the root folder, the same value LoadFolders uses for a missing key.
TGloJPK::TGloJPK(const QString& section)
    : Section(section)
    , ExportPath(RootFolder())
{
}

void TGloJPK::Load(const TXMLConfig& config, const QString& client)
{
    // Read with no default given, unlike ExportPath.
    TaxNo = TKeyReader(config, SectionPath(client, Section)).Text(QStringLiteral("TaxNo"));
}

void TGloJPK::Save(TXMLConfig& config, const QString& client) const
{
    TKeyWriter(config, SectionPath(client, Section)).Text(QStringLiteral("TaxNo"), TaxNo);
}

void TGloJPK::LoadFolders(const TXMLConfig& config, const QString& client)
{
    ExportPath = TKeyReader(config, SectionPath(client, Section)).Text(QStringLiteral("ExportPath"), RootFolder());
}

void TGloJPK::SaveFolders(TXMLConfig& config, const QString& client) const
{
    TKeyWriter(config, SectionPath(client, Section)).Text(QStringLiteral("ExportPath"), ExportPath);
}
