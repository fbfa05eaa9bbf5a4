// Two programs that open the configuration database at the same time, and a
// database that such a meeting left behind.
#include "ConfigDBTestSupport.h"

#include <QProcess>

namespace {

// Row count of every table and the VERSION rows: what two programs must not double.
QStringList Contents(const QString& path)
{
    TRawDb raw(path);
    QStringList lines;
    for (const QString& table : raw.Tables())
        lines << table + QStringLiteral(": ") + raw.Value(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).toString();
    for (const auto& row : raw.Rows(QStringLiteral("SELECT MODUL, VERSION FROM VERSION ORDER BY MODUL, VERSION")))
        lines << QStringLiteral("VERSION ") + row.at(0).toString() + QStringLiteral("=") + row.at(1).toString();
    return lines;
}

// Starts the probe on the folders at once and waits for all of them.
QStringList RunProbes(const QStringList& folders)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QString& folder : folders) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(BELLWYN_FAULTPROBE), {QStringLiteral("configdb"), folder});
        processes.push_back(std::move(p));
    }
    QStringList outputs;
    for (auto& p : processes) {
        p->waitForFinished(120000);
        outputs << QString::fromUtf8(p->readAll()).trimmed()
                       + (p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 ? QString() : QStringLiteral(" (exit)"));
    }
    return outputs;
}

}  // namespace

// Four programs start at once on a fresh folder: each schema step runs once, the
// modules' versions match their tables, no row is doubled, and the next start works.
TEST_F(ConfigDBTest, ProgramsStartingAtOnceOnAFreshFolderRunEveryStepOnce)
{
    const QString reference = Root() + QStringLiteral("reference/");
    ASSERT_EQ(RunProbes({reference}), QStringList{QStringLiteral("ok")});
    const QStringList expected = Contents(reference + QStringLiteral("Taxora_Config_DB/MarrowbyConfig.db"));
    ASSERT_GT(expected.size(), 5);

    for (int round = 0; round < 3; ++round) {
        const QString folder = Root() + QStringLiteral("round%1/").arg(round);
        const QStringList outputs = RunProbes(QStringList(4, folder));
        for (const QString& out : outputs)
            EXPECT_EQ(out.section('\n', -1), QStringLiteral("ok")) << "round " << round << ": " << out.toStdString();
        EXPECT_EQ(Contents(folder + QStringLiteral("Taxora_Config_DB/MarrowbyConfig.db")), expected) << "round " << round;
        EXPECT_EQ(RunProbes({folder}), QStringList{QStringLiteral("ok")}) << "the next start, round " << round;
    }
}

// A database that two programs upgraded at once before: a module stands twice in
// VERSION, the first row behind its tables. The next start takes the highest
// version, keeps one row, says so in the log and upgrades nothing twice.
TEST_F(ConfigDBTest, AModuleTwiceInVersionIsMergedToItsHighestStep)
{
    BuildAtVersions(INT_MAX, INT_MAX, INT_MAX);
    const QStringList before = Contents(DbPath());
    QString module;
    int version = 0;
    {
        TRawDb raw(DbPath());
        const auto rows = raw.Rows(QStringLiteral("SELECT MODUL, VERSION FROM VERSION WHERE VERSION > 3 ORDER BY MODUL"));
        ASSERT_FALSE(rows.isEmpty());
        module = rows.first().at(0).toString();
        version = rows.first().at(1).toInt();
        // The behind row first, as the reader of the older program found it.
        raw.Exec(QStringLiteral("DELETE FROM VERSION WHERE MODUL = '%1'").arg(module));
        raw.Exec(QStringLiteral("INSERT INTO VERSION (MODUL, VERSION) VALUES ('%1', 2)").arg(module));
        raw.Exec(QStringLiteral("INSERT INTO VERSION (MODUL, VERSION) VALUES ('%1', %2)").arg(module).arg(version));
    }
    auto db = MakeDb();
    db->InitModules();
    EXPECT_FALSE(db->Failed());
    EXPECT_TRUE(db->UpgradeErrors().isEmpty()) << db->UpgradeErrors().join('|').toStdString();
    EXPECT_TRUE(PromptTexts().isEmpty()) << PromptTexts().join('|').toStdString();
    db.reset();
    EXPECT_EQ(Contents(DbPath()), before);
    EXPECT_TRUE(Log().contains(QStringLiteral("das Modul %1 stand mehrfach in VERSION (Versionen %2 bis 2); es gilt %2")
                                   .arg(module)
                                   .arg(version)))
        << Log().toStdString();
}
