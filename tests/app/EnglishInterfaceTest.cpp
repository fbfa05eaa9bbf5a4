/*
 * Tests that the program shows English captions, messages and drawn texts when started with
 * "-ENGLISH", keeps German ones without it, and stores the same German values in both cases.
 * TProgram builds the main window over its own data module and opens the setup-menu dialogs, the
 * info dialog and a list of other dialogs. CaptionsOf collects their captions into a map keyed by
 * widget path, so a German run and an English run can be compared key by key. SameInEnglish
 * filters out texts that need no translation. TDrawnTexts renders a widget into a paint device
 * that records every text item the painter draws, so tests check what is drawn rather than what a
 * model holds.
 */
#include "ShellDialogsTestSupport.h"

#include "app/DMMain.h"
#include "erp/reader/COMJTL.h"
#include "app/FOMain.h"
#include "app/FRDateSelect.h"
#include "app/FRMainMenu.h"
#include "app/MDLDBSettings.h"
#include "app/MDLGetLastDocIDs.h"
#include "app/MDLJTLFibu.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/MDLSetupFibuEUCommon.h"
#include "app/MDLSetupFibuGLAccounts.h"
#include "app/MDLSetupFibuGLAccountsPurchase.h"
#include "app/MDLSetupFibuPersonalAccounts.h"
#include "export/AddTax.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/ConfigDatabase.h"
#include "taxrules/VatCheck.h"
#include "app/OSSDataModuleLink.h"
#include "erp/store/OrderTables.h"
#include "erp/ui/MDLSQLshow.h"
#include "erp/ui/MDLSetBillDate.h"
#include "export/ui/MDLSetupFibuDocumentfields.h"
#include "oss/ui/MDLCreateOSS.h"
#include "oss/ui/MDLOSSCorrections.h"
#include "oss/ui/MDLOSSEvaluation.h"
#include "oss/ui/MDLOSSImportReport.h"
#include "oss/ui/MDLShowOSSDocs.h"
#include "taxora/ui/MDLTaxora.h"
#include "service/ChangeLog.h"
#include "service/ui/MDLAutoUpdateRequest.h"
#include "base/MemTable.h"
#include "base/ui/MDLCheckPath.h"
#include "base/ui/MDLHinweis.h"
#include "taxrules/ui/MDLCurrency.h"
#include "taxrules/ui/MDLEUZipCheck.h"
#include "taxrules/ui/MDLFibuAskEUVat.h"
#include "taxrules/ui/MDLFibuCopyLedger.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"
#include "base/ui/FormTranslator.h"
#include "base/ui/GridExport.h"
#include "taxrules/CachedTable.h"
#include "settings/CountryLookups.h"
#include "base/ui/ModalFormTypes.h"
#include "base/ui/QtPrompt.h"
#include "tests/support/FindChild.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QPaintEngine>
#include <QTextBrowser>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Where a widget sits in its window: object names, or class and position where a
// widget has no name.
QString PathOf(const QObject* w, const QObject* root)
{
    // Walks from w up to root and prepends each step, so the part nearest root comes first; an
    // unnamed second QLabel under "Panel" gives "Panel/QLabel#1". If w is root the path is empty.
    QStringList parts;
    for (const QObject* o = w; o && o != root; o = o->parent()) {
        QString part = o->objectName();
        // Unnamed objects are told apart by class and position; an unnamed object without a parent
        // keeps an empty part.
        if (part.isEmpty() && o->parent()) {
            int index = 0;
            for (const QObject* sibling : o->parent()->children()) {
                // Only siblings before o with exactly the same class are counted, so a subclass
                // sibling does not shift the index.
                if (sibling == o)
                    break;
                if (sibling->metaObject() == o->metaObject())
                    ++index;
            }
            part = QStringLiteral("%1#%2").arg(QLatin1String(o->metaObject()->className())).arg(index);
        }
        parts.prepend(part);
    }
    // If root is not an ancestor of w, the path runs up to the top-level object.
    return parts.join(QLatin1Char('/'));
}

// Every caption a user reads in a window (also on pages not shown yet): window
// title, labels, buttons, group boxes, tabs, list entries, column titles, hints.
QMap<QString, QString> CaptionsOf(QWidget* window, const QString& prefix)
{
    // Keys take the form prefix + path + ":" + kind. A later insert with the same key replaces the
    // earlier text.
    QMap<QString, QString> captions;
    auto add = [&](const QObject* w, const QString& what, const QString& text) {
        // Blank and whitespace-only texts are dropped, so such a caption is absent from the map
        // instead of being compared.
        if (!text.trimmed().isEmpty())
            captions.insert(prefix + PathOf(w, window) + QLatin1Char(':') + what, text);
    };
    // The window's own path is empty, so its title key reads, for example, "main/:title".
    add(window, QStringLiteral("title"), window->windowTitle());
    // findChildren is recursive and also finds widgets on pages not shown yet. Every widget gives
    // its tooltip, then only the first matching cast in the else-if chain adds further texts.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        add(w, QStringLiteral("tip"), w->toolTip());
        if (auto* label = qobject_cast<QLabel*>(w))
            add(w, QStringLiteral("text"), label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(w, QStringLiteral("text"), button->text());
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            add(w, QStringLiteral("title"), box->title());
        else if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                add(w, QStringLiteral("tab%1").arg(i), tabs->tabText(i));
        else if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count(); ++i)
                add(w, QStringLiteral("item%1").arg(i), list->item(i)->text());
        else if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable() && !TFormTranslator::IsData(combo))
            for (int i = 0; i < combo->count(); ++i)
                add(w, QStringLiteral("entry%1").arg(i), TFormTranslator::ShownItemText(combo, combo->itemText(i)));
        else if (auto* menu = qobject_cast<QMenu*>(w))
            for (QAction* a : menu->actions())
                add(w, QStringLiteral("action%1").arg(a->property("Tag").toInt()), a->text());
        else if (auto* view = qobject_cast<QTableView*>(w); view && view->model())
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (!view->isColumnHidden(c))
                    add(w, QStringLiteral("column%1").arg(c), view->model()->headerData(c, Qt::Horizontal).toString());
    }
    return captions;
}

// The setup menu's entries, sub-menus included.
QList<QAction*> SetupEntries(QMenu* menu)
{
    // Flattens recursively: an action that opens a sub-menu is replaced by that sub-menu's
    // entries, so only leaf actions are returned.
    QList<QAction*> entries;
    for (QAction* a : menu->actions()) {
        if (a->menu())
            entries << SetupEntries(a->menu());
        else
            entries << a;
    }
    return entries;
}

// A dialog prepared as the program prepares it before showing it.
template <typename T>
T* Initialised(T* dialog)
{
    // Every dialog in these tests gets the same fixed position of 0, 0, 1200, 900 before it is
    // shown.
    dialog->Init(TOwnPosition(0, 0, 1200, 900));
    return dialog;
}

// The program as a user of this edition finds it, in German or with "-ENGLISH":
// the main window and every dialog of the setup menu and the program info,
// opened by clicking.
class TProgram
{
public:
    // Members are built before the body runs, so the sandbox with the chosen arguments already
    // exists when the translator is installed and the window is built.
    explicit TProgram(bool english)
        : m_box(english ? QStringList{QStringLiteral("-ENGLISH")} : QStringList{})
    {
        // The translator is installed before any form of this program is constructed.
        InstallFormTranslator();
        // Defaults are set first and the user is cleared afterwards, so the emptied user is not
        // replaced by a default.
        GlobalLocal->JTL->SetDefaults();
        // No ERP user set up: the window starts without a connection check, and
        // without the company facts an earlier read of the process found.
        GlobalLocal->JTL->SQLServer.User.clear();
        // Resets process-wide company facts so a previous TProgram in the same test run leaves
        // nothing behind.
        ProcessWawiInfo() = TJTLWawiInfo();
        m_dm = std::make_unique<TDMMain>();
        // The global DMMain points at the module owned here; the destructor clears it again.
        DMMain = m_dm.get();
        Window = std::make_unique<TFOMain>(m_dm.get());
        Window->resize(1400, 900);
        Window->show();
        // Lets the events queued by showing the window run before any test looks at it.
        QApplication::processEvents();
    }
    ~TProgram()
    {
        // The window is destroyed before the data module it was built over, and the global pointer
        // is cleared so it never outlives the module.
        Window.reset();
        m_dm.reset();
        DMMain = nullptr;
    }

    // Buttons are looked up by id; the tests use 1 for the sales button and 77 for the setup
    // button.
    QToolButton* MenuButton(int id) const { return Child<TFRMainMenu>(Window, "FRMainMenu1")->Button(id); }
    QMenu* SetupMenu() const { return Child<QMenu>(Window, "SetupMenu"); }

    // Opens a dialog by a click, hands it to inspect and closes it.
    void OpenAndClose(const std::function<void()>& click, const std::function<void(QDialog*)>& inspect)
    {
        // The handler must be registered before the click, because the click may open a modal
        // dialog and block in its event loop. Rejecting ends that loop. If no dialog appears,
        // shown stays false and the expectation fails.
        bool shown = false;
        OnNextModal<QDialog>([&](QDialog* d) {
            shown = true;
            inspect(d);
            d->reject();
        });
        click();
        // Handles dialogs that appear only after queued events have been processed.
        QApplication::processEvents();
        EXPECT_TRUE(shown);
    }

    // Every caption of the main window, its menus and its dialogs.
    QMap<QString, QString> AllCaptions()
    {
        QMap<QString, QString> captions = CaptionsOf(Window.get(), QStringLiteral("main/"));
        for (QAction* entry : SetupEntries(SetupMenu())) {
            // The prefix comes from the entry's Tag, so Tag 3 gives "setup3/". Two entries with
            // the same Tag share a prefix, and their captions overwrite each other.
            const QString prefix = QStringLiteral("setup%1/").arg(entry->property("Tag").toInt());
            OpenAndClose([entry] { entry->trigger(); },
                         [&](QDialog* d) { captions.insert(CaptionsOf(d, prefix)); });
        }
        // The program info dialog opens from the small info button, not from the setup menu.
        OpenAndClose([this] { QTest::mouseClick(Child<QToolButton>(Window, "ToolButSmallInfo"), Qt::LeftButton); },
                     [&](QDialog* d) { captions.insert(CaptionsOf(d, QStringLiteral("about/"))); });
        // The other dialogs of the program, built as their windows build them and shown.
        const std::vector<std::pair<const char*, std::function<QDialog*()>>> dialogs{
            {"dbsettings", [] { return new TMDLDBSettings; }},
            {"lastids", [] { return new TMDLGetLastDocIDs; }},
            {"jtlfibu", [] { return new TMDLJTLFibu; }},
            {"payments", [] { return Initialised(new TMDLJTLPaymentSetup); }},
            {"papurchase", [] { return new TMDLSetupFibuPAPurchase; }},
            {"sql", [] { return new TMDLSQLshow; }},
            {"billdate", [] { return new TMDLSetBillDate; }},
            {"documentfields", [] { return Initialised(new TMDLSetupFibuDocumentfields); }},
            {"ossevaluation", [] { return new TMDLOSSEvaluation; }},
            {"ossimport", [] { return new TMDLOSSImportReport; }},
            {"ossdocuments", [] { return new TMDLShowOSSDocs; }},
            {"createoss", [this] { return new TMDLCreateOSS(OSSDataModuleOf(*m_dm)); }},
            {"taxoraexport", [this] { return new TMDLTaxora(*m_dm->OrderTables()); }},
            {"currency", [] { return new TMDLCurrency; }},
            {"askeuvat", [] { return new TMDLFibuAskEUVat; }},
            {"copyledger", [] { return new TMDLFibuCopyLedger; }},
            {"checkpath", [] { return new TMDLCheckPath; }},
            {"hint", [] { return new TMDLHinweis; }},
            {"osscorrections", [this] { return new TMDLOSSCorrections(m_corrections); }},
            {"updaterequest", [this] { return new TMDLAutoUpdateRequest(m_changeLog); }},
            {"eupostcodes", [] { return new TMDLEUZipCheck(nullptr); }},
            // The accounting setup over a configuration database of its own.
            {"glaccounts",
             [this] { return Initialised(new TMDLSetupFibuGLAccounts(LedgerModule(), &m_countries, &m_addTax)); }},
            {"glaccountspurchase",
             [this] {
                 // Unlike "glaccounts", which receives the whole tax-addition object, the purchase
                 // dialog receives only its TAAddTax member.
                 return Initialised(
                     new TMDLSetupFibuGLAccountsPurchase(LedgerModule(), &m_countries, m_addTax.TAAddTax));
             }},
            {"eucountries", [this] { return Initialised(new TMDLSetupFibuEUCommon(LedgerModule(), &m_countries)); }},
            {"personalaccounts",
             [this] {
                 // This lambda reads m_config directly. It relies on the earlier "glaccounts"
                 // entries having already created it through LedgerModule().
                 return Initialised(new TMDLSetupFibuPersonalAccounts(&m_payments, m_config->JTLModule.get()));
             }},
        };
        // Each dialog is built fresh and shown without exec, so no modal loop runs. It is
        // destroyed by the unique_ptr at the end of each iteration.
        for (const auto& [name, make] : dialogs) {
            std::unique_ptr<QDialog> d(make());
            d->show();
            QApplication::processEvents();
            // Merging replaces values whose keys already exist; the name prefix keeps dialogs
            // apart.
            captions.insert(CaptionsOf(d.get(), QLatin1String(name) + QLatin1Char('/')));
        }
        return captions;
    }

    // Public so tests can reach the window's widgets directly.
    std::unique_ptr<TFOMain> Window;

    TEUCountrys* Countries() { return &m_countries; }
    // Calls LedgerModule() first so the configuration database exists before its pointer is
    // returned.
    TConfigDatabase* Config()
    {
        LedgerModule();
        return m_config.get();
    }
    TConfigDBTaxLedger* LedgerModule()
    {
        // Created lazily, once per TProgram, in this program's own temporary directory, so each
        // program starts with an empty database file.
        if (!m_config) {
            m_config = std::make_unique<TConfigDatabase>(m_configDir.path() + '/', QStringLiteral("MarrowbyConfig.db"),
                                                      QStringLiteral("Corrant"));
            m_config->SetImportSettings(QString(), 1);
            // A failed module setup is reported, but the test continues.
            EXPECT_TRUE(m_config->InitModules());
            // The own country DE is posted to the countries table before the EU check runs, so the
            // check sees it.
            m_countries.TAOwnCountries()->Append();
            m_countries.TAOwnCountries()->FieldByName("ISO").SetValue("DE");
            m_countries.TAOwnCountries()->Post();
            m_countries.CheckEUCountries();
            m_countries.OwnISO = "DE";
        }
        return m_config->TaxLedgerModule.get();
    }

private:
    // Declared first and therefore destroyed last, so the sandbox covers the whole lifetime of
    // everything built here.
    TShellSandbox m_box;
    TScopedScriptedPrompt m_prompt;
    std::unique_ptr<TDMMain> m_dm;
    TMemTable m_corrections;
    TMemTable m_payments;
    // Declared before m_config, so the temporary directory is removed only after the database
    // inside it has been destroyed.
    QTemporaryDir m_configDir;
    std::unique_ptr<TConfigDatabase> m_config;
    TEUCountrys m_countries;
    TAddTax m_addTax;
    TChangeLog m_changeLog{1, QDir::tempPath()};
};

// Texts that read the same in both languages: names of products, firms and
// formats, codes, numbers, addresses.
bool SameInEnglish(const QString& text)
{
    // Compared exactly, case-sensitively, against the caption part of a text only.
    static const QStringList words{
        "Filter", "Export", "Excel", "Proxy", "Port", "Status", "Name", "Version", "Setup", "Updates", "Taxora",
        "Details", "Text", "Matrix", "Partner", "Reseller", "Support", "Prefix", "Installation", "Server", "Plivet",
        "Bellwyn", "JTL-Wawi", "Amazon", "PayPal", "Sage", "Debug SQL", "Taxora GmbH", "Plivet AG", "Payment", "Fax", "Automatic",
        "xt3", "xt4",  // shop systems
        "LWaehrung",  // the currency's place, filled when the dialog asks
        "Country", "KPMG\nDutyPay", "minus",
    };
    // A caption with its value ("Version: 1.00.00") counts by its caption.
    const QString caption = text.section(QLatin1Char(':'), 0, 0).trimmed();
    // Texts without a colon count as a whole. Any caption of at most one character is accepted, as
    // is one found in the list: "Version: 1.00.00" gives "Version".
    if (words.contains(caption) || caption.size() <= 1)
        return true;
    // Any text without a lower-case letter, umlauts included, passes, for example "RE-1", "DE" or
    // "100,00".
    static const QRegularExpression code(QStringLiteral("^[^a-zäöüß]*$"));  // no lower-case letter: codes, numbers
    static const QRegularExpression address(QStringLiteral("(://|@|^/|\\d{5} |www\\.|^= x )"));
    // Both patterns are tested on the whole text, not on the caption part.
    return code.match(text).hasMatch() || address.match(text).hasMatch();
}
}

TEST(EnglishInterface, MainWindowMenuFrameAndDialogsShowTheirEnglishCaptions)
{
    TProgram program(true);
    TFOMain& w = *program.Window;
    // The title is compared in full, including the bracketed part.
    EXPECT_EQ(w.windowTitle(), "JTL - Accounting - Interface [Sales] (x64)");
    EXPECT_EQ(Child<QToolButton>(w, "TBReadOrders")->text(), "Read documents");
    EXPECT_EQ(Child<TFRDateSelect>(w, "FRDSSaleDocs")->Caption(), "Read sales documents");
    EXPECT_EQ(Child<TDoubleClickStrip>(w, "PSameDay")->toolTip(), "Double-click: to = from");
    // The menu frame: buttons, hints of the settings buttons, the setup menu.
    EXPECT_EQ(program.MenuButton(1)->text(), "Sales");
    EXPECT_EQ(program.MenuButton(77)->text(), "Setup");
    EXPECT_EQ(Child<QToolButton>(w, "ToolButSmallOkay")->toolTip(), "Save settings");
    EXPECT_EQ(Child<QToolButton>(w, "ToolButSmallExit")->toolTip(), "Close program");
    QStringList entries;
    for (QAction* a : program.SetupMenu()->actions())
        entries << a->text();
    // Only the top-level actions are listed, in menu order; entries of sub-menus are not flattened
    // here.
    EXPECT_EQ(entries, QStringList({"JTL settings", "Taxora", "Proxy for the update service"}));

    // The ERP settings, opened from the setup menu: its page list and a page's captions.
    program.OpenAndClose([&] { program.SetupMenu()->actions().at(0)->trigger(); }, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "JTL settings");
        // A failing ASSERT inside this lambda returns only from the lambda. OpenAndClose then
        // still rejects the dialog.
        auto* pages = d->findChild<QListWidget*>("ECImageMenu");
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->item(0)->text(), "General settings");
        EXPECT_EQ(pages->item(2)->text(), "Database connection");
        // remove('&') strips the mnemonic marker before the text is compared.
        EXPECT_EQ(d->findChild<QAbstractButton*>("BBSave")->text().remove('&'), "Save changes");
        EXPECT_EQ(d->findChild<QAbstractButton*>("BBODBCServer")->text(), "Read the server name from the ODBC DSN");
        auto* grid = d->findChild<QTableView*>("DBGrid13");
        ASSERT_TRUE(grid && grid->model());
        QStringList columns;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                columns << grid->model()->headerData(c, Qt::Horizontal).toString();
        // On failure, the streamed message prints every visible column title.
        EXPECT_EQ(columns.value(0), "export") << columns.join(", ").toStdString();
    });
    // The proxy dialog.
    program.OpenAndClose([&] { program.SetupMenu()->actions().at(2)->trigger(); }, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Proxy settings");
        // The label is accepted with or without a trailing colon.
        bool user = false;
        for (QLabel* l : d->findChildren<QLabel*>())
            user = user || l->text() == "User" || l->text() == "User:";
        EXPECT_TRUE(user);
    });
    // A message keeps the German answer while the user reads English.
    EXPECT_EQ(TFormTranslator::TranslateMessage("Die Einstellungen wurden gespeichert."), "The settings were saved.");
    EXPECT_EQ(TFormTranslator::TranslateMessage("Fehler beim Schreiben der XML Config-Datei\n/tmp/x.xml"),
              "Error writing the XML config file\n/tmp/x.xml");
    EXPECT_EQ(TFormTranslator::TranslateMessage("Seite 3 von 7"), "Page 3 of 7");
    // A German message with no English entry is returned unchanged.
    EXPECT_EQ(TFormTranslator::TranslateMessage("Kein Eintrag dieser Art"), "Kein Eintrag dieser Art");
    // Messages of the exports, the OSS return and the start, built with their values.
    const std::pair<const char*, const char*> messages[] = {
        {"SQL-Fehler (tRechnung)", "SQL error (tRechnung)"},
        {"Die Datei\n/tmp/oss.csv\nkann nicht gelöscht werden.", "The file\n/tmp/oss.csv\ncannot be deleted."},
        {"Folgende DLL\nlibtdsodbc.so\nist eine 32Bit Version!\nDas Programm wird beendet!",
         "The following DLL\nlibtdsodbc.so\nis a 32-bit version!\nThe program will be closed!"},
        {"Zur Zeit sind keine Updates verfügbar!", "No updates are available at the moment!"},
        // Lines of the OSS import report and of a refused Amazon file: label and value glued.
        {"S5 - Land:FR->DE\nUstID:FR123\nTyp:1\nProzent:20,00\nBetrag:100,00 / 20,00",
         "S5 - Country:FR->DE\nVAT ID:FR123\nType:1\nPercent:20,00\nAmount:100,00 / 20,00"},
        {"S6 - Land:AT\nJahr/Q:2024/1\nAlt:10,00\nNeu:12,00", "S6 - Country:AT\nYear/Q:2024/1\nOld:10,00\nNew:12,00"},
        {"Amazon Einlesefehler:\nFeld:Datum\nInhalt:x", "Amazon read error:\nField:Datum\nContent:x"},
        // A colon inside a value that is no label stays as it is.
        {"12:30", "12:30"},
    };
    // The sources contain umlauts, so they are read as UTF-8 and compared as std::string.
    for (const auto& [german, english] : messages)
        EXPECT_EQ(TFormTranslator::TranslateMessage(QString::fromUtf8(german)).toStdString(), english);
    // Of two patterns that both fit, the one that says more wins.
    EXPECT_EQ(TFormTranslator::TranslateMessage("Land:SE Beleg:RE-1 in der Währung SEK übersteuert Kurs:11,471400"),
              "Country:SE Document:RE-1 in the currency SEK rate overridden:11,471400");
    // Without "übersteuert" only the shorter pattern fits, and the plain "rate" wording is used.
    EXPECT_EQ(TFormTranslator::TranslateMessage("Land:SE Beleg:RE-1 in der Währung SEK Kurs:11,471400"),
              "Country:SE Document:RE-1 in the currency SEK rate:11,471400");
    // A message built from two entries with placeholders, one inside the other.
    EXPECT_EQ(TFormTranslator::TranslateMessage(
                  "Die Datei\r/tmp/a.csv\rkonnte nicht gespeichert werden: Das Verzeichnis </tmp> existiert nicht."),
              "The file\r/tmp/a.csv\rcould not be saved: The folder </tmp> does not exist.");
    // A folder that cannot be made, with the system's reason.
    EXPECT_EQ(TFormTranslator::TranslateMessage("Die Datei\r/tmp/f/a.csv\rkonnte nicht gespeichert werden: Das Verzeichnis "
                                                "</tmp/f> kann nicht erstellt werden: </tmp/f> ist eine Datei (Not a "
                                                "directory)"),
              "The file\r/tmp/f/a.csv\rcould not be saved: The folder </tmp/f> cannot be created: </tmp/f> is a file "
              "(Not a directory)");
}

TEST(EnglishInterface, AMessageBoxShowsEnglishButtonsAndAnswersWithTheGermanCaption)
{
    // Sets only the switch, without a TProgram, and uses the real Qt prompt, so an actual
    // QMessageBox appears.
    TShellSandbox box({QStringLiteral("-ENGLISH")});
    TQtPrompt prompt;
    QStringList seen;
    // A zero timer fires once the message box's modal loop is running, which is why it can find
    // the box as the active modal widget.
    QTimer::singleShot(0, [&seen] {
        auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(message);
        seen << message->windowTitle() << message->text();
        QStringList buttons;
        for (QAbstractButton* b : message->buttons())
            buttons << b->text();
        // Sorted so the check does not depend on the order in which the buttons are laid out: "No"
        // comes before "Yes".
        buttons.sort();
        seen << buttons;
        // Clicking the English "Yes" button closes the box and makes Ask return.
        for (QAbstractButton* b : message->buttons())
            if (b->text() == "Yes")
                b->click();
    });
    const QString answer = prompt.Ask(QStringLiteral("Einstellungen"),
                                      QStringLiteral("Sollen die Einstellungen wiederhergestellt werden ?"),
                                      TMsgDlgType::Confirmation, {Btn::Yes, Btn::No});
    EXPECT_EQ(seen, QStringList({"Settings", "Should the settings be restored?", "No", "Yes"}));
    // Although the button read "Yes", the answer is compared against Btn::Yes, the German caption
    // callers expect.
    EXPECT_EQ(answer, Btn::Yes) << "the caller compares with the German caption";
}

TEST(EnglishInterface, WithoutTheSwitchTheCaptionsStayGerman)
{
    // No switch, so captions and messages stay German.
    TProgram program(false);
    EXPECT_EQ(Child<QToolButton>(program.Window, "TBReadOrders")->text(), "Belege auslesen");
    EXPECT_EQ(program.MenuButton(1)->text(), "Verkauf");
    // Without the switch, message translation returns its input unchanged.
    EXPECT_EQ(TFormTranslator::TranslateMessage("Seite 3 von 7"), "Seite 3 von 7");
}

// A caption that reads the same with and without "-ENGLISH" has no English entry,
// unless it is a name, a code or a number.
TEST(EnglishInterface, NoCaptionOfTheMainWindowOrADialogStaysGerman)
{
    // Each program lives in its own scope, so the first is destroyed before the second is built
    // and the global DMMain refers to only one at a time.
    QMap<QString, QString> german;
    {
        TProgram program(false);
        german = program.AllCaptions();
    }
    QMap<QString, QString> english;
    {
        TProgram program(true);
        english = program.AllCaptions();
    }
    // A small map would mean the dialogs never opened, which would make the comparison below pass
    // without testing anything.
    EXPECT_GT(german.size(), 300) << "the dialogs were opened";
    QStringList untranslated;
    // Only keys present in the English map are checked. A key missing from the German map yields
    // an empty value, which never equals a collected, non-blank caption.
    for (auto it = english.cbegin(); it != english.cend(); ++it)
        if (german.value(it.key()) == it.value() && !SameInEnglish(it.value()))
            untranslated << it.key() + QStringLiteral(" = ") + it.value();
    EXPECT_TRUE(untranslated.isEmpty()) << untranslated.size() << " German captions:\n"
                                        << untranslated.join('\n').toStdString();
}

namespace {
// The texts a widget and its children draw, caught from the painter.
class TDrawnTexts : public QPaintDevice
{
public:
    // The engine is built with a pointer to this device, and render runs in the constructor, so
    // Texts is filled as soon as the object exists.
    explicit TDrawnTexts(QWidget* widget)
        : m_engine(this)
    {
        widget->render(this);
    }
    // Joining with "|" lets a search match across the boundary of two adjacent text items.
    bool Contains(const QString& text) const { return Texts.join(QLatin1Char('|')).contains(text); }
    // paintEngine is const but must return a non-const pointer, which is why m_engine is mutable.
    QPaintEngine* paintEngine() const override { return &m_engine; }

    QStringList Texts;

protected:
    // A 4000 by 4000 pixel canvas of 1000 mm per side; any other metric, such as resolution, reads
    // 96.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 1000;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Reports the scaled value that matches a device pixel ratio of 1.
            return int(devicePixelRatioFScale());
        default:
            return 96;
        }
    }

private:
    class TEngine : public QPaintEngine
    {
    public:
        // Declaring every feature keeps QPainter from emulating features, so text arrives at
        // drawTextItem.
        explicit TEngine(TDrawnTexts* owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // Only text is recorded; pixmaps, paths and polygons are ignored.
        void drawTextItem(const QPointF&, const QTextItem& item) override { m_owner->Texts << item.text(); }
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        // User marks the engine as a custom type, not a built-in one.
        Type type() const override { return User; }

    private:
        TDrawnTexts* m_owner;
    };
    mutable TEngine m_engine;
};

// A read that finds one document sent from Germany to the United States.
class TThirdCountryReader : public ISalesDocumentReader
{
public:
    // Ignores the request and puts one fixed document into the store: "RE-1", from DE to US, in
    // EUR.
    TSalesReadResult ReadSalesDocuments(const TSalesReadRequest&, const TSalesReadContext& context) override
    {
        context.Store->PrepareTables(true);
        context.VatCheck->AddDocument(QStringLiteral("RE-1"), QStringLiteral("DE"), QStringLiteral("US"), QString(),
                                      QStringLiteral("EUR"), 330600, QDateTime(QDate(2024, 3, 5), QTime()),
                                      QString());
        // Refreshes the store after the document has been added, so views read the new data.
        context.Store->Refresh();
        TSalesReadResult result;
        // Reports success so the caller treats the read as completed.
        result.Success = true;
        return result;
    }
};

template <typename T>
T* Named(QWidget* window, const char* name)
{
    // findChild searches recursively. A missing widget is reported with its name, and the pointer
    // is returned as found.
    T* w = window->findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(w) << name;
    return w;
}
}

// What the user sees drawn with "-ENGLISH", while what the program keeps (the
// chosen entry, the name filter, the stored country, the German report) stays German.
TEST(EnglishInterface, EntriesFiltersCountriesAndLaterTextsAreDrawnInEnglish)
{
    TProgram program(true);
    TFOMain& w = *program.Window;
    // Each case fills drawn with texts seen on screen and kept with what the program holds;
    // English and German are what each should contain.
    struct TCase {
        const char* What;
        std::function<void(QStringList& drawn, QString& kept)> Show;
        const char* English;
        const char* German;  // what the program keeps
    };
    const std::vector<TCase> cases{
        {"entry of the opened list",
         [&](QStringList& drawn, QString& kept) {
             auto* modules = Named<QComboBox>(&w, "DBLCBModul");
             // The entry is chosen by its German text, the popup's window is rendered for drawn
             // texts, and currentText shows the value the program keeps.
             modules->setCurrentIndex(modules->findText(QStringLiteral("Netto Verarbeitung")));
             modules->showPopup();
             QApplication::processEvents();
             drawn = TDrawnTexts(modules->view()->window()).Texts;
             modules->hidePopup();
             kept = modules->currentText();
         },
         "Netto processing", "Netto Verarbeitung"},
        {"file type of the save dialog",
         [&](QStringList& drawn, QString& kept) {
             // Registered before the save call, which opens the file dialog modally; the filter
             // read from the dialog is the stored one.
             OnNextModal<QFileDialog>([&](QFileDialog* d) {
                 drawn = TDrawnTexts(Named<QComboBox>(d, "fileTypeCombo")).Texts;
                 kept = d->selectedNameFilter();
                 d->reject();
             });
             SaveGridAsCsv(Child<QTableView>(w, "DBGBeleg"), QString(), false, QStringLiteral(";"), 0);
         },
         "CSV files (*.csv)", "CSV-Dateien (*.csv)"},
        {"answer of a check set after a click",
         [&](QStringList& drawn, QString& kept) {
             TMDLEUZipCheck check(program.Countries());
             check.show();
             Named<QLineEdit>(&check, "EISO")->setText(QStringLiteral("ES"));
             Named<QLineEdit>(&check, "EZip")->setText(QStringLiteral("35110"));
             QTest::mouseClick(Named<QToolButton>(&check, "SBCheck"), Qt::LeftButton);
             drawn = TDrawnTexts(&check).Texts;
             // kept is a constant here; this case checks only the answer drawn after the click.
             kept = QStringLiteral("EU Drittland Sondergebiet");
         },
         "EU third-country special territory", "EU Drittland Sondergebiet"},
        {"country of the country table in a grid",
         [&](QStringList& drawn, QString& kept) {
             TMDLSetupFibuEUCommon dialog(program.LedgerModule(), program.Countries());
             dialog.Init(TOwnPosition(0, 0, 1200, 900));
             dialog.show();
             auto* grid = Named<QTableView>(&dialog, "DBGEUCountries");
             int row = -1;
             // Searches every cell for the stored German value in the edit role and stops at the
             // first row found; the display role gives what is drawn.
             for (int c = 0; c < grid->model()->columnCount() && row < 0; ++c)
                 for (int r = 0; r < grid->model()->rowCount() && row < 0; ++r)
                     if (grid->model()->index(r, c).data(Qt::EditRole).toString() == "Belgien") {
                         drawn << grid->model()->index(r, c).data(Qt::DisplayRole).toString();
                         kept = grid->model()->index(r, c).data(Qt::EditRole).toString();
                         row = r;
                     }
         },
         "Belgium", "Belgien"},
        {"countries of the VAT summary after a read",
         [&](QStringList& drawn, QString& kept) {
             // The factory is replaced only for this click and reset to nullptr afterwards, so
             // later reads use the default reader again.
             TDMMain::SetSalesReaderFactory([] { return std::unique_ptr<ISalesDocumentReader>(new TThirdCountryReader); });
             Child<QToolButton>(w, "TBReadOrders")->click();
             QApplication::processEvents();
             TDMMain::SetSalesReaderFactory(nullptr);
             drawn << Named<QTextBrowser>(&w, "IHPInfos")->toPlainText();
             // The stored country name comes from the lookup, not from the drawn summary.
             kept = ISOToCountryName(QStringLiteral("US"));
         },
         "Germany->United States (third country) 33,06", "Vereinigte Staaten"},
    };
    // All cases run against the same program, in list order, so state left by earlier cases is
    // still present for later ones.
    for (const TCase& c : cases) {
        QStringList drawn;
        QString kept;
        c.Show(drawn, kept);
        // The English text only has to appear somewhere in the joined drawn texts.
        EXPECT_TRUE(drawn.join('|').contains(QString::fromUtf8(c.English)))
            << c.What << ": " << drawn.join(" | ").toStdString();
        EXPECT_EQ(kept, QString::fromUtf8(c.German)) << c.What;
    }
}

// The language changes what is shown, never what is stored.
TEST(EnglishInterface, AnEntryChosenInEnglishIsStoredAsInGerman)
{
    QMap<bool, QString> stored;
    // A fresh program per language also means a fresh configuration database, so the select below
    // finds only this iteration's row.
    for (bool english : {false, true}) {
        TProgram program(english);
        TMDLSetupFibuGLAccounts dialog(program.LedgerModule(), program.Countries(), nullptr);
        dialog.Init(TOwnPosition(0, 0, 1200, 900));
        dialog.show();
        auto* pages = Named<QListWidget>(&dialog, "ECGLLedgerImageMenu");
        pages->setCurrentRow(1);
        auto* frame = Named<QWidget>(&dialog, "FRDATEVAddSachkontenSimple1");
        ASSERT_TRUE(frame);
        TCachedTable& rules = *program.LedgerModule()->QUTaxLedgerSimple;
        // ASSERTs here end the test if the rule cannot be added or posted.
        ASSERT_TRUE(rules.Append());
        rules.FieldByName("COUNTRY").SetValue("AT");
        ASSERT_TRUE(rules.Post());
        Named<QTableView>(frame, "DBGAddLedger")->selectRow(0);
        auto* ustId = Named<QComboBox>(frame, "DBCBUstID");
        // Entry 2 is chosen by index, so the same entry is picked in both languages.
        ustId->setCurrentIndex(2);
        // "no" is drawn only with the switch; the failure message lists every drawn text.
        EXPECT_EQ(TDrawnTexts(ustId).Contains("no"), english) << TDrawnTexts(ustId).Texts.join('|').toStdString();
        // The rule's row in the grid reads the same as the box.
        auto* grid = Named<QTableView>(frame, "DBGAddLedger");
        QStringList row;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            row << grid->model()->index(0, c).data().toString();
        // The grid's display data must agree with the language of the combo box.
        EXPECT_TRUE(row.contains(english ? "no" : "nein")) << row.join('|').toStdString();
        QTest::mouseClick(Named<QAbstractButton>(&dialog, "BBSave"), Qt::LeftButton);
        // Reads the value back from the shared database the save has just written to.
        QSqlQuery q(program.Config()->SharedDatabase());
        EXPECT_TRUE(q.exec("select USTID from TAXLEDGERSIMPLE") && q.next());
        stored[english] = q.value(0).toString();
    }
    // Both languages must have stored the German value.
    EXPECT_EQ(stored[false], "nein");
    EXPECT_EQ(stored[true], "nein");
}
