// The units of the program include each other in one direction only, and down
// the layers: base/ below every other folder, the logic below the windows.
#include "tests/tools/IncludeGraph.h"
#include "tests/tools/ToolsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Both the real tree and every small tree are scanned with this list, so a file in a folder
// missing from it is never read. The expected fault lines of the tree cases follow this order
// (settings/ before taxrules/, erp/ before oss/, oss/ before service/) and then the path within a
// folder. This is not the layer order, since service/ stands after taxora/ here.
const QStringList kProgramFolders = {QStringLiteral("base"),   QStringLiteral("settings"), QStringLiteral("taxrules"),
                                     QStringLiteral("erp"),    QStringLiteral("export"),   QStringLiteral("oss"),
                                     QStringLiteral("taxora"), QStringLiteral("service"),  QStringLiteral("app")};

// BELLWYN_SOURCE_DIR names the root. Each test calls this again, so every test reads the tree
// afresh and no test shares a graph with another.
TIncludeGraph ProgramGraph()
{
    return TIncludeGraph::Scan(QStringLiteral(BELLWYN_SOURCE_DIR), kProgramFolders);
}

// An empty scan, from a wrong root or a folder list that matches nothing, would report no cycles
// and no layer faults and so pass the next two tests. This test checks files at several depths
// (base/, base/ui/, erp/sql/, erp/issues/) and one include known to exist.
TEST(IncludeGraph, ReadsTheWholeProgram)
{
    // A guard that reads nothing finds nothing: the scan must see the program.
    const TIncludeGraph graph = ProgramGraph();
    // Each file is checked on its own and named in the failure message, so one missing path does
    // not hide the others.
    for (const char* file : {"base/Log.h", "base/ui/Prompt.cpp", "settings/GlobalLocal.cpp", "taxrules/TaxLedger.h",
                             "erp/ui/FRJTLDBSetup.cpp", "erp/sql/SQLCont.cpp", "erp/store/OrderTables.h",
                             "erp/issues/ExportIssues.cpp", "erp/reader/COMJTLSales.cpp", "app/FOMain.cpp"})
        EXPECT_TRUE(graph.Files().contains(QLatin1String(file))) << file;
    // Turns true once an include matches both ends, and the || keeps it true for the rest of the
    // loop.
    bool seen = false;
    for (const TIncludeGraph::TInclude& inc : graph.Includes())
        seen = seen || (inc.FromFile == QLatin1String("settings/GlobalLocal.h")
                        && inc.ToFile == QLatin1String("settings/GlobalModul.h"));
    EXPECT_TRUE(seen) << "the include of settings/GlobalModul.h in settings/GlobalLocal.h";
}

// Each line of Cycles() names one group, so on failure the message lists every circle at once.
TEST(IncludeGraph, NoTwoUnitsIncludeEachOther)
{
    const QStringList cycles = ProgramGraph().Cycles();
    EXPECT_TRUE(cycles.isEmpty()) << cycles.join(QLatin1Char('\n')).toStdString();
}

// An empty list passes; on failure every offending include is printed with its file, line and
// rule.
TEST(IncludeGraph, IncludesRunDownTheLayers)
{
    const QStringList faults = ProgramGraph().LayerFaults();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The guard itself, on small trees of its own.
struct TTreeCase
{
    // The lambda at the end of the instantiation also uses this as the test's name, so it must be
    // unique among the cases and hold only letters, digits or underscores.
    const char* Name;
    // file -> its text
    QList<QPair<QString, QString>> Files;
    // EXPECT_EQ compares this, so text and order must match exactly. A line counts the group's
    // units, names them sorted, then lists its includes sorted: in the three-unit case the units
    // are erp/C, taxrules/A, taxrules/B and the includes start at erp/C.cpp:2. Groups come
    // alphabetically, erp/Reader before settings/Flags.
    QStringList Cycles;      // the lines Cycles() gives
    // In the cases shown there is one line per offending include, each carrying a single rule even
    // where two apply: oss/ui/Dialog.cpp including app/Main.h gets only the app/ line, not a floor
    // line as well. Line numbers count from 1, and blank lines and includes that form no edge are
    // counted too.
    QStringList LayerFaults; // the lines LayerFaults() gives
};

// gtest prints the parameter through this in failure output; printing only the name keeps the file
// texts out of the message.
void PrintTo(const TTreeCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Empty fixture: each case of the instantiation below runs NamesWhatItFinds once.
class IncludeGraphGuard : public ::testing::TestWithParam<TTreeCase>
{
};

// Writes the case's files into a fresh folder, scans it with the program's folder list and
// compares both result lists with the case.
TEST_P(IncludeGraphGuard, NamesWhatItFinds)
{
    const TTreeCase& c = GetParam();
    // When root goes out of scope at the end of the test, the folder and every file in it are
    // removed.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const auto& [name, text] : c.Files) {
        const QString path = root.filePath(name);
        // QFile creates no missing folder, so the parent path, such as erp/ui/, is made first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text is written unchanged, so its newlines and spaces decide the line numbers the
        // scan reports.
        f.write(text.toUtf8());
    }
    // Each QFile closes when it leaves scope at the end of its loop round, so every file is
    // complete on disk before the scan reads it.
    const TIncludeGraph graph = TIncludeGraph::Scan(root.path(), kProgramFolders);
    EXPECT_EQ(graph.Cycles(), c.Cycles);
    EXPECT_EQ(graph.LayerFaults(), c.LayerFaults);
}

// The body of a file with no include: the file exists and its unit can be a target, but it adds no
// edge.
const QString kPragma = QStringLiteral("#pragma once\n");

INSTANTIATE_TEST_SUITE_P(
    Trees, IncludeGraphGuard,
    ::testing::Values(
        TTreeCase{"TwoUnitsThroughTheirSources",
                  {{"settings/A.h", kPragma},
                   {"settings/A.cpp", "#include \"settings/A.h\"\n#include \"settings/B.h\"\n"},
                   {"settings/B.h", kPragma},
                   {"settings/B.cpp", "#include \"settings/B.h\"\n\n  #  include \"settings/A.h\"\n"}},
                  {"2 units include each other: settings/A, settings/B (settings/A.cpp:2 includes settings/B.h; "
                   "settings/B.cpp:3 includes settings/A.h)"},
                  {}},
        TTreeCase{"ThreeUnitsRoundACircleAcrossFolders",
                  {{"taxrules/A.h", "#include \"taxrules/B.h\"\n"},
                   {"taxrules/B.h", kPragma},
                   {"taxrules/B.cpp", "#include \"erp/C.h\"\n"},
                   {"erp/C.h", kPragma},
                   {"erp/C.cpp", "#include <QString>\n#include \"taxrules/A.h\"\n"},
                   {"erp/D.cpp", "#include \"erp/C.h\"\n"}},
                  {"3 units include each other: erp/C, taxrules/A, taxrules/B (erp/C.cpp:2 includes taxrules/A.h; "
                   "taxrules/A.h:1 includes taxrules/B.h; taxrules/B.cpp:1 includes erp/C.h)"},
                  {"taxrules/B.cpp:1 includes erp/C.h: erp/ lies above taxrules/"}},
        TTreeCase{"OneWayAndOwnHeaderAreNoCircle",
                  {{"settings/A.h", kPragma},
                   {"settings/A.cpp", "#include \"settings/A.h\"\n#include \"B.h\"\n"},
                   {"settings/B.h", "// #include \"settings/A.h\" is not an include\n"},
                   {"settings/B.cpp", "#include \"settings/B.h\"\n#include \"settings/A.cpp\"\n"}},
                  {},
                  {}},
        TTreeCase{"BaseIncludesNothingAbove",
                  {{"base/Log.h", kPragma},
                   {"base/Log.cpp", "#include \"base/Log.h\"\n#include \"settings/Flags.h\"\n"},
                   {"base/ui/Dialog.cpp", "#include \"base/Log.h\"\n#include \"erp/ui/Frame.h\"\n"},
                   {"settings/Flags.h", kPragma},
                   {"erp/ui/Frame.h", kPragma},
                   {"base/ui/Dialog.h", kPragma}},
                  {},
                  {"base/Log.cpp:2 includes settings/Flags.h: base/ includes nothing of the other folders",
                   "base/ui/Dialog.cpp:2 includes erp/ui/Frame.h: base/ includes nothing of the other folders"}},
        TTreeCase{"OnlyAppIncludesAppAndOnlyWindowsIncludeUi",
                  {{"app/Main.h", "#include \"oss/ui/Dialog.h\"\n#include \"oss/Engine.h\"\n"},
                   {"oss/Engine.h", kPragma},
                   {"oss/Engine.cpp", "#include \"oss/ui/Dialog.h\"\n"},
                   {"oss/ui/Dialog.h", "#include \"oss/Engine.h\"\n#include \"base/ui/Prompt.h\"\n"},
                   {"oss/ui/Dialog.cpp", "#include \"app/Main.h\"\n"},
                   {"service/Client.cpp", "#include \"app/Main.h\"\n"},
                   {"base/ui/Prompt.h", kPragma}},
                  {"3 units include each other: app/Main, oss/Engine, oss/ui/Dialog (app/Main.h:1 includes "
                   "oss/ui/Dialog.h; app/Main.h:2 includes oss/Engine.h; oss/Engine.cpp:1 includes oss/ui/Dialog.h; "
                   "oss/ui/Dialog.cpp:1 includes app/Main.h; oss/ui/Dialog.h:1 includes oss/Engine.h)"},
                  {"oss/Engine.cpp:1 includes oss/ui/Dialog.h: the logic includes no ui/ folder",
                   "oss/ui/Dialog.cpp:1 includes app/Main.h: only app/ includes app/",
                   "service/Client.cpp:1 includes app/Main.h: only app/ includes app/"}},
        TTreeCase{"EveryFolderIncludesOnlyItsFloorAndBelow",
                  {{"settings/Flags.h", "#include \"taxrules/Rates.h\"\n#include \"base/Log.h\"\n"},
                   {"taxrules/Rates.h", kPragma},
                   {"taxrules/Rates.cpp", "#include \"erp/Reader.h\"\n#include \"settings/Flags.h\"\n"},
                   {"erp/Reader.h", "#include \"service/Client.h\"\n"},
                   {"erp/Reader.cpp", "#include \"export/Writer.h\"\n"},
                   {"service/Client.h", kPragma},
                   {"export/Writer.h", "#include \"oss/Engine.h\"\n#include \"erp/Reader.h\"\n"},
                   {"oss/Engine.h", kPragma},
                   {"oss/ui/Dialog.cpp", "#include \"taxora/Export.h\"\n#include \"oss/Engine.h\"\n"},
                   {"erp/ui/Window.cpp", "#include \"oss/Engine.h\"\n"},
                   {"taxora/Export.h", kPragma},
                   {"base/Log.h", kPragma}},
                  {"2 units include each other: erp/Reader, export/Writer (erp/Reader.cpp:1 includes export/Writer.h; "
                   "export/Writer.h:2 includes erp/Reader.h)",
                   "2 units include each other: settings/Flags, taxrules/Rates (settings/Flags.h:1 includes "
                   "taxrules/Rates.h; taxrules/Rates.cpp:2 includes settings/Flags.h)"},
                  {"settings/Flags.h:1 includes taxrules/Rates.h: taxrules/ lies above settings/",
                   "taxrules/Rates.cpp:1 includes erp/Reader.h: erp/ lies above taxrules/",
                   "erp/Reader.cpp:1 includes export/Writer.h: export/ lies above erp/",
                   "erp/ui/Window.cpp:1 includes oss/Engine.h: oss/ lies above erp/"}},
        TTreeCase{"EveryPartOfERPIncludesOnlyItsFloorAndBelow",
                  {{"erp/sql/Cont.h", kPragma},
                   {"erp/sql/Guard.cpp", "#include \"erp/sql/Cont.h\"\n#include \"erp/reader/Reader.h\"\n"},
                   {"erp/store/Tables.h", "#include \"erp/issues/Issues.h\"\n"},
                   {"erp/issues/Issues.h", kPragma},
                   {"erp/issues/Coverage.cpp", "#include \"erp/store/Tables.h\"\n"},
                   {"erp/reader/Reader.h", "#include \"erp/issues/Issues.h\"\n#include \"erp/store/Tables.h\"\n"},
                   {"erp/reader/Reader.cpp", "#include \"erp/reader/Reader.h\"\n#include \"erp/sql/Cont.h\"\n"},
                   {"erp/ui/Window.cpp", "#include \"erp/reader/Reader.h\"\n"}},
                  {},
                  {"erp/sql/Guard.cpp:2 includes erp/reader/Reader.h: erp/reader/ lies above erp/sql/",
                   "erp/store/Tables.h:1 includes erp/issues/Issues.h: erp/issues/ lies above erp/store/"}},
        TTreeCase{"OnlyTheShellAndTheWindowsReadTheSettingsObject",
                  {{"settings/GlobalLocal.h", kPragma},
                   {"settings/GlobalLocal.cpp", "#include \"settings/GlobalLocal.h\"\n"},
                   {"settings/DATEVFunctions.cpp", "#include \"settings/GlobalLocal.h\"\n"},
                   {"settings/SalesReadSettings.cpp", "#include \"settings/GlobalLocal.h\"\n"},
                   {"settings/ZipArchives.cpp", "#include \"settings/GlobalLocal.h\"\n"},
                   {"taxrules/Rules.cpp", "#include \"settings/GlobalLocal.h\"\n"},
                   {"erp/Reader.h", "#include \"settings/GlobalLocal.h\"\n"},
                   {"erp/ui/Window.cpp", "#include \"settings/GlobalLocal.h\"\n"},
                   {"service/ChangeLog.cpp", "#include \"settings/GlobalLocal.h\"\n"},
                   {"service/ConfigBackup.cpp", "#include \"settings/GlobalLocal.h\"\n"},
                   {"service/SFTPClient.cpp", "#include \"settings/GlobalLocal.h\"\n"},
                   {"service/ui/Window.cpp", "#include \"settings/GlobalLocal.h\"\n"},
                   {"oss/OSS.cpp", "#include <QString>\n#include \"settings/GlobalLocal.h\"\n"},
                   {"app/Main.cpp", "#include \"settings/GlobalLocal.h\"\n#include \"erp/Reader.h\"\n"}},
                  {},
                  {"settings/DATEVFunctions.cpp:1 includes settings/GlobalLocal.h: only app/ and ui/ read the "
                   "settings object",
                   "settings/SalesReadSettings.cpp:1 includes settings/GlobalLocal.h: only app/ and ui/ read the "
                   "settings object",
                   "settings/ZipArchives.cpp:1 includes settings/GlobalLocal.h: only app/ and ui/ read the settings object",
                   "taxrules/Rules.cpp:1 includes settings/GlobalLocal.h: only app/ and ui/ read the settings object",
                   "erp/Reader.h:1 includes settings/GlobalLocal.h: only app/ and ui/ read the settings object",
                   "oss/OSS.cpp:2 includes settings/GlobalLocal.h: only app/ and ui/ read the settings object",
                   "service/ChangeLog.cpp:1 includes settings/GlobalLocal.h: only app/ and ui/ read the settings object",
                   "service/ConfigBackup.cpp:1 includes settings/GlobalLocal.h: only app/ and ui/ read the settings "
                   "object",
                   "service/SFTPClient.cpp:1 includes settings/GlobalLocal.h: only app/ and ui/ read the settings object"}}),
    [](const ::testing::TestParamInfo<TTreeCase>& info) { return std::string(info.param.Name); });

}
