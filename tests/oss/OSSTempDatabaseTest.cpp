// The temporary database of an OSS run refuses a row: the run fails, names the
// document and the reason, and leaves nothing to file or to archive.
#include "tests/oss/OSSTestSupport.h"

#include <QFileInfo>
#include <QSqlQuery>

using namespace OSSTest;

namespace {

class OSSTempDatabase : public TOSSQuarterFixture
{
};

TEST_F(OSSTempDatabase, ARefusedRowFailsTheRunNamedAndNothingIsArchived)
{
    // The refusal comes from the temporary database itself, once it exists for the read.
    TOSSDataModule dm = OSSDataModuleOf(*m_dm);
    TOSS_JTL* engine = nullptr;
    bool refuse = true;
    const auto read = dm.ReadDocuments;
    dm.ReadDocuments = [&](const QDate& first, const QDate& last) {
        QSqlQuery q(engine->Archive.TempConnection());
        if (refuse)
            EXPECT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ORDERDETAIL "
                                              "WHEN NEW.DOCNO = 'RE-1004' BEGIN SELECT RAISE(ABORT, 'Platte voll'); END")));
        else
            EXPECT_TRUE(q.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse")));
        return read(first, last);
    };
    m_engine = std::make_unique<TOSS_JTL>(dm, false, true, false);
    m_engine->Messages = PromptUserMessages();
    engine = m_engine.get();

    EXPECT_FALSE(engine->ReadQuarter(2024, 1, nullptr));
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Type, TMsgDlgType::Error);
    EXPECT_TRUE(m_prompt->Calls()[0].Text.contains(QStringLiteral("Beleg RE-1004: Platte voll")))
        << m_prompt->Calls()[0].Text.toStdString();
    EXPECT_TRUE(m_log.Text().contains(QStringLiteral("OSS: Beleg RE-1004 konnte nicht gespeichert werden")));
    EXPECT_EQ(engine->TAOSS->RecordCount(), 0) << "no sums of a part of the documents";
    EXPECT_FALSE(engine->Archive.ArchiveExport());
    EXPECT_FALSE(QFileInfo::exists(ArchivePath()));
    EXPECT_TRUE(engine->Archive.TempFileName.isEmpty());

    // The next read, with every row taken, is whole again and can be archived.
    refuse = false;
    m_prompt->Clear();
    ASSERT_TRUE(engine->ReadQuarter(2024, 1, nullptr));
    for (const TScriptedPrompt::Call& call : m_prompt->Calls())
        EXPECT_FALSE(call.Text.contains(QStringLiteral("temporäre OSS-Datenbank"))) << call.Text.toStdString();
    EXPECT_EQ(engine->TAOSS->RecordCount(), 7);
    EXPECT_TRUE(engine->Archive.ArchiveExport());
    EXPECT_TRUE(QFileInfo::exists(ArchivePath()));
    m_engine.reset();
}

} // namespace
