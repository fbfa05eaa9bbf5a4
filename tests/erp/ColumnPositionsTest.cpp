#include "tests/support/StandIn.h"
#include "erp/reader/ColumnPositions.h"
#include "erp/sql/SQLCont.h"
#include "base/ui/Prompt.h"

#include <gtest/gtest.h>

namespace {

const char* kRows = R"(
create table tRow (kRow INTEGER PRIMARY KEY, cName TEXT, fWert REAL, dDatum TIMESTAMP);
insert into tRow values (1, 'eins', 1.5, '2024-03-31 10:00:00.000');
insert into tRow values (2, NULL, NULL, NULL);
)";

class ColumnPositionsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_db.Exec(QString::fromLatin1(kRows)); }
    void TearDown() override { FreeSharedConnections(); }

    TStandIn m_db;
    TScopedLog m_log;
    TScopedScriptedPrompt m_prompt;
};

enum { kName, kValue, kDate, kKey, kMissing };

// The values read by position are those read by name, for every statement the
// container runs: a statement with other columns (or the same in another order)
// finds them anew, and a column the statement lacks fails as it does by name.
TEST_F(ColumnPositionsTest, ReadsAsByNameAcrossStatements)
{
    TColumnPositions columns({"cName", "fWert", "dDatum", "kRow", "cFehlt"});
    TSQLCont cont(m_db.Param(), "rows", true);
    const char* selects[] = {"select kRow, cName, fWert, dDatum from tRow order by kRow",
                             "select dDatum, fWert, cName, kRow from tRow order by kRow",
                             "select dDatum, fWert, cName, kRow from tRow order by kRow",
                             "select cName, kRow from tRow order by kRow"};
    for (const char* select : selects) {
        SCOPED_TRACE(select);
        cont.ClearSQL();
        cont.AddSQL(QString::fromLatin1(select));
        ASSERT_TRUE(cont.Open());
        columns.Follow(cont);
        const bool all = QByteArray(select).contains("fWert");
        int rows = 0;
        for (; !cont.Eof(); cont.Next(), ++rows) {
            EXPECT_EQ(columns.Str(cont, kName), cont.FieldAsString("cName"));
            EXPECT_EQ(columns.LargeInt(cont, kKey), cont.FieldAsLargeInt("kRow"));
            EXPECT_EQ(columns.Integer(cont, kKey), cont.FieldAsInteger("kRow"));
            // A text that is no number: 0, logged under the column's name alike.
            const QString logBefore = m_log.Text();
            EXPECT_EQ(columns.Integer(cont, kName), cont.FieldAsInteger("cName"));
            const QString logged = m_log.Text().mid(logBefore.size());
            if (rows == 0)
                EXPECT_EQ(logged.count(QStringLiteral("Ungültiger Wert im Feld cName <eins>")), 2) << logged.toStdString();
            if (all) {
                EXPECT_EQ(columns.Float(cont, kValue), cont.FieldAsFloat("fWert"));
                EXPECT_EQ(columns.Integer(cont, kValue), cont.FieldAsInteger("fWert"));
                EXPECT_EQ(columns.Integer(cont, kValue), rows == 0 ? 2 : 0);
                EXPECT_EQ(columns.DateTime(cont, kDate), cont.FieldAsDateTime("dDatum"));
                EXPECT_EQ(columns.IsNull(cont, kValue), rows == 1);
                bool ok = false;
                EXPECT_EQ(columns.Number(cont, kValue, &ok), rows == 0 ? 1.5 : 0.0);
                EXPECT_EQ(ok, rows == 0);
            } else {
                EXPECT_THROW(columns.Str(cont, kValue), ESQLContError);
            }
            EXPECT_THROW(columns.Str(cont, kMissing), ESQLContError);
        }
        EXPECT_EQ(rows, 2);
        cont.Close();
    }
    // Another container with a statement of the same text but other columns' order.
    TSQLCont other(m_db.Param(), "other", true);
    other.AddSQL(QStringLiteral("select kRow, cName, fWert, dDatum from tRow order by kRow"));
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(columns.Str(other, kName), QStringLiteral("eins"));
    columns.Follow(other);
    EXPECT_EQ(columns.Str(other, kName), QStringLiteral("eins"));
    other.Close();
}

} // namespace
