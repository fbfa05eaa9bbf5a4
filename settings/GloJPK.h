#pragma once
#include <QString>

class TXMLConfig;

// The section "JPK_VAT": tax number (main settings file) and export folder
// (file-path settings file).
class TGloJPK
{
public:
    explicit TGloJPK(const QString& section = QStringLiteral("JPK_VAT"));
    QString Section;
    QString ExportPath;
    QString TaxNo;

    // client is the client key ("Client01").
    void Load(const TXMLConfig& config, const QString& client);
    void Save(TXMLConfig& config, const QString& client) const;
    void LoadFolders(const TXMLConfig& config, const QString& client);
    void SaveFolders(TXMLConfig& config, const QString& client) const;
};
