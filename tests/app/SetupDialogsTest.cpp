/*
 * Drives the proxy, about and ERP settings dialogs and the ERP parameter frame, both through
 * TMenuDispatcher and directly, and checks what they show, store and ask. Each test first creates
 * a TShellSandbox, whose settings can be read back with Stored and StoredFiles. A scripted prompt
 * records message boxes and answers them from a script, and a recording URL opener captures help
 * links. Modal dialogs are driven from an OnNextModal callback that is registered before the
 * MenuClick or AboutMessage call that opens them. The callback ends by clicking a button that
 * finishes the dialog, so the opening call returns and its effects can be checked. Widgets are
 * found by object name through Child.
 */
#include "ShellDialogsTestSupport.h"

#include "app/DBNavigator.h"
#include "app/FRAboutBellwyn.h"
#include "settings/KnowledgeBase.h"
#include "app/MenuDispatcher.h"
#include "app/FRSetupParaJTL.h"
#include "app/MDLSetupProxy.h"
#include "app/MDLAbout.h"
#include "app/MDLSetupMainJTL.h"
#include "settings/Flags.h"
#include "settings/GloJTL.h"
#include "settings/GloHttp.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "base/UrlOpener.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QStackedWidget>
#include "base/ui/ModalFormTypes.h"
#include "tests/support/FindChild.h"
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

namespace {
// Sends a real left mouse click to the named button, so the dialog's own click handler runs as it
// would for a user, including any validation that keeps the dialog open.
void Click(QWidget* parent, const char* name)
{
    QTest::mouseClick(Child<QAbstractButton>(parent, name), Qt::LeftButton);
}

// Sets or removes one environment variable for the lifetime of the object and restores the earlier
// state on destruction. A null QByteArray means "unset", so a test can clear the upper-case proxy
// variables as well as set the lower-case ones.
class TScopedEnv
{
public:
    // The old value and whether the variable existed are captured in the initialiser list, before
    // the body changes anything. qgetenv alone returns an empty array both for "unset" and for
    // "set to empty", so m_had is what lets the destructor tell these apart.
    TScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        // isNull, not isEmpty, selects removal: QByteArray() unsets the variable, while an empty
        // but non-null array would set it to an empty string.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // A variable that existed before gets its old value back, even if that value was empty; one
    // that did not exist is removed again.
    ~TScopedEnv() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used in
    // this file do.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};
}

// ---- proxy -------------------------------------------------------------------

TEST(ProxyDialog, SaveThroughTheDispatcherWritesTheHttpSettings)
{
    // Declared first so it is destroyed last, after the window and dispatcher that write settings
    // into it.
    TShellSandbox box;
    // Records every message box; at the end, an empty call list proves that a valid save shows
    // none.
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener urls;
    QMainWindow window;
    window.resize(1000, 700);
    // The dispatcher sets the window title from the menu caption, which is asserted after the menu
    // click.
    TMenuDispatcher dispatcher(&window);
    int result = -1;
    // Runs once the proxy dialog opened by the MenuClick below is shown. It must end with a click
    // that finishes the dialog, or the modal call would not return.
    OnNextModal<TMDLSetupProxy>([&result](TMDLSetupProxy* d) {
        EXPECT_EQ(d->windowTitle(), "Proxy Einstellungen");
        // Help is clicked first to show that it only opens the knowledge-base page and leaves the
        // dialog open for the edits that follow.
        Click(d, "BBProxyHelp");
        Child<QLineEdit>(d, "EProxyServer")->setText("proxy.firma.de");
        Child<QSpinBox>(d, "SPEProxyPort")->setValue(3128);
        Child<QLineEdit>(d, "EProxyUser")->setText("anna");
        Child<QLineEdit>(d, "EProxyPasswort")->setText("geheim");
        // The dialog's result is caught through the finished signal, because the modal call inside
        // MenuClick does not hand it back to the test.
        QObject::connect(d, &QDialog::finished, [&result](int r) { result = r; });
        Click(d, "BBSave");
    });
    // Menu id 158 with its caption; the same caption appears in brackets in the window title
    // checked two lines below.
    dispatcher.MenuClick(158, "Proxy für den UpdateService");
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(window.windowTitle(), "JTL - Fibu - Schnittstelle [Proxy für den UpdateService] (x64)");
    EXPECT_EQ(box.Stored("Client01/Http/Proxy/Host"), "proxy.firma.de");
    EXPECT_EQ(box.Stored("Client01/Http/Proxy/Port"), "3128");
    EXPECT_EQ(box.Stored("Client01/Http/Proxy/User"), "anna");
    // The stored password must differ from the typed one, yet the in-memory settings hold it in
    // plain form. So saving scrambles only what goes to the store.
    EXPECT_NE(box.Stored("Client01/Http/Proxy/Password"), "geheim") << "stored scrambled";
    EXPECT_EQ(box.Settings->Http->Password, "geheim");
    EXPECT_TRUE(prompt->Calls().isEmpty());
    // Exactly one URL was opened: the help page, formed from KnowledgeBaseAddress plus a fixed
    // path.
    EXPECT_EQ(urls->Opened, QStringList({KnowledgeBaseAddress() + "knowledge/bellwyn/proxy"}));

    // The dialog shows the stored values; discarding changes nothing.
    OnNextModal<TMDLSetupProxy>([&result](TMDLSetupProxy* d) {
        // The second opening reads back what the first one saved, so these fields show the saved
        // host and port.
        EXPECT_EQ(Child<QLineEdit>(d, "EProxyServer")->text(), "proxy.firma.de");
        EXPECT_EQ(Child<QSpinBox>(d, "SPEProxyPort")->value(), 3128);
        Child<QLineEdit>(d, "EProxyServer")->setText("anderer");
        // The default button sets the port to 8880 but leaves the user field as it was; the edited
        // host is not checked here.
        Click(d, "SPSetDefaultDATEVProxy");
        EXPECT_EQ(Child<QSpinBox>(d, "SPEProxyPort")->value(), 8880);
        EXPECT_EQ(Child<QLineEdit>(d, "EProxyUser")->text(), "anna") << "the vendor default leaves user and password";
        QObject::connect(d, &QDialog::finished, [&result](int r) { result = r; });
        // Abort must give mrCancel and discard the edited host and the 8880 port. The in-memory
        // host and the stored port below still hold the first save's values.
        Click(d, "BBAbort");
    });
    dispatcher.MenuClick(158, "Proxy für den UpdateService");
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(box.Settings->Http->Host, "proxy.firma.de");
    EXPECT_EQ(box.Stored("Client01/Http/Proxy/Port"), "3128");
}

TEST(ProxyDialog, HostWithoutPortKeepsTheDialogOpenAndStoresNothing)
{
    TShellSandbox box;
    TScopedScriptedPrompt prompt;
    // The dialog is built and loaded directly rather than through the dispatcher, so the test can
    // check its visibility between clicks.
    TMDLSetupProxy dialog;
    dialog.Load();
    dialog.show();
    Child<QLineEdit>(&dialog, "EProxyServer")->setText("proxy.firma.de");
    // A host with port 0 is refused: exactly one error prompt with caption "Proxy", and the dialog
    // stays open.
    Child<QSpinBox>(&dialog, "SPEProxyPort")->setValue(0);
    Click(&dialog, "BBSave");
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "Proxy");
    EXPECT_EQ(prompt->Calls()[0].Text, "Wenn Sie einen Proxyserver eintragen,\nmüssen Sie auch ein Port angeben!");
    EXPECT_EQ(prompt->Calls()[0].Type, TMsgDlgType::Error);
    EXPECT_TRUE(box.Settings->Http->Host.isEmpty());
    // The main settings file was never created, so the refused save wrote nothing at all.
    EXPECT_FALSE(QFile::exists(box.MainFile()));
    // With a non-zero port the same host is accepted: the dialog closes with mrOk and the host is
    // stored.
    Child<QSpinBox>(&dialog, "SPEProxyPort")->setValue(8080);
    Click(&dialog, "BBSave");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(box.Stored("Client01/Http/Proxy/Host"), "proxy.firma.de");
}

TEST(ProxyDialog, ProxyListsGiveHostAndPort)
{
    // A single "host:port" comes back unchanged, and empty input gives empty output.
    EXPECT_EQ(ParseProxyServerList("a:8080"), "a:8080");
    EXPECT_EQ(ParseProxyServerList(""), "");

    TShellSandbox box;
    const QString request = "Bitte ergänzen Sie den Proxy Benutzer und das Passwort.";
    // Each case gives a proxy list and the host, port and information messages it must produce.
    // The http entry is taken over https whatever the order, and the scheme key is matched
    // regardless of case. https is used only when there is no http entry. A list with neither sets
    // no host, keeps the port and asks nothing. Port 99999 is capped to 10000. A port too long to
    // be read keeps 77 and adds a "port not found" message before the request.
    const struct {
        const char* value;
        const char* host;
        int port;
        QStringList messages;
    } cases[] = {
        {"a:8080", "a", 8080, {request}},
        {"http=a:3128;https=b:3129", "a", 3128, {request}},
        {"https=b:3129;http=a:3128", "a", 3128, {request}},
        {"HTTP=a:3128", "a", 3128, {request}},
        {"https=b:3129;ftp=c:21", "b", 3129, {request}},
        {"ftp=a:21;socks=b:1080", "", 77, {}},
        {"a:99999", "a", 10000, {request}},
        {"a:123456789012345678901", "a", 77, {"Der Port konnte nicht ermittelt werden.", request}},
    };
    // Each case gets a fresh prompt and dialog, so messages and field values from one case cannot
    // carry into the next.
    for (const auto& c : cases) {
        TScopedScriptedPrompt prompt;
        TMDLSetupProxy dialog;
        // 77 is preset so a port the parser left alone can be told apart from one it set.
        Child<QSpinBox>(&dialog, "SPEProxyPort")->setValue(77);
        dialog.ApplyProxyValue(c.value);
        EXPECT_EQ(Child<QLineEdit>(&dialog, "EProxyServer")->text(), c.host) << c.value;
        EXPECT_EQ(Child<QSpinBox>(&dialog, "SPEProxyPort")->value(), c.port) << c.value;
        QStringList texts;
        for (const auto& call : prompt->Calls()) {
            texts << call.Text;
            // Every message from ApplyProxyValue is an information box captioned "Einstellungen";
            // only the texts differ between cases.
            EXPECT_EQ(call.Caption, "Einstellungen");
            EXPECT_EQ(call.Type, TMsgDlgType::Information);
        }
        EXPECT_EQ(texts, c.messages) << c.value;
    }
}

TEST(ProxyDialog, SystemSettingsComeFromTheProxyVariables)
{
    TShellSandbox box;
    {
        // Only the lower-case pair is set; the upper-case variables are cleared so they cannot add
        // entries. The http value carries scheme, credentials and a trailing slash, and
        // SystemProxyValue keeps only host and port, joined as "http=…;https=…".
        TScopedEnv a("http_proxy", "http://user:pw@a.intern:3128/"), b("https_proxy", "b.intern:3129"),
            c("HTTP_PROXY", QByteArray()), d("HTTPS_PROXY", QByteArray());
        EXPECT_EQ(SystemProxyValue(), "http=a.intern:3128;https=b.intern:3129");
        TScopedScriptedPrompt prompt;
        TMDLSetupProxy dialog;
        // The system-settings button runs the joined value through the same parsing as
        // ApplyProxyValue, so the http entry wins and the user is asked for credentials.
        Click(&dialog, "SBGetWindowsSettings");
        EXPECT_EQ(Child<QLineEdit>(&dialog, "EProxyServer")->text(), "a.intern");
        EXPECT_EQ(Child<QSpinBox>(&dialog, "SPEProxyPort")->value(), 3128);
        ASSERT_EQ(prompt->Calls().size(), 1);
        EXPECT_EQ(prompt->Calls()[0].Text, "Bitte ergänzen Sie den Proxy Benutzer und das Passwort.");
    }
    {
        TScopedEnv a("http_proxy", QByteArray()), b("https_proxy", QByteArray()), c("HTTP_PROXY", QByteArray()),
            d("HTTPS_PROXY", "http://sicher.intern:8443");
        EXPECT_EQ(SystemProxyValue(), "sicher.intern:8443");
    }
    {
        // With no proxy variable set, the button keeps the edit's text and shows one message
        // saying no proxy was found.
        TScopedEnv a("http_proxy", QByteArray()), b("https_proxy", QByteArray()), c("HTTP_PROXY", QByteArray()),
            d("HTTPS_PROXY", QByteArray());
        TScopedScriptedPrompt prompt;
        TMDLSetupProxy dialog;
        Child<QLineEdit>(&dialog, "EProxyServer")->setText("bleibt");
        Click(&dialog, "SBGetWindowsSettings");
        EXPECT_EQ(Child<QLineEdit>(&dialog, "EProxyServer")->text(), "bleibt");
        ASSERT_EQ(prompt->Calls().size(), 1);
        EXPECT_EQ(prompt->Calls()[0].Text, "In den Windows Einstellungen wurde kein Proxy gefunden.");
    }
}

// ---- about -------------------------------------------------------------------

TEST(AboutDialog, ShowsERPVersionConfigurationDatabaseSeparatorAndCompanies)
{
    TShellSandbox box;
    // Two addresses are set so the test can check the IP line: the addresses joined by spaces,
    // with a trailing space.
    box.Settings->IPAddresses = QStringList({"192.168.0.10", "10.0.0.2"});
    QMainWindow window;
    TMenuDispatcher dispatcher(&window);
    // The dispatcher asks this factory for the about data, so the dialog shows fixed values
    // instead of querying a database.
    dispatcher.AboutInfo = [] {
        TAboutInfo info;
        info.ERPVersionText = "1.6.46.2";
        // The tab inside this text is absent from the label asserted below, so the dialog drops
        // it.
        info.SQLVersionText = "Microsoft SQL Server 2019\t(RTM)";
        info.ConfigDBPath = "/daten/Bellwyn/Taxora_Config_DB/MarrowbyConfig.db";
        // The company table is built by TMDLAbout::NewCompanyTable, so its columns are the ones
        // the dialog's grid expects. Each row is appended, filled by field name and posted before
        // the next Append.
        info.GetCompany = [] {
            auto t = TMDLAbout::NewCompanyTable();
            const struct {
                int nr;
                const char* name;
                const char* vat;
                int docs;
            } rows[] = {{1, "Muster GmbH", "DE123456789", 120}, {2, "Ohne Belege AG", "DE987654321", 0}};
            for (const auto& r : rows) {
                t->Append();
                t->SetValue("Nr", r.nr);
                t->SetValue("Name", r.name);
                t->SetValue("USTID", r.vat);
                t->SetValue("WWW", "www.example.de");
                t->SetValue("Belege", r.docs);
                t->Post();
            }
            return t;
        };
        return info;
    };
    bool checked = false;
    OnNextModal<TMDLAbout>([&checked](TMDLAbout* d) {
        // The version label ends with a newline even with a version present; the empty-info test
        // shows "\n" alone.
        EXPECT_EQ(Child<QLabel>(d, "LJTLText")->text(), "1.6.46.2\n");
        EXPECT_EQ(Child<QLabel>(d, "LConfigDB")->text(), "/daten/Bellwyn/Taxora_Config_DB/MarrowbyConfig.db");
        EXPECT_EQ(Child<QLabel>(d, "LSQLVersion")->text(), "Microsoft SQL Server 2019(RTM)");
        // LVersion2 holds four captions, one per line, that pair with the four lines of
        // LVersionText. The first line, the operating system, depends on the machine and is not
        // checked.
        EXPECT_EQ(Child<QLabel>(d, "LVersion2")->text(), "OS:\nSystemtyp:\nIP:\nDezimal-Trenner:");
        const QStringList lines = Child<QLabel>(d, "LVersionText")->text().split('\n');
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[1], "64-Bit-Betriebssystem");
        EXPECT_EQ(lines[2], "192.168.0.10 10.0.0.2 ");
        // The decimal separator is shown between angle brackets, here a comma.
        EXPECT_EQ(lines[3], "<,>");
        EXPECT_EQ(Child<QLabel>(d, "LBellwynHeader")->text(), "Taxora GmbH");
        EXPECT_EQ(Child<QTabWidget>(d, "PCMain")->currentIndex(), 0);
        QAbstractItemModel* m = Child<QTableView>(d, "DBGCompanys")->model();
        ASSERT_TRUE(m);
        ASSERT_EQ(m->rowCount(), 2);
        QStringList headers;
        for (int c = 0; c < m->columnCount(); ++c)
            headers << m->headerData(c, Qt::Horizontal).toString();
        // The grid renames "WWW" to "Webseite" and has a sixth column, "letzte Rechnung", that the
        // factory does not fill.
        EXPECT_EQ(headers, QStringList({"Nr", "Name", "USTID", "Webseite", "Belege", "letzte Rechnung"}));
        EXPECT_EQ(m->index(0, 1).data().toString(), "Muster GmbH");
        EXPECT_EQ(m->index(1, 1).data().toString(), "Ohne Belege AG");
        // A company with zero documents shows "0" rather than an empty cell.
        EXPECT_EQ(m->index(1, 4).data().toString(), "0");
        checked = true;
        Click(d, "BBClose");
    });
    // Opens the about dialog modally; checked proves the callback actually ran before the dialog
    // closed.
    dispatcher.AboutMessage();
    EXPECT_TRUE(checked);
}

TEST(AboutDialog, WithoutERPTheCompanyPageStaysEmptyAndMakerVariantMovesBesideTheNewLogo)
{
    TShellSandbox box;
    // Empty info has no company factory, so the grid has no rows and the version label is only its
    // trailing newline.
    TMDLAbout about(TAboutInfo{});
    EXPECT_EQ(Child<QTableView>(about, "DBGCompanys")->model()->rowCount(), 0);
    EXPECT_EQ(Child<QLabel>(about, "LJTLText")->text(), "\n");

    TFRAboutBellwyn frame;
    // Index 0 is the program's own company. Which of the two logos it shows depends on the clock;
    // here the new one.
    frame.ShowCompany(0);
    EXPECT_TRUE(Child<QLabel>(frame, "ImageLogoNew")->isVisibleTo(&frame)) << "the clock stands in 2024";
    EXPECT_FALSE(Child<QLabel>(frame, "ImageLogo")->isVisibleTo(&frame));
    EXPECT_EQ(Child<QLabel>(frame, "LBellwynHeader")->text(), "BELLWYN GmbH");
    // The header is placed 5 pixels to the right of the new logo's right edge.
    EXPECT_EQ(Child<QLabel>(frame, "LBellwynHeader")->x(), Child<QLabel>(frame, "ImageLogoNew")->x() + Child<QLabel>(frame, "ImageLogoNew")->width() + 5);
    EXPECT_TRUE(Child<QLabel>(frame, "LBellwynAdress")->text().contains("Telefon:"));
    // Index 3 switches header and image to that partner's and hides the program's logo.
    frame.ShowCompany(3);
    EXPECT_EQ(Child<QLabel>(frame, "LBellwynHeader")->text(), "Plivet AG");
    EXPECT_TRUE(Child<QLabel>(frame, "ImagePartner3")->isVisibleTo(&frame));
    EXPECT_FALSE(Child<QLabel>(frame, "ImageLogoNew")->isVisibleTo(&frame));
}

// ---- ERP settings ------------------------------------------------------------

TEST(ERPSettingsDialog, SaveThroughTheDispatcherWritesTheERPSettings)
{
    TShellSandbox box;
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener urls;
    QMainWindow window;
    TMenuDispatcher dispatcher(&window);
    int refreshed = 0;
    int closed = 0;
    // Counts reconnects; a save that leaves the connection frame unchanged must not trigger one.
    dispatcher.RefreshERPConnection = [&refreshed] { ++refreshed; };
    // The dispatcher gets the dialog's services from this factory. ApplyPlatformExcludeAndClose is
    // expected to run once, on save.
    dispatcher.JTLSetupServices = [&closed] {
        TJTLSetupServices s;
        s.ApplyPlatformExcludeAndClose = [&closed] { ++closed; };
        return s;
    };
    // Preset true so the save can be seen to write False. CBIgnoreTaxZoneHint19_7 shows the
    // inverse of this value, which is why it starts unchecked.
    box.Settings->JTL->ErrorTaxClassNotMatch = true;
    int result = -1;
    OnNextModal<TMDLSetupMainJTL>([&result](TMDLSetupMainJTL* d) {
        EXPECT_EQ(d->windowTitle(), "JTL Einstellungen");
        EXPECT_EQ(Child<QStackedWidget>(d, "PCJTLSetup")->currentWidget(), Child<QWidget>(d, "TSJTLAllgemein"));
        EXPECT_FALSE(Child<QWidget>(d, "POrderSelect")->isVisibleTo(d));
        EXPECT_FALSE(Child<QCheckBox>(d, "CBPlivetVuneExport")->isVisibleTo(d));
        EXPECT_FALSE(Child<QCheckBox>(d, "CBIgnoreTaxZoneHint19_7")->isChecked()) << "inverted";
        // Menu entry 1 selects the document-settings page, which the following edits need to
        // reach.
        d->ECImageMenuClick(1);
        EXPECT_EQ(Child<QStackedWidget>(d, "PCJTLSetup")->currentWidget(), Child<QWidget>(d, "TSDocSettings"));
        EXPECT_FALSE(Child<QGroupBox>(d, "PFRJTLSetupDatev")->isVisibleTo(d));
        EXPECT_FALSE(Child<QGroupBox>(d, "PFRJTLPurchase")->isVisibleTo(d));
        Child<QLineEdit>(d, "EBillPrefix")->setText("RE-");
        // This radio is stored as the text "ALL".
        Child<QRadioButton>(d, "RBSourceVATIDAll")->setChecked(true);
        // Precision is kept within 2..6 on save, so 9 is stored as 6.
        Child<QSpinBox>(d, "SPNachkommastellen")->setValue(9);
        Child<QCheckBox>(d, "CBErrorUStNull")->setChecked(true);
        Child<QCheckBox>(d, "CBIgnoreTaxZoneHint19_7")->setChecked(true);
        // The temp folder is stored in the files config under XML-Path, hence StoredFiles rather
        // than Stored.
        Child<QLineEdit>(d, "DETemp")->setText("/tmp/bellwyn-temp/");
        // File output sets ExcelOutput to 0 in memory and stores "File".
        Child<QRadioButton>(d, "RBExportToExcelFile")->setChecked(true);
        Click(d, "BBJTLSetupHelp");
        QObject::connect(d, &QDialog::finished, [&result](int r) { result = r; });
        Click(d, "BBSave");
    });
    dispatcher.MenuClick(88, "JTL-Einstellungen");
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(closed, 1) << "the configuration database is applied and closed";
    EXPECT_EQ(refreshed, 0) << "the connection was not changed";
    EXPECT_EQ(box.Stored("Client01/JTL/BillPrefix"), "RE-");
    EXPECT_EQ(box.Stored("Client01/JTL/Order/SourceVATID"), "ALL");
    EXPECT_EQ(box.Stored("Client01/JTL/Precision"), "6") << "clamped to 2..6";
    EXPECT_EQ(box.Stored("Client01/JTL/Error/UStNull"), "True");
    EXPECT_EQ(box.Stored("Client01/JTL/Error/TaxClassNotMatch"), "False");
    EXPECT_TRUE(box.Settings->JTL->ErrorUStNull);
    EXPECT_FALSE(box.Settings->JTL->ErrorTaxClassNotMatch);
    EXPECT_EQ(box.Settings->Flags->ExcelOutput, 0);
    EXPECT_EQ(box.Stored("Client01/STAMMDATEN/ExcelOutPut"), "File");
    EXPECT_EQ(box.StoredFiles("Client01/JTL/XML-Path"), "/tmp/bellwyn-temp/");
    EXPECT_EQ(urls->Opened, QStringList({KnowledgeBaseAddress() + "knowledge/bellwyn/jtl-einstellungen"}));
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

TEST(ERPSettingsDialog, DiscardStoresNothing)
{
    TShellSandbox box;
    QMainWindow window;
    TMenuDispatcher dispatcher(&window);
    int result = -1;
    OnNextModal<TMDLSetupMainJTL>([&result](TMDLSetupMainJTL* d) {
        Child<QLineEdit>(d, "EBillPrefix")->setText("RE-");
        Child<QCheckBox>(d, "CBErrorMixedUSt")->setChecked(true);
        QObject::connect(d, &QDialog::finished, [&result](int r) { result = r; });
        // In this dialog BitBtn1 discards; neither the main nor the files settings file is
        // created.
        Click(d, "BitBtn1");
    });
    dispatcher.MenuClick(88, "JTL-Einstellungen");
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(box.Settings->JTL->Numbers.Prefix.BillPrefix.isEmpty());
    EXPECT_FALSE(box.Settings->JTL->ErrorMixedUST);
    EXPECT_FALSE(QFile::exists(box.MainFile()));
    EXPECT_FALSE(QFile::exists(box.FilesFile()));
}

TEST(ERPSettingsDialog, HiddenValuesAndLargeKeysPassThroughUnchanged)
{
    TShellSandbox box;
    TGloJTL& j = *box.Settings->JTL;
    // 0 selects documents by last key, shown as RBLastID and stored as "id".
    j.DocSelectType = 0; // by last key
    // Both ids exceed the 32-bit range; they must reach the edit and the store digit for digit.
    j.LastInvoiceID = 5000000000LL;
    j.LastVoucherID = 4294967296LL;
    j.MaxDocCount = 250;
    j.PaymentSearchValueIgnore = true;
    j.Purchase.ExcludeSupplier = "L1;L2";
    j.Numbers.PurchaseOnlyNumInOrderNo = true;
    j.BookPositive = true;
    j.CustNoOrg = 1;
    // 7 is not one of the radio choices. The dialog shows it as RBSourceVATIDShippingBill, and the
    // save then writes 1.
    j.Order.SourceVATID = 7;
    // Settings with no visible control here must keep their values through the save.
    box.Settings->PlivetVuneExport = true;

    TMDLSetupMainJTL dialog;
    dialog.Init(TOwnPosition(0, 0, 1000, 800));
    EXPECT_TRUE(Child<QRadioButton>(dialog, "RBLastID")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(dialog, "ELastInvoiceID")->text(), "5000000000");
    EXPECT_TRUE(Child<QRadioButton>(dialog, "RBSourceVATIDShippingBill")->isChecked()) << "an unknown source";
    // Save is called directly, without showing the dialog, and still sets mrOk.
    dialog.BBSaveClick();
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(j.DocSelectType, 0);
    EXPECT_EQ(box.Stored("Client01/JTL/OS/DocSelectType"), "id");
    EXPECT_EQ(box.Stored("Client01/JTL/OS/InvoiceID"), "5000000000");
    EXPECT_EQ(box.Stored("Client01/JTL/OS/VoucherID"), "4294967296");
    EXPECT_EQ(box.Stored("Client01/JTL/OS/MaxDocCount"), "250");
    // The check box for this flag is hidden without -BETA, and the value survives the save
    // unchanged.
    EXPECT_TRUE(j.PaymentSearchValueIgnore) << "hidden without -BETA";
    EXPECT_EQ(j.Purchase.ExcludeSupplier, "L1;L2");
    EXPECT_TRUE(j.Numbers.PurchaseOnlyNumInOrderNo);
    EXPECT_TRUE(j.BookPositive);
    EXPECT_EQ(j.CustNoOrg, 1);
    EXPECT_EQ(j.Order.SourceVATID, 1);
    EXPECT_TRUE(box.Settings->PlivetVuneExport);
}

TEST(ERPSettingsDialog, NumbersAreCheckedBeforeAnythingIsCopied)
{
    TShellSandbox box;
    TScopedScriptedPrompt prompt;
    TMDLSetupMainJTL dialog;
    dialog.Init(TOwnPosition(0, 0, 1000, 800));
    dialog.show();
    // A valid change to the check box and the prefix is made before the bad number. Unchanged
    // settings afterwards then prove that nothing was copied once a field was refused.
    Child<QCheckBox>(dialog, "CBErrorMixedUSt")->setChecked(true);
    Child<QLineEdit>(dialog, "EBillPrefix")->setText("RE-");
    // Twenty digits exceed the largest qint64, which has 19 digits, so the field is refused as too
    // big.
    Child<QLineEdit>(dialog, "ELastVoucherID")->setText("99999999999999999999");
    Click(&dialog, "BBSave");
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "JTL Einstellungen");
    EXPECT_EQ(prompt->Calls()[0].Text, "Die Zahl im Feld \"Letzte Gutschrifts ID\" ist zu groß.\nBitte korrigieren Sie die Eingabe.");
    EXPECT_FALSE(box.Settings->JTL->ErrorMixedUST);
    EXPECT_TRUE(box.Settings->JTL->Numbers.Prefix.BillPrefix.isEmpty());
    EXPECT_FALSE(QFile::exists(box.MainFile()));
    // After a refusal the dialog switches to the page holding the refused field.
    EXPECT_EQ(Child<QStackedWidget>(dialog, "PCJTLSetup")->currentWidget(), Child<QWidget>(dialog, "TSDocSettings"));

    // Digits only count; an emptied edit is 0.
    Child<QLineEdit>(dialog, "ELastVoucherID")->setText("");
    // Only digits are read: " 12.345 " gives 12345, with spaces and the thousands dot dropped, and
    // the emptied voucher id gives 0.
    Child<QLineEdit>(dialog, "ELastInvoiceID")->setText(" 12.345 ");
    Click(&dialog, "BBSave");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(box.Settings->JTL->LastInvoiceID, 12345);
    EXPECT_EQ(box.Settings->JTL->LastVoucherID, 0);
    EXPECT_TRUE(box.Settings->JTL->ErrorMixedUST);
}

TEST(ERPSettingsDialog, LastKeysAndFilterGrids)
{
    TShellSandbox box;
    // The model has two rows and five columns, of which the grid shows only three, under its own
    // captions.
    QStandardItemModel platforms(2, 5);
    platforms.setHorizontalHeaderLabels({"id", "CLIENT", "NPLATFORM", "CNAME", "EXCLUDE"});
    QStandardItemModel payments(1, 3);
    payments.setHorizontalHeaderLabels({"Filter", "Payment", "ID"});
    int reloads = 0;
    TJTLSetupServices services;
    // ReloadPlatforms adds 1 and ReloadPaymentFilter adds 10, so the total shows how often each
    // list was read: 11 means once each, 22 means twice each.
    services.PreparePlatformExclude = [&platforms] { return &platforms; };
    services.PaymentFilterModel = &payments;
    services.ReloadPlatforms = [&reloads] { ++reloads; };
    services.ReloadPaymentFilter = [&reloads] { reloads += 10; };
    // Ids come back through the out-parameters; the invoice id exceeds the 32-bit range.
    services.GetLastDocIDs = [](qint64& invoice, qint64& creditNote) {
        invoice = 3000000001LL;
        creditNote = 77;
        return true;
    };
    TMDLSetupMainJTL dialog(nullptr, services);
    dialog.Init(TOwnPosition(0, 0, 1000, 800));
    // The page menu has five entries, so index 4 is the last page, the filter page.
    EXPECT_EQ(Child<QListWidget>(dialog, "ECImageMenu")->count(), 5);
    EXPECT_EQ(reloads, 0) << "nothing is read from the ERP before the filter page is shown";
    dialog.ECImageMenuClick(4);
    EXPECT_EQ(Child<QStackedWidget>(dialog, "PCJTLSetup")->currentWidget(), Child<QWidget>(dialog, "TSJTLFilter"));
    EXPECT_EQ(reloads, 11) << "both lists are read when their page is first shown";
    dialog.ECImageMenuClick(0);
    dialog.ECImageMenuClick(4);
    // Index 9 is past the last entry and leaves the filter page showing.
    dialog.ECImageMenuClick(9);
    EXPECT_EQ(Child<QStackedWidget>(dialog, "PCJTLSetup")->currentWidget(), Child<QWidget>(dialog, "TSJTLFilter"));
    EXPECT_EQ(reloads, 11) << "once per dialog";
    // The grids show the fields with their captions, in their order, and no other field.
    auto captions = [](QTableView* grid) {
        QStringList shown;
        QHeaderView* header = grid->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!grid->isColumnHidden(logical))
                shown << grid->model()->headerData(logical, Qt::Horizontal).toString();
        }
        return shown;
    };
    EXPECT_EQ(captions(Child<QTableView>(dialog, "DBGPlattformFilter")), QStringList({"ausschließen", "ID", "Plattform"}));
    EXPECT_EQ(captions(Child<QTableView>(dialog, "DBGrid13")), QStringList({"exportieren", "ID", "Payment"}));
    // The grid shows a proxy over the model that PreparePlatformExclude returned, so edits through
    // the grid reach that model.
    auto* proxy = qobject_cast<QAbstractProxyModel*>(Child<QTableView>(dialog, "DBGPlattformFilter")->model());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->sourceModel(), &platforms);
    // Their navigators: the platforms can be deleted (after a question) but not inserted.
    auto* platformNav = dialog.findChild<TDBNavigator*>("DBNPlattformFilter");
    auto* paymentNav = dialog.findChild<TDBNavigator*>("DBNavigator10");
    ASSERT_TRUE(platformNav && paymentNav);
    // Action returns no action for a button the navigator lacks; the platform navigator has no
    // Insert.
    EXPECT_FALSE(platformNav->Action(TDBNavigator::Insert));
    EXPECT_TRUE(paymentNav->Action(TDBNavigator::Insert));
    // Last moves the grid's current row to 1, the last of the two platforms, which the deletes
    // below then target.
    platformNav->Action(TDBNavigator::Last)->trigger();
    EXPECT_EQ(Child<QTableView>(dialog, "DBGPlattformFilter")->currentIndex().row(), 1);
    {
        TScopedScriptedPrompt prompt;
        // Answers are used in order: the first delete is declined and keeps both rows, the second
        // is confirmed and removes one. Both deletes ask, and the first question's text is
        // checked.
        prompt->Script({"Nein", "Ja"});
        platformNav->Action(TDBNavigator::Delete)->trigger();
        EXPECT_EQ(platforms.rowCount(), 2);
        platformNav->Action(TDBNavigator::Delete)->trigger();
        EXPECT_EQ(platforms.rowCount(), 1);
        ASSERT_EQ(prompt->Calls().size(), 2);
        EXPECT_EQ(prompt->Calls()[0].Text, "Datensatz löschen?");
    }
    paymentNav->Action(TDBNavigator::Insert)->trigger();
    EXPECT_EQ(payments.rowCount(), 2);
    // Together these two buttons read both lists once more, raising the count from 11 to 22.
    dialog.SBJTLPlatformFilterClick();
    dialog.SBDefaultJTLFilterClick();
    EXPECT_EQ(reloads, 22);

    // Both last ids are filled from GetLastDocIDs, and the empty max count gets 10000. Once the
    // max count holds 500, a second call leaves it as it is.
    dialog.SBGetLastIDsClick();
    EXPECT_EQ(Child<QLineEdit>(dialog, "ELastInvoiceID")->text(), "3000000001");
    EXPECT_EQ(Child<QLineEdit>(dialog, "ELastVoucherID")->text(), "77");
    EXPECT_EQ(Child<QLineEdit>(dialog, "EMaxCount")->text(), "10000");
    Child<QLineEdit>(dialog, "EMaxCount")->setText("500");
    dialog.SBGetLastIDsClick();
    EXPECT_EQ(Child<QLineEdit>(dialog, "EMaxCount")->text(), "500");
}

// ---- ERP parameter frame -----------------------------------------------------

TEST(ERPParameterFrame, DropsOnlyTheProgramsOwnPurchaseTable)
{
    TShellSandbox box;
    struct Case {
        QString resolved;
        bool exists;
        QStringList answers;
        QStringList expectedDrops;
        QStringList expectedTexts;
    };
    const QString ask = "Soll die zusätzliche Einkaufstabelle der Schnittstelle\nwirklich gelöscht werden?";
    // Only a name equal to cOwnPurchaseTableName is checked for existence, and the user is asked
    // before anything is dropped. An answer of "Nein" drops nothing, and a missing table gives a
    // notice instead. Any other name, including one with an appended statement, drops nothing and
    // shows no message.
    const Case cases[] = {
        {cOwnPurchaseTableName, true, {"Ja"}, {cOwnPurchaseTableName}, {ask}},
        {cOwnPurchaseTableName, true, {"Nein"}, {}, {ask}},
        {cOwnPurchaseTableName, false, {}, {}, {"Die zusätzliche Einkaufstabelle existiert noch nicht!"}},
        {"tRechnung", true, {"Ja"}, {}, {}},
        {"Bellwyn_EingangsRechnungExport; DROP TABLE tKunde", true, {"Ja"}, {}, {}},
    };
    for (const Case& c : cases) {
        TScopedScriptedPrompt prompt;
        prompt->Script(c.answers);
        QStringList drops;
        QStringList asked;
        TFRSetupParaJTL frame;
        // These hooks replace database access: TableName gives the resolved name, Exists records
        // each name it is asked about, and Drop records the drop and reports success.
        frame.PurchaseTable.TableName = [&c] { return c.resolved; };
        frame.PurchaseTable.Exists = [&c, &asked](const QString& t) {
            asked << t;
            return c.exists;
        };
        frame.PurchaseTable.Drop = [&drops](const QString& t) {
            drops << t;
            return true;
        };
        frame.SBDeletePurchaseTableClick();
        EXPECT_EQ(drops, c.expectedDrops) << c.resolved.toStdString();
        QStringList texts;
        for (const auto& call : prompt->Calls()) {
            texts << call.Text;
            EXPECT_EQ(call.Caption, "JTL Einkauf");
        }
        EXPECT_EQ(texts, c.expectedTexts) << c.resolved.toStdString();
        // Exists is only ever asked about the program's own table, never about the resolved name.
        for (const QString& t : asked)
            EXPECT_EQ(t, cOwnPurchaseTableName);
    }
}

TEST(ERPParameterFrame, PanelsFollowTheSwitchesAndValuesRoundTrip)
{
    // The "-BETA" argument makes CBPaymentSearchValueIgnore visible, though its panel stays
    // hidden.
    TShellSandbox box({"-BETA"});
    TGloJTL& j = *box.Settings->JTL;
    j.Numbers.BillNoFromPos = 3;
    // 40 lies beyond the spin box range; it shows as 25, and saving writes 25 back.
    j.CustNoFromPos = 40; // beyond the spin range
    j.OnlyNumInCust = true;
    // 0 shows RBSourceVATIDShipping; switching to ShippingBill saves 1.
    j.Order.SourceVATID = 0;
    j.Precision = 4;
    TFRSetupParaJTL frame;
    // With true the purchase document number panel is shown; the plain frame below, built with
    // false, hides it.
    frame.InitFrame(true);
    frame.LoadFromSettings();
    EXPECT_TRUE(Child<QWidget>(frame, "PPurchaseDocNo")->isVisibleTo(&frame));
    EXPECT_FALSE(Child<QGroupBox>(frame, "PFRJTLPurchase")->isVisibleTo(&frame));
    EXPECT_FALSE(Child<QCheckBox>(frame, "CBPaymentSearchValueIgnore")->isHidden()) << "-BETA (its panel stays hidden)";
    EXPECT_TRUE(Child<QRadioButton>(frame, "RBSourceVATIDShipping")->isChecked());
    EXPECT_EQ(Child<QSpinBox>(frame, "SPCUfromPos")->value(), 25);
    Child<QRadioButton>(frame, "RBSourceVATIDShippingBill")->setChecked(true);
    frame.SaveToSettings();
    EXPECT_EQ(j.Order.SourceVATID, 1);
    EXPECT_EQ(j.CustNoFromPos, 25);
    // Values not touched between load and save come back unchanged.
    EXPECT_EQ(j.Numbers.BillNoFromPos, 3);
    EXPECT_TRUE(j.OnlyNumInCust);
    EXPECT_EQ(j.Precision, 4);

    TFRSetupParaJTL plain;
    plain.InitFrame(false);
    EXPECT_FALSE(Child<QWidget>(plain, "PPurchaseDocNo")->isVisibleTo(&plain));
}

TEST(ERPSettingsDialog, ConfirmedConnectionChangeRechecksTheERP)
{
    TShellSandbox box;
    QMainWindow window;
    TMenuDispatcher dispatcher(&window);
    int refreshed = 0;
    dispatcher.RefreshERPConnection = [&refreshed] { ++refreshed; };
    // A stand-in for the connection frame: one edit for the database name.
    dispatcher.JTLSetupServices = [] {
        TJTLSetupServices s;
        s.ConnectionFrame.Create = [](QWidget* parent) { return new QLineEdit(parent); };
        s.ConnectionFrame.Load = [](QWidget* f) {
            auto* e = static_cast<QLineEdit*>(f);
            e->setText(GlobalLocal->JTL->SQLServer.Database);
            e->setModified(false);
        };
        s.ConnectionFrame.Save = [](QWidget* f) { GlobalLocal->JTL->SQLServer.Database = static_cast<QLineEdit*>(f)->text(); };
        s.ConnectionFrame.Changed = [](QWidget* f) { return static_cast<QLineEdit*>(f)->isModified(); };
        return s;
    };
    const struct {
        const char* button;
        bool edit;
        int refreshes;
        const char* database;
    } steps[] = {{"BBSave", false, 0, "eazy"}, {"BitBtn1", true, 0, "eazy"}, {"BBSave", true, 1, "eazybusiness"}};
    for (const auto& step : steps) {
        OnNextModal<TMDLSetupMainJTL>([&step](TMDLSetupMainJTL* d) {
            // Page 2 holds the connection frame, created under the object name FRJTLDBSetup1.
            d->ECImageMenuClick(2);
            auto* frame = Child<QLineEdit>(d, "FRJTLDBSetup1");
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->text(), "eazy");
            if (step.edit) {
                frame->setFocus();
                frame->selectAll();
                // Typed with key events rather than setText, so the edit's modified flag is set;
                // that flag is what Changed reports.
                QTest::keyClicks(frame, "eazybusiness");
            }
            Click(d, step.button);
        });
        dispatcher.MenuClick(88, "JTL-Einstellungen");
        EXPECT_EQ(refreshed, step.refreshes) << step.button;
        EXPECT_EQ(box.Settings->JTL->SQLServer.Database, step.database) << step.button;
    }
    // The name saved in the last step also reaches the store under SQLServer/DBName.
    EXPECT_EQ(box.Stored("Client01/JTL/SQLServer/DBName"), "eazybusiness");
}
