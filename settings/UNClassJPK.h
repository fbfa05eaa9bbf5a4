/*
 * Declares a settings class that holds only its section name, "JPK_VAT" unless another is passed.
 * Its load, save and folder calls each take the settings file and the client.
 */
#pragma once
#include <QString>

class TXMLConfig;

// The section "JPK_VAT": tax number and export folder.
class TGloJPK
{
public:
    explicit TGloJPK(const QString& section = QStringLiteral("JPK_VAT")) : Section(section) {}
    QString Section;

    void Load(const TXMLConfig& config, const QString& client);
    void Save(TXMLConfig& config, const QString& client) const;
    void LoadFolders(const TXMLConfig& config, const QString& client);
    void SaveFolders(TXMLConfig& config, const QString& client) const;
};
