// Start of the configuration database: folders, file, creation, failures.
#include "ConfigDBTestSupport.h"

#include <QtEndian>

namespace {
// The columns, each as "name type" and in table order, that TAXLEDGER must show after a fresh
// start at version 36; the first test compares the whole list at once.
const QStringList kTaxLedgerColumns{
    "ID integer", "CLIENT integer", "VAT real", "SOURCEISO varchar(5)", "TARGETISO varchar(10)", "TAXISO varchar(5)",
    "USTID smallint", "LEDGER varchar(20)", "ISSUE varchar(30)", "AUTOMATIC boolean", "REMARK varchar(100)",
    "IGOODSGROUP integer", "PLATFORMID integer", "PLATFORM varchar(100)", "ICUSTGROUP integer", "ISEU boolean",
    "SGOODSGROUP varchar(50)", "ISSUE2 varchar(30)", "CUR varchar(3)", "DOCTYPE integer", "VALIDFROM date",
    "VALIDTO date", "SCOMPANY varchar(20)", "SSTORAGE varchar(30)"};
}

// Runs two starts on an empty folder: the first must build every module with no prompt and exactly
// one creation log line, and the second must leave the file byte for byte as it was.
TEST_F(ConfigDBTest, FreshStartCreatesEveryModuleAndSecondStartChangesNothing)
{
    {
        auto db = MakeDb();
        // Building the object only sets up its paths; the file may appear only once InitModules
        // runs.
        EXPECT_FALSE(QFile::exists(DbPath())) << "the constructor opens nothing";
        // On a fresh folder InitModules reports true; the later starts in these tests, on files
        // that already exist, expect false.
        EXPECT_TRUE(db->InitModules());
        EXPECT_FALSE(db->Failed());
        // The start leaves no connection open behind it.
        EXPECT_FALSE(db->Connected());
        EXPECT_EQ(db->Path, DbPath());
    }
    EXPECT_TRUE(PromptTexts().isEmpty()) << PromptTexts().join("|").toStdString();
    EXPECT_EQ(Log().count("Konfig Datenbank neu angelegt!"), 1);

    {
        TRawDb raw(DbPath());
        // VERSION holds one row per module, with TAXLEDGER at 36, JTL at 4 and POS at 8, and no
        // other rows.
        EXPECT_EQ(raw.Columns("VERSION"), QStringList({"MODUL varchar(255)", "VERSION integer"}));
        EXPECT_EQ(raw.Version("TAXLEDGER"), 36);
        EXPECT_EQ(raw.Version("JTL"), 4);
        EXPECT_EQ(raw.Version("POS"), 8);
        EXPECT_EQ(raw.Value("SELECT count(*) FROM VERSION").toInt(), 3);
        // Fourteen tables in all, VERSION included; an extra or a missing table fails this
        // comparison.
        EXPECT_EQ(raw.Tables(), QStringList({"ARTPRICE", "PAYMENTTARGET", "PLATFORMEXCLUDE", "POINTOFSALE",
                                             "POSJTLSHOPS", "POSPAYMENTLEDGER", "TAXADDLEDGERPURCHASE",
                                             "TAXCOMMINGLINGLEDGER", "TAXCURRENCY", "TAXLEDGER", "TAXLEDGERPURCHASE",
                                             "TAXLEDGERSIMPLE", "VATIDS", "VERSION"}));
        EXPECT_EQ(raw.Columns("TAXLEDGER"), kTaxLedgerColumns);
        // TAXLEDGER carries no index, while TAXLEDGERSIMPLE and the tables checked below each have
        // one on CLIENT.
        EXPECT_TRUE(raw.Indexes("TAXLEDGER").isEmpty());
        EXPECT_EQ(raw.Indexes("TAXLEDGERSIMPLE"), QStringList({"TAXLEDGERSIMPLE_CLIENT"}));
        EXPECT_EQ(raw.ColumnNames("TAXLEDGERPURCHASE"),
                  QStringList({"ID", "CLIENT", "VAT", "SOURCEISO", "TARGETISO", "TAXISO", "USTID", "LEDGER", "ISSUE",
                               "AUTOMATIC", "REMARK", "ISEU", "IGOODSGROUP", "SGOODSGROUP", "ISSUE2", "CUR",
                               "DOCTYPE", "VALIDFROM", "VALIDTO"}));
        EXPECT_EQ(raw.ColumnNames("ARTPRICE"),
                  QStringList({"ID", "CLIENT", "ARTNO", "ARTNAME", "PURCHASINGPRICE", "RETAILPRICE", "VALIDFROM",
                               "VALIDTO", "CREATED", "MODIFIED", "TARIC", "COO", "WEIGHT", "VATTYPE", "COUNTRY"}));
        EXPECT_EQ(raw.ColumnNames("TAXLEDGERSIMPLE"),
                  QStringList({"ID", "CLIENT", "SORT", "VAT", "COUNTRY", "USTID", "ARTNO", "LEDGER", "ISSUE", "REMARK",
                               "AUTOMATIC", "SOURCEISO"}));
        EXPECT_EQ(raw.ColumnNames("TAXCOMMINGLINGLEDGER"),
                  QStringList({"ID", "CLIENT", "ISO", "LEDGERPURCHASE", "LEDGERSALE", "TAX", "STKEYPURCHASE",
                               "STKEYSALE"}));
        EXPECT_EQ(raw.ColumnNames("TAXCURRENCY"), QStringList({"ID", "CUR", "FACTOR", "MONTHYEAR", "DATERANGE"}));
        EXPECT_EQ(raw.Columns("PAYMENTTARGET"),
                  QStringList({"ID integer", "CLIENT integer", "PID integer", "PNAME varchar(255)", "TYP integer",
                               "PAYMENTTARGET integer", "DISCOUNT real", "TERMSOFPAYMENT varchar(3)"}));
        EXPECT_EQ(raw.Indexes("PLATFORMEXCLUDE"),
                  QStringList({"PLATFORMEXCLUDE_CLIENT", "PLATFORMEXCLUDE_NPLATFORM"}));
        // POINTOFSALE spells its key column in lowercase "id", as POSPAYMENTLEDGER does; the
        // comparison is exact, so the case matters.
        EXPECT_EQ(raw.ColumnNames("POINTOFSALE"),
                  QStringList({"id", "CLIENT", "PID", "PNAME", "LEDGER", "DEFLEDGER", "INOUTLEDGER", "DEFLEDGERIN",
                               "DEFLEDGEROUT", "BANKTRANSFER", "DEFTRANSFER"}));
        EXPECT_EQ(raw.Columns("POSPAYMENTLEDGER"),
                  QStringList({"id integer", "CLIENT integer", "PID integer", "PNAME varchar(255)",
                               "LEDGER varchar(20)", "EXPORT boolean"}));
        EXPECT_EQ(raw.Indexes("POINTOFSALE"), QStringList({"POINTOFSALE_CLIENT", "POINTOFSALE_PID"}));
        EXPECT_EQ(raw.Indexes("POSPAYMENTLEDGER"), QStringList({"POSPAYMENTLEDGER_CLIENT"}));
        EXPECT_EQ(raw.Indexes("POSJTLSHOPS"), QStringList({"POSJTLSHOPS_CLIENT"}));
    }

    // A new database is written in two commits (VERSION, then every module's
    // steps in one transaction), not in one per step: SQLite counts the commits
    // that changed the file in its header.
    auto changeCounter = [this]() {
        QFile f(DbPath());
        // The first 28 bytes of an SQLite file reach the four-byte big-endian change counter at
        // offset 24; a file that is short or cannot be read yields 0.
        const QByteArray header = f.open(QIODevice::ReadOnly) ? f.read(28) : QByteArray();
        return header.size() == 28 ? qFromBigEndian<quint32>(header.constData() + 24) : 0u;
    };
    EXPECT_EQ(changeCounter(), 2u);

    // The hash is taken before the second start, so any write at all shows as a changed hash, even
    // one that leaves the same rows.
    const QByteArray before = FileHash(DbPath());
    {
        auto db = MakeDb();
        // The second start finds the file complete at its versions and reports false.
        EXPECT_FALSE(db->InitModules());
    }
    EXPECT_EQ(FileHash(DbPath()), before);
    // The count is still one in total, so the second start logged no new creation.
    EXPECT_EQ(Log().count("Konfig Datenbank neu angelegt!"), 1);
    EXPECT_TRUE(PromptTexts().isEmpty());
}

// A zero-byte file at the path counts as no database: InitModules builds every module in it and
// reports true, as it does on a fresh folder.
TEST_F(ConfigDBTest, EmptyFileIsTreatedAsNew)
{
    QDir().mkpath(DbFolder());
    QFile f(DbPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto db = MakeDb();
    EXPECT_TRUE(db->InitModules());
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Version("TAXLEDGER"), 36);
}

// A name without a point gets ".so" appended, while a name that already has one, such as
// "MarrowbyConfig.db", is used as given and yields DbPath().
TEST_F(ConfigDBTest, FileNameWithoutPointGetsSo)
{
    TConfigDatabase db(DataFolder(), "Config", QString());
    EXPECT_EQ(db.Path, DbFolder() + "/Config.so");
    TConfigDatabase db2(DataFolder(), "MarrowbyConfig.db", QString());
    EXPECT_EQ(db2.Path, DbPath());
}

// When only the legacy folder "ConfigDB" with "Corrant.so" exists, the folder and the file are
// renamed to the current names. The inserted rule is then found at the current path, and nothing
// remains under the old names.
TEST_F(ConfigDBTest, LegacyFolderAndFileAreCarriedOver)
{
    // An older installation: "ConfigDB" with "Corrant.so", holding a rule.
    const QString legacyFolder = DataFolder() + "ConfigDB";
    {
        BuildAtVersions(36, 4, 8);
        TRawDb raw(DbPath());
        raw.Exec("INSERT INTO TAXLEDGER (CLIENT, VAT, TARGETISO) VALUES (1, 19, 'DE')");
    }
    ASSERT_TRUE(QDir().rename(DbFolder(), legacyFolder));
    ASSERT_TRUE(QFile::rename(legacyFolder + "/MarrowbyConfig.db", legacyFolder + "/Corrant.so"));

    // The move is already done by the constructor, before InitModules runs; InitModules then finds
    // the file at its versions and reports false.
    auto db = MakeDb();
    EXPECT_EQ(db->Folder, DbFolder());
    EXPECT_EQ(db->Path, DbPath());
    EXPECT_FALSE(QFileInfo::exists(legacyFolder));
    EXPECT_FALSE(QFileInfo::exists(DbFolder() + "/Corrant.so"));
    EXPECT_FALSE(db->InitModules());
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Value("SELECT TARGETISO FROM TAXLEDGER").toString(), "DE");
}

// When the current file exists, a "Corrant.so" beside it is neither opened nor removed. The legacy
// copy has one VATIDS row and the current file has none, so a count of 0 shows which file was
// used.
TEST_F(ConfigDBTest, LegacyFileBesideCurrentFileIsLeftAlone)
{
    BuildAtVersions(36, 4, 8);
    QFile::copy(DbPath(), DbFolder() + "/Corrant.so");
    {
        TRawDb raw(DbFolder() + "/Corrant.so");
        raw.Exec("INSERT INTO VATIDS (CLIENT, ISO, VATID) VALUES (1, 'DE', 'legacy')");
    }
    auto db = MakeDb();
    EXPECT_EQ(db->Path, DbPath());
    EXPECT_TRUE(QFileInfo::exists(DbFolder() + "/Corrant.so"));
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Value("SELECT count(*) FROM VATIDS").toInt(), 0);
}

// With both folders present the current one wins. The legacy file keeps its hash, its 'legacy'
// VATID is never read, and the log names the unused folder.
TEST_F(ConfigDBTest, LegacyFolderBesideCurrentFolderIsLeftAloneAndLogged)
{
    BuildAtVersions(36, 4, 8);
    {
        TRawDb raw(DbPath());
        raw.Exec("INSERT INTO VATIDS (CLIENT, ISO, VATID) VALUES (1, 'DE', 'current')");
    }
    const QString legacyFolder = DataFolder() + "ConfigDB";
    QDir().mkpath(legacyFolder);
    QFile::copy(DbPath(), legacyFolder + "/Corrant.so");
    {
        TRawDb raw(legacyFolder + "/Corrant.so");
        raw.Exec("UPDATE VATIDS SET VATID = 'legacy'");
    }
    const QByteArray legacyHash = FileHash(legacyFolder + "/Corrant.so");

    auto db = MakeDb();
    EXPECT_EQ(db->Folder, DbFolder());
    EXPECT_EQ(db->Path, DbPath());
    EXPECT_FALSE(db->InitModules());
    EXPECT_EQ(FileHash(legacyFolder + "/Corrant.so"), legacyHash);
    EXPECT_TRUE(Log().contains("der alte Ordner <" + legacyFolder + "> wird nicht verwendet")) << Log().toStdString();
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Value("SELECT VATID FROM VATIDS").toString(), "current");
}

// The data folder cannot be made below a plain file. The start then prompts twice, once for the
// folder and once with the SQL error of the failed creation, marks itself failed and never reaches
// a module step.
TEST_F(ConfigDBTest, DatabaseThatCannotBeCreatedIsReportedOnceAndStopsTheStart)
{
    // The data folder would have to lie below a plain file.
    QFile blocker(Root() + "blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString dataFolder = Root() + "blocker/data/";
    // Built by hand so that the data folder can lie below the blocker; AskByPrompt makes the
    // messages show up in PromptTexts.
    TConfigDatabase db(dataFolder, "MarrowbyConfig.db", "Corrant", &AskByPrompt);
    db.SetImportSettings(SettingsFile(), 1);
    EXPECT_FALSE(db.InitModules());
    EXPECT_TRUE(db.Failed());
    const QStringList texts = PromptTexts();
    ASSERT_EQ(texts.size(), 2) << texts.join("|").toStdString();
    EXPECT_EQ(texts.at(0), "Das Verzeichnis <" + dataFolder + "> kann nicht erstellt werden.");
    EXPECT_TRUE(texts.at(1).startsWith("Die Konfigurations-Datenbank konnte nicht angelegt werden!\nKlasse:QSqlError\n"
                                       "Message:"))
        << texts.at(1).toStdString();
    EXPECT_TRUE(Log().contains("Die ConfigDB:" + db.Path + " konnte nicht geöffnet werden"));
    // No module error is logged, because the start stops at the failed creation.
    EXPECT_FALSE(Log().contains("Fehler beim Erstellen des Moduls"));
}

// 4096 bytes of 'x' are not an SQLite file. The start gives one prompt that the database cannot be
// checked, logs the failed open and leaves the file at its size.
TEST_F(ConfigDBTest, FileThatIsNoDatabaseIsReportedOnce)
{
    QDir().mkpath(DbFolder());
    QFile f(DbPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    auto db = MakeDb();
    EXPECT_FALSE(db->InitModules());
    EXPECT_TRUE(db->Failed());
    EXPECT_EQ(PromptTexts(), QStringList("Es ist nicht möglich die Konfigurations-Datenbank\n" + DbPath()
                                         + "\nzu kontrollieren!"));
    EXPECT_TRUE(Log().contains("Fehler beim Öffen der ConfigDB:" + DbPath()));
    EXPECT_EQ(QFileInfo(DbPath()).size(), 4096);
}

// Read calls on a database that was never started open no connection and create no file; each one
// falls back to an empty or default result instead.
TEST_F(ConfigDBTest, ReadConnectionsNeverCreateTheFile)
{
    auto db = MakeDb();
    EXPECT_EQ(db->NewConnection(), nullptr);
    QString list = "x";
    // Even without a file this reports true, and it clears the list from "x" to empty.
    EXPECT_TRUE(db->JTLModule->GetExcludedPlatforms(list));
    EXPECT_EQ(list, "");
    double discount = 1;
    QString terms = "x";
    const QDateTime date(QDate(2024, 1, 10), QTime(0, 0));
    // With no payment table to read, the due date is the given date plus the given days: 10
    // January plus 10 days gives 20 January.
    EXPECT_EQ(db->JTLModule->GetDueDate(10, false, date, "5", discount, terms), date.addDays(10));
    TCachedTable t("T");
    db->LoadTableFieldDefs("PAYMENTTARGET", "QU", t);
    // LoadTableFieldDefs leaves the cached table without any fields.
    EXPECT_EQ(t.FieldCount(), 0);
    db->JTLModule->DeriveFields();
    db->POSModule->DeriveFields();
    EXPECT_FALSE(QFileInfo::exists(DbPath()));
}

// POS is built with no VERSION row, so all its steps run from the start; afterwards exactly one
// POS row stands at 8, not a second one beside an old row.
TEST_F(ConfigDBTest, ModuleWithoutVersionRowRunsAllItsSteps)
{
    BuildAtVersions(36, 4, -1);
    auto db = MakeDb();
    EXPECT_FALSE(db->InitModules());
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Version("POS"), 8);
    EXPECT_EQ(raw.Value("SELECT count(*) FROM VERSION WHERE MODUL = 'POS'").toInt(), 1);
}

// OpenOrCreate opens the file without running any module step, so TAXCURRENCY does not exist yet
// and a module with no row reads as version 0.
TEST_F(ConfigDBTest, ModuleVersionsAndTableExists)
{
    auto db = MakeDb();
    ASSERT_TRUE(db->OpenOrCreate());
    EXPECT_FALSE(db->TaxLedgerModule->TableExists("TAXCURRENCY"));
    EXPECT_EQ(db->GetModuleVersion("TAXLEDGER"), 0);
    EXPECT_TRUE(db->UpdateModuleVersion("TAXLEDGER", 3));
    EXPECT_EQ(db->GetModuleVersion("TAXLEDGER"), 3);
    EXPECT_TRUE(db->SetModuleVersion("O'Brien", 2));
    EXPECT_EQ(db->GetModuleVersion("O'Brien"), 2);
    // Names that contain quotes are handled as plain values: "O'Brien" reads back 2, and a name
    // shaped like a condition matches no row and gives 0.
    EXPECT_EQ(db->GetModuleVersion("x') or ('1'='1"), 0);
    db->Close();
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Value("SELECT count(*) FROM VERSION").toInt(), 3);
}

// TableExists sees TAXCURRENCY only after the tax-ledger steps have run, and it matches the exact
// case of the name, so "taxcurrency" is not found.
TEST_F(ConfigDBTest, TaxCurrencyExistsOnlyOnceTheTaxLedgerCreatedIt)
{
    auto db = MakeDb();
    ASSERT_TRUE(db->OpenOrCreate());
    EXPECT_FALSE(db->TaxLedgerModule->TableExists("TAXCURRENCY"));
    QString step;
    ASSERT_TRUE(db->TaxLedgerModule->UpgradeTables(step, true));
    EXPECT_TRUE(db->TaxLedgerModule->TableExists("TAXCURRENCY"));
    EXPECT_FALSE(db->TaxLedgerModule->TableExists("taxcurrency"));
}

// FloatToSQL rounds to the given digits, pads with zeros and writes a point: 12.3456 at 3 digits
// gives "12.346" and 3 at 4 digits gives "3.0000".
TEST(ConfigDBFloatToSQL, UsesThePointAndTheGivenDigits)
{
    struct Case {
        double Value;
        int Digits;
        const char* Expected;
    };
    const Case cases[] = {{1.2345, 2, "1.23"}, {12.3456, 3, "12.346"}, {3, 4, "3.0000"}, {-0.5, 1, "-0.5"}, {1234.5, 2, "1234.50"}};
    for (const Case& c : cases)
        EXPECT_EQ(TDBConfig::FloatToSQL(c.Value, c.Digits), QString(c.Expected)) << c.Value;
}
