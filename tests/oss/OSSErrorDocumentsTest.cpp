// The OSS return names the documents with errors among those it holds.
#include "tests/oss/OSSTestSupport.h"

#include "erp/store/OrderTables.h"
#include "settings/GloDATEV.h"

#include <QSqlQuery>
#include <algorithm>

using namespace OSSTest;

namespace {

// Checks that the OSS return and the Austrian return each name, among the documents marked with
// errors, only those the return holds, by order number. The fixture sends written files to a
// temporary directory and reads single values from the quarter's order database. The test reads
// the quarter, marks one reported document and one home sale as faulty, then exports and checks
// the hint lines.
class OSSErrorDocuments : public TOSSQuarterFixture
{
protected:
    void SetUp() override
    {
        TOSSQuarterFixture::SetUp();
        GlobalLocal->DATEV->Paths.Postversand = m_out.path() + '/';
    }
    QVariant StoreValue(const QString& sql)
    {
        QSqlQuery q(m_dm->QuarterOrderTables()->Database());
        // A failed query or an empty result gives an invalid QVariant, whose string is empty, so
        // callers' emptiness checks catch it.
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    QTemporaryDir m_out;
};

} // namespace

TEST_F(OSSErrorDocuments, TheFilesNameTheErrorDocumentsTheyHold)
{
    TOSS_JTL& oss = Engine();
    oss.ShowReportPreview = [](TRPOSSReport&) {};
    ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
    const QStringList keys = oss.BillLists.ReportedDocuments();
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // One document of the return and one home sale (not in the return) carry an error.
    const QString reported = keys.first();
    EXPECT_TRUE(oss.BillLists.IsReported(reported));
    // A sale with equal tax source and target stays at home and is not in the return.
    const QString local = StoreValue(QStringLiteral("select OID from TORDER where UStSource = UStTarget")).toString();
    ASSERT_FALSE(local.isEmpty());
    ASSERT_FALSE(oss.BillLists.IsReported(local));
    QSqlQuery q(m_dm->QuarterOrderTables()->Database());
    ASSERT_TRUE(q.exec(QStringLiteral("update TORDER set FehlerTyp = 2 where OID in ('%1', '%2')").arg(reported, local)));
    const QString number = StoreValue(QStringLiteral("select OrderNo from TORDER where OID = '%1'").arg(reported)).toString();

    m_hints.clear();
    ASSERT_FALSE(oss.CreateOSSReportFile(2024, "Q1").isEmpty());
    // "1 Beleg" proves the faulty home sale was left out.
    EXPECT_TRUE(m_hints.contains("1 Beleg mit Fehlern exportiert: " + number)) << m_hints.join('\n').toStdString();

    ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
    // The marks are set again after the second read, so the Austrian export sees the same two
    // faulty documents.
    ASSERT_TRUE(q.exec(QStringLiteral("update TORDER set FehlerTyp = 2 where OID in ('%1', '%2')").arg(reported, local)));
    m_hints.clear();
    ASSERT_FALSE(oss.CreateAustrianReportFile(2024, "Q1", nullptr).isEmpty());
    EXPECT_TRUE(m_hints.contains("1 Beleg mit Fehlern exportiert: " + number)) << m_hints.join('\n').toStdString();
}
