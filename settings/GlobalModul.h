#pragma once
#include "settings/GlobalCommon.h"

#include <memory>

class TGloHttp;
class TGloDATEV;
class TGloReports;
class TGloEUExport;
class TGloJPK;
class TXMLConfig;

// Which target accounting system and which optional functions this edition has.
struct TEditionSwitches {
    bool VATService = false;
    bool Warehouse = false;
    bool CostUnits = false;
    bool BookingLines = false;
    bool InventoryBooking = false;
    bool Mesonic = false;
    bool Sage = false;
    bool BMD = false;
    bool ADDISON = false;
    bool Simba = false;
    bool StoTax = false;
    bool OnlineAccounting = false;
    bool DocumentLinks = false;
    // The edition reads the ERP of this program: the exporters write the EU country
    // and VAT-id column and convert foreign-currency documents.
    bool ERPEdition = false;
    // Kind of the edition's document source (0 the ERP) and its variant.
    qint32 SourceKind = 0;
    qint32 SourceVariant = 0;
    // No sales page: no "Verkauf" entry, document-field choices restricted.
    bool SalesPageOff = false;
    // The document-field dialog loads and stores only its check boxes.
    bool DocFieldsLocked = false;
    // A client page and a client table: the user switches between clients.
    bool SeveralClients = false;

    bool XmlInterface() const { return BMD || ADDISON || StoTax || OnlineAccounting || DocumentLinks; }
    // The switches of the edition for the Taxora service. The several-clients
    // switch is a setting of the installation and stays as it is.
    void SetTaxoraEdition();

    bool operator==(const TEditionSwitches&) const = default;
};

// Name of the accounting settings section and of the default export sub-folder.
QString SettingsSectionName(const TEditionSwitches& switches);

class TGlobalModul : public TGlobalCommon
{
public:
    explicit TGlobalModul(const QString& appId);
    ~TGlobalModul() override;

    TEditionSwitches EditionSwitches;
    std::unique_ptr<TGloHttp> Http;
    std::unique_ptr<TGloDATEV> DATEV;
    std::unique_ptr<TGloReports> Reports;
    std::unique_ptr<TGloEUExport> EUExport;
    std::unique_ptr<TGloJPK> JPK;

    void LoadModules(const TXMLConfig& config, const QString& client, const QString& exportFolder);
    void SaveModules(TXMLConfig& config, const QString& client);
    void LoadModulesFiles(const TXMLConfig& config, const QString& client, const QString& appFolder,
                          const QString& exportFolder, const QString& xmlPath);
    void SaveModulesFiles(TXMLConfig& config, const QString& client);
    void SetModuleDefaults();
};
