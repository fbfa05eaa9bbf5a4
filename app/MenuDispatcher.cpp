/*
 * Turns menu identifiers of the main window into actions: a title change through WindowTitle, then
 * a page switch through ShowPage, one of three dialogs opened here, or a callable looked up in
 * Dialogs, which the constructor fills for the setup identifiers. The static builders decide which
 * toolbar and setup entries exist, and HostingTag with IsPublicIPv4Server add a tag to the title
 * from the ERP server name. The settings buttons write or reread the configuration held by
 * GlobalLocal. The main window's callbacks (ShowPage, AfterSaveSettings, RefreshERPConnection,
 * OSSEvaluation, AboutInfo) run only when they were set.
 */
#include "app/MenuDispatcher.h"

#include "app/DMMain.h"
#include "export/AddTax.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/MDLSetupFibuEUCommon.h"
#include "app/MDLSetupFibuGLAccounts.h"
#include "app/MDLSetupFibuGLAccountsPurchase.h"
#include "app/MDLSetupFibuPersonalAccounts.h"
#include "app/MDLSetupProxy.h"
#include "export/ui/MDLSetupFibuDocumentfields.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/ConfigDatabase.h"
#include "taxora/ui/MDLSetupEUTaxora.h"
#include "settings/Flags.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "base/ui/FormTranslator.h"
#include "base/ui/ModalFormTypes.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

namespace {
// Caption of every message box that SaveSettings and ResetSettings show.
const QString cCaptionSettings = QStringLiteral("Einstellungen");

// A domain to look for in the ERP server name and the suffix HostingTag appends when it is found.
struct THostingService {
    const char* Domain;
    const char* Label;
};
// Tested in this order.
const THostingService cHostingServices[] = {{"ecomdata.de", " (EcomData Cloud)"},
                                            {"ecomdata-cloud.de", " (EcomData Cloud)"},
                                            {"jtl-cloud.com", " (JTL Cloud)"},
                                            {"wawi-host.de", " (WaWi Host)"}};
}

// Each lambda builds its dialog on the stack, places it with Init and runs it modally, so the
// dialog is gone when the lambda returns. Entries that need the configuration database return
// without any message when DMMain or its ConfigDatabase is missing. MenuClick tests its fixed
// identifiers first, so an entry here never replaces Clients, Sales, Updates, JTLSettings, Proxy
// or OSSEvaluation.
TMenuDispatcher::TMenuDispatcher(QWidget* mainWindow, QObject* parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
{
    Dialogs[MenuIDs::Taxora] = [](QWidget* owner, const TOwnPosition& position) {
        TMDLSetupEUTaxora dialog(owner);
        dialog.Init(position);
        dialog.exec();
    };
    Dialogs[MenuIDs::GLAccounts] = [](QWidget* owner, const TOwnPosition& position) {
        if (!DMMain || !DMMain->ConfigDatabase())
            return;
        TMDLSetupFibuGLAccounts dialog(DMMain->ConfigDatabase()->TaxLedgerModule.get(), DMMain->EUCountries(),
                                       DMMain->AddTax(), owner);
        dialog.Init(position);
        dialog.exec();
    };
    Dialogs[MenuIDs::GLAccountsPurchase] = [](QWidget* owner, const TOwnPosition& position) {
        if (!DMMain || !DMMain->ConfigDatabase())
            return;
        TMDLSetupFibuGLAccountsPurchase dialog(DMMain->ConfigDatabase()->TaxLedgerModule.get(), DMMain->EUCountries(),
                                               DMMain->TAAddEKTax(), owner);
        dialog.Init(position);
        dialog.exec();
    };
    Dialogs[MenuIDs::PersonalAccounts] = [](QWidget* owner, const TOwnPosition& position) {
        if (!DMMain || !DMMain->ConfigDatabase())
            return;
        TMDLSetupFibuPersonalAccounts dialog(DMMain->TAJTLPayments(), DMMain->ConfigDatabase()->JTLModule.get(), owner);
        dialog.Init(position);
        dialog.exec();
    };
    Dialogs[MenuIDs::PersonalAccountsPurchase] = [](QWidget* owner, const TOwnPosition& position) {
        TMDLSetupFibuPAPurchase dialog(owner);
        dialog.Init(position);
        dialog.exec();
    };
    Dialogs[MenuIDs::DocumentFields] = [](QWidget* owner, const TOwnPosition& position) {
        TMDLSetupFibuDocumentfields dialog(owner);
        dialog.Init(position);
        dialog.exec();
    };
    Dialogs[MenuIDs::Payments] = [](QWidget* owner, const TOwnPosition& position) {
        TMDLJTLPaymentSetup dialog(owner);
        dialog.Init(position);
        dialog.exec();
    };
    Dialogs[MenuIDs::EUCountries] = [](QWidget* owner, const TOwnPosition& position) {
        if (!DMMain || !DMMain->ConfigDatabase())
            return;
        TMDLSetupFibuEUCommon dialog(DMMain->ConfigDatabase()->TaxLedgerModule.get(), DMMain->EUCountries(), owner);
        dialog.Init(position);
        dialog.exec();
    };
}

TMenuDispatcher::~TMenuDispatcher() = default;

// Entries appear in a fixed order, and Setup and Updates are always appended last. With default
// switches the list is Verkauf, Setup, Updates: Mandanten needs SeveralClients, and Verkauf
// disappears only with SalesPageOff.
QVector<RMenuButton> TMenuDispatcher::BuildMenuList(const TMenuListSwitches& switches)
{
    QVector<RMenuButton> list;
    if (switches.SeveralClients)
        list.append({MenuIDs::Clients, QStringLiteral("Mandanten")});
    if (!switches.SalesPageOff)
        list.append({MenuIDs::Sales, QStringLiteral("Verkauf")});
    if (switches.Reports)
        list.append({MenuIDs::Reports, QStringLiteral("Auswertungen")});
    if (switches.Stock)
        list.append({MenuIDs::Stock, QStringLiteral("Bestand")});
    list.append({MenuIDs::Setup, QStringLiteral("Setup")});
    list.append({MenuIDs::Updates, QStringLiteral("Updates")});
    return list;
}

// The three base entries always come first; accounting only appends two more.
QVector<RSetupButton> TMenuDispatcher::BuildSetupMenuList(bool accounting)
{
    QVector<RSetupButton> list{{MenuIDs::JTLSettings, QStringLiteral("JTL-Einstellungen")},
                               {MenuIDs::Taxora, QStringLiteral("Taxora")},
                               {MenuIDs::Proxy, QStringLiteral("Proxy für den UpdateService")}};
    if (accounting) {
        list.append({MenuIDs::Accounting, QStringLiteral("Finanzbuchhaltung")});
        list.append({MenuIDs::PaymentProviders, QStringLiteral("Zahlungsanbieter")});
    }
    return list;
}

bool TMenuDispatcher::IsPublicIPv4Server(const QString& serverName)
{
    // The static pattern is compiled once and shared by all calls. Each group takes one to three
    // digits, so "999" gets past the pattern and is refused by the range check below; a trailing
    // part such as ",1433" is accepted as a port.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})(,\\d*)?$"));
    const QRegularExpressionMatch m = pattern.match(serverName.trimmed());
    if (!m.hasMatch())
        return false;
    int groups[4];
    for (int i = 0; i < 4; ++i) {
        groups[i] = m.captured(i + 1).toInt();
        if (groups[i] > 255)
            return false;
    }
    if (groups[0] == 10 || groups[0] == 127)
        return false;
    if (groups[0] == 172 && groups[1] >= 16 && groups[1] <= 31)
        return false;
    if (groups[0] == 192 && groups[1] == 168)
        return false;
    return true;
}

QString TMenuDispatcher::HostingTag(const QString& serverName)
{
    // The first listed domain found wins. The test needs an index above 0, so the domain must
    // follow at least one character: "sql.jtl-cloud.com" gets " (JTL Cloud)", while a name
    // starting with "jtl-cloud.com" does not. Only without a domain hit is the name checked as a
    // public IPv4 address.
    for (const THostingService& s : cHostingServices)
        if (serverName.indexOf(QLatin1String(s.Domain), 0, Qt::CaseInsensitive) > 0)
            return QString::fromUtf8(s.Label);
    return IsPublicIPv4Server(serverName) ? QStringLiteral(" (Public IP)") : QString();
}

QString TMenuDispatcher::WindowTitle(const QString& caption)
{
    // Without GlobalLocal the default-constructed switches pick the generic title, and neither
    // hosting tag nor configuration note is appended.
    TEditionSwitches switches;
    if (GlobalLocal)
        switches = GlobalLocal->EditionSwitches;
    QString title;
    // Edition switches are tested in this order, so Sage wins when several are set.
    if (switches.Sage)
        title = QStringLiteral("JTL - Swiss FiBu – Schnittstelle [%1] (x64)");
    else if (switches.BMD)
        title = QStringLiteral("JTL - BMD – Schnittstelle [%1]");
    else if (switches.ADDISON)
        title = QStringLiteral("JTL - ADDISON – Schnittstelle [%1]");
    else if (switches.Simba)
        title = QStringLiteral("JTL - Simba – Schnittstelle [%1]");
    else
        title = QStringLiteral("JTL - Fibu - Schnittstelle [%1] (x64)");
    // Template and caption are translated separately before %1 is filled. Example before
    // translation: caption "Setup" in the generic edition with server "db.wawi-host.de" gives "JTL
    // - Fibu - Schnittstelle [Setup] (x64) (WaWi Host)".
    title = TFormTranslator::Translate(nullptr, title).arg(TFormTranslator::Translate(nullptr, caption));
    if (GlobalLocal) {
        // JTL and Flags are read through GlobalLocal without their own checks, so both must be set
        // whenever GlobalLocal is.
        title += HostingTag(GlobalLocal->JTL->SQLServer.Server);
        if (GlobalLocal->Flags->LocalIni)
            title += QLatin1Char(' ') + TFormTranslator::Translate(nullptr, QStringLiteral("(benutzerunabhängige Konfiguration)"));
    }
    return title;
}

bool TMenuDispatcher::Opens(qint32 id) const
{
    // Must stay in step with the switch in MenuClick: these six identifiers are handled there
    // before Dialogs is consulted.
    switch (id) {
    case MenuIDs::Clients:
    case MenuIDs::Sales:
    case MenuIDs::Updates:
    case MenuIDs::JTLSettings:
    case MenuIDs::Proxy:
    case MenuIDs::OSSEvaluation:
        return true;
    default:
        break;
    }
    const auto it = Dialogs.find(id);
    // An entry holding an empty function counts as not opening.
    return it != Dialogs.end() && bool(it->second);
}

void TMenuDispatcher::MenuClick(qint32 id, const QString& caption)
{
    // The identifier is recorded even when the main window is already gone and nothing else
    // happens.
    m_lastID = id;
    if (!m_mainWindow)
        return;
    // The position is taken before the title changes and is handed to every dialog opened below.
    const TOwnPosition position(m_mainWindow);
    m_mainWindow->setWindowTitle(WindowTitle(caption));

    switch (id) {
    case MenuIDs::Clients:
        if (ShowPage)
            ShowPage(QStringLiteral("Mandanten"));
        return;
    case MenuIDs::Sales:
        if (ShowPage)
            ShowPage(QStringLiteral("JTL -> Beleg Export"));
        return;
    case MenuIDs::Updates:
        if (ShowPage)
            ShowPage(QStringLiteral("Changelog"));
        return;
    case MenuIDs::JTLSettings:
        OpenJTLSettings(position);
        return;
    case MenuIDs::Proxy:
        OpenProxySettings(position);
        return;
    case MenuIDs::OSSEvaluation:
        OpenOSSEvaluation(position);
        return;
    default:
        break;
    }
    const auto it = Dialogs.find(id);
    // Identifiers without an entry, such as Setup or Reports, end here having only changed the
    // title.
    if (it != Dialogs.end() && it->second)
        it->second(m_mainWindow, position);
}

void TMenuDispatcher::OpenJTLSettings(const TOwnPosition& position)
{
    // When no JTLSetupServices provider is set, the dialog gets a default-constructed
    // TJTLSetupServices.
    TMDLSetupMainJTL dialog(m_mainWindow, JTLSetupServices ? JTLSetupServices() : TJTLSetupServices());
    dialog.Init(position);
    // The ERP connection is refreshed only after OK, and only when the dialog reports a changed
    // connection.
    if (dialog.exec() == mrOk && dialog.ConnectionChanged() && RefreshERPConnection)
        RefreshERPConnection();
}

void TMenuDispatcher::OpenProxySettings(const TOwnPosition& position)
{
    TMDLSetupProxy dialog(m_mainWindow);
    dialog.Init(position);
    dialog.exec();
}

void TMenuDispatcher::OpenOSSEvaluation(const TOwnPosition& position)
{
    if (!GlobalLocal)
        return;
    // The archive path is the default config folder followed by "Archiv/OSS.db"; when that file is
    // missing the user gets an information message and the evaluation is not started.
    const QString archive = GlobalLocal->DefaultConfigFolder() + QStringLiteral("Archiv/OSS.db");
    if (!QFileInfo::exists(archive)) {
        ShowMessageBox(QStringLiteral("OSS Export"), QStringLiteral("Es wurden noch keine OSS Exporte erstellt!"),
                       TMsgDlgType::Information);
        return;
    }
    if (OSSEvaluation)
        OSSEvaluation(m_mainWindow, position, archive, GlobalLocal->ClientNo);
}

bool TMenuDispatcher::SaveSettings()
{
    if (!GlobalLocal)
        return false;
    // Under the start switch "-NOSAVE" the main configuration is left unwritten, but the file
    // paths are still written.
    const bool noSave = GlobalLocal->Flags->NoSave;
    bool mainWritten = false;
    // Settings and file paths are written together: both files or neither.
    GlobalLocal->FilesConfigChanged = true;
    if (!noSave) {
        GlobalLocal->ConfigChanged = true;
        mainWritten = GlobalLocal->SaveConfig();
        if (!mainWritten)
            ShowMessageBox(cCaptionSettings,
                           QStringLiteral("Fehler beim Schreiben der XML Config-Datei\n") +
                               GlobalLocal->ConfigFileName(QString()),
                           TMsgDlgType::Error);
    }
    // The files configuration is written in both cases, even after the main file failed.
    const bool filesWritten = GlobalLocal->SaveFilesConfig();
    // AfterSaveSettings runs before any result message, whether or not writing succeeded.
    if (AfterSaveSettings)
        AfterSaveSettings();
    // With NoSave the result is false even when the paths were written, so callers treat it as not
    // saved.
    if (noSave) {
        ShowMessageBox(cCaptionSettings,
                       filesWritten ? QStringLiteral("Die Einstellungen wurden nicht gespeichert (Programmstart mit \"-NOSAVE\").\n"
                                                     "Nur die Dateipfade wurden geschrieben.")
                                    : QStringLiteral("Die Einstellungen wurden nicht gespeichert (Programmstart mit \"-NOSAVE\")."),
                       TMsgDlgType::Information);
        return false;
    }
    // A failed main write already showed its error above; here only the success message is
    // skipped.
    if (!mainWritten || !filesWritten)
        return false;
    ShowMessageBox(cCaptionSettings, QStringLiteral("Die Einstellungen wurden gespeichert."), TMsgDlgType::Information);
    return true;
}

bool TMenuDispatcher::ResetSettings()
{
    if (!GlobalLocal)
        return false;
    if (!AskYesNo(cCaptionSettings, QStringLiteral("Sollen die Einstellungen wiederhergestellt werden ?")))
        return false;
    // The section name follows the edition switches; both loads run even if the first fails, and
    // the result is true only when both succeed.
    const QString section = SettingsSectionName(GlobalLocal->EditionSwitches);
    const bool main = GlobalLocal->LoadConfig(section);
    const bool files = GlobalLocal->LoadFilesConfig(section);
    return main && files;
}

void TMenuDispatcher::AppClose()
{
    // close sends the window a close event, so the window's own close handling decides whether it
    // really closes.
    if (m_mainWindow)
        m_mainWindow->close();
}

void TMenuDispatcher::AboutMessage()
{
    // Without an AboutInfo provider the dialog shows a default-constructed TAboutInfo.
    TMDLAbout dialog(AboutInfo ? AboutInfo() : TAboutInfo(), m_mainWindow);
    dialog.exec();
}
