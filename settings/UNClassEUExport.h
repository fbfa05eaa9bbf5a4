/*
 * Declares a class without fields whose load, save, folder and default calls take the settings
 * file and a base path. LoadFolders also takes an XML path.
 */
#pragma once
#include <QString>

class TXMLConfig;

// EU export settings (section "EUExport").
class TGloEUExport
{
public:
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;
    void LoadFolders(const TXMLConfig& config, const QString& base, const QString& xmlPath);
    void SaveFolders(TXMLConfig& config, const QString& base) const;
    void SetDefaults();
};
