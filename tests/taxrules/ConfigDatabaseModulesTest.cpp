// The module datasets, the statement builder and the lookups of the ERP options.
#include "ConfigDBTestSupport.h"

// Statements are built as lists of fragments from the table's columns. The key column id is left
// out of the SET and insert lists and used only in the Where clauses, and each column after the
// first starts with a comma.
TEST_F(ConfigDBTest, PrepareModifySQLBuildsStatementsFromTheTable)
{
    auto db = MakeDb();
    ASSERT_TRUE(db->InitModules());
    TCachedTable shops("PosJTLShop");
    ASSERT_TRUE(db->POSModule->PrepareModifySQL("POSJTLSHOPS", shops));
    EXPECT_EQ(shops.UpdateSQL, QStringList({"UPDATE POSJTLSHOPS SET", "\"CLIENT\" = :CLIENT", ",\"LEDGER\" = :LEDGER",
                                            ",\"SID\" = :SID", ",\"SNAME\" = :SNAME", "Where (\"id\" = :id)"}));
    EXPECT_EQ(shops.InsertSQL,
              QStringList({"INSERT INTO POSJTLSHOPS (", "\"CLIENT\"", ",\"LEDGER\"", ",\"SID\"", ",\"SNAME\"",
                           ") values (", ":CLIENT", ",:LEDGER", ",:SID", ",:SNAME", ")"}));
    EXPECT_EQ(shops.DeleteSQL, QStringList({"DELETE from POSJTLSHOPS", "Where (\"id\" = :id)"}));
    EXPECT_EQ(shops.KeyField, "id");
    // A table with a key builds without any prompt.
    EXPECT_TRUE(PromptTexts().isEmpty());

    // A table without a key keeps the statements it had and says why.
    TCachedTable version("Version");
    version.UpdateSQL = QStringList{"old"};
    // VERSION has no primary key. The call returns false, leaves UpdateSQL at its old value and
    // shows one OK prompt naming the table.
    EXPECT_FALSE(db->POSModule->PrepareModifySQL("VERSION", version));
    EXPECT_EQ(version.UpdateSQL, QStringList{"old"});
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls().at(0).Caption, "Konfig DB");
    EXPECT_EQ(m_prompt->Calls().at(0).Text, "Die Tabelle \"VERSION\" hat keinen Primärschlüssel");
    EXPECT_EQ(m_prompt->Calls().at(0).Buttons, QStringList{"OK"});
}

TEST_F(ConfigDBTest, FieldDefinitionsFollowTheDeclaredTypes)
{
    auto db = MakeDb();
    ASSERT_TRUE(db->InitModules());
    {
        TRawDb raw(DbPath());
        // ODD has a blob column, whose type the loader does not know, and a char column declared
        // without a size.
        raw.Exec("CREATE TABLE ODD (id integer NOT NULL PRIMARY KEY AUTOINCREMENT, DATA blob, NAME char)");
    }
    TCachedTable art("QUArtPrice");
    // ARTPRICE yields 15 field definitions. The ID column becomes an auto-increment key whose
    // component name is the dataset name followed by the field name: QUArtPrice plus ID.
    db->LoadTableFieldDefs("ARTPRICE", "QUArtPrice", art);
    ASSERT_EQ(art.FieldCount(), 15);
    const TCachedFieldDef& id = art.FieldDef(art.FieldIndex("ID"));
    EXPECT_EQ(id.Type, TCachedFieldType::AutoInc);
    EXPECT_EQ(id.ComponentName, "QUArtPriceID");
    EXPECT_EQ(art.KeyField, "ID");
    const TCachedFieldDef& price = art.FieldDef(art.FieldIndex("PURCHASINGPRICE"));
    // Float columns get the two-decimal pattern for display (price) and editing (weight). Text
    // columns keep their declared sizes, 2 and 200.
    EXPECT_EQ(price.Type, TCachedFieldType::Float);
    EXPECT_EQ(price.DisplayFormat, "0.00");
    EXPECT_EQ(art.FieldDef(art.FieldIndex("WEIGHT")).EditFormat, "0.00");
    EXPECT_EQ(art.FieldDef(art.FieldIndex("COO")).Size, 2);
    EXPECT_EQ(art.FieldDef(art.FieldIndex("ARTNAME")).Size, 200);

    TCachedTable pay("PaymentTarget");
    db->LoadTableFieldDefs("PAYMENTTARGET", "QUPaymentTarget", pay);
    const TCachedFieldDef& discount = pay.FieldDef(pay.FieldIndex("DISCOUNT"));
    EXPECT_EQ(discount.Type, TCachedFieldType::Float);
    // DISCOUNT is shown as a percent with one decimal but edited without the sign.
    EXPECT_EQ(discount.DisplayFormat, "0.0%");
    EXPECT_EQ(discount.EditFormat, "0.0");
    EXPECT_EQ(pay.FieldDef(pay.FieldIndex("TERMSOFPAYMENT")).Size, 3);
    EXPECT_EQ(pay.FieldDef(pay.FieldIndex("TERMSOFPAYMENT")).Type, TCachedFieldType::String);

    TCachedTable ledger("L");
    db->LoadTableFieldDefs("TAXLEDGER", "L", ledger);
    // On TAXLEDGER, VALIDFROM loads as a date, AUTOMATIC as a boolean and USTID as an integer.
    EXPECT_EQ(ledger.FieldDef(ledger.FieldIndex("VALIDFROM")).Type, TCachedFieldType::Date);
    EXPECT_EQ(ledger.FieldDef(ledger.FieldIndex("AUTOMATIC")).Type, TCachedFieldType::Boolean);
    EXPECT_EQ(ledger.FieldDef(ledger.FieldIndex("USTID")).Type, TCachedFieldType::Integer);
    // The VAT display pattern formats 19 as 19,0%. The value is not multiplied by 100, and the
    // decimal separator is a comma.
    EXPECT_EQ(FormatFloatPattern(19, ledger.FieldDef(ledger.FieldIndex("VAT")).DisplayFormat), "19,0%");
    EXPECT_EQ(FormatFloatPattern(12.5, "0.00"), "12,50");
    // -0.04 rounds to zero and shows no minus sign. 1234.565 rounds up to 1234,57 with no
    // thousands separator.
    EXPECT_EQ(FormatFloatPattern(-0.04, "0.0%"), "0,0%");
    EXPECT_EQ(FormatFloatPattern(1234.565, "0.00"), "1234,57");

    TCachedTable odd("O");
    db->LoadTableFieldDefs("ODD", "O", odd);
    // The blob column is dropped, leaving id and NAME, and one prompt names the table, field and
    // type. NAME has size 0 because none was declared.
    EXPECT_EQ(odd.FieldCount(), 2);
    EXPECT_EQ(odd.FieldDef(odd.FieldIndex("NAME")).Size, 0);
    EXPECT_EQ(PromptTexts(), QStringList("Unbekannter Typ in der Tabelle:ODD\nFeld:DATA\nType:blob"));

    TCachedTable none("N");
    // A table that does not exist gives no fields.
    db->LoadTableFieldDefs("MISSING", "N", none);
    EXPECT_EQ(none.FieldCount(), 0);
}

TEST_F(ConfigDBTest, ExcludedPlatformsOfTheCurrentClient)
{
    auto db = MakeDb();
    ASSERT_TRUE(db->InitModules());
    // Preset to x, so the check shows that an empty result overwrites the list.
    QString list = "x";
    ASSERT_TRUE(db->JTLModule->GetExcludedPlatforms(list));
    EXPECT_EQ(list, "");

    struct Row {
        int Client;
        int Platform;
        bool Exclude;
    };
    // Client 1 excludes platforms 12 and 3 and keeps 5; client 2 excludes 7.
    const Row rows[] = {{1, 12, true}, {1, 5, false}, {1, 3, true}, {2, 7, true}};
    for (const Row& r : rows) {
        // The client is set before the dataset is prepared, and Append then fills CLIENT with it,
        // as the next check shows.
        db->SetClient(r.Client);
        ASSERT_TRUE(db->JTLModule->PreparePlatformExclude()) << db->JTLModule->LastError().toStdString();
        TCachedTable& t = *db->JTLModule->PlatformExclude;
        ASSERT_TRUE(t.Append());
        EXPECT_EQ(t.FieldByName("CLIENT").AsInteger(), r.Client);
        t.FieldByName("NPLATFORM").SetValue(r.Platform);
        t.FieldByName("CNAME").SetValue(QString("Shop ") + QString::number(r.Platform));
        t.FieldByName("EXCLUDE").SetValue(r.Exclude);
        ASSERT_TRUE(t.Post());
        // Each row is applied on its own, so every loop pass prepares the dataset anew for that
        // row's client.
        ASSERT_TRUE(db->JTLModule->ApplyPlatformExclude());
    }
    // Closed, so the lookups below read what was written to the file.
    db->Close();

    db->SetClient(1);
    ASSERT_TRUE(db->JTLModule->GetExcludedPlatforms(list));
    // Only excluded platforms are listed, ascending and comma-joined without spaces: 3 before 12,
    // with 5 left out. A client without rows gets an empty list.
    EXPECT_EQ(list, "3,12");
    db->SetClient(2);
    ASSERT_TRUE(db->JTLModule->GetExcludedPlatforms(list));
    EXPECT_EQ(list, "7");
    db->SetClient(3);
    ASSERT_TRUE(db->JTLModule->GetExcludedPlatforms(list));
    EXPECT_EQ(list, "");

    // The dataset of client 1 holds its three rows in platform order.
    db->SetClient(1);
    ASSERT_TRUE(db->JTLModule->PreparePlatformExclude());
    TCachedTable& t = *db->JTLModule->PlatformExclude;
    ASSERT_EQ(t.RecordCount(), 3);
    // Ordered by platform, the rows are 3, 5 and 12, so row 2 is Shop 12. The grid model shows the
    // same three rows.
    EXPECT_EQ(t.FieldAt(0, "NPLATFORM").AsInteger(), 3);
    EXPECT_EQ(t.FieldAt(2, "CNAME").AsString(), "Shop 12");
    TCachedTableModel* model = db->JTLModule->PlatformExcludeSource();
    EXPECT_EQ(model->rowCount(), 3);
    db->Close();
}

class DueDateTest : public ConfigDBTest
{
protected:
    // Seeds seven payment targets for client 1 and saves and closes them, so each test starts from
    // a file holding them.
    void SetUp() override
    {
        ConfigDBTest::SetUp();
        m_db = MakeDb();
        ASSERT_TRUE(m_db->InitModules());
        struct Row {
            int Pid;
            int Type;
            QVariant Days;
            QVariant Discount;
            QString Terms;
        };
        // Row 1 is type 1 with 30 days, 2 percent and terms Z1. Rows 4 to 6 carry the discounts
        // 150, -5 and 100, and row 7 has type 5.
        const Row rows[] = {{1, 1, 30, 2, "Z1"},  {2, 2, 30, 0, ""},   {3, 0, 30, 3, "AB"}, {4, 1, 0, 150, ""},
                            {5, 1, 0, -5, ""},     {6, 1, 0, 100, "T"}, {7, 5, 30, 1, "X"}};
        ASSERT_TRUE(m_db->JTLModule->OpenPaymentTarget()) << m_db->JTLModule->LastError().toStdString();
        TCachedTable& t = *m_db->JTLModule->PaymentTarget;
        for (const Row& r : rows) {
            ASSERT_TRUE(t.Append());
            t.FieldByName("PID").SetValue(r.Pid);
            t.FieldByName("TYP").SetValue(r.Type);
            t.FieldByName("PAYMENTTARGET").SetValue(r.Days);
            t.FieldByName("DISCOUNT").SetValue(r.Discount);
            t.FieldByName("TERMSOFPAYMENT").SetValue(r.Terms);
            ASSERT_TRUE(t.Post());
        }
        // Passing true writes the appended rows before the database is closed.
        ASSERT_TRUE(m_db->JTLModule->ClosePaymentTarget(true)) << m_db->JTLModule->LastError().toStdString();
        m_db->Close();
    }
    std::unique_ptr<TConfigDatabase> m_db;
};

TEST_F(DueDateTest, FollowsTheTypeOfThePaymentMethod)
{
    const QDateTime date(QDate(2024, 1, 10), QTime(9, 30));
    struct Case {
        const char* Key;
        int Days;
        bool DirectDebit;
        QDateTime Expected;
        double Discount;
        const char* Terms;
    };
    // Key 1 (type 1) uses the given days, or its stored 30 when given 0, and returns discount and
    // terms. So 0 days gives 2024-02-09 and 14 gives 2024-01-24. Key 2 (type 2) uses only the
    // given days; 0 gives no date unless direct debit, which gives the date itself. Keys 3 and 7
    // give no date, and an unknown or empty key falls back to the given days or direct debit.
    const Case cases[] = {
        {"1", 0, false, QDateTime(QDate(2024, 2, 9), QTime(9, 30)), 2, "Z1"},
        {"1", 14, false, QDateTime(QDate(2024, 1, 24), QTime(9, 30)), 2, "Z1"},
        {"2", 0, false, QDateTime(), 0, ""},
        {"2", 0, true, date, 0, ""},
        {"2", 5, false, date.addDays(5), 0, ""},
        {"3", 10, true, QDateTime(), 0, ""},
        {"7", 10, false, QDateTime(), 0, ""},
        {"99", 10, false, date.addDays(10), 0, ""},
        {"99", 0, false, QDateTime(), 0, ""},
        {"", 0, true, date, 0, ""},
        {"4", 0, false, QDateTime(), 0, ""},
        {"5", 0, false, QDateTime(), 0, ""},
        {"6", 0, false, QDateTime(), 100, "T"},
        {"1') or ('1'='1", 10, false, date.addDays(10), 0, ""},
    };
    // Discount -1 and terms old are presets, so every case proves both outputs are written. 150
    // and -5 come back as 0, 100 comes back with its terms, and the quoted key behaves like an
    // unknown one.
    for (const Case& c : cases) {
        double discount = -1;
        QString terms = "old";
        const QDateTime due = m_db->JTLModule->GetDueDate(c.Days, c.DirectDebit, date, c.Key, discount, terms);
        EXPECT_EQ(due, c.Expected) << c.Key << " days " << c.Days;
        EXPECT_EQ(discount, c.Discount) << c.Key;
        EXPECT_EQ(terms, QString(c.Terms)) << c.Key;
    }
    // No rollback journal remains beside the file after the lookups.
    EXPECT_FALSE(QFileInfo::exists(DbPath() + "-journal"));
}

TEST_F(DueDateTest, PaymentTermsDatasetOfTheCurrentClient)
{
    ASSERT_TRUE(m_db->JTLModule->OpenPaymentTarget());
    TCachedTable& t = *m_db->JTLModule->PaymentTarget;
    // All seven seeded rows belong to client 1, which is current.
    ASSERT_EQ(t.RecordCount(), 7);
    ASSERT_TRUE(t.Locate("PID", 1));
    // LTYP is a lookup field showing the text for TYP 1, and DISCOUNT 2 displays as 2,0%.
    EXPECT_EQ(t.FieldByName("LTYP").DisplayText(), "immer");
    EXPECT_EQ(t.FieldDef(t.FieldIndex("LTYP")).ComponentName, "QUPaymentTargetLTYP");
    EXPECT_EQ(t.FieldDef(t.FieldIndex("PID")).ComponentName, "QUPaymentTargetPID");
    EXPECT_EQ(t.FieldByName("DISCOUNT").DisplayText(), "2,0%");

    // The grid shows the lookup text and changes the key through it.
    TCachedTableModel* model = m_db->JTLModule->PaymentTargetSource();
    // The grid column is found by its header text; -1 means no column is named LTYP.
    const int typColumn = [&] {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == "LTYP")
                return c;
        return -1;
    }();
    ASSERT_GE(typColumn, 0);
    EXPECT_EQ(model->data(model->index(0, typColumn)).toString(), "immer");
    // Setting the lookup text on row 0 stores the matching key, 2, in TYP. The type list offers
    // three texts.
    ASSERT_TRUE(model->setData(model->index(0, typColumn), "Nur das Zahlungsziel aus der Rechnung"));
    EXPECT_EQ(t.FieldAt(0, "TYP").AsInteger(), 2);
    EXPECT_EQ(m_db->JTLModule->PaymentTargetTypeSource()->rowCount(), 3);

    // A new row belongs to the current client and starts without discount.
    m_db->SetClient(2);
    ASSERT_TRUE(m_db->JTLModule->OpenPaymentTarget());
    EXPECT_EQ(t.RecordCount(), 0);
    ASSERT_TRUE(t.Append());
    EXPECT_EQ(t.FieldByName("CLIENT").AsInteger(), 2);
    EXPECT_EQ(t.FieldByName("DISCOUNT").AsFloat(), 0.0);
    EXPECT_FALSE(t.FieldByName("DISCOUNT").IsNull());
    t.FieldByName("PID").SetValue(1);
    t.FieldByName("TYP").SetValue(1);
    t.FieldByName("PAYMENTTARGET").SetValue(8);
    ASSERT_TRUE(t.Post());
    // Closing without posting drops the new row.
    ASSERT_TRUE(m_db->JTLModule->ClosePaymentTarget(false));
    m_db->Close();
    double discount = 0;
    QString terms;
    const QDateTime date(QDate(2024, 1, 10), QTime(0, 0));
    // Client 2 has no stored payment target 1, so 0 days without direct debit gives no due date.
    EXPECT_FALSE(m_db->JTLModule->GetDueDate(0, false, date, "1", discount, terms).isValid());

    // Client 1 kept its change of the type (applied when the dataset was re-attached).
    m_db->SetClient(1);
    int type = 0, days = 0;
    // The type is 2, the key behind the text set on row 0 through the grid, and the stored days
    // are still 30.
    ASSERT_TRUE(m_db->JTLModule->LookupPaymentTarget("1", type, days, discount, terms));
    EXPECT_EQ(type, 2);
    EXPECT_EQ(days, 30);
}
