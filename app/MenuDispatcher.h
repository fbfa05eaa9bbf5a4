#pragma once
#include "app/FRMainMenu.h"
#include "app/MDLAbout.h"
#include "app/MDLSetupMainJTL.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>

class QDialog;
class QWidget;
class TOwnPosition;

// Menu identifiers the dispatcher knows.
namespace MenuIDs {
constexpr MenuID Clients = 0;
constexpr MenuID Sales = 1;
constexpr MenuID Reports = 61;
constexpr MenuID OSSEvaluation = 69;
constexpr MenuID Stock = 72;
constexpr MenuID Setup = 77;
constexpr MenuID Updates = 78;
constexpr MenuID JTLSettings = 88;
constexpr MenuID Accounting = 89;
constexpr MenuID PaymentProviders = 90;
constexpr MenuID PersonalAccounts = 98;
constexpr MenuID PersonalAccountsPurchase = 99;
constexpr MenuID GLAccounts = 100;
constexpr MenuID GLAccountsPurchase = 101;
constexpr MenuID DocumentFields = 102;
constexpr MenuID EUCountries = 104;
constexpr MenuID OSSExports = 107;
constexpr MenuID Taxora = 108;
constexpr MenuID Payments = 153;
constexpr MenuID Proxy = 158;
}

// The switches that decide which toolbar entries the main window offers.
struct TMenuListSwitches {
    bool SeveralClients = false;
    bool SalesPageOff = false;
    bool Stock = false;
    // The report drop-down with the OSS archive evaluation (start switch "-BETA").
    bool Reports = false;
};

// What the main window does for every menu identifier: the window title, the
// page to show and the dialog to open; and the four settings buttons of the
// menu frame. The main window owns one and forwards the frame's clicks to
// MenuClick.
class TMenuDispatcher : public QObject
{
    Q_OBJECT
public:
    // mainWindow: the window whose title changes, the owner and the position of the dialogs.
    explicit TMenuDispatcher(QWidget* mainWindow, QObject* parent = nullptr);
    ~TMenuDispatcher() override;

    // The toolbar list and the setup list of this edition.
    static QVector<RMenuButton> BuildMenuList(const TMenuListSwitches& switches);
    // With accounting the list ends with the accounting (89) and payment (90)
    // sub-menus, which this edition offers only with the start switch "-BETA".
    static QVector<RSetupButton> BuildSetupMenuList(bool accounting = false);

    // The window title for a caption, with the hosting tag of the ERP server and
    // the note of the program-folder configuration.
    static QString WindowTitle(const QString& caption);
    // " (EcomData Cloud)", " (JTL Cloud)", " (WaWi Host)", " (Public IP)" or empty.
    static QString HostingTag(const QString& serverName);
    // Four groups of one to three digits up to 255 (optionally followed by a
    // comma and a port) outside the private networks 10, 172.16-31, 192.168
    // and the loopback network 127.
    static bool IsPublicIPv4Server(const QString& serverName);

    // True when the identifier shows a page or opens a dialog; the other
    // identifiers only change the title.
    bool Opens(qint32 id) const;

    // The menu frame's event: sets the title and opens what the identifier stands for.
    void MenuClick(qint32 id, const QString& caption);

    // Settings buttons of the menu frame.
    // "Einstellungen speichern": true when the settings files were written.
    bool SaveSettings();
    // "Einstellungen wiederherstellen": true when the files were read again.
    bool ResetSettings();
    // "Programm schließen".
    void AppClose();
    // "Programm-Infos anzeigen".
    void AboutMessage();

    // The last identifier dispatched (-1 before the first).
    qint32 LastMenuID() const { return m_lastID; }

    // Wiring by the main window and the data module.
    // Shows a page of the main window: "Mandanten", "JTL -> Beleg Export", "Changelog".
    std::function<void(const QString& page)> ShowPage;
    // After the ERP settings were confirmed with a changed connection: the
    // re-check of the ERP connection and the company lines of the main window.
    std::function<void()> RefreshERPConnection;
    // What the ERP settings dialog uses of the configuration database, the data
    // module and the ERP reader.
    std::function<TJTLSetupServices()> JTLSetupServices;
    // What the about dialog shows (ERP version, SQL Server, configuration
    // database, the ERP's companies).
    std::function<TAboutInfo()> AboutInfo;
    // Dialogs of other units by identifier (108 the Taxora settings, set by the
    // constructor; the accounting and payment setup of other editions): each opens its dialog
    // modally with the main window as owner, placed by the position.
    std::map<qint32, std::function<void(QWidget* owner, const TOwnPosition& position)>> Dialogs;
    // The OSS archive evaluation with the archive file and the client number.
    std::function<void(QWidget* owner, const TOwnPosition& position, const QString& archive, int client)>
        OSSEvaluation;
    // Runs after "Einstellungen speichern" wrote the files (the price format of the grids).
    std::function<void()> AfterSaveSettings;

private:
    void OpenJTLSettings(const TOwnPosition& position);
    void OpenProxySettings(const TOwnPosition& position);
    void OpenOSSEvaluation(const TOwnPosition& position);

    QPointer<QWidget> m_mainWindow;
    qint32 m_lastID = -1;
};
