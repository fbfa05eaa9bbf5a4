#include "ShellDialogsTestSupport.h"

#include "app/DMMain.h"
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
#include "taxrules/ConfigDBJTL.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/JTLDBConfig.h"
#include "app/OSSDataModuleLink.h"
#include "erp/OrderTables.h"
#include "erp/ui/MDLSQLshow.h"
#include "erp/ui/MDLSetBillDate.h"
#include "export/ui/MDLSetupFibuDocumentfields.h"
#include "oss/ui/MDLCreateOSS.h"
#include "oss/ui/MDLOSSCorrections.h"
#include "oss/ui/MDLOSSEvaluation.h"
#include "oss/ui/MDLOSSImportReport.h"
#include "oss/ui/MDLShowOSSDocs.h"
#include "oss/ui/MDLTaxora.h"
#include "service/ChangeLog.h"
#include "service/ui/MDLAutoUpdateRequest.h"
#include "settings/MemTable.h"
#include "settings/ui/MDLCheckPath.h"
#include "settings/ui/MDLHinweis.h"
#include "taxrules/ui/MDLCurrency.h"
#include "taxrules/ui/MDLEUZipCheck.h"
#include "taxrules/ui/MDLFibuAskEUVat.h"
#include "taxrules/ui/MDLFibuCopyLedger.h"
#include "settings/GloJTL.h"
#include "settings/Prompt.h"
#include "settings/ui/FormTranslator.h"
#include "settings/ui/QtPrompt.h"
#include "tests/support/FindChild.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Where a widget sits in its window: object names, or class and position where a
// widget has no name.
QString PathOf(const QObject* w, const QObject* root)
{
    QStringList parts;
    for (const QObject* o = w; o && o != root; o = o->parent()) {
        QString part = o->objectName();
        if (part.isEmpty() && o->parent()) {
            int index = 0;
            for (const QObject* sibling : o->parent()->children()) {
                if (sibling == o)
                    break;
                if (sibling->metaObject() == o->metaObject())
                    ++index;
            }
            part = QStringLiteral("%1#%2").arg(QLatin1String(o->metaObject()->className())).arg(index);
        }
        parts.prepend(part);
    }
    return parts.join(QLatin1Char('/'));
}

// Every caption a user reads in a window (also on pages not shown yet): window
// title, labels, buttons, group boxes, tabs, list entries, column titles, hints.
QMap<QString, QString> CaptionsOf(QWidget* window, const QString& prefix)
{
    QMap<QString, QString> captions;
    auto add = [&](const QObject* w, const QString& what, const QString& text) {
        if (!text.trimmed().isEmpty())
            captions.insert(prefix + PathOf(w, window) + QLatin1Char(':') + what, text);
    };
    add(window, QStringLiteral("title"), window->windowTitle());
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
    QList<QAction*> entries;
    for (QAction* a : menu->actions()) {
        if (a->menu())
            entries << SetupEntries(a->menu());
        else
            entries << a;
    }
    return entries;
}

// The program as a user of this edition finds it, in German or with "-ENGLISH":
// the main window and every dialog of the setup menu and the program info,
// opened by clicking.
class TProgram
{
public:
    explicit TProgram(bool english)
        : m_box(english ? QStringList{QStringLiteral("-ENGLISH")} : QStringList{})
    {
        InstallFormTranslator();
        GlobalLocal->JTL->SetDefaults();
        // No ERP user set up: the window starts without a connection check.
        GlobalLocal->JTL->SQLServer.User.clear();
        m_dm = std::make_unique<TDMMain>();
        DMMain = m_dm.get();
        Window = std::make_unique<TFOMain>(m_dm.get());
        Window->resize(1400, 900);
        Window->show();
        QApplication::processEvents();
    }
    ~TProgram()
    {
        Window.reset();
        m_dm.reset();
        DMMain = nullptr;
    }

    QToolButton* MenuButton(int id) const { return Child<TFRMainMenu>(Window, "FRMainMenu1")->Button(id); }
    QMenu* SetupMenu() const { return Child<TFRMainMenu>(Window, "FRMainMenu1")->SetupMenu(); }

    // Opens a dialog by a click, hands it to inspect and closes it.
    void OpenAndClose(const std::function<void()>& click, const std::function<void(QDialog*)>& inspect)
    {
        bool shown = false;
        OnNextModal<QDialog>([&](QDialog* d) {
            shown = true;
            inspect(d);
            d->reject();
        });
        click();
        QApplication::processEvents();
        EXPECT_TRUE(shown);
    }

    // Every caption of the main window, its menus and its dialogs.
    QMap<QString, QString> AllCaptions()
    {
        QMap<QString, QString> captions = CaptionsOf(Window.get(), QStringLiteral("main/"));
        for (QAction* entry : SetupEntries(SetupMenu())) {
            const QString prefix = QStringLiteral("setup%1/").arg(entry->property("Tag").toInt());
            OpenAndClose([entry] { entry->trigger(); },
                         [&](QDialog* d) { captions.insert(CaptionsOf(d, prefix)); });
        }
        OpenAndClose([this] { QTest::mouseClick(Child<QToolButton>(Window, "ToolButSmallInfo"), Qt::LeftButton); },
                     [&](QDialog* d) { captions.insert(CaptionsOf(d, QStringLiteral("about/"))); });
        // The other dialogs of the program, built as their windows build them and shown.
        const std::vector<std::pair<const char*, std::function<QDialog*()>>> dialogs{
            {"dbsettings", [] { return new TMDLDBSettings; }},
            {"lastids", [] { return new TMDLGetLastDocIDs; }},
            {"jtlfibu", [] { return new TMDLJTLFibu; }},
            {"payments", [] { return new TMDLJTLPaymentSetup; }},
            {"papurchase", [] { return new TMDLSetupFibuPAPurchase; }},
            {"sql", [] { return new TMDLSQLshow; }},
            {"billdate", [] { return new TMDLSetBillDate; }},
            {"documentfields", [] { return new TMDLSetupFibuDocumentfields; }},
            {"ossevaluation", [] { return new TMDLOSSEvaluation; }},
            {"ossimport", [] { return new TMDLOSSImportReport; }},
            {"ossdocuments", [] { return new TMDLShowOSSDocs; }},
            {"createoss", [this] { return new TMDLCreateOSS(OSSDataModuleOf(*m_dm)); }},
            {"taxoraexport", [this] { return new TMDLTaxora(*m_dm->OrderTables); }},
            {"currency", [] { return new TMDLCurrency; }},
            {"askeuvat", [] { return new TMDLFibuAskEUVat; }},
            {"copyledger", [] { return new TMDLFibuCopyLedger; }},
            {"checkpath", [] { return new TMDLCheckPath; }},
            {"hint", [] { return new TMDLHinweis; }},
            {"osscorrections", [this] { return new TMDLOSSCorrections(m_corrections); }},
            {"updaterequest", [this] { return new TMDLAutoUpdateRequest(m_changeLog); }},
            {"eupostcodes", [] { return new TMDLEUZipCheck(nullptr); }},
            // The accounting setup over a configuration database of its own.
            {"glaccounts", [this] { return new TMDLSetupFibuGLAccounts(LedgerModule(), &m_countries, &m_addTax); }},
            {"glaccountspurchase",
             [this] { return new TMDLSetupFibuGLAccountsPurchase(LedgerModule(), &m_countries, m_addTax.TAAddTax); }},
            {"eucountries", [this] { return new TMDLSetupFibuEUCommon(LedgerModule(), &m_countries); }},
            {"personalaccounts",
             [this] { return new TMDLSetupFibuPersonalAccounts(&m_payments, m_config->JTLModule.get()); }},
        };
        for (const auto& [name, make] : dialogs) {
            std::unique_ptr<QDialog> d(make());
            d->show();
            QApplication::processEvents();
            captions.insert(CaptionsOf(d.get(), QLatin1String(name) + QLatin1Char('/')));
        }
        return captions;
    }

    std::unique_ptr<TFOMain> Window;

private:
    TConfigDBTaxLedger* LedgerModule()
    {
        if (!m_config) {
            m_config = std::make_unique<TJTLDBConfig>(m_configDir.path() + '/', QStringLiteral("MarrowbyConfig.db"),
                                                      QStringLiteral("Corrant"));
            m_config->SetImportSettings(QString(), 1);
            EXPECT_TRUE(m_config->InitModules());
            m_countries.TAOwnCountries()->Append();
            m_countries.TAOwnCountries()->FieldByName("ISO").SetValue("DE");
            m_countries.TAOwnCountries()->Post();
            m_countries.CheckEUCountries();
            m_countries.OwnISO = "DE";
        }
        return m_config->TaxLedgerModule.get();
    }

    TShellSandbox m_box;
    TScopedScriptedPrompt m_prompt;
    std::unique_ptr<TDMMain> m_dm;
    TMemTable m_corrections;
    TMemTable m_payments;
    QTemporaryDir m_configDir;
    std::unique_ptr<TJTLDBConfig> m_config;
    TEUCountrys m_countries;
    TAddTax m_addTax;
    TChangeLog m_changeLog{1, QDir::tempPath()};
};

// Texts that read the same in both languages: names of products, firms and
// formats, codes, numbers, addresses.
bool SameInEnglish(const QString& text)
{
    static const QStringList words{
        "Filter", "Export", "Excel", "Proxy", "Port", "Status", "Name", "Version", "Setup", "Updates", "Taxora",
        "Details", "Text", "Matrix", "Partner", "Reseller", "Support", "Prefix", "Installation", "Server", "Plivet",
        "Bellwyn", "JTL-Wawi", "Amazon", "PayPal", "Sage", "Debug SQL", "Taxora GmbH", "Plivet AG", "Payment", "Fax", "Automatic",
        "xt3", "xt4",  // shop systems
        "LWaehrung",  // the currency's place, filled when the dialog asks
    };
    // A caption with its value ("Version: 1.00.00") counts by its caption.
    const QString caption = text.section(QLatin1Char(':'), 0, 0).trimmed();
    if (words.contains(caption) || caption.size() <= 1)
        return true;
    static const QRegularExpression code(QStringLiteral("^[^a-zäöüß]*$"));  // no lower-case letter: codes, numbers
    static const QRegularExpression address(QStringLiteral("(://|@|^/|\\d{5} |www\\.)"));
    return code.match(text).hasMatch() || address.match(text).hasMatch();
}
}

TEST(EnglishInterface, MainWindowMenuFrameAndDialogsShowTheirEnglishCaptions)
{
    TProgram program(true);
    TFOMain& w = *program.Window;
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
    EXPECT_EQ(entries, QStringList({"JTL settings", "Taxora", "Proxy for the update service"}));

    // The ERP settings, opened from the setup menu: its page list and a page's captions.
    program.OpenAndClose([&] { program.SetupMenu()->actions().at(0)->trigger(); }, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "JTL settings");
        auto* pages = d->findChild<QListWidget*>("ECImageMenu");
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->item(0)->text(), "General settings");
        EXPECT_EQ(pages->item(2)->text(), "Database connection");
        EXPECT_EQ(d->findChild<QAbstractButton*>("BBSave")->text().remove('&'), "Save changes");
        EXPECT_EQ(d->findChild<QAbstractButton*>("BBODBCServer")->text(), "Read the server name from the ODBC DSN");
        auto* grid = d->findChild<QTableView*>("DBGrid13");
        ASSERT_TRUE(grid && grid->model());
        QStringList columns;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                columns << grid->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(columns.value(0), "export") << columns.join(", ").toStdString();
    });
    // The proxy dialog.
    program.OpenAndClose([&] { program.SetupMenu()->actions().at(2)->trigger(); }, [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Proxy settings");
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
    EXPECT_EQ(TFormTranslator::TranslateMessage("Kein Eintrag dieser Art"), "Kein Eintrag dieser Art");
    // A message built from two entries with placeholders, one inside the other.
    EXPECT_EQ(TFormTranslator::TranslateMessage(
                  "Die Datei\r/tmp/a.csv\rkonnte nicht gespeichert werden: Das Verzeichnis </tmp> existiert nicht."),
              "The file\r/tmp/a.csv\rcould not be saved: The folder </tmp> does not exist.");
}

TEST(EnglishInterface, AMessageBoxShowsEnglishButtonsAndAnswersWithTheGermanCaption)
{
    TShellSandbox box({QStringLiteral("-ENGLISH")});
    TQtPrompt prompt;
    QStringList seen;
    QTimer::singleShot(0, [&seen] {
        auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(message);
        seen << message->windowTitle() << message->text();
        QStringList buttons;
        for (QAbstractButton* b : message->buttons())
            buttons << b->text();
        buttons.sort();
        seen << buttons;
        for (QAbstractButton* b : message->buttons())
            if (b->text() == "Yes")
                b->click();
    });
    const QString answer = prompt.Ask(QStringLiteral("Einstellungen"),
                                      QStringLiteral("Sollen die Einstellungen wiederhergestellt werden ?"),
                                      TMsgDlgType::Confirmation, {Btn::Yes, Btn::No});
    EXPECT_EQ(seen, QStringList({"Settings", "Should the settings be restored?", "No", "Yes"}));
    EXPECT_EQ(answer, Btn::Yes) << "the caller compares with the German caption";
}

TEST(EnglishInterface, WithoutTheSwitchTheCaptionsStayGerman)
{
    TProgram program(false);
    EXPECT_EQ(Child<QToolButton>(program.Window, "TBReadOrders")->text(), "Belege auslesen");
    EXPECT_EQ(program.MenuButton(1)->text(), "Verkauf");
    EXPECT_EQ(TFormTranslator::TranslateMessage("Seite 3 von 7"), "Seite 3 von 7");
}

// A caption that reads the same with and without "-ENGLISH" has no English entry,
// unless it is a name, a code or a number.
TEST(EnglishInterface, NoCaptionOfTheMainWindowOrADialogStaysGerman)
{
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
    EXPECT_GT(german.size(), 300) << "the dialogs were opened";
    QStringList untranslated;
    for (auto it = english.cbegin(); it != english.cend(); ++it)
        if (german.value(it.key()) == it.value() && !SameInEnglish(it.value()))
            untranslated << it.key() + QStringLiteral(" = ") + it.value();
    EXPECT_TRUE(untranslated.isEmpty()) << untranslated.size() << " German captions:\n"
                                        << untranslated.join('\n').toStdString();
}
