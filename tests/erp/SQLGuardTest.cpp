#include "erp/sql/SQLGuard.h"

#include <gtest/gtest.h>

namespace {

struct TRefusedCase {
    const char* Statement;
    const char* Cause; // the word or sign the refusal names
};

}

TEST(SQLGuard, RefusesWhatWritesRunsCodeHoldsLocksOrReachesOutWithTheWordThatCausedIt)
{
    const TRefusedCase cases[] = {
        // ODBC escapes: the driver removes "{word " and "}" before it sends the text,
        // also inside comments and strings
        {"SELECT 1 {x DR}OP TABLE tkunde", "{"},
        {"select 1 {call xp_cmdshell('whoami')}", "{"},
        {"SELECT 1 /* *{x }/ DROP TABLE tkunde */", "{"},
        {"SELECT '}' AS x", "}"},
        {"SELECT 1 --(*vendor(Microsoft),product(ODBC) call p *)--", "--(*"},
        // a "--" comment ends at a line feed only: other breaks would let the
        // guard and the server disagree on where code starts
        {"SELECT 1 --\v'\nCOMMIT EXEC xp_cmdshell 'x' --'", "--"},
        {"SELECT 1 --\r'\nCOMMIT --'", "--"},
        {"SELECT 1 --\u2028'\nCOMMIT --'", "--"},
        // SQL Server runs one batch of several statements without any ";"
        {"SELECT 1 COMMIT DELETE FROM tkunde COMMIT", "COMMIT"},
        {"EXEC xp_cmdshell 'whoami'", "EXEC"},
        {"SELECT 1 EXEC xp_cmdshell 'whoami'", "EXEC"},
        {"SELECT 1 EXECUTE('drop table tkunde')", "EXECUTE"},
        {"SELECT 1 WHILE 1=1 PRINT 'x'", "WHILE"},
        {"SELECT 1 PRINT 'x'", "PRINT"},
        {"SELECT 1 IF 1=1 SELECT 2", "IF"},
        {"SELECT 1 BEGIN TRAN", "BEGIN"},
        {"SELECT 1 GOTO Ende", "GOTO"},
        {"SELECT 1 RETURN", "RETURN"},
        {"SELECT 1 END CONVERSATION @h", "END"},
        {"SELECT 1 THROW 50000, 'x', 1", "THROW"},
        {"SELECT 1 RAISERROR('x', 16, 1) WITH LOG", "RAISERROR"},
        {"select 1 waitfor delay '00:10'", "waitfor"},
        {"SELECT 1 ROLLBACK", "ROLLBACK"},
        {"SELECT * FROM tkunde WITH (TABLOCKX, HOLDLOCK)", "TABLOCKX"},
        {"SELECT * FROM tkunde (XLOCK, ROWLOCK)", "XLOCK"},
        {"select top 10 k.* from dbo.tkunde as k with (nolock)", "nolock"},
        {"SELECT NEXT VALUE FOR dbo.seqRechnung", "NEXT"},
        {"SELECT 1 ADD SIGNATURE TO dbo.f BY CERTIFICATE c", "ADD"},
        {"SELECT 1 OPEN SYMMETRIC KEY k DECRYPTION BY PASSWORD = 'x'", "OPEN"},
        {"SELECT 1 CLOSE SYMMETRIC KEY k", "CLOSE"},
        {"SELECT * FROM sys.fn_trace_gettable('\\\\host\\share\\x.trc', default)", "sys.fn_trace_gettable"},
        {"SELECT * FROM sys.fn_xe_file_target_read_file('\\\\host\\share\\*.xel', NULL, NULL, NULL)",
         "sys.fn_xe_file_target_read_file"},
        {"SELECT * FROM sys.dm_os_enumerate_filesystem('C:\\', '*')", "sys.dm_os_enumerate_filesystem"},
        {"SELECT * FROM [sys].[fn_trace_gettable]('x', 1)", "[sys].[fn_trace_gettable]"},
        {"SELECT dbo.fnGeheim(1)", "dbo.fnGeheim"},
        {"WITH r AS (SELECT 1 AS n UNION ALL SELECT n + 1 FROM r) SELECT n FROM r OPTION (MAXRECURSION 0)", "OPTION"},
        {"INSERT INTO tkunde (cKundenNr) VALUES ('x')", "INSERT"},
        {"select 1\nupdate tkunde set cKundenNr = ''", "update"},
        {"SELECT 1 DELETE FROM tkunde", "DELETE"},
        {"SELECT 1 MERGE tkunde AS t USING tAdresse AS a ON 1 = 0 WHEN NOT MATCHED THEN INSERT", "MERGE"},
        {"SELECT 1 DROP TABLE tkunde", "DROP"},
        {"select 1 ＤＲＯＰ table tkunde", "ＤＲＯＰ"},
        {"SELECT 1 ALTER TABLE tkunde ADD x int", "ALTER"},
        {"SELECT 1 CREATE TABLE x (a int)", "CREATE"},
        {"SELECT 1 COMMIT TRUNCATE TABLE tRechnung", "COMMIT"},
        {"SELECT 1 TRUNCATE TABLE tRechnung", "TRUNCATE"},
        {"SELECT 1 GRANT CONTROL TO public", "GRANT"},
        {"select 1 declare @x int", "declare"},
        {"SELECT 1 SET NOCOUNT ON", "SET"},
        {"SELECT 1 USE master", "USE"},
        {"SELECT 1 BACKUP DATABASE eazybusiness TO DISK = '\\\\host\\share\\x.bak'", "BACKUP"},
        {"SELECT 1 RESTORE DATABASE eazybusiness FROM DISK = 'x'", "RESTORE"},
        {"SELECT 1 DBCC CHECKDB", "DBCC"},
        {"SELECT 1 SHUTDOWN WITH NOWAIT", "SHUTDOWN"},
        {"SELECT 1 KILL 52", "KILL"},
        {"SELECT 1 BULK INSERT tkunde FROM '\\\\host\\share\\x.csv'", "BULK"},
        {"SELECT * FROM OPENROWSET(BULK '\\\\host\\share\\x', SINGLE_CLOB) AS x", "OPENROWSET"},
        {"SELECT * FROM OPENDATASOURCE('SQLNCLI', 'Data Source=x').db.dbo.t", "OPENDATASOURCE"},
        {"select * from OpenQuery(lnk, 'select 1')", "OpenQuery"},
        {"SELECT * INTO tKopie FROM tkunde", "INTO"},
        {"select 1 writetext tkunde.cBild @p 'x'", "writetext"},
        {"select 1 disable trigger all on tkunde", "disable"},
        {"SELECT * FROM tkunde FOR UPDATE", "FOR"},
        {"SELECT @x", "@x"},
        {"SELECT @@cpu_busy", "@@cpu_busy"},
        // a further statement
        {"SELECT 1 SELECT 2", "SELECT"},
        {"SELECT (1) SELECT * FROM tkunde", "SELECT"},
        {"WITH x AS (SELECT 1 AS a) DELETE FROM tkunde", "DELETE"},
        {"WITH x AS (SELECT 1 AS a) SELECT a FROM x SELECT 2", "SELECT"},
        {"WITH x AS (SELECT 1 AS a) (SELECT 2)", ")"},
        {"SELECT 1; DELETE FROM tkunde", ";"},
        {"select 1;", ";"},
        // the stand-in
        {"SELECT fts3_tokenizer('simple')", "fts3_tokenizer"},
        {"SELECT load_extension('/tmp/evil.so')", "load_extension"},
        {"select LOAD_EXTENSION('/tmp/evil', 'init')", "LOAD_EXTENSION"},
        {"SELECT writefile('/tmp/x', 'y')", "writefile"},
        {"select 1; attach database '/tmp/x.db' as x", ";"},
        {"pragma writable_schema = 1", "pragma"},
        // only SELECT or WITH may start it
        {"(select 1)", "("},
        {"values (1)", "values"},
        {"", ""},
        {"  -- nur ein Kommentar", ""},
        // parts the servers or the ODBC layer could read in different ways
        {"select 1 /* /* */ ' */ DROP TABLE tkunde --'", "/*"},
        {"select 1 /* offen", "/*"},
        {"select 'offen", "'"},
        {"select [a]] drop table tkunde]", "["},
        {"select 1DROP table tkunde", "1DROP"},
        {"select 0x1Fdrop table tkunde", "0x1Fdrop"},
        {"select 1.e5exec xp_cmdshell 'x'", "1.e5exec"},
        {"select `'`, load_extension('x') --'", "load_extension"},
        {"select 1 -- Kommentar\rdrop table tkunde", "--"},
        {"select 1 -- Kommentar\u2028drop table tkunde", "--"},
        {"select 1\u00a0as x", "\u00a0"},
        {"select a:b from t", ":"},
        {"select ? from t", "?"},
        {"select (1", "("},
        {"select 1)", ")"},
        {"select case when 1 = 1 then 2", "CASE"},
        // look-alike letters: the servers read them as names, not as the
        // keywords they resemble (a batch that starts with a name runs it as a procedure)
        {"ＳＥＬＥＣＴ.master.dbo.xp_cmdshell 'whoami'", "ＳＥＬＥＣＴ"},
        {"ſelect.dbo.xp_cmdshell 'whoami'", "ſelect"},
        {"select 1 ＵＮＩＯＮ select 2", "ＵＮＩＯＮ"},
        {"select ＣＡＳＥ when 1 = 1 then 1 end", "ＣＡＳＥ"},
        {"select 1 as selectſ", "selectſ"},
        {"select 1 as e\u0301", "e\u0301"},
        {"select １ as x", "１"},
        {"select 1 as x（", "（"},
        // a cursor's FETCH and table functions under the names of listed functions or query words
        {"SELECT 1 AS ROWS FETCH NEXT FROM c", "FETCH"},
        {"SELECT 1 AS ROWS FETCH ABSOLUTE 1 FROM GLOBAL c", "FETCH"},
        {"select k from t order by k offset 1 rows fetch next from c", "fetch"},
        {"select k from t order by k offset 1 rows fetch next 5 rows", "fetch"},
        {"select * from ROOT(1)", "ROOT"},
        {"select * from PATH('x')", "PATH"},
        {"select * from tkunde k join PRINTF(1) p on 1 = 1", "PRINTF"},
        {"select * from TOTAL(1) CROSS APPLY TYPEOF(2)", "TOTAL"},
        {"select * from tkunde k CROSS APPLY TYPEOF(2)", "TYPEOF"},
        {"select * from tkunde k, count(1)", "count"},
        {"select * from tkunde k join tAdresse a on a.kKunde = k.kKunde, left(1)", "left"},
        {"select * from (tkunde k join raw(1) r on 1 = 1)", "raw"},
        {"select * from (abs(1))", "abs"},
        {"select pragma_table_info('tkunde')", "pragma_table_info"},
        // the server's own views, other databases and servers, tempdb
        {"select name, password_hash from sys.sql_logins", "sys.sql_logins"},
        {"select * from sys.dm_server_registry", "sys.dm_server_registry"},
        {"select * from sys.dm_os_enumerate_fixed_drives", "sys.dm_os_enumerate_fixed_drives"},
        {"select physical_name from sys.master_files", "sys.master_files"},
        {"select * from sys.dm_server_services", "sys.dm_server_services"},
        {"select * from [sys].[server_principals]", "[sys].[server_principals]"},
        {"select * from \"SYS\".\"SQL_LOGINS\"", "\"SYS\".\"SQL_LOGINS\""},
        {"select * from [ｓｑｌ_ｌｏｇｉｎｓ]", "[ｓｑｌ_ｌｏｇｉｎｓ]"},
        {"select * from syslogins", "syslogins"},
        {"select * from sys.servers", "sys.servers"},
        {"select * from sys.dm_exec_sessions", "sys.dm_exec_sessions"},
        {"select * from LNK.master.sys.sql_logins", "LNK.master.sys.sql_logins"},
        {"select * from LNK.eazybusiness.dbo.tkunde", "LNK.eazybusiness.dbo.tkunde"},
        {"select * from master.dbo.spt_values", "master.dbo.spt_values"},
        {"select * from master..spt_values", "master..spt_values"},
        {"select * from [master].[dbo].[spt_values]", "[master].[dbo].[spt_values]"},
        {"select * from ##globaltemp", "##globaltemp"},
        {"select * from [##globaltemp]", "[##globaltemp]"},
        {"select * from #lokal", "#lokal"},
        {"select * from tempdb.dbo.x", "tempdb.dbo.x"},
        {"select * from .dbo.tkunde", "."},
        {"select cast(x as xml).value('a', 'int') from t", "."},
    };
    for (const TRefusedCase& c : cases) {
        const TSQLGuardVerdict v = TSQLGuard::Check(QString::fromUtf8(c.Statement));
        EXPECT_FALSE(v.Allowed) << c.Statement;
        EXPECT_EQ(v.Cause, QString::fromUtf8(c.Cause)) << c.Statement;
    }
}

TEST(SQLGuard, LetsReadingStatementsRunWhateverTheirNamesStringsAndCommentsHold)
{
    const char* const cases[] = {
        "select dLastUpdate from tkunde",
        "select kKunde -- the customer's key\r\nfrom tkunde",
        "select * from tDeletedItems",
        "select tIfCode.kIfCode, dUpdated, cWhileText, nExecCount from tIfCode",
        "SELECT cSettings, cExecutedBy, kIntoCount, nSetOff FROM tEinstellungen",
        "select [Update], \"Insert\", `drop` from [tabelle mit ; drin]",
        "select 'DROP TABLE x; EXEC xp_cmdshell ''whoami''' as Hinweis",
        "select N'Müller -- kein Kommentar' as cName",
        "select 1 -- drop table tkunde; exec xp_cmdshell\n from tkunde",
        "select /* delete; commit; while 1=1 */ kKunde from tkunde",
        "  WITH z AS (select * from tZahlungsart)\nselect count(*) from z",
        "with a (x) as (select 1), b as (select x from a) select * from b union all select 2",
        "WITH r (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 10) SELECT max(n) FROM r",
        "select kKunde from tkunde union select kKunde from tAdresse except select 3 intersect select 4",
        "select case when fBetrag > 0 then 'H' else 'S' end as cSeite, case nTyp when 1 then 'a' end from tZahlung",
        "select * from tkunde where kKunde in (select kKunde from tAdresse where cISO = 'DE')",
        "select top 10 k.*, @@version from dbo.tkunde as k order by 1 desc",
        "select top (5) with ties kKunde from tkunde order by kKunde",
        "select kKunde from tkunde order by kKunde offset 10 rows fetch next 5 rows only",
        "select kKunde from tkunde order by kKunde offset (5 + 5) row fetch first (1) row only",
        "select kKunde from tkunde order by kKunde limit 5 offset 10",
        "select * from pragma_table_info('tkunde')",
        "select k.kKunde from dbo.tkunde as k, tAdresse a, sys.objects o where o.name = 'sql_logins'",
        "select n.cName from tkunde k join (tAdresse a join tLand n on n.cISO = a.cISO) on a.kKunde = k.kKunde",
        "select * from tkunde k join tAdresse a on a.kKunde = abs(k.kKunde), tLand l",
        "select left(cName, 1), path from tAdresse where root in (abs(1), typeof(2)) order by 1, printf(1)",
        "select [Zeichen ＳＥＬＥＣＴ ſ], N'ＵＮＩＯＮ ſelect 😀' as x -- ＥＸＥＣ ſ\n from tkunde",
        "select 1.5e3, .25, 0x1F, -2, 3.",
        "select k.cKundenNr, a.cName from tkunde as k inner join tAdresse as a on a.kKunde = k.kKunde "
        "left outer join tLand l on l.cISO = a.cISO cross apply (select top 1 1 as x) as y",
        "select cName, count(*), sum(fBetrag), avg(fBetrag), min(dDatum), max(dDatum) from tZahlung "
        "group by cName having count(*) > 1",
        "select kKunde, row_number() over (partition by cISO order by kKunde) as n from tAdresse",
        "select cast(fBetrag as decimal(10, 2)), convert(varchar(10), dDatum, 104), isnull(cName, ''), "
        "coalesce(cName, N'x'), dateadd(day, -1, getdate()), left(cName, 3), right(cName, 2) from tZahlung",
        "select kKunde, cName from tAdresse for xml path('Adresse'), root('Adressen'), type",
        "select kKunde from tkunde for json auto",
        "select * from tZahlung where cName like '%[_]x' escape '!' and fBetrag between 1 and 2 and "
        "cName is not null and not exists (select 1 from tkunde where kKunde = 0)",
        "select cName collate Latin1_General_CI_AS from tZahlung",
        "select zart.cName, count(*) as anzahl  from tZahlungsart as zart\n"
        "join tZahlung as za on za.kZahlungsart = zart.kZahlungsart\n"
        "where (za.dDatum > (getdate() - 365))\ngroup by zart.cName",
        "select (select top 1 MarketplaceName from pf_amazon_settlementpos as amasp\n"
        "where (amasp.SettlementID = amas.SettlementID) and (MarketplaceName <> '')) as MarketPlace,\n*\n"
        "from pf_amazon_settlement as amas\n"
        "where (SettlementStartDate >= '01.12.2020') and (SettlementStartDate < '01.01.2021')",
        "SELECT t.NAME AS TableName, s.Name AS SchemaName, p.rows AS RowCounts,\n"
        "SUM(a.total_pages) * 8 AS TotalSpaceKB,\nSUM(a.used_pages) * 8 AS UsedSpaceKB,\n"
        "(SUM(a.total_pages) - SUM(a.used_pages)) * 8 AS UnusedSpaceKB\nFROM sys.tables t\n"
        "INNER JOIN sys.indexes i ON t.OBJECT_ID = i.object_id\n"
        "INNER JOIN sys.partitions p ON i.object_id = p.OBJECT_ID AND i.index_id = p.index_id\n"
        "INNER JOIN sys.allocation_units a ON p.partition_id = a.container_id\n"
        "LEFT OUTER JOIN sys.schemas s ON t.schema_id = s.schema_id\nWHERE (t.NAME NOT LIKE 'dt%')\n"
        "AND (t.is_ms_shipped = 0)\nAND (i.OBJECT_ID > 255)\nGROUP BY t.Name, s.Name, p.Rows\n"
        "ORDER BY TotalSpaceKB desc",
    };
    for (const char* c : cases) {
        const TSQLGuardVerdict v = TSQLGuard::Check(QString::fromUtf8(c));
        EXPECT_TRUE(v.Allowed) << c << " -> " << v.Cause.toStdString();
    }
}

TEST(SQLGuard, AThreePartNameMayNameTheERPsDatabaseOnly)
{
    struct TCase {
        const char* Statement;
        const char* Database;
        bool Allowed;
    } const cases[] = {
        {"select * from eazybusiness.dbo.tkunde", "eazybusiness", true},
        {"select * from [EazyBusiness].dbo.tkunde", "eazybusiness", true},
        {"select * from eazybusiness..tkunde", "eazybusiness", true},
        {"select * from eazybusiness.dbo.tkunde", "", false},
        {"select * from master.dbo.spt_values", "eazybusiness", false},
        {"select * from eazybusiness.sys.sql_logins", "eazybusiness", false},
        {"select * from srv.eazybusiness.dbo.tkunde", "eazybusiness", false},
        {"select eazybusiness.dbo.tkunde.kKunde from tkunde", "eazybusiness", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TSQLGuard::Check(QString::fromUtf8(c.Statement), QString::fromUtf8(c.Database)).Allowed, c.Allowed)
            << c.Statement << " in " << c.Database;
}

TEST(SQLGuard, TextADriverWouldCutIsRefusedBeforeItIsRead)
{
    // U+0000 and lone surrogates: FreeTDS and the SQLite driver end the text
    // there, so the server would run a part of what was checked.
    const QString start = QStringLiteral("SELECT 1 AS a /* ");
    const QString rest = QStringLiteral(" */ ");
    const struct {
        QString Sign;
        const char* Cause;
    } cases[] = {
        {QString(QChar(0)), "U+0000"},
        {QString(QChar(0xD800)), "U+D800"},
        {QString(QChar(0xDC00)), "U+DC00"},
        {QString(QChar(0xDBFF)) + QStringLiteral("x"), "U+DBFF"},
    };
    for (const auto& c : cases) {
        const TSQLGuardVerdict v = TSQLGuard::Check(start + c.Sign + rest);
        EXPECT_FALSE(v.Allowed) << c.Cause;
        EXPECT_EQ(v.Cause, QString::fromLatin1(c.Cause));
        // also inside a string, and where the text ends
        EXPECT_FALSE(TSQLGuard::Check(QStringLiteral("select '") + c.Sign + QStringLiteral("'")).Allowed) << c.Cause;
        EXPECT_FALSE(TSQLGuard::Check(QStringLiteral("select 1 --") + c.Sign).Allowed) << c.Cause;
    }
    // a pair is one character and passes
    EXPECT_TRUE(TSQLGuard::Check(QStringLiteral("select 'x") + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral("'")).Allowed);
}
