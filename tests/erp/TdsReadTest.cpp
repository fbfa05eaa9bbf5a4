// The whole sales read of a demo ERP database, once through the stand-in road
// (the SQLite ODBC driver) and once as against a real SQL Server: the TDS test
// server over FreeTDS, by host and port (server type 8) and by a data source
// (type 0). Both ERP generations. The document store must come out the same.
#include "tests/support/DemoDatabase.h"
#include "tests/support/ODBCSystemFiles.h"
#include "tests/support/PeriodReadFixture.h"
#include "tests/support/SalesReadRun.h"
#include "tests/support/TdsRoad.h"
#include "tests/support/TdsTestServer.h"
#include "tests/export/EXTFTestSupport.h"
#include "bench/BenchStore.h"
#include "tools/DemoERPBuilder.h"
#include "tools/DemoERPSchema.h"

#include "tests/settings/SettingsTestSupport.h"
#include "app/DMMain.h"
#include "app/OSSDataModuleLink.h"
#include "erp/reader/COMJTL.h"
#include "export/EXTFExport.h"
#include "oss/OSS_JTL.h"
#include "oss/RPOSSReport.h"
#include "service/ui/UserMessagePrompt.h"
#include "taxrules/EUCountrys.h"
#include "settings/DATEVEXTF.h"
#include "settings/ExportBatch.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "taxora/TaxoraExport.h"
#include "base/Progress.h"
#include "settings/ui/ProgramReadSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// The store's rows as lines ("TORDER 12: RechNo=text:'R-1' ..."), each value
// with its stored type, in key order: what the checksum sums up, readable.
QStringList StoreLines(const TOrderTables& store)
{
    QStringList lines;
    for (const char* table : {"TORDER", "TPRODUCT", "TADRESS"}) {
        const QSqlRecord record = store.Database().record(QString::fromLatin1(table));
        QString columns;
        for (int i = 0; i < record.count(); ++i)
            columns += QStringLiteral(", typeof(\"%1\") || ':' || quote(\"%1\")").arg(record.fieldName(i));
        QSqlQuery q(store.Database());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT rowid") + columns + QStringLiteral(" FROM \"%1\" ORDER BY rowid")
                        .arg(QLatin1String(table)))) {
            lines << QStringLiteral("error: ") + q.lastError().text();
            continue;
        }
        while (q.next()) {
            QString line = QLatin1String(table) + QLatin1Char(' ') + q.value(0).toString() + QLatin1Char(':');
            for (int i = 0; i < record.count(); ++i)
                line += QLatin1Char(' ') + record.fieldName(i) + QLatin1Char('=') + q.value(i + 1).toString();
            lines << line;
        }
    }
    return lines;
}

// The first lines in which two stores differ, for the failure message.
std::string StoreDifference(const QStringList& expected, const QStringList& actual)
{
    std::string text;
    int shown = 0;
    for (qsizetype i = 0; i < qMax(expected.size(), actual.size()) && shown < 3; ++i) {
        const QString e = expected.value(i), a = actual.value(i);
        if (e == a)
            continue;
        ++shown;
        text += "expected: " + e.toStdString() + "\n  actual: " + a.toStdString() + "\n";
    }
    return text;
}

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

    void SetUp() override
    {
        TPeriodReadFixture::SetUp();
        m_local.DATEV().Debtor->customer_account_default = QStringLiteral("65000");
        m_local.DATEV().EXTF->Version = 2;
    }

    // What an accountant gets from a read: the Taxora CSV and the EXTF batch of
    // its store, written into `folder`; the errors the runs reported.
    QStringList WriteFiles(TOrderTables& store, const TSalesReadResult& read, const QString& folder)
    {
        QStringList errors;
        EXPECT_TRUE(QDir().mkpath(folder));
        TTaxoraExport taxora(folder, QStringLiteral("jahr"));
        const TTaxoraExportResult csv = taxora.ExportDocumentsToCsv(store, m_local->JTL.Precision);
        EXPECT_TRUE(csv.Success) << csv.Error.toStdString();
        EXPECT_GT(csv.DocumentCount, 0);
        errors << csv.Error;

        m_local.DATEV().Paths.Postversand = folder;
        TExportBatch batch(57, QByteArray("Belege"), QStringLiteral("Belege"));
        *batch.Period = read.Months();
        TEXTFExport extf(batch, ExtfTest::WriterSettingsOf(m_local));
        extf.CurrencyFactor = [](const QString&, const QDate&) { return 0.9; };
        qint64 invoice = 0, credit = 0;
        TNullProgress progress;
        const TEXTFExportResult r = extf.ExportBatch(store, invoice, credit, {.Progress = &progress});
        EXPECT_GE(r.Files.size(), 12);
        errors << r.Errors;
        return errors;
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

// The files a folder holds, by name.
QMap<QString, QByteArray> FilesOf(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        files.insert(info.fileName(), ReadAll(info.filePath()));
    return files;
}

// Where two sets of files differ: a file on one side only, or a file's first differing line.
std::string FilesDifference(const QMap<QString, QByteArray>& expected, const QMap<QString, QByteArray>& actual)
{
    std::string text;
    QStringList names = expected.keys() + actual.keys();
    names.removeDuplicates();
    for (const QString& name : std::as_const(names)) {
        if (!actual.contains(name) || !expected.contains(name)) {
            text += name.toStdString() + (actual.contains(name) ? ": not expected\n" : ": missing\n");
            continue;
        }
        const QList<QByteArray> e = expected[name].split('\n'), a = actual[name].split('\n');
        for (qsizetype i = 0; i < qMax(e.size(), a.size()); ++i)
            if (e.value(i) != a.value(i)) {
                text += name.toStdString() + " line " + std::to_string(i + 1) + "\nexpected: "
                    + e.value(i).left(600).toStdString() + "\n  actual: " + a.value(i).left(600).toStdString() + "\n";
                break;
            }
    }
    return text;
}

} // namespace

TEST_F(TdsRead, SalesReadOverFreeTDSGivesTheStandInsStoreAndFiles)
{
    for (const QString& version : {QString::fromLatin1(StandInDefaultVersion), QStringLiteral("1.5.40.0")}) {
        SCOPED_TRACE(version.toStdString());
        TDemoERPOptions options;
        options.Size = 120;
        options.Version = version;
        TDemoDatabase demo(options);
        ASSERT_TRUE(demo.Ok()) << demo.Error().toStdString();
        QString error;
        ASSERT_TRUE(TTdsTestServer::HoldDateTimesAsSQLServer(demo.File(), &error)) << error.toStdString();

        // The stand-in's road first: what the others must give.
        QTemporaryDir out;
        TSalesReadResult expected;
        QByteArray expectedSum;
        QStringList expectedLines;
        QStringList expectedErrors;
        QMap<QString, QByteArray> expectedFiles;
        for (const TERPRoad road : kERPRoads) {
            SCOPED_TRACE(RoadName({road, 0}));
            TTdsRoad way;
            ASSERT_TRUE(way.Open(road, demo.File(), demo.Param(), &error)) << error.toStdString();
            const qsizetype logFrom = m_log.Text().size();
            TSalesReadRun run(m_local);
            const TSalesReadResult result = run.Read(way.Param(), Year());
            FreeSharedConnections();
            const QString folder = out.filePath(QString::fromStdString(RoadName({road, 0})));
            if (road == TERPRoad::StandIn) {
                ASSERT_TRUE(result.Success);
                ASSERT_GT(result.Invoices, 0);
                expected = result;
                expectedSum = BenchStore::Checksum(run.Store());
                expectedLines = StoreLines(run.Store());
                expectedErrors = WriteFiles(run.Store(), result, folder);
                expectedFiles = FilesOf(folder);
                continue;
            }
            EXPECT_TRUE(result.Success) << FirstFailure(logFrom, *way.Server()).toStdString();
            EXPECT_EQ(result.Invoices, expected.Invoices);
            EXPECT_EQ(result.CreditNotes, expected.CreditNotes);
            EXPECT_EQ(result.Total, expected.Total);
            EXPECT_EQ(BenchStore::Checksum(run.Store()), expectedSum)
                << StoreDifference(expectedLines, StoreLines(run.Store()));
            // The files written from the road's store are those of the stand-in's, byte for byte.
            EXPECT_EQ(WriteFiles(run.Store(), result, folder), expectedErrors);
            const QMap<QString, QByteArray> files = FilesOf(folder);
            EXPECT_EQ(files.keys(), expectedFiles.keys());
            EXPECT_TRUE(files == expectedFiles) << FilesDifference(expectedFiles, files);
        }
    }
}

// The OSS quarters of a demo year through each road, as the OSS window reads and
// writes them: the return file and the Austrian file of every quarter are the
// stand-in road's, byte for byte. Each road starts from settings and an archive
// of its own, so the corrections of earlier quarters come from its own runs.
TEST(TdsOSS, QuartersOverFreeTDSGiveTheStandInsFiles)
{
    TDemoERPOptions options;
    options.Size = 120;
    TDemoDatabase demo(options);
    ASSERT_TRUE(demo.Ok()) << demo.Error().toStdString();
    QString error;
    ASSERT_TRUE(TTdsTestServer::HoldDateTimesAsSQLServer(demo.File(), &error)) << error.toStdString();
    QMap<QString, QByteArray> expected;
    QStringList expectedHints;
    for (const TERPRoad road : kERPRoads) {
        SCOPED_TRACE(RoadName({road, 0}));
        TTdsRoad way;
        ASSERT_TRUE(way.Open(road, demo.File(), demo.Param(QStringLiteral("sa")), &error)) << error.toStdString();
        QTemporaryDir out;
        QStringList hints;
        {
            TSettingsSandbox sandbox;
            TScopedLog log;
            TScopedScriptedPrompt prompt;
            TAppEnv::SetNow(QDateTime(QDate(2025, 2, 10), QTime(9, 30)));
            GlobalLocal->EditionSwitches.SetTaxoraEdition();
            GlobalLocal->JTL->SetDefaults();
            GlobalLocal->UserName = QStringLiteral("Buchhaltung");
            GlobalLocal->JTL->SQLServer = way.Param();
            GlobalLocal->DATEV->Paths.Postversand = out.path() + QLatin1Char('/');
            TDMMain dm;
            DMMain = &dm;
            dm.EUCountries()->LoadTables(GlobalLocal->ConfigFileName(QString()));
            TCOMJTL probe(ProgramReadSettings());
            EXPECT_TRUE(probe.ReadWawiInfo(TDMMain::WawiInfo()));
            // A return holds one taxable person: the main company's, read through its company filter.
            GlobalLocal->JTL->ExportAllOrdersAllClients = false;
            TDMMain::WawiInfo().CompanyFilter = QStringLiteral("1");
            for (int quarter = 1; quarter <= 4; ++quarter) {
                SCOPED_TRACE(quarter);
                const QString q = QStringLiteral("Q%1").arg(quarter);
                TOSS_JTL engine(OSSDataModuleOf(dm), false, true, false);
                engine.OnMessage = [&](const QString& text, bool) { hints << q + QLatin1Char(' ') + text; };
                engine.Messages = PromptUserMessages();
                engine.ConfirmCorrections = [](TMemTable&) { return true; };
                engine.ShowReportPreview = [](TRPOSSReport&) {};
                EXPECT_TRUE(engine.ReadQuarter(2024, quarter, nullptr)) << log.Text().toStdString();
                hints << q + QStringLiteral(" file: ") + QFileInfo(engine.CreateOSSReportFile(2024, q)).fileName();
                TNullProgress progress;
                engine.CreateAustrianReportFile(2024, q, &progress);
            }
            for (const auto& call : prompt->Calls())
                hints << QStringLiteral("prompt: ") + call.Text;
            TDMMain::WawiInfo().CompanyFilter.clear();
            FreeSharedConnections();
            DMMain = nullptr;
        }
        const QMap<QString, QByteArray> files = FilesOf(out.path());
        if (road == TERPRoad::StandIn) {
            // Every quarter of the main company gives its return and its Austrian file.
            EXPECT_EQ(files.keys(), (QStringList{QStringLiteral("2024_Q1.CSV"), QStringLiteral("2024_Q1_AT.TXT"),
                                                 QStringLiteral("2024_Q2.CSV"), QStringLiteral("2024_Q2_AT.TXT"),
                                                 QStringLiteral("2024_Q3.CSV"), QStringLiteral("2024_Q3_AT.TXT"),
                                                 QStringLiteral("2024_Q4.CSV"), QStringLiteral("2024_Q4_AT.TXT")}))
                << hints.join('\n').toStdString();
            expected = files;
            expectedHints = hints;
            continue;
        }
        // The same messages and questions, the same files.
        EXPECT_EQ(hints, expectedHints);
        EXPECT_EQ(files.keys(), expected.keys());
        EXPECT_TRUE(files == expected) << FilesDifference(expected, files);
    }
}
