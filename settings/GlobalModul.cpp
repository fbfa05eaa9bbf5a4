/*
 * Builds the per-module settings objects and passes the loading and saving of the main settings
 * file and of the file-path settings file to them, each call naming the client whose sections are
 * read or written. The constructor creates all five modules whatever the switches say, so
 * EditionSwitches only decides which modules take part in a load or save: JPK with Warehouse or
 * VATService, EUExport with Warehouse, the others always. The load and save of each pair test the
 * same switches, so a module skipped on load is skipped on save too.
 */
#include "settings/GlobalModul.h"

#include "settings/GloDATEV.h"
#include "settings/GloEUExport.h"
#include "settings/GloJPK.h"
#include "settings/GloReports.h"
#include "settings/GloHttp.h"
#include "base/XMLConfig.h"

void TEditionSwitches::SetTaxoraEdition()
{
    // Assigning a default-constructed TEditionSwitches clears every switch, the target-system ones
    // (Mesonic, Sage, BMD and the rest) included, so SeveralClients is kept aside and put back.
    const bool severalClients = SeveralClients;
    *this = TEditionSwitches();
    SeveralClients = severalClients;
    // With BMD, ADDISON, StoTax, OnlineAccounting and DocumentLinks all cleared, XmlInterface() is
    // false for this edition, and SettingsSectionName gives "FibuExport".
    VATService = true;
    Warehouse = true;
    CostUnits = true;
    BookingLines = true;
    InventoryBooking = true;
    ERPEdition = true;
}

// The first set switch wins, in the order Mesonic, BMD, Sage: with both BMD and Sage set the name
// is "BMDExport". Every other switch falls through to "FibuExport".
QString SettingsSectionName(const TEditionSwitches& switches)
{
    if (switches.Mesonic)
        return QStringLiteral("Mesonic");
    if (switches.BMD)
        return QStringLiteral("BMDExport");
    if (switches.Sage)
        return QStringLiteral("SageExport");
    return QStringLiteral("FibuExport");
}

TGlobalModul::TGlobalModul(const QString& appId)
    : TGlobalCommon(appId)
{
    DATEV = std::make_unique<TGloDATEV>();
    Reports = std::make_unique<TGloReports>(QStringLiteral("ReportTool"));
    EUExport = std::make_unique<TGloEUExport>();
    Http = std::make_unique<TGloHttp>();
    JPK = std::make_unique<TGloJPK>(QStringLiteral("JPK_VAT"));
}

TGlobalModul::~TGlobalModul() = default;

void TGlobalModul::LoadModules(const TXMLConfig& config, const QString& client, const QString&)
{
    DATEV->Load(config, client, EditionSwitches.XmlInterface(), EditionSwitches.VATService);
    // This runs after DATEV's own Load, so with BMD the value read from the file is replaced by 2
    // on every load.
    if (EditionSwitches.BMD)
        DATEV->SepBookingStacks = 2;
    Http->Load(config, SectionPath(client, QStringLiteral("Http")));
    if (EditionSwitches.Warehouse || EditionSwitches.VATService)
        JPK->Load(config, client);
    if (EditionSwitches.Warehouse)
        EUExport->Load(config, SectionPath(client, QStringLiteral("EUExport")));
    Reports->Load(config, SectionPath(client, QStringLiteral("ReportTool")));
}

void TGlobalModul::SaveModules(TXMLConfig& config, const QString& client)
{
    Http->Save(config, SectionPath(client, QStringLiteral("Http")));
    if (EditionSwitches.Warehouse || EditionSwitches.VATService)
        JPK->Save(config, client);
    DATEV->Save(config, client, EditionSwitches.XmlInterface(), EditionSwitches.VATService);
    Reports->Save(config, SectionPath(client, QStringLiteral("ReportTool")));
    if (EditionSwitches.Warehouse)
        EUExport->Save(config, SectionPath(client, QStringLiteral("EUExport")));
}

// The folder arguments go only where they are used: appFolder and exportFolder to DATEV, xmlPath
// to EUExport. Http has no file-path part here.
void TGlobalModul::LoadModulesFiles(const TXMLConfig& config, const QString& client, const QString& appFolder,
                                    const QString& exportFolder, const QString& xmlPath)
{
    DATEV->LoadFolders(config, client, EditionSwitches.XmlInterface(), appFolder, exportFolder);
    if (EditionSwitches.Warehouse || EditionSwitches.VATService)
        JPK->LoadFolders(config, client);
    Reports->LoadFolders(config, SectionPath(client, QStringLiteral("ReportTool")));
    if (EditionSwitches.Warehouse)
        EUExport->LoadFolders(config, SectionPath(client, QStringLiteral("EUExport")), xmlPath);
}

void TGlobalModul::SaveModulesFiles(TXMLConfig& config, const QString& client)
{
    DATEV->SaveFolders(config, client, EditionSwitches.XmlInterface());
    if (EditionSwitches.Warehouse || EditionSwitches.VATService)
        JPK->SaveFolders(config, client);
    Reports->SaveFolders(config, SectionPath(client, QStringLiteral("ReportTool")));
    if (EditionSwitches.Warehouse)
        EUExport->SaveFolders(config, SectionPath(client, QStringLiteral("EUExport")));
}

// Only Reports and EUExport get their defaults here; EUExport gets them even when Warehouse is off
// and it is never loaded.
void TGlobalModul::SetModuleDefaults()
{
    Reports->SetDefaults();
    EUExport->SetDefaults();
}
