// The issue list of an export run: each issue once, grouped into one line per
// fault that names its documents, the most severe first.
#include "erp/issues/ExportIssues.h"

#include <gtest/gtest.h>

namespace {
constexpr auto Error = TIssueLevel::Error;
constexpr auto Warning = TIssueLevel::Warning;
constexpr auto Information = TIssueLevel::Information;
}  // namespace

TEST(ExportIssues, GroupsTheDocumentsOfAFaultMostSevereFirst)
{
    TExportIssues issues;
    issues.Add(Information, QString(), "Format 7.00");
    issues.Add(Error, "RE-1", "kein Kurs");
    issues.Add(Warning, "RE-2", "USt-IdNr. leer");
    issues.Add(Error, "RE-3", "kein Kurs");
    issues.Add(Error, QString(), "Datei voll");
    // The same level, document and text count once, so seven additions give a Count of 6.
    issues.Add(Error, "RE-1", "kein Kurs");  // the same issue again
    issues.Add(Error, "RE-4", "kein Konto");

    EXPECT_EQ(issues.Count(), 6);
    // Lines run from the most severe level down, in order of first appearance within a level. Each
    // line names its documents joined by ", ", and an issue without a document shows only its
    // text.
    EXPECT_EQ(issues.GroupedLines(), (QStringList{"kein Kurs: RE-1, RE-3", "Datei voll", "kein Konto: RE-4",
                                                  "USt-IdNr. leer: RE-2", "Format 7.00"}));
    // With a limit of 10, no group is cut, so the text equals the lines joined by '\r'.
    EXPECT_EQ(issues.GroupedText(10, '\r'), issues.GroupedLines().join('\r'));
    // Each document appears once, and empty document names are left out.
    EXPECT_EQ(issues.Documents(), (QStringList{"RE-1", "RE-2", "RE-3", "RE-4"}));
    EXPECT_EQ(issues.Documents(Error), (QStringList{"RE-1", "RE-3", "RE-4"}));
    EXPECT_EQ(issues.HighestLevel(), Error);
    EXPECT_TRUE(issues.HasErrors());
}

// Every level an issue can have is told, also the further level of the documents.
TEST(ExportIssues, AnIssueOfTheFurtherLevelIsToldToo)
{
    TExportIssues issues;
    issues.Add(Warning, "RE-2", "USt-IdNr. leer");
    issues.Add(TIssueLevel::Further, "RE-5", "Belegstufe 20");
    issues.Add(Error, "RE-1", "kein Kurs");
    // Further comes before Error in the lines.
    EXPECT_EQ(issues.GroupedLines(), (QStringList{"Belegstufe 20: RE-5", "kein Kurs: RE-1", "USt-IdNr. leer: RE-2"}));
}

TEST(ExportIssues, ALongListSaysHowManyMoreThereAre)
{
    // listed is how many documents are named before "und N weitere". When N is 1 the singular
    // "weiterer" is used, and 0 names them all.
    struct Case {
        int documents;
        int listed;
        const char* line;
    } cases[] = {
        {3, 3, "kein Kurs: D1, D2, D3"},
        {4, 3, "kein Kurs: D1, D2, D3 und 1 weiterer"},
        {7, 3, "kein Kurs: D1, D2, D3 und 4 weitere"},
        {7, 0, "kein Kurs: D1, D2, D3, D4, D5, D6, D7"},
    };
    for (const Case& c : cases) {
        TExportIssues issues;
        for (int i = 1; i <= c.documents; ++i)
            issues.Add(Error, QStringLiteral("D%1").arg(i), "kein Kurs");
        EXPECT_EQ(issues.GroupedLines(c.listed), QStringList{QString::fromUtf8(c.line)}) << c.line;
    }
}

TEST(ExportIssues, AnEmptyOrHarmlessListIsNoError)
{
    TExportIssues issues;
    EXPECT_TRUE(issues.IsEmpty());
    EXPECT_FALSE(issues.HasErrors());
    // An empty list reports Information as its highest level.
    EXPECT_EQ(issues.HighestLevel(), Information);
    EXPECT_TRUE(issues.GroupedLines().isEmpty());
    issues.Add(Warning, "RE-1", "leer");
    TExportIssues more;
    // Appending the same issues twice drops the duplicates, so List equals the original.
    more.Append(issues);
    more.Append(issues);
    EXPECT_EQ(more.List(), issues.List());
    EXPECT_FALSE(more.HasErrors());
    EXPECT_EQ(more.HighestLevel(), Warning);
    more.Clear();
    more.Add(Warning, "RE-1", "leer");
    // Clear also forgets which issues were seen, so the same issue can be added again.
    EXPECT_EQ(more.Count(), 1) << "a cleared list takes the same issue again";
}
