/*
 * Tests the in-memory table TMemTable: cursor movement and edit states, the text rules of its
 * fields, filtering and Locate, and TMemTableModel, which presents a table to Qt views. The
 * helpers add rows through Append, field setters and Post, and read them back by walking the
 * cursor from First to Eof. MarkChanges installs after-post and after-delete hooks that set Tag to
 * 1 unless Tag is -1, the loading marker. This lets the tests observe change tracking through Tag.
 */
#include "base/MemTable.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The owners' pattern: post and delete mark the table changed unless it is loading.
void MarkChanges(TMemTable& t)
{
    auto mark = [](TMemTable& table) {
        // A Tag of -1 means the table is being filled from storage, so those posts must not count
        // as user changes.
        if (table.Tag() != -1)
            table.SetTag(1);
    };
    t.OnAfterPost = mark;
    t.OnAfterDelete = mark;
}

void AddRow(TMemTable& t, const QString& name, int count, bool active = false)
{
    t.Append();
    t.FieldByName("Name").SetAsString(name);
    t.FieldByName("Anzahl").SetAsInteger(count);
    t.FieldByName("Aktiv").SetAsBoolean(active);
    // Post stores the row and fires OnAfterPost, so on a marked table each AddRow sets Tag to 1.
    t.Post();
}

QStringList Names(TMemTable& t)
{
    QStringList names;
    // The walk leaves the cursor at Eof, which the checks that follow Names rely on.
    t.First();
    while (!t.Eof()) {
        names << t.FieldByName("Name").AsString();
        t.Next();
    }
    return names;
}

struct MemTableFixture : ::testing::Test {
    TMemTable t{"TATest"};
    void SetUp() override
    {
        t.AddField("Name", TFieldType::String, 20);
        t.AddField("Anzahl", TFieldType::Integer);
        t.AddField("Aktiv", TFieldType::Boolean);
        // All fields must be added before CreateTable builds the storage.
        t.CreateTable();
        MarkChanges(t);
    }
};

} // namespace

TEST_F(MemTableFixture, CursorEditingAndHooks)
{
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.Bof());
    // An empty table is at both Bof and Eof, and RecNo is 0.
    EXPECT_EQ(t.RecNo(), 0);
    AddRow(t, "a", 1);
    AddRow(t, "b", 2);
    AddRow(t, "c", 3);
    EXPECT_EQ(t.Tag(), 1);
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(Names(t), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(t.Eof());
    // At Eof, RecNo stays on the last row (3) and does not move past it.
    EXPECT_EQ(t.RecNo(), 3);

    t.First();
    EXPECT_TRUE(t.Bof());
    t.Prior();
    EXPECT_TRUE(t.Bof());
    // MoveBy returns the distance actually moved: starting at row 1, a request for 5 stops at row
    // 3 after 2 steps and sets Eof.
    EXPECT_EQ(t.MoveBy(5), 2);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName("name").AsString(), "c"); // names without regard to case
    EXPECT_EQ(t.MoveBy(-1), -1);
    EXPECT_EQ(t.FieldByName("Name").AsString(), "b");

    // Cancel discards, Post keeps; setting a field while browsing starts an edit.
    t.SetTag(0);
    t.Edit();
    t.FieldByName("Name").SetAsString("x");
    EXPECT_EQ(t.FieldByName("Name").AsString(), "x");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "b");
    EXPECT_EQ(t.Tag(), 0);
    // Setting a field while browsing switches the table into Edit state and reports success.
    EXPECT_TRUE(t.FieldByName("Anzahl").SetAsInteger(20));
    EXPECT_EQ(t.State(), TDataSetState::Edit);
    // Leaving the row posts the pending edit, and the hook sets Tag back to 1.
    t.Next(); // moving on posts the edit
    EXPECT_EQ(t.Tag(), 1);
    t.SetRecNo(2);
    EXPECT_EQ(t.FieldByName("Anzahl").AsInteger(), 20);

    // Delete keeps the position (the next row becomes current) and runs the hook.
    t.SetTag(0);
    // Deleting row 2 ("b") makes "c" the current row.
    t.Delete();
    EXPECT_EQ(t.Tag(), 1);
    EXPECT_EQ(t.FieldByName("Name").AsString(), "c");
    EXPECT_EQ(Names(t), QStringList({"a", "c"}));

    // Loading (-1) is left alone by the hooks.
    t.SetTag(-1);
    AddRow(t, "d", 4);
    EXPECT_EQ(t.Tag(), -1);

    // Close hides the rows, Open shows them again; EmptyTable removes them.
    t.Close();
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_FALSE(t.FieldByName("Name").SetAsString("z"));
    t.Open();
    // Open shows the three stored rows a, c and d again. Close only hid them.
    EXPECT_EQ(t.RecordCount(), 3);
    t.EmptyTable();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_FALSE(t.FieldByName("Name").SetAsString("z")); // no record to set
    EXPECT_FALSE(t.FieldByName("Gibtsnicht").IsValid());
}

TEST(MemField, TextRules)
{
    struct Case {
        TFieldType type;
        int size;
        QString text;
        bool accepted;
        QString shown;
    };
    // Strings are cut to Size, while size 0 keeps them whole. Integer ranges are enforced, so
    // 3000000000 needs LargeInt. Floats take a decimal comma and a dotted thousands separator, and
    // a plain dot is rejected. Amounts round to Size decimals and drop trailing zeros. Booleans
    // are read regardless of case and shown as True or False. Dates use day.month.year, padded
    // when shown, and impossible dates are rejected.
    const Case cases[] = {
        {TFieldType::String, 3, "abcdef", true, "abc"},
        {TFieldType::String, 0, " a b ", true, " a b "},
        {TFieldType::Integer, 0, " 42 ", true, "42"},
        {TFieldType::Integer, 0, "12x", false, ""},
        {TFieldType::Integer, 0, "3000000000", false, ""},
        {TFieldType::SmallInt, 0, "40000", false, ""},
        {TFieldType::LargeInt, 0, "3000000000", true, "3000000000"},
        {TFieldType::Float, 0, "1234,5", true, "1234,5"},
        {TFieldType::Float, 0, "1.234,5", true, "1234,5"},
        {TFieldType::Float, 0, "1234.5", false, ""},
        {TFieldType::Float, 0, "1,5E20", true, "1,5E20"},
        {TFieldType::Float, 0, "-0,25", true, "-0,25"},
        {TFieldType::Float, 0, "abc", false, ""},
        {TFieldType::Amount, 2, "-12,345", true, "-12,35"},
        {TFieldType::Amount, 4, "19,90", true, "19,9"},
        {TFieldType::Amount, 2, "-0,5", true, "-0,5"},
        {TFieldType::Amount, 2, "1,2,3", false, ""},
        {TFieldType::Boolean, 0, "true", true, "True"},
        {TFieldType::Boolean, 0, "FALSE", true, "False"},
        {TFieldType::Boolean, 0, "yes", false, ""},
        {TFieldType::Date, 0, "28.02.2023", true, "28.02.2023"},
        {TFieldType::Date, 0, "1.1.2023", true, "01.01.2023"},
        {TFieldType::Date, 0, "2023-02-28", false, ""},
        {TFieldType::Date, 0, "31.02.2023", false, ""},
        {TFieldType::DateTime, 0, "28.02.2023 13:05:09", true, "28.02.2023 13:05:09"},
        {TFieldType::DateTime, 0, "28.02.2023", true, "28.02.2023"},
        {TFieldType::DateTime, 0, "28.02.2023 25:00", false, ""},
        {TFieldType::Integer, 0, "", true, ""},
    };
    for (const Case& c : cases) {
        TFieldDef def;
        def.Name = "F";
        def.DataType = c.type;
        def.Size = c.size;
        QVariant v;
        // TextToValue reports acceptance and fills v. ValueToText is checked only for accepted
        // text, because rejected text leaves v meaningless.
        EXPECT_EQ(MemField::TextToValue(def, c.text, v), c.accepted) << c.text.toStdString();
        if (c.accepted) {
            EXPECT_EQ(MemField::ValueToText(def, v), c.shown) << c.text.toStdString();
        }
    }
}

TEST(MemField, TypedAccessAndAmounts)
{
    TMemTable t("T");
    t.AddField("Betrag", TFieldType::Amount, 4);
    t.AddField("Kurs", TFieldType::Float);
    t.AddField("Datum", TFieldType::Date);
    t.AddField("Zeit", TFieldType::DateTime);
    t.CreateTable();
    t.Append();
    EXPECT_TRUE(t.FieldByName("Betrag").IsNull());
    // With 4 decimals the amount is stored scaled: -1.00005 rounds to -10001 in units of 0.0001,
    // and AsAmount(2) rescales it to -100.
    EXPECT_TRUE(t.FieldByName("Betrag").SetAsFloat(-1.00005)); // half away from zero
    EXPECT_EQ(t.FieldByName("Betrag").AsAmount(), -10001);
    EXPECT_EQ(t.FieldByName("Betrag").AsAmount(2), -100);
    EXPECT_TRUE(t.FieldByName("Kurs").SetAsString("0,9"));
    EXPECT_DOUBLE_EQ(t.FieldByName("Kurs").AsFloat(), 0.9);
    EXPECT_TRUE(t.FieldByName("Datum").SetAsDate(QDate(2023, 2, 28)));
    // A DateTime field accepts a bare QDate and stores midnight of that day.
    EXPECT_TRUE(t.FieldByName("Zeit").SetValue(QDate(2023, 2, 28)));
    t.Post();
    EXPECT_EQ(t.FieldByName("Betrag").AsString(), "-1,0001");
    EXPECT_EQ(t.FieldByName("Datum").AsString(), "28.02.2023");
    EXPECT_EQ(t.FieldByName("Zeit").AsDateTime(), QDateTime(QDate(2023, 2, 28), QTime(0, 0)));
    EXPECT_EQ(t.FieldByName("Zeit").AsDate(), QDate(2023, 2, 28));
    t.Edit();
    // SetAsInteger counts whole units, so 12 at 4 decimals is stored as 120000.
    EXPECT_TRUE(t.FieldByName("Betrag").SetAsInteger(12)); // whole units
    // An invalid QDate clears the field to null.
    EXPECT_TRUE(t.FieldByName("Datum").SetAsDate(QDate()));
    t.Post();
    EXPECT_EQ(t.FieldByName("Betrag").AsAmount(), 120000);
    EXPECT_TRUE(t.FieldByName("Datum").IsNull());
}

TEST_F(MemTableFixture, FilterAndLocate)
{
    AddRow(t, "Anna", 1, true);
    AddRow(t, "Bert", 2, false);
    AddRow(t, "Carl", 3, true);
    AddRow(t, "anna", 4, false);

    // The filter only takes effect once SetFiltered(true) is called, which is why the count is
    // still 4 on the next line.
    t.SetOnFilterRecord([](const TMemRecord& r) { return r.AsBoolean("Aktiv"); });
    EXPECT_EQ(t.RecordCount(), 4); // not yet filtered
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(Names(t), QStringList({"Anna", "Carl"}));
    // Under a filter, Locate searches only the visible rows.
    EXPECT_FALSE(t.Locate("Name", {"Bert"}));

    // A row that no longer passes leaves the filtered view.
    t.First();
    t.Edit();
    t.FieldByName("Aktiv").SetAsBoolean(false);
    t.Post();
    EXPECT_EQ(Names(t), QStringList({"Carl"}));
    // A new row that passes joins it.
    AddRow(t, "Dora", 5, true);
    EXPECT_EQ(Names(t), QStringList({"Carl", "Dora"}));

    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 5);
    // Matching respects case by default, so "anna" finds row 4. Passing true as the third argument
    // ignores case and finds the first match, Anna.
    EXPECT_TRUE(t.Locate("Name", {"anna"}));
    EXPECT_EQ(t.FieldByName("Anzahl").AsInteger(), 4);
    EXPECT_TRUE(t.Locate("Name", {"ANNA"}, true));
    EXPECT_EQ(t.FieldByName("Anzahl").AsInteger(), 1);
    // Several fields are separated by semicolons, with one value given per field.
    EXPECT_TRUE(t.Locate("Name;Anzahl", {"Carl", 3}));
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_FALSE(t.Locate("Name;Anzahl", {"Carl", 4}));
    EXPECT_EQ(t.RecNo(), 3); // unchanged when not found
    // The string "5" is converted by the Integer field's text rules before comparing.
    EXPECT_TRUE(t.Locate("Anzahl", {"5"})); // values by the field's text rules
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Dora");
    EXPECT_FALSE(t.Locate("Fehlt", {1}));
}

TEST(MemTableModel, ShowsRowsAndWritesEditsBack)
{
    TMemTable t("TAModel");
    // DisplayLabel becomes the column header. The ID field, marked not Visible, gets no column,
    // which leaves five.
    t.AddField("Name", TFieldType::String, 20).DisplayLabel = "Kunde";
    t.AddField("Datum", TFieldType::Date);
    t.AddField("Betrag", TFieldType::Amount, 2);
    t.AddField("Aktiv", TFieldType::Boolean);
    t.AddField("ID", TFieldType::Integer).Visible = false;
    TFieldDef calc;
    calc.Name = "Text";
    calc.Kind = TFieldKind::Calculated;
    // The calculated value is derived from the record each time. The model shows it but does not
    // allow it to be edited.
    calc.Calc = [](const TMemRecord& r) { return QVariant(r.AsString("Name") + "!"); };
    t.AddField(calc);
    t.CreateTable();
    MarkChanges(t);
    for (int i = 0; i < 2; ++i) {
        t.Append();
        t.FieldByName("Name").SetAsString(i ? "Bert" : "Anna");
        t.FieldByName("Datum").SetAsString("01.0" + QString::number(i + 1) + ".2024");
        t.FieldByName("Betrag").SetAsString("-1,5");
        t.FieldByName("ID").SetAsInteger(i + 10);
        t.Post();
    }
    // Resetting Tag lets the later check show that the model's writes go through Post and its
    // hook.
    t.SetTag(0);

    TMemTableModel model(&t);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 5); // ID is hidden
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Kunde");
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "Text");
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "Bert");
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "01.02.2024");
    // DisplayRole gives the formatted text, while EditRole gives the typed value.
    EXPECT_EQ(model.data(model.index(1, 1), Qt::EditRole).toDate(), QDate(2024, 2, 1));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "-1,5");
    EXPECT_EQ(model.data(model.index(0, 3), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(model.data(model.index(1, 4)).toString(), "Bert!");
    EXPECT_FALSE(model.flags(model.index(0, 4)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 3)) & Qt::ItemIsUserCheckable);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Three writes succeed and each emits one dataChanged without a reset. Unparsable date text
    // and the calculated column are refused.
    EXPECT_TRUE(model.setData(model.index(0, 0), "Anne"));
    EXPECT_TRUE(model.setData(model.index(0, 3), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(0, 2), "19,99"));
    EXPECT_FALSE(model.setData(model.index(0, 1), "kein Datum"));
    EXPECT_FALSE(model.setData(model.index(0, 4), "x"));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(t.Tag(), 1); // through the post hook
    t.First();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Anne");
    EXPECT_TRUE(t.FieldByName("Aktiv").AsBoolean());
    // The text 19,99 at 2 decimals is stored as 1999.
    EXPECT_EQ(t.FieldByName("Betrag").AsAmount(), 1999);
    // The refused date text left the stored date as it was.
    EXPECT_EQ(t.FieldByName("Datum").AsDate(), QDate(2024, 1, 1));

    // Changes made outside the model reset it once, also when controls were disabled.
    t.Append();
    t.FieldByName("Name").SetAsString("Carl");
    t.Post();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    // While controls are disabled, the resets are held back. Both deletes together cause one reset
    // when EnableControls is called.
    t.DisableControls();
    t.Delete();
    t.Delete();
    t.EnableControls();
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowCount(), 1);
}
