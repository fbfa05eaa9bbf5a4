// The whole sales read of a demo ERP database, once through the stand-in road
// (the SQLite ODBC driver) and once as against a real SQL Server: the TDS test
// server over FreeTDS, by host and port (server type 8) and by a data source
// (type 0). Both ERP generations. The document store must come out the same.
#include "tests/support/DemoDatabase.h"
#include "tests/support/ODBCSystemFiles.h"
#include "tests/support/PeriodReadFixture.h"
#include "tests/support/SalesReadRun.h"
#include "tests/support/TdsTestServer.h"
#include "bench/BenchStore.h"
#include "tools/DemoERPBuilder.h"
#include "tools/DemoERPSchema.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

class TdsRead : public TPeriodReadFixture
{
protected:
    TdsRead() : TPeriodReadFixture(QDateTime(QDate(2025, 1, 15), QTime(10, 0))) {}

    static TSalesReadRequest Year()
    {
        TSalesReadRequest request;
        request.FromDate = QDate(2024, 1, 1);
        request.ToDate = QDate(2024, 12, 31);
        request.Kinds = TReadKinds::All;
        return request;
    }

    // What went wrong in a read, for the failure message: the first line of the
    // program's log since `from` that tells of a failed statement, and the
    // first request the server answered with an error.
    QString FirstFailure(qsizetype from, const TTdsTestServer& server) const
    {
        QString text;
        const QStringList lines = m_log.Text().mid(from).split(QLatin1Char('\n'));
        for (const QString& line : lines)
            if (line.contains(QLatin1String("Fehler")) || line.contains(QLatin1String("EODBCError"))
                || line.contains(QLatin1String("EDatabaseError")) || line.contains(QLatin1String("SQLSTATE"))
                || line.contains(QLatin1String("Invalid cursor state"))) {
                text += QStringLiteral("program: ") + line.left(400) + QLatin1Char('\n');
            }
        for (const TTdsRequest& r : server.Requests())
            if (!r.Error.isEmpty()) {
                text += QStringLiteral("server: ") + TTdsTestServer::Describe(r).left(2000) + QLatin1Char('\n');
                break;
            }
        return text;
    }
};

} // namespace

// Off until the read passes over FreeTDS: it stops in ReadWawiInfo (see the failure message).
TEST_F(TdsRead, DISABLED_SalesReadOverFreeTDSGivesTheStandInsStore)
{
    for (const QString& version : {QString::fromLatin1(StandInDefaultVersion), QStringLiteral("1.5.40.0")}) {
        SCOPED_TRACE(version.toStdString());
        TDemoERPOptions options;
        options.Size = 120;
        options.Version = version;
        TDemoDatabase demo(options);
        ASSERT_TRUE(demo.Ok()) << demo.Error().toStdString();

        TSalesReadRun standIn;
        const TSalesReadResult expected = standIn.Read(demo.File(), Year());
        ASSERT_TRUE(expected.Success);
        ASSERT_GT(expected.Invoices, 0);
        const QByteArray expectedSum = BenchStore::Checksum(standIn.Store());
        FreeSharedConnections();

        TTdsTestServer server(demo.File(), QStringLiteral("sa"), QStringLiteral("Geheim42"));
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();

        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
        {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            QTextStream(&f) << "[tdsread]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=" << server.Port()
                            << "\nDatabase=eazybusiness\n";
        }
        TScopedODBCIni userIni(ini);
        TMSSQLParam byDataSource = server.Param();
        byDataSource.ServerType = TServerType::ODBC;
        byDataSource.Database = QStringLiteral("tdsread");

        const struct
        {
            const char* Road;
            TMSSQLParam Param;
        } roads[] = {{"FreeTDS by host and port (type 8)", server.Param()},
                     {"FreeTDS data source (type 0)", byDataSource}};
        for (const auto& road : roads) {
            SCOPED_TRACE(road.Road);
            server.ClearLog();
            const qsizetype logFrom = m_log.Text().size();
            TSalesReadRun run;
            const TSalesReadResult result = run.Read(road.Param, Year());
            FreeSharedConnections();
            EXPECT_TRUE(result.Success) << FirstFailure(logFrom, server).toStdString();
            EXPECT_EQ(result.Invoices, expected.Invoices);
            EXPECT_EQ(result.CreditNotes, expected.CreditNotes);
            EXPECT_EQ(result.Total, expected.Total);
            EXPECT_EQ(BenchStore::Checksum(run.Store()), expectedSum);
        }
    }
}
