/*
 * Declares a client's accounting settings: the export folder and two options, with load and save
 * calls for the settings keys and, separately, for the folders. Each call takes the settings file,
 * the client and an xmlInterface flag.
 */
#pragma once
#include "settings/UNGloXML.h"

class TXMLConfig;

struct TDATEVPath {
    // Export folder of the accounting files.
    QString Postversand;
};

// Accounting settings of the current client.
class TGloDATEV : public TGloXML
{
public:
    TDATEVPath RDATEVPath;
    bool ConvertMLtoNL = true;
    int SepBookingStacks = 0;

    void Load(const TXMLConfig& config, const QString& client, bool xmlInterface, bool withThresholds);
    void Save(TXMLConfig& config, const QString& client, bool xmlInterface, bool withThresholds) const;
    // LoadFolders also takes the program folder and the export folder; the export folder becomes
    // RDATEVPath.Postversand.
    void LoadFolders(const TXMLConfig& config, const QString& client, bool xmlInterface,
                     const QString& appFolder, const QString& exportFolder);
    void SaveFolders(TXMLConfig& config, const QString& client, bool xmlInterface) const;
};
