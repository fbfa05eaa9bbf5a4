// A start on a configuration database that a newer program has brought further.
#include "ShellDialogsTestSupport.h"
#include "app/DMMain.h"
#include "app/FOMain.h"
#include "app/Startup.h"
#include "erp/sql/SQLCont.h"
#include "base/AppEnv.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/Log.h"
#include "base/ui/Prompt.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/ConfigDatabase.h"
#include "tools/DemoERPBuilder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Reads the whole file and returns its SHA-256 digest, or an empty array when the file cannot be
// opened. Comparing two digests then tells whether any byte of the file changed between two points
// of the test.
QByteArray FileHash(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

}  // namespace

// A first start creates the configuration database and reports the highest step its tax-ledger
// module knows. The test then raises that module's stored version by one. A second start must warn
// once, still come up, and refuse writes, so the file's digest stays as it was.
TEST(StartupNewerConfig, IsOnlyReadAfterAWarningAndRefusesWrites)
{
    QTemporaryDir erp, docs, program;
    const QString erpFile = erp.filePath("eazybusiness.sqlite");
    TDemoERPOptions options;
    options.Size = 20;
    options.Year = 2024;
    QString error;
    ASSERT_TRUE(BuildDemoERP(erpFile, options, &error)) << error.toStdString();
    TAppEnv::SetDocumentsFolder(docs.path());
    TAppEnv::SetProgramFolder(program.path());
    TAppEnv::SetNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    TAppEnv::SetArguments({});
    {
        // The settings live in a scoped object, and GlobalLocal points at it only while it is
        // written. Both starts below then build their own settings from the saved file.
        TGlobalLocal settings(QStringLiteral("Corrant"));
        settings.SetApplicationName();
        GlobalLocal = &settings;
        settings.EditionSwitches.SetTaxoraEdition();
        settings.LoadConfig(SettingsSectionName(settings.EditionSwitches));
        settings.JTL->SQLServer.ServerType = TServerType::ODBC;
        // The ODBC connection names the demo file built above by appending "Database=" and the
        // file path to the source name.
        settings.JTL->SQLServer.Database = QStringLiteral("eazy;Database=") + erpFile;
        settings.JTL->SQLServer.User = QStringLiteral("sa");
        settings.ConfigChanged = true;
        ASSERT_TRUE(settings.SaveConfig());
        GlobalLocal = nullptr;
    }
    const QString path = docs.path() + QStringLiteral("/Bellwyn/Taxora_Config_DB/MarrowbyConfig.db");
    // Filled in by the first start. It is the step number the program knows, and the version
    // written below is derived from it.
    int known = 0;
    {
        TScopedScriptedPrompt prompt;
        TStartup first;
        ASSERT_TRUE(first.Start());
        known = first.DataModule()->ConfigDatabase()->TaxLedgerModule->LastStepNumber();
        first.Finish();
    }
    // Shared connections and the global settings pointer are released, so the direct SQLite
    // connection below and the second start find nothing left over from the first.
    FreeSharedConnections();
    GlobalLocal = nullptr;
    {
        // A named connection of its own leaves Qt's default connection untouched. It is removed
        // only after the block, once the QSqlDatabase copy is out of scope, because Qt warns about
        // removing a connection that is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Storing known + 1 makes the file look one version ahead of the program: if the first
        // start knew step 40, the module now reads 41.
        ASSERT_TRUE(q.exec(QStringLiteral("update VERSION set VERSION = %1 where MODUL = 'TAXLEDGER'").arg(known + 1)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    // The digest is taken after the edit above, so only a write by the second start could change
    // it.
    const QByteArray before = FileHash(path);

    TScopedScriptedPrompt prompt;
    auto second = std::make_unique<TStartup>();
    ASSERT_TRUE(second->Start());
    // The warning must be the only prompt. On failure the last prompt's text is printed to show
    // what came instead.
    ASSERT_EQ(prompt->Calls().size(), 1) << prompt->Calls().last().Text.toStdString();
    EXPECT_EQ(prompt->Calls()[0].Caption, "Konfig DB");
    EXPECT_EQ(prompt->Calls()[0].Type, TMsgDlgType::Warning);
    EXPECT_EQ(prompt->Calls()[0].Text,
              QString::fromUtf8("Die Konfigurations-Datenbank\n%1\nwurde von einer neueren Programmversion geändert:\n"
                                "Modul TAXLEDGER hat die Version %2, dieses Programm kennt nur die Version %3.\n\n"
                                "Die Datenbank wird nur zum Lesen geöffnet, Änderungen können nicht gespeichert "
                                "werden.\nBitte installieren Sie die aktuelle Programmversion.")
                  .arg(path)
                  .arg(known + 1)
                  .arg(known));
    // The warning does not stop the start: a main window still exists.
    ASSERT_NE(second->MainWindow(), nullptr) << "the program runs";

    // A change of the rates is refused with the database's reason; the file stays as it was.
    TConfigDatabase& config = *second->DataModule()->ConfigDatabase();
    TConfigDBTaxLedger& module = *config.TaxLedgerModule;
    ASSERT_TRUE(module.OpenTables(true));
    ASSERT_TRUE(module.QUTaxCurrency->Append());
    module.QUTaxCurrency->FieldByName("CUR").SetValue("USD");
    module.QUTaxCurrency->FieldByName("FACTOR").SetValue(0.91);
    // Posting only changes the in-memory table. The write to the file happens in ApplyTables,
    // which must fail.
    ASSERT_TRUE(module.QUTaxCurrency->Post());
    EXPECT_FALSE(module.ApplyTables());
    // The reason is SQLite's own read-only error, so the refusal comes from the database being
    // opened for reading.
    EXPECT_TRUE(module.LastError().startsWith("attempt to write a readonly database")) << module.LastError().toStdString();
    // Everything is closed and released before the final digest, so a write made on close or
    // shutdown would also show as a changed file.
    config.Close();
    second->Finish();
    second.reset();
    FreeSharedConnections();
    GlobalLocal = nullptr;
    TAppEnv::Reset();
    EXPECT_EQ(FileHash(path), before);
}
