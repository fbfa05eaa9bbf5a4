// Start-up and end of the program around the settings folder: what one start
// stores the next one reads, whatever the ERP handed over, and a start that
// cannot go on says so by its exit code.
#include "tests/support/FindChild.h"
#include "tests/support/KillAtStep.h"
#include "app/DMMain.h"
#include "app/FOMain.h"
#include "app/Startup.h"
#include "erp/reader/COMJTL.h"
#include "erp/sql/SQLCont.h"
#include "base/AppEnv.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/InstallDefaults.h"
#include "base/LibraryCheck.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/MemTableXML.h"
#include "base/ui/Prompt.h"
#include "base/XMLConfig.h"
#include "taxrules/ConfigDatabase.h"
#include "tools/DemoERPBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utility>

namespace {

// Returns only the permission bits of path (setuid, setgid, sticky and the owner, group and other
// rwx bits). It returns 0 when stat fails, so a missing file never matches an expected mode such
// as 0600.
unsigned Mode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// Fresh Documents and program folders; the settings name a small ERP database.
class StartupSettings : public ::testing::Test
{
protected:
    // One demo ERP database serves every test of the suite and lives until TearDownTestSuite. A
    // failed build is only recorded in s_built and s_error here; each test's SetUp then fails with
    // that error instead of the whole suite aborting.
    static void SetUpTestSuite()
    {
        s_erp = new QTemporaryDir;
        TDemoERPOptions options;
        options.Size = 10;
        options.Year = 2024;
        QString error;
        // WriteSettings points the ODBC connection at this very file, eazybusiness.sqlite in the
        // suite's temporary folder.
        s_built = BuildDemoERP(s_erp->filePath("eazybusiness.sqlite"), options, &error);
        s_error = error;
    }
    static void TearDownTestSuite()
    {
        delete s_erp;
        s_erp = nullptr;
    }
    // Each test gets its own empty Documents and program folders, a fixed clock and no
    // command-line arguments, so every TStartup sees the same environment whatever ran before.
    void SetUp() override
    {
        ASSERT_TRUE(s_built) << s_error.toStdString();
        TAppEnv::SetDocumentsFolder(m_docs.path());
        TAppEnv::SetProgramFolder(m_program.path());
        TAppEnv::SetNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        TAppEnv::SetArguments({});
    }
    // Undoes the global state a test may leave behind: the library-check source, the shared
    // connections, the GlobalLocal pointer and the log folder. TAppEnv::Reset comes before
    // ReloadInstallDefaults, so the defaults are read from the restored program folder and not
    // from the test's, where one test writes its own bellwyn-defaults.ini.
    void TearDown() override
    {
        SetRequiredLibrariesSource(nullptr);
        FreeSharedConnections();
        GlobalLocal = nullptr;
        SetLogFolder(QString());
        TAppEnv::Reset();
        ReloadInstallDefaults(); // those of the real program folder again
    }
    // The settings file of a first start: the ERP connection, plus what the caller adds.
    void WriteSettings(const std::function<void(TGlobalLocal&)>& more = {})
    {
        // The local settings object is made current through GlobalLocal only while it is filled
        // and saved. GlobalLocal is reset before returning, so it never points at the destroyed
        // local.
        TGlobalLocal settings(QStringLiteral("Corrant"));
        settings.SetApplicationName();
        GlobalLocal = &settings;
        settings.EditionSwitches.SetTaxoraEdition();
        // The section name depends on the edition switches, so SetTaxoraEdition must come first
        // for LoadConfig (and later SaveConfig) to use the same section the started program reads.
        settings.LoadConfig(SettingsSectionName(settings.EditionSwitches));
        settings.JTL->SQLServer.ServerType = TServerType::ODBC;
        // The Database value is a name, then ";Database=", then the path of the suite's SQLite
        // file.
        settings.JTL->SQLServer.Database = QStringLiteral("eazy;Database=") + s_erp->filePath("eazybusiness.sqlite");
        settings.JTL->SQLServer.User = QStringLiteral("sa");
        // The caller's changes run after the connection is set, so a caller can also override
        // those values before the save.
        if (more)
            more(settings);
        settings.ConfigChanged = true;
        ASSERT_TRUE(settings.SaveConfig());
        GlobalLocal = nullptr;
    }
    // The settings folder is Bellwyn inside the test's Documents folder, and MainFile is
    // Bellwyn.xml in it; the tests rewrite, chmod, rename or restore these paths directly.
    QString SettingsFolder() const { return m_docs.path() + QStringLiteral("/Bellwyn"); }
    QString MainFile() const { return SettingsFolder() + QStringLiteral("/Bellwyn.xml"); }

    // The three static members are shared by all tests of the suite. m_docs and m_program belong
    // to one test and are removed with the fixture.
    static QTemporaryDir* s_erp;
    static bool s_built;
    static QString s_error;
    QTemporaryDir m_docs;
    QTemporaryDir m_program;
};
QTemporaryDir* StartupSettings::s_erp = nullptr;
bool StartupSettings::s_built = false;
QString StartupSettings::s_error;

} // namespace

// The first start stores a payment name with a vertical tab and an order attribute with U+0001 and
// the noncharacter U+FFFF. The second start must succeed with no prompt containing "defekt" and
// read each such character back as a space: "Vorkasse\vBank" becomes "Vorkasse Bank", and the
// attribute's two trailing characters become two spaces.
TEST_F(StartupSettings, ControlCharactersFromTheErpSurviveSavingTheEndAndTheNextStart)
{
    WriteSettings();
    {
        // The inner block destroys the first TStartup and its prompt before the second start is
        // constructed, so the two never coexist.
        TScopedScriptedPrompt prompt;
        TStartup first;
        ASSERT_TRUE(first.Start());
        // A payment method as the ERP names it, with a vertical tab.
        TMemTable& payments = *first.DataModule()->TAJTLPayments();
        payments.Append();
        payments.SetValue(QStringLiteral("ID"), 7);
        payments.SetValue(QStringLiteral("Payment"), QStringLiteral("Vorkasse\vBank"));
        payments.SetValue(QStringLiteral("Debitor"), 60007);
        payments.Post();
        GlobalLocal->JTL->OrderAttribNoVatID = QStringLiteral("Attribut\x01") + QChar(char16_t(0xFFFF));
        Child<QToolButton>(first.MainWindow(), "ToolButSmallOkay")->click();
        first.Finish();
    }
    // Dropping the shared connections makes the second start open the ERP database anew instead of
    // reusing the first start's connection.
    FreeSharedConnections();

    TScopedScriptedPrompt prompt;
    TStartup second;
    // On failure, the message shows the text of the last prompt shown, if there was one.
    ASSERT_TRUE(second.Start()) << (prompt->Calls().isEmpty() ? std::string() : prompt->Calls().last().Text.toStdString());
    for (const auto& call : prompt->Calls())
        EXPECT_FALSE(call.Text.contains("defekt")) << call.Text.toStdString();
    EXPECT_EQ(GlobalLocal->JTL->OrderAttribNoVatID, "Attribut  ");
    TMemTable& payments = *second.DataModule()->TAJTLPayments();
    ASSERT_EQ(payments.RecordCount(), 1);
    payments.First();
    EXPECT_EQ(payments.Value("Payment").toString(), "Vorkasse Bank");
    EXPECT_EQ(payments.Value("Debitor").toInt(), 60007);
    second.Finish();
}

// With -BATCH and one required library whose only folder is the empty program folder, the check
// cannot find the library. Start must then return false with exit code 1 and create no main
// window. TearDown puts the library source back to nullptr.
TEST_F(StartupSettings, AFailedLibraryCheckEndsWithExitCodeOne)
{
    WriteSettings();
    TAppEnv::SetArguments({QStringLiteral("-BATCH")});
    SetRequiredLibrariesSource([this] {
        TRequiredLibrary lib;
        lib.Name = QStringLiteral("libsqlite3.so.0");
        lib.Folders = {m_program.path()}; // not there
        return QVector<TRequiredLibrary>{lib};
    });
    TScopedScriptedPrompt prompt;
    TStartup startup;
    EXPECT_FALSE(startup.Start());
    EXPECT_EQ(startup.ExitCode(), 1);
    EXPECT_EQ(startup.MainWindow(), nullptr);
}

TEST_F(StartupSettings, AStartWithAClientListTakesTheClientOfItsRow)
{
    // The defaults file in the test's program folder switches on SeveralClients for this start
    // only; TearDown reloads the real defaults.
    QFile ini(m_program.filePath("bellwyn-defaults.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Edition]\nSeveralClients=true\n");
    ini.close();
    WriteSettings();
    // The stored client list: the current (first) row is client 3 of sub-shop 12.
    {
        // Each block opens its own TXMLConfig on the main file and flushes it, so the second block
        // reads the client list the first one wrote.
        TXMLConfig cfg(MainFile());
        const QString row = QStringLiteral("Mandanten/TAJTLMandanten/row1/");
        cfg.SetValue(row + "URL", QStringLiteral("shop3"));
        cfg.SetValue(row + "WebShopNo", QStringLiteral("Client03"));
        cfg.SetValue(row + "SubShopID", QStringLiteral("12"));
        cfg.SetValue(row + "Mandant", QStringLiteral("Dritter"));
        cfg.SetValue(row + "No", QStringLiteral("3"));
        // count 1 makes row1 the only row of the client list, and so the current one.
        cfg.SetValue(QStringLiteral("Mandanten/TAJTLMandanten/count"), 1);
        ASSERT_TRUE(cfg.Flush());
    }
    // The client's own ERP settings lie under its key.
    {
        TXMLConfig cfg(MainFile());
        // Client01 is the element WriteSettings stored with the ERP connection. A deep copy
        // renamed Client03 gives the chosen client the same ERP settings under its own key.
        const QDomElement client01 = cfg.Element(QStringLiteral("Client01"));
        ASSERT_FALSE(client01.isNull());
        QDomElement copy = client01.cloneNode(true).toElement();
        copy.setTagName(QStringLiteral("Client03"));
        cfg.Root().appendChild(copy);
        // The copy is added through the DOM and not through SetValue, so the config is flagged as
        // modified before Flush.
        cfg.MarkModified();
        ASSERT_TRUE(cfg.Flush());
    }
    TScopedScriptedPrompt prompt;
    TStartup startup;
    ASSERT_TRUE(startup.Start()) << (prompt->Calls().isEmpty() ? std::string() : prompt->Calls().last().Text.toStdString());
    // The row's values must reach the settings (Client03, number 3, sub-shop "12"), the ERP
    // company filter and the configuration database's client.
    EXPECT_EQ(GlobalLocal->Client, "Client03");
    EXPECT_EQ(GlobalLocal->ClientNo, 3);
    EXPECT_EQ(GlobalLocal->JTL->SubShopID, "12");
    EXPECT_EQ(TDMMain::WawiInfo().CompanyFilter, "12");
    EXPECT_EQ(startup.DataModule()->ConfigDatabase()->Client, 3);
    startup.Finish();
}

TEST_F(StartupSettings, TheSettingsFolderTheConfigurationDatabaseAndTheLogAreTheOwnersAlone)
{
    // With umask 0022, new folders would get 0755 and new files 0644. Expecting 0700 and 0600
    // therefore shows that the start sets these modes itself.
    const mode_t previous = ::umask(0022);
    WriteSettings();
    TScopedScriptedPrompt prompt;
    TStartup startup;
    ASSERT_TRUE(startup.Start());
    // WriteLog makes sure log.txt exists before its mode is checked.
    WriteLog(QStringLiteral("Probe"));
    EXPECT_EQ(Mode(SettingsFolder()), 0700u);
    EXPECT_EQ(Mode(SettingsFolder() + "/Taxora_Config_DB/MarrowbyConfig.db"), 0600u);
    EXPECT_EQ(Mode(SettingsFolder() + "/log.txt"), 0600u);
    startup.Finish();
    ::umask(previous);
}

// Secret-bearing files left at 0644 (the main file, BellwynFiles.xml, known_hosts and a zip in
// Backup) must be 0600 after Start. An unrelated file in the settings folder and the outside file
// reached through a link in Backup must stay at 0644, so modes are set on the files themselves
// without following links.
TEST_F(StartupSettings, FilesWithSecretsThatOthersCouldReadAreTheOwnersAloneFromTheStart)
{
    WriteSettings();
    const QString files = SettingsFolder() + "/BellwynFiles.xml";
    const QString hosts = SettingsFolder() + "/known_hosts";
    const QString backup = SettingsFolder() + "/Backup/Backup_20240101.zip";
    const QString other = SettingsFolder() + "/anderes.txt";
    const QString elsewhere = m_program.filePath("fremd.txt");
    const QString link = SettingsFolder() + "/Backup/verweis.zip";
    ASSERT_TRUE(QDir().mkpath(SettingsFolder() + "/Backup"));
    // (BellwynFiles.xml only when the settings' save wrote one: a file of "x" would be a damaged one.)
    for (const QString& f : {hosts, backup, other, elsewhere}) {
        if (QFileInfo::exists(f))
            continue;
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << f.toStdString();
        out.write("x");
    }
    // The link lies inside Backup but points at a file in the program folder, outside the settings
    // folder.
    ASSERT_TRUE(QFile::link(elsewhere, link));
    // As an older version left them: readable by everybody.
    const bool withFiles = QFileInfo::exists(files);
    // BellwynFiles.xml is chmodded and checked only if the save in WriteSettings created it,
    // following the rule in the comment above the first loop.
    for (const QString& f : {MainFile(), files, hosts, backup, other, elsewhere})
        if (f != files || withFiles)
            ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0) << f.toStdString();

    TScopedScriptedPrompt prompt;
    TStartup startup;
    ASSERT_TRUE(startup.Start());
    for (const QString& f : {MainFile(), files, hosts, backup})
        if (f != files || withFiles)
            EXPECT_EQ(Mode(f), 0600u) << f.toStdString();
    // Files that are not the program's secrets, and what a link points to, keep their mode.
    EXPECT_EQ(Mode(other), 0644u);
    EXPECT_EQ(Mode(elsewhere), 0644u);
}

namespace {
// Five settings that the kill test compares as one value: last invoice and voucher numbers,
// selection type, bill prefix and XMLPath. Text renders them for failure messages.
struct TKeyValues {
    qint64 LastInvoice = 0;
    qint64 LastVoucher = 0;
    qint32 Selection = 0;
    QString BillPrefix;
    QString XMLPath;
    std::string Text() const
    {
        // The two-argument arg fills %4 and %5 in one pass, so a % sign inside the prefix or path
        // is not taken as a placeholder.
        return QStringLiteral("%1/%2 Auswahl %3 Präfix %4 Pfad %5")
            .arg(LastInvoice)
            .arg(LastVoucher)
            .arg(Selection)
            .arg(BillPrefix, XMLPath)
            .toStdString();
    }
    bool operator==(const TKeyValues& o) const
    {
        return LastInvoice == o.LastInvoice && LastVoucher == o.LastVoucher && Selection == o.Selection
               && BillPrefix == o.BillPrefix && XMLPath == o.XMLPath;
    }
};

// SetKeyValues and KeyValues write and read the same five fields, so KeyValues(s) == v after
// SetKeyValues(s, v).
void SetKeyValues(TGlobalLocal& settings, const TKeyValues& v)
{
    settings.JTL->LastInvoiceID = v.LastInvoice;
    settings.JTL->LastVoucherID = v.LastVoucher;
    settings.JTL->DocSelectType = v.Selection;
    settings.JTL->Numbers.Prefix.BillPrefix = v.BillPrefix;
    settings.XMLPath = v.XMLPath;
}

TKeyValues KeyValues(const TGlobalLocal& settings)
{
    return {settings.JTL->LastInvoiceID, settings.JTL->LastVoucherID, settings.JTL->DocSelectType,
            settings.JTL->Numbers.Prefix.BillPrefix, settings.XMLPath};
}

// Lists all files, hidden ones included, sorted by name. The kill test uses it to find the
// dot-named leftovers of an interrupted save.
QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The caption and opening text the start shows after repairing an interrupted write; the kill test
// counts prompts that match both.
const QString kRepairedCaption = QStringLiteral("Programmstart");
const QString kRepairedStart = QStringLiteral("Beim letzten Programmende wurde das Schreiben von Dateien unterbrochen:\n\n");
} // namespace

// "Einstellungen speichern" killed at each step of the file writer in turn:
// the next start reads every setting as it was before or as it was saved,
// both files together, never the defaults, and says what it repaired.
TEST_F(StartupSettings, AKillWhileTheSettingsAreSavedKeepsEverySetting)
{
    // before and after differ in every field except Selection, so a mix of old and new values
    // would equal neither. Both folders are created so XMLPath points at an existing folder either
    // way.
    const TKeyValues before{1500, 40, 0, QStringLiteral("RE-"), m_docs.path() + QStringLiteral("/Tabellen-alt/")};
    const TKeyValues after{1600, 41, 0, QStringLiteral("RG-"), m_docs.path() + QStringLiteral("/Tabellen-neu/")};
    QDir().mkpath(before.XMLPath);
    QDir().mkpath(after.XMLPath);
    WriteSettings([&](TGlobalLocal& s) {
        SetKeyValues(s, before);
        s.FilesConfigChanged = true;
    });
    const QString filesFile = SettingsFolder() + QStringLiteral("/BellwynFiles.xml");
    ASSERT_TRUE(QFileInfo::exists(filesFile));
    // The bytes of both files as saved with before are kept so every step starts from exactly
    // these files.
    const QByteArray mainBytes = [&] { QFile f(MainFile()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const QByteArray filesBytes = [&] { QFile f(filesFile); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    int finished = 0;
    QStringList steps;
    // Steps run from 1 up to 29 and stop after the first step at which the save finishes before
    // being killed; that step is kept in finished.
    for (int step = 1; step < 30 && finished == 0; ++step) {
        SCOPED_TRACE(step);
        // Hidden files left by the previous step's killed save are removed, and both files are
        // recreated from the saved bytes.
        for (const QString& name : FolderEntries(SettingsFolder()))
            if (name.startsWith(QLatin1Char('.')))
                QFile::remove(SettingsFolder() + QLatin1Char('/') + name);
        for (const auto& [name, bytes] : {std::pair{MainFile(), mainBytes}, std::pair{filesFile, filesBytes}}) {
            QFile::remove(name);
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // RunKilledAtStep runs the save and kills it at the given step of the file writer. The
        // lambda exits with 0 when SaveConfig succeeds and 5 otherwise, through _Exit, so no
        // destructors or exit handlers run.
        const TKillRun run = RunKilledAtStep(step, [&] {
            TGlobalLocal settings(QStringLiteral("Corrant"));
            settings.SetApplicationName();
            GlobalLocal = &settings;
            settings.EditionSwitches.SetTaxoraEdition();
            const QString section = SettingsSectionName(settings.EditionSwitches);
            settings.LoadConfig(section);
            settings.LoadFilesConfig(section);
            SetKeyValues(settings, after);
            settings.ConfigChanged = true;
            settings.FilesConfigChanged = true;
            std::_Exit(settings.SaveConfig() ? 0 : 5);
        });
        ASSERT_NE(run.Result, TKillRun::Failed);
        // A save that finished records its step number. A killed one adds the name of the step it
        // died at, which later decides whether a repair prompt is expected.
        if (run.Result == TKillRun::Finished)
            finished = step;
        else
            steps << run.Step;

        TScopedScriptedPrompt prompt;
        TStartup next;
        // After every run, a full start must succeed and read either all before values or all
        // after values: never a mix and never the defaults.
        ASSERT_TRUE(next.Start()) << run.Step.toStdString();
        const TKeyValues now = KeyValues(*GlobalLocal);
        EXPECT_TRUE(now == before || now == after) << run.Step.toStdString() << ": " << now.Text();
        // A repair prompt is expected exactly once when the run was killed at any step other than
        // "written" or "finished". It must name both files and end according to the outcome: the
        // save completed (after) or the files are as before (before). Any other prompt fails the
        // test.
        const bool repaired = run.Result == TKillRun::Killed && run.Step != QLatin1String("written")
                              && run.Step != QLatin1String("finished");
        int told = 0;
        for (const auto& call : prompt->Calls()) {
            if (call.Caption == kRepairedCaption && call.Text.startsWith(kRepairedStart)) {
                ++told;
                EXPECT_TRUE(call.Text.contains(QDir::toNativeSeparators(MainFile()))) << call.Text.toStdString();
                EXPECT_TRUE(call.Text.contains(QDir::toNativeSeparators(filesFile))) << call.Text.toStdString();
                EXPECT_TRUE(call.Text.endsWith(now == after ? QStringLiteral("ist jetzt abgeschlossen.")
                                                            : QStringLiteral("die Dateien sind wie vorher.")))
                    << call.Text.toStdString();
            } else {
                ADD_FAILURE() << call.Caption.toStdString() << ": " << call.Text.toStdString();
            }
        }
        EXPECT_EQ(told, repaired ? 1 : 0) << run.Step.toStdString();
        // Finishing the start, clearing GlobalLocal and freeing the connections lets the next step
        // restore the files and start again from scratch.
        next.Finish();
        GlobalLocal = nullptr;
        FreeSharedConnections();
    }
    // finished greater than 1 shows that at least one kill came before the save could finish. The
    // recorded names must include both "renamed" and "commit".
    EXPECT_GT(finished, 1);
    EXPECT_TRUE(steps.contains("renamed") && steps.contains("commit")) << steps.join(',').toStdString();
}

// Killed in the previous version's save between moving the file aside and
// renaming the new one in, only the hidden copy was left: the start puts it
// back and says so instead of starting with the defaults.
TEST_F(StartupSettings, ASettingsFileLeftAsideByAnEarlierVersionIsPutBack)
{
    // XMLPath is passed through unchanged, so only the other four values are checked after the
    // restore.
    WriteSettings([](TGlobalLocal& s) { SetKeyValues(s, {1500, 40, 0, QStringLiteral("RE-"), s.XMLPath}); });
    const QString aside = SettingsFolder() + QStringLiteral("/.Bellwyn.xml.old-Kq3ZpA");
    // The main file now exists only under the hidden name, and no Bellwyn.xml is left in the
    // folder.
    ASSERT_TRUE(QFile::rename(MainFile(), aside));
    TScopedScriptedPrompt prompt;
    TStartup startup;
    ASSERT_TRUE(startup.Start());
    EXPECT_EQ(GlobalLocal->JTL->LastInvoiceID, 1500);
    EXPECT_EQ(GlobalLocal->JTL->LastVoucherID, 40);
    EXPECT_EQ(GlobalLocal->JTL->DocSelectType, 0);
    EXPECT_EQ(GlobalLocal->JTL->Numbers.Prefix.BillPrefix, "RE-");
    // Exactly one prompt is shown: the repair message naming the missing file and the copy it came
    // from. The copy no longer exists afterwards.
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, kRepairedCaption);
    EXPECT_EQ(prompt->Calls()[0].Text,
              kRepairedStart
                  + QStringLiteral("Die Datei\n%1\nfehlte; sie wurde aus der beim Speichern angelegten Sicherung\n%2\n"
                                   "wiederhergestellt.")
                        .arg(QDir::toNativeSeparators(MainFile()), QDir::toNativeSeparators(aside)));
    EXPECT_FALSE(QFileInfo::exists(aside));
    startup.Finish();
}

// "Einstellungen speichern" with a damaged file-path settings file: the user
// reads which file and why, instead of nothing.
TEST_F(StartupSettings, SavingBesideADamagedFilePathsFileSaysWhy)
{
    // FilesConfigChanged makes the first save write BellwynFiles.xml, so there is a files file to
    // damage after the start.
    WriteSettings([](TGlobalLocal& s) { s.FilesConfigChanged = true; });
    const QString filesFile = SettingsFolder() + QStringLiteral("/BellwynFiles.xml");
    TScopedScriptedPrompt prompt;
    TStartup startup;
    ASSERT_TRUE(startup.Start());
    {
        QFile f(filesFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The unclosed XML replaces the files file while the program runs.
        f.write("<CONFIG><Client01>");
    }
    // "Einstellungen wiederherstellen" reads the damaged file (and says so).
    GlobalLocal->LoadFilesConfig(SettingsSectionName(GlobalLocal->EditionSwitches));
    // The prompts of the start and of the reload are dropped, so only those of the save are
    // checked.
    prompt->Clear();
    Child<QToolButton>(startup.MainWindow(), "ToolButSmallOkay")->click();
    QStringList texts;
    for (const auto& call : prompt->Calls())
        texts << call.Caption + QStringLiteral(": ") + call.Text;
    // The save must name the damaged file and say it will not be overwritten, must not report
    // success, and must leave the file's bytes untouched.
    EXPECT_TRUE(texts.contains(QStringLiteral("Einstellungen: Die Einstellungen konnten nicht gespeichert werden:\n%1\n"
                                              "Die Datei ist beschädigt und wird nicht überschrieben.")
                                   .arg(filesFile)))
        << texts.join(QStringLiteral("\n--\n")).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Einstellungen: Die Einstellungen wurden gespeichert.")));
    {
        QFile f(filesFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "<CONFIG><Client01>") << "the damaged file is left for the user to restore";
    }
    startup.Finish();
}
