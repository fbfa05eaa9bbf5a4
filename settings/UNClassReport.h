/*
 * Declares the report settings on top of TGloBaseClass, which receives the section name,
 * "ReportTool" unless another is passed. The load, save, folder and default calls take the
 * settings file and a base path.
 */
#pragma once
#include "settings/UNGloBaseclass.h"

class TXMLConfig;

// The section "ReportTool": parameters of stock and fee reports.
class TGloReports : public TGloBaseClass
{
public:
    explicit TGloReports(const QString& section = QStringLiteral("ReportTool")) : TGloBaseClass(section) {}

    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;
    void LoadFolders(const TXMLConfig& config, const QString& base);
    void SaveFolders(TXMLConfig& config, const QString& base) const;
    void SetDefaults();
};
