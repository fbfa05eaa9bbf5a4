#include "erp/SQLGuard.h"

#include <gtest/gtest.h>

namespace {

struct TGuardCase {
    const char* Statement;
    bool Runs;
};

void ExpectGuard(const TGuardCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(TSQLGuard::IsReadOnlyStatement(QString::fromUtf8(cases[i].Statement)), cases[i].Runs)
            << cases[i].Statement;
}

}

TEST(SQLGuard, RefusesWhatWritesRunsCodeOrStartsAFurtherStatement)
{
    const TGuardCase cases[] = {
        // SQL Server runs one batch of several statements without any ";"
        {"SELECT 1 COMMIT TRUNCATE TABLE tRechnung", false},
        {"SELECT 1 EXEC xp_cmdshell 'whoami'", false},
        {"SELECT 1 EXECUTE('drop table tkunde')", false},
        {"SELECT 1 GRANT CONTROL TO public", false},
        {"SELECT * INTO tKopie FROM tkunde", false},
        {"select 1\nupdate tkunde set cKundenNr = ''", false},
        {"SELECT 1 SELECT 2", false},
        {"SELECT (1) SELECT * FROM tkunde", false},
        {"SELECT 1 END CONVERSATION @h", false},
        {"WITH x AS (SELECT 1 AS a) DELETE FROM tkunde", false},
        {"WITH x AS (SELECT 1 AS a) SELECT a FROM x SELECT 2", false},
        {"WITH x AS (SELECT 1 AS a) (SELECT 2)", false},
        {"select 1 waitfor delay '00:10'", false},
        {"select * from openrowset('SQLNCLI', 'Server=x', 'select 1')", false},
        {"select * from OpenQuery(lnk, 'select 1')", false},
        {"select 1 declare @x int", false},
        {"select 1 begin tran", false},
        {"select 1 {call xp_cmdshell('whoami')}", false},
        {"select 1 writetext tkunde.cBild @p 'x'", false},
        {"select 1 disable trigger all on tkunde", false},
        {"select 1 ＤＲＯＰ table tkunde", false},
        // the stand-in
        {"SELECT load_extension('/tmp/evil.so')", false},
        {"select LOAD_EXTENSION('/tmp/evil', 'init')", false},
        {"select 1; attach database '/tmp/x.db' as x", false},
        {"pragma writable_schema = 1", false},
        {"select 1;", false},
        // only SELECT or WITH may start it
        {"(select 1)", false},
        {"insert into tZahlungsart (cName) select 'x'", false},
        {"values (1)", false},
        {"", false},
        {"  -- nur ein Kommentar", false},
        // parts the servers could read in different ways
        {"select 1 /* /* */ ' */ DROP TABLE tkunde --'", false},
        {"select 1 /* offen", false},
        {"select 'offen", false},
        {"select [a]] drop table tkunde]", false},
        {"select 1DROP table tkunde", false},
        {"select 0x1Fdrop table tkunde", false},
        {"select 1.e5exec xp_cmdshell 'x'", false},
        {"select `'`, load_extension('x') --'", false},
        {"select 1 -- Kommentar\rdrop table tkunde", false},
        {"select 1 -- Kommentar\u2028drop table tkunde", false},
        {"select (1", false},
        {"select 1)", false},
    };
    ExpectGuard(cases, std::size(cases));
}

TEST(SQLGuard, LetsReadingStatementsRunWhateverTheirNamesStringsAndCommentsHold)
{
    const TGuardCase cases[] = {
        {"select dLastUpdate from tkunde", true},
        {"select * from tDeletedItems", true},
        {"SELECT cSettings, cExecutedBy, kIntoCount, nSetOff FROM tEinstellungen", true},
        {"select [Update], \"Insert\", `drop` from [tabelle mit ; drin]", true},
        {"select 'DROP TABLE x; EXEC xp_cmdshell ''whoami''' as Hinweis", true},
        {"select N'Müller -- kein Kommentar' as cName", true},
        {"select 1 -- drop table tkunde; exec xp_cmdshell\n from tkunde", true},
        {"select /* delete; commit */ kKunde from tkunde", true},
        {"  WITH z AS (select * from tZahlungsart)\nselect count(*) from z", true},
        {"with a (x) as (select 1), b as (select x from a) select * from b union all select 2", true},
        {"select kKunde from tkunde union select kKunde from tAdresse except select 3 intersect select 4", true},
        {"select case when fBetrag > 0 then 'H' else 'S' end as cSeite, case nTyp when 1 then 'a' end from tZahlung", true},
        {"select * from tkunde where kKunde in (select kKunde from tAdresse where cISO = 'DE')", true},
        {"select top 10 k.*, @@version from dbo.tkunde as k with (nolock) order by 1 desc", true},
        {"select 1.5e3, .25, 0x1F, -2, 3.", true},
        {"select * from pragma_table_info('tkunde')", true},
        {"select zart.cName, count(*) as anzahl  from tZahlungsart as zart\n"
         "join tZahlung as za on za.kZahlungsart = zart.kZahlungsart\n"
         "where (za.dDatum > (getdate() - 365))\ngroup by zart.cName",
         true},
        {"select (select top 1 MarketplaceName from pf_amazon_settlementpos as amasp\n"
         "where (amasp.SettlementID = amas.SettlementID) and (MarketplaceName <> '')) as MarketPlace,\n*\n"
         "from pf_amazon_settlement as amas\n"
         "where (SettlementStartDate >= '01.12.2020') and (SettlementStartDate < '01.01.2021')",
         true},
        {"SELECT t.NAME AS TableName, SUM(a.total_pages) * 8 AS TotalSpaceKB FROM sys.tables t "
         "INNER JOIN sys.allocation_units a ON t.object_id = a.container_id WHERE (t.NAME NOT LIKE 'dt%') "
         "GROUP BY t.Name ORDER BY TotalSpaceKB desc",
         true},
    };
    ExpectGuard(cases, std::size(cases));
}
