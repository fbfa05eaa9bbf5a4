// The cached table over the configuration database: editing in memory,
// applying with bound values, dates, filter, hooks and the grid model.
#include "ConfigDBTestSupport.h"
#include "base/DayNumbers.h"

namespace {
// A module of its own with one table, to exercise the dataset handling.
class TItemsModule : public TCommonConfigDB
{
public:
    // Registers a module called ITEMS whose upgrade step 1 creates the table. AUTOINCREMENT gives
    // new rows keys 1, 2, 3 in insert order, and the UNIQUE name is what makes the apply fail in
    // FailingApplyWritesNothingAndKeepsTheChanges.
    explicit TItemsModule(TDBConfig* config)
        : TCommonConfigDB(config)
    {
        ModuleName = "ITEMS";
        m_steps = {{1,
                    {"CREATE TABLE \"ITEMS\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
                     "\"NAME\" varchar(20) UNIQUE, \"AMOUNT\" real, \"FLAG\" boolean, \"DAY\" date, \"QTY\" integer)"},
                    {}}};
    }
};

class CachedTableTest : public ConfigDBTest
{
protected:
    // UpgradeTables runs first so that ITEMS exists before its field definitions are loaded into
    // m_table; Reopen then attaches and opens the dataset.
    void SetUp() override
    {
        ConfigDBTest::SetUp();
        m_db = std::make_unique<TDBConfig>(DataFolder(), "MarrowbyConfig.db", QString());
        ASSERT_TRUE(m_db->OpenOrCreate());
        m_module = std::make_unique<TItemsModule>(m_db.get());
        QString step;
        ASSERT_TRUE(m_module->UpgradeTables(step, true));
        m_db->LoadTableFieldDefs("ITEMS", "QUItems", m_table);
        ASSERT_TRUE(Reopen());
    }
    // AttachDataset returns false while pending changes cannot be written. The SQL is set in two
    // parts before PrepareModifySQL prepares the ITEMS statements used on apply, and Open then
    // loads the rows.
    bool Reopen()
    {
        if (!m_module->AttachDataset(m_table))
            return false;
        m_table.SQL = QStringList{"Select * from ITEMS", "ORDER BY ID"};
        return m_module->PrepareModifySQL("ITEMS", m_table) && m_table.Open();
    }
    // Appends and posts one row in memory only, and nothing reaches the database until
    // ApplyDataset. An invalid day leaves DAY null.
    void AddItem(const QString& name, double amount, bool flag, const QDate& day = QDate())
    {
        ASSERT_TRUE(m_table.Append());
        m_table.FieldByName("NAME").SetValue(name);
        m_table.FieldByName("AMOUNT").SetValue(amount);
        m_table.FieldByName("FLAG").SetValue(flag);
        if (day.isValid())
            m_table.FieldByName("DAY").SetValue(day);
        ASSERT_TRUE(m_table.Post());
    }

    std::unique_ptr<TDBConfig> m_db;
    std::unique_ptr<TItemsModule> m_module;
    TCachedTable m_table{"QUItems"};
};
}  // namespace

TEST(CachedTableParams, NamedPlaceholdersOutsideQuotesOnly)
{
    QStringList names;
    // Only a :name outside single or double quotes becomes ?, with the names collected in order; a
    // doubled colon stays as it is.
    EXPECT_EQ(ConvertNamedParams("UPDATE T SET \"A\" = :A, B = ':B', C = \"x:y\" Where (\"id\" = :id) and D = ::E", names),
              "UPDATE T SET \"A\" = ?, B = ':B', C = \"x:y\" Where (\"id\" = ?) and D = ::E");
    EXPECT_EQ(names, QStringList({"A", "id"}));
}

TEST_F(CachedTableTest, EditsAreWrittenWithBoundValuesOnApply)
{
    // The name holds a colon, quotes, a semicolon and a comment marker, and it must come back from
    // the database unchanged.
    AddItem("a:b 'c'; --", 1.5, true, QDate(2020, 7, 1));
    AddItem("second", 2, false);
    AddItem("third", 3, true);
    EXPECT_TRUE(m_table.HasPendingChanges());
    {
        TRawDb raw(DbPath());
        EXPECT_EQ(raw.Value("SELECT count(*) FROM ITEMS").toInt(), 0) << "nothing written before apply";
    }
    ASSERT_TRUE(m_module->ApplyDataset(m_table)) << m_module->LastError().toStdString();
    EXPECT_FALSE(m_table.HasPendingChanges());
    // New rows got their keys.
    ASSERT_TRUE(m_table.Locate("NAME", "third"));
    EXPECT_EQ(m_table.FieldByName("ID").AsInteger(), 3);

    // A refresh reads the rows again and stays on the current one.
    ASSERT_TRUE(m_table.Locate("ID", 2));
    ASSERT_TRUE(m_table.Refresh());
    EXPECT_EQ(m_table.RecordCount(), 3);
    EXPECT_EQ(m_table.FieldByName("NAME").AsString(), "second");
    EXPECT_EQ(m_table.FieldByName("AMOUNT").DisplayText(), "2,0%");

    ASSERT_TRUE(m_table.Locate("NAME", "second"));
    m_table.FieldByName("QTY").SetValue(7);
    m_table.FieldByName("DAY").SetValue(QDate(2020, 12, 31));
    ASSERT_TRUE(m_table.Post());
    ASSERT_TRUE(m_table.Locate("ID", 3));
    ASSERT_TRUE(m_table.Delete());
    // With a post and a delete pending, AttachDataset writes them and closes the dataset, as the
    // raw rows below confirm.
    ASSERT_TRUE(m_module->AttachDataset(m_table));
    EXPECT_FALSE(m_table.Active());
    m_db->Close();

    TRawDb raw(DbPath());
    const auto rows = raw.Rows("SELECT ID, NAME, AMOUNT, FLAG, DAY, QTY FROM ITEMS ORDER BY ID");
    ASSERT_EQ(rows.size(), 2);
    // DAY is stored as a Julian day number, 2459031.5 for 1 July 2020, and FLAG as 1 or 0; QTY was
    // never set and stays null.
    EXPECT_EQ(rows[0].mid(0, 5), QVariantList({1, "a:b 'c'; --", 1.5, 1, 2459031.5}));
    EXPECT_TRUE(rows[0][5].isNull());
    EXPECT_EQ(rows[1][3].toInt(), 0);
    EXPECT_DOUBLE_EQ(rows[1][4].toDouble(), DateToJulianDay(QDate(2020, 12, 31)));
    EXPECT_EQ(rows[1][5].toInt(), 7);
}

TEST_F(CachedTableTest, StoredDatesOfEveryFormAreRead)
{
    {
        TRawDb raw(DbPath());
        // These rows are written past the table: a Julian day, an integer day count, ISO text and
        // NULL. The first two must read as the same date.
        raw.Exec("INSERT INTO ITEMS (NAME, DAY) VALUES ('julian', 2459031.5), ('days', 44013), ('text', '2020-12-31'), "
                 "('none', NULL)");
    }
    // Close and Open read the rows again so that the raw inserts become visible.
    m_table.Close();
    ASSERT_TRUE(m_table.Open());
    ASSERT_EQ(m_table.RecordCount(), 4);
    EXPECT_EQ(m_table.FieldAt(0, "DAY").AsDate(), QDate(2020, 7, 1));
    EXPECT_EQ(m_table.FieldAt(1, "DAY").AsDate(), QDate(2020, 7, 1));
    EXPECT_EQ(m_table.FieldAt(2, "DAY").AsDate(), QDate(2020, 12, 31));
    EXPECT_EQ(m_table.FieldAt(2, "DAY").DisplayText(), "31.12.2020");
    EXPECT_TRUE(m_table.FieldAt(3, "DAY").IsNull());
}

TEST_F(CachedTableTest, FailingApplyWritesNothingAndKeepsTheChanges)
{
    AddItem("one", 1, true);
    ASSERT_TRUE(m_module->ApplyDataset(m_table));
    AddItem("two", 2, true);
    AddItem("one", 3, false);  // violates the unique name
    // The apply fails as a whole, keeps its error in LastError and leaves the changes pending.
    EXPECT_FALSE(m_module->ApplyDataset(m_table));
    EXPECT_FALSE(m_module->LastError().isEmpty());
    EXPECT_TRUE(m_table.HasPendingChanges());
    EXPECT_FALSE(m_module->AttachDataset(m_table)) << "a dataset whose changes cannot be written stays open";
    EXPECT_TRUE(m_table.Active());
    EXPECT_EQ(m_table.RecordCount(), 3);

    // The last row is the duplicate, and renaming it lets the next apply succeed.
    m_table.Last();
    m_table.FieldByName("NAME").SetValue("three");
    ASSERT_TRUE(m_table.Post());
    ASSERT_TRUE(m_module->ApplyDataset(m_table));
    m_db->Close();
    TRawDb raw(DbPath());
    // two2 shows the failed apply left no row behind, since two still gets ID 2.
    EXPECT_EQ(raw.Value("SELECT group_concat(x, ',') FROM (SELECT NAME || ID AS x FROM ITEMS ORDER BY ID)").toString(), "one1,two2,three3");
}

TEST_F(CachedTableTest, HooksCancelAndBeforePost)
{
    QStringList calls;
    // OnNewRecord runs inside Append and can fill defaults, here CLIENT 4.
    m_table.OnNewRecord = [&](TCachedTable& t) {
        calls << "new";
        t.FieldByName("CLIENT").SetValue(4);
    };
    m_table.AfterInsert = [&](TCachedTable&) { calls << "afterinsert"; };
    // Returning false stops Post, which then returns false and leaves the row in Insert state.
    m_table.BeforePost = [&](TCachedTable& t) {
        calls << "beforepost";
        return !t.FieldByName("NAME").IsNull();
    };
    m_table.AfterPost = [&](TCachedTable&) { calls << "afterpost"; };

    ASSERT_TRUE(m_table.Append());
    EXPECT_EQ(m_table.FieldByName("CLIENT").AsInteger(), 4);
    EXPECT_FALSE(m_table.Post());
    EXPECT_EQ(m_table.State(), TCachedTable::TState::Insert);
    m_table.FieldByName("NAME").SetValue("x");
    EXPECT_TRUE(m_table.Post());
    // BeforePost runs on every Post, while AfterPost runs only after the one that succeeded.
    EXPECT_EQ(calls, QStringList({"new", "afterinsert", "beforepost", "beforepost", "afterpost"}));

    ASSERT_TRUE(m_table.Append());
    // Cancel on an appended row drops it, so one row remains.
    m_table.Cancel();
    EXPECT_EQ(m_table.RecordCount(), 1);
    m_table.First();
    // Setting a field on a browsed row starts an edit; Cancel brings back the old value and
    // returns to Browse.
    m_table.FieldByName("NAME").SetValue("changed");
    m_table.Cancel();
    EXPECT_EQ(m_table.FieldByName("NAME").AsString(), "x");
    EXPECT_EQ(m_table.State(), TCachedTable::TState::Browse);
}

TEST_F(CachedTableTest, FilterLocateAndModel)
{
    AddItem("a", 1, true);
    AddItem("b", 2, false);
    AddItem("c", 3, true);
    // The filter is given a row index and reads FLAG from that row through RowValue.
    m_table.OnFilterRecord = [](const TCachedTable& t, int row) { return t.RowValue(row, "FLAG").toBool(); };
    TCachedTableModel model(&m_table);
    EXPECT_EQ(model.rowCount(), 3);
    // Turning the filter on changes both RecordCount and the model's row count.
    m_table.SetFiltered(true);
    EXPECT_EQ(m_table.RecordCount(), 2);
    EXPECT_EQ(model.rowCount(), 2);
    // Locate skips hidden rows, and RecNo counts visible rows from 0, so c is at 1.
    EXPECT_FALSE(m_table.Locate("NAME", "b"));
    ASSERT_TRUE(m_table.Locate("NAME", "c"));
    EXPECT_EQ(m_table.RecNo(), 1);

    int flagColumn = -1, amountColumn = -1;
    // Columns are found by header name, not by position.
    for (int c = 0; c < model.columnCount(); ++c) {
        if (model.headerData(c, Qt::Horizontal).toString() == "FLAG")
            flagColumn = c;
        if (model.headerData(c, Qt::Horizontal).toString() == "AMOUNT")
            amountColumn = c;
    }
    ASSERT_GE(flagColumn, 0);
    // Under the filter, model row 1 is c.
    EXPECT_EQ(model.data(model.index(1, amountColumn)).toString(), "3,0%");
    EXPECT_EQ(model.data(model.index(0, flagColumn), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(model.flags(model.index(0, flagColumn)) & Qt::ItemIsUserCheckable);
    // Unchecking the row lets the filter hide it.
    ASSERT_TRUE(model.setData(model.index(0, flagColumn), int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_EQ(model.rowCount(), 1);
    m_table.SetFiltered(false);
    EXPECT_EQ(model.rowCount(), 3);
    // The apply writes the cleared FLAG of a as 0 along with the three added rows.
    ASSERT_TRUE(m_module->ApplyDataset(m_table));
    m_db->Close();
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Value("SELECT group_concat(x, ',') FROM (SELECT NAME || FLAG AS x FROM ITEMS ORDER BY ID)").toString(), "a0,b0,c1");
}
