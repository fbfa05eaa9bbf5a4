// The OSS return file, the Austrian file, the corrections of earlier quarters
// and the PDF report: golden files from a stand-in quarter and single cases.
#include "tests/support/GoldenFile.h"
#include "tests/oss/OSSTestSupport.h"

#include "oss/OSSDatabase.h"
#include "oss/RPOSSReport.h"
#include "settings/GloDATEV.h"
#include "settings/Flags.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QSqlQuery>

using namespace OSSTest;

namespace {

// Reads a fixture from the oss folder under BELLWYN_FIXTURES_DIR. The golden tests compare its
// bytes with the written file, so any change to the writer's output must also be made in the
// fixture.
QByteArray Golden(const QString& name)
{
    return ReadAll(QStringLiteral(BELLWYN_FIXTURES_DIR "/oss/") + name);
}

// The text of a PDF page (0: all pages) as pdftotext gives it.
QString PdfText(const QString& file, int page = 0)
{
    // With "-layout" the columns of a report row stay on one text line, separated by spaces. The
    // regular expressions below, such as "Summe / Total\\s+649,72\\s+116,20", depend on that.
    QStringList args{"-layout"};
    // For page 3 this adds "-f 3 -l 3", so only that page is converted. A page of 0 or less
    // converts the whole file.
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    // An output file of "-" makes pdftotext write to standard output, which is read below.
    args << file << "-";
    QProcess p;
    p.start("pdftotext", args);
    // The wait is capped at 30 seconds. If the tool cannot run, standard output stays empty and
    // the contains checks fail instead of the test hanging.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the number after pdfinfo's "Pages:" line. For "Pages:          3", mid(6) leaves the
// spaces and "3", and trimmed().toInt() gives 3. The function returns -1 when no such line
// appears, for example when pdfinfo cannot be started.
int PdfPages(const QString& file)
{
    QProcess p;
    p.start("pdfinfo", {file});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// An engine whose ERP side answers from a table, for single cases.
class TTableOSS : public TOSS
{
public:
    // The engine's messages are set from PromptUserMessages(), so the cases that check
    // m_prompt->Calls() see what this engine asks and shows.
    TTableOSS() : TOSS(OSSSettingsOf(*GlobalLocal), false, true, false) { Messages = PromptUserMessages(); }
    // Only the first argument is used. "DE" gives "DE111" and "PL" gives "PL222", which is the id
    // that record 5 of the return carries. Any other code beginning with 'D' gets the code plus
    // "333", and all other codes get an empty id.
    QString GetOwnVatId(const QString& iso, const QString&) override
    {
        // The made-up countries of dispatch of the paging case ("DAA", ...) have one too.
        if (iso.startsWith(QLatin1Char('D')) && iso != "DE")
            return iso + "333";
        return iso == "DE" ? "DE111" : iso == "PL" ? "PL222" : QString();
    }
    // The ERP side is inert: it counts no documents, reads nothing and gives factor 0. Documents
    // reach the engine only through AddDocument in the cases.
    qint32 GetDocumentCount() override { return 0; }
    bool ReadDocuments(const QDate&, const QDate&) override { return true; }
    double GetCurrencyFactor(const QString&, int) override { return 0; }
    // These three values are the header of the PDF report, which the report tests look for on page
    // 1 only.
    void ReportCompany(QString& name, QString& street, QString& city) const override
    {
        name = "Lindenhof GmbH";
        street = "Lindenallee 4";
        city = "DE 04109 Leipzig";
    }
};

// Builds one EUR document at rate 1 with a single position of the given VAT rate and gross. DocNo
// is "RE-" plus the destination, so the AT document of the paging case is listed as "RE-AT". The
// default date of 3 May 2023 lies in Q2 2023, the quarter OSSFileCases works on.
TOSSDocument Doc(const QString& from, const QString& to, double gross, double rate, const QDate& date = QDate(2023, 5, 3))
{
    TOSSDocument d;
    d.ShipFrom = from;
    d.ShipTo = to;
    d.Currency = "EUR";
    d.Rate = 1;
    d.DocNo = "RE-" + to;
    d.Date = date;
    d.ErpKey = "1";
    d.CompanyId = 1;
    d.Positions = {{rate, 1, gross, QString()}};
    return d;
}

// Extends the quarter fixture so that every file the engine writes lands in a temporary folder,
// where Out() finds it.
class OSSFiles : public TOSSQuarterFixture
{
protected:
    void SetUp() override
    {
        TOSSQuarterFixture::SetUp();
        // The export path is set after the base SetUp and ends in '/'. Out("2024_Q1.CSV") is the
        // exact path that CreateOSSReportFile is expected to return.
        GlobalLocal->DATEV->Paths.Postversand = m_out.path() + '/';
    }
    QString Out(const QString& name) const { return m_out.filePath(name); }
    QTemporaryDir m_out;
};

// Each case gets an empty temporary database for Q2 2023 and a fresh temporary export folder.
class OSSFileCases : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalLocal->DATEV->Paths.Postversand = m_out.path() + '/';
        // This must follow the line above, so that the settings handed to the engine already name
        // the temporary folder.
        m_oss.Settings = OSSSettingsOf(*GlobalLocal);
        m_oss.Year = 2023;
        m_oss.Quarter = 2;
        m_oss.ResetTempDatabase();
    }
    QString Write()
    {
        const QString name = m_oss.CreateOSSReportFile(2023, "Q2");
        return name.isEmpty() ? QString("<none>") : QString::fromUtf8(ReadAll(name));
    }
    // A run archived for FR in Q1 2023 with 500.00 EUR tax at 20 %.
    void ArchiveFirstQuarter(int client = 1)
    {
        // A second engine archives Q1, so m_oss and its Q2 database are left untouched.
        TTableOSS first;
        first.Year = 2023;
        first.Quarter = 1;
        first.ResetTempDatabase();
        // A gross of 3000 at 20 % is 2500 net and 500 tax, the amount that the record 6 lines
        // below use as the reported value "500.00".
        first.AddDocument(TOSSMode::OSS, first.TAOSS, Doc("DE", "FR", 3000, 20, QDate(2023, 2, 1)));
        // The client number is set before ArchiveExport, so the archived run belongs to that
        // client. The EarlierCorrections case uses 2 to add a run that must not count.
        first.Settings.ClientNo = client;
        first.Archive.ArchiveExport();
        // Clears what archiving asked or showed, so the cases count only their own prompt calls.
        m_prompt->Clear();
    }
    TSettingsSandbox m_sandbox;
    TScopedLog m_log;
    TScopedScriptedPrompt m_prompt;
    QTemporaryDir m_out;
    // Members are built in declaration order, so m_oss, whose constructor reads *GlobalLocal and
    // PromptUserMessages(), comes after the sandbox, the log and the scripted prompt.
    TTableOSS m_oss;
};

} // namespace

TEST_F(OSSFiles, QuarterReturnsGoldenAndCorrectedInTheNextQuarter)
{
    // Q1: written, shown and archived.
    {
        TOSS_JTL& oss = Engine();
        int previews = 0;
        // Each CreateOSSReportFile is expected to show the report once; previews must be 1
        // afterwards.
        oss.ShowReportPreview = [&](TRPOSSReport& report) {
            ++previews;
            EXPECT_EQ(report.Periode, "2024 / Q1");
            EXPECT_EQ(report.Name, "Lindenhof GmbH");
        };
        // A null progress pointer is passed; reading works without one.
        ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
        const QString file = oss.CreateOSSReportFile(2024, "Q1");
        EXPECT_EQ(file, Out("2024_Q1.CSV"));
        EXPECT_EQ(ReadAll(Out("2024_Q1.CSV")), Golden("2024_Q1.CSV"));
        EXPECT_EQ(previews, 1);
        EXPECT_FALSE(oss.Archive.HasTempDatabase());
        // No correction in Q1: no dialog.
        EXPECT_EQ(oss.TACorrections->RecordCount(), 0);
    }
    // Q2: the credit note of 5 April corrects the Q1 return for FR.
    TOSS_JTL& oss = Engine();
    int asked = 0;
    // The callback gets the table of corrections and returns true to accept them; asked proves it
    // is called once.
    oss.ConfirmCorrections = [&](TMemTable& c) {
        ++asked;
        EXPECT_EQ(c.RecordCount(), 1);
        return true;
    };
    ASSERT_TRUE(oss.ReadQuarter(2024, 2, nullptr));
    ASSERT_FALSE(oss.CreateOSSReportFile(2024, "Q2").isEmpty());
    EXPECT_EQ(asked, 1);
    const TMemRecord c = oss.TACorrections->RecordAt(0);
    EXPECT_EQ(c.AsString("ISO"), "FR");
    // Values are in cents: a difference of -10.00 EUR on a reported 28.20 leaves 18.20, which is
    // VALUENEW.
    EXPECT_EQ(Cents2(c.AsFloat("VALUEDIF")), -1000);
    // Reported for FR in Q1: 165.263158 × 20/120 + 12.66 × 5.5/105.5 = 27.54 + 0.66
    EXPECT_EQ(Cents2(c.AsFloat("VALUEOLD")), 2820);
    EXPECT_EQ(Cents2(c.AsFloat("VALUENEW")), 1820);
    EXPECT_EQ(ReadAll(Out("2024_Q2.CSV")), Golden("2024_Q2.CSV"));

    // A file that exists is replaced only on "Ja"; "Nein" keeps it.
    m_prompt->Clear();
    // A third engine reads Q2, which now has a file; the scripted answers are used in the order
    // they are asked.
    TOSS_JTL& again = Engine();
    m_prompt->Script({Btn::Yes});
    ASSERT_TRUE(again.ReadQuarter(2024, 2, nullptr));
    m_prompt->Script({Btn::No});
    // Answering "Nein" to the overwrite question gives an empty name and leaves the golden bytes
    // in place, as the last check shows.
    EXPECT_EQ(again.CreateOSSReportFile(2024, "Q2"), QString());
    EXPECT_TRUE(m_prompt->Calls().last().Text.startsWith("Die Datei\n"));
    EXPECT_TRUE(m_prompt->Calls().last().Text.endsWith("\n2024_Q2.CSV\nexistiert bereits!\n\nSoll diese gelöscht werden?"));
    EXPECT_EQ(ReadAll(Out("2024_Q2.CSV")), Golden("2024_Q2.CSV"));
}

TEST_F(OSSFiles, AustrianFileAndPdfReportOfTheQuarter)
{
    TOSS_JTL& oss = Engine();
    ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
    TNullProgress progress;
    EXPECT_EQ(oss.CreateAustrianReportFile(2024, "Q1", &progress), Out("2024_Q1_AT.TXT"));
    EXPECT_EQ(ReadAll(Out("2024_Q1_AT.TXT")), Golden("2024_Q1_AT.TXT"));
    // The progress maximum the Austrian writer sets for this quarter.
    EXPECT_EQ(progress.Max(), 12);

    QString pdf;
    // The PDF is written into the temporary folder under a name built from quarter and year.
    ASSERT_TRUE(oss.CreatePdfReport(pdf, m_out.path(), "2024", "Q1", true, true));
    EXPECT_EQ(pdf, Out("OSS-Report-Q1-2024.pdf"));
    EXPECT_EQ(PdfPages(pdf), 1);
    // Setting BELLWYN_KEEP_PDF to a path keeps a copy of the PDF for looking at by hand; the
    // checks do not depend on it.
    if (!qEnvironmentVariableIsEmpty("BELLWYN_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("BELLWYN_KEEP_PDF"));
    const QString text = PdfText(pdf);
    for (const char* expected : {"OSS Report", "Seite 1 von 1", "Lindenhof GmbH", "Lindenallee 4", "DE 04109 Leipzig",
                                 "Datum / Date:", "15.05.2024", "Periode / Period:", "2024 / Q1", "Summe / Total",
                                 "DE->FR", "PL->DE", "REDUCED"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    // The totals are those of the return file's records 3 and 5 (2024_Q1.CSV).
    EXPECT_TRUE(text.contains(QRegularExpression("Summe / Total\\s+649,72\\s+116,20"))) << text.toStdString();
    // On the DE->FR standard row, 137.72 net at 20 % is 27.544, which prints as 27,54.
    EXPECT_TRUE(text.contains(QRegularExpression("DE->FR\\s+STANDARD\\s+20,00\\s+137,72\\s+27,54")));
}

TEST_F(OSSFileCases, RecordsCountriesAndNegativeTotals)
{
    // GR is written as EL in the file. A gross of 124 at 24 % is 100.00 net and 24.00 tax.
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("DE", "GR", 124, 24));
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("DE", "FR", 120, 20));
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("DE", "FR", 105.5, 5.5));
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("DE", "IT", 122, 22));
    // The IT sale and its equal negative sale net to zero. IT still gets its record 1, but it gets
    // no record 3.
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("DE", "IT", -122, 22));
    // Sales from PL are record 5 rows; a negative total among them is refused instead of written.
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("PL", "AT", -60, 20));
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("PL", "NL", 121, 21));
    // Sets the own VAT ids of the dispatch countries from GetOwnVatId, so the NL row carries
    // "PL222".
    m_oss.FillSourceVatIds();
    EXPECT_EQ(Write(), "#v1.1\r\n1,EL\r\n1,FR\r\n1,IT\r\n1,NL\r\n"
                       "3,EL,STANDARD,24.00,100.00,24.00\r\n"
                       "3,FR,STANDARD,20.00,100.00,20.00\r\n"
                       "3,FR,REDUCED,5.50,100.00,5.50\r\n"
                       "5,NL,1,PL,PL222,,STANDARD,21.00,100.00,21.00\r\n");
    // The negative sale from PL to AT writes nothing and is said.
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Text, "Diese Umsätze aus anderen Ländern sind negativ und werden nicht gemeldet:\n"
                                         "PL->AT 20.00 % Brutto:-60.00");
    EXPECT_TRUE(m_log.Text().contains("OSS-Meldung-2023-Q2: negativer Betrag wird nicht gemeldet: PL->AT"));
}

TEST_F(OSSFileCases, AFractionalRateKeepsItsDecimalsInGroupsSumsAndFiles)
{
    // Finland's 25.5 % from September 2024 and 13.5 % from 2026.
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("DE", "FI", 125.5, 25.5, QDate(2024, 10, 15)));
    // The two 25.5 % sales share one group: gross 125.50 + 251.00 = 376.50 and tax 25.50 + 51.00 =
    // 76.50, written as 300.00 net and 76.50.
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("DE", "FI", 251, 25.5, QDate(2024, 11, 2)));
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("DE", "FI", 113.5, 13.5, QDate(2026, 1, 2)));
    // The group key holds the rate with its decimal, 25.5 as "0255". A rate cut to 25 would give
    // another key.
    ASSERT_TRUE(m_oss.TAOSS->Locate("ISOTAX", {QStringLiteral("DE_FIEUR0255_DE111")}));
    EXPECT_EQ(Cents(*m_oss.TAOSS, "GROSS"), 37650);
    EXPECT_EQ(Cents(*m_oss.TAOSS, "VALUETAXC"), 7650);
    EXPECT_EQ(Write(), "#v1.1\r\n1,FI\r\n"
                       "3,FI,STANDARD,25.50,300.00,76.50\r\n"
                       "3,FI,REDUCED,13.50,100.00,13.50\r\n");

    QString austrian;
    QTextStream out(&austrian);
    // Austrian mode writes one document straight into the stream, with decimal commas and the rate
    // as "25,5".
    m_oss.AddDocument(TOSSMode::Austrian, nullptr, Doc("DE", "FI", 125.5, 25.5, QDate(2024, 10, 15)), &out);
    out.flush();
    EXPECT_TRUE(austrian.contains("<taxable>125,50</taxable>")) << austrian.toStdString();
    EXPECT_TRUE(austrian.contains("<vatrate>25,5</vatrate>")) << austrian.toStdString();
}

TEST_F(OSSFileCases, TheEngineWorksWithTheSettingsItIsGivenNotWithTheProgramsOwn)
{
    // The program's settings say one thing, the engine is given another.
    GlobalLocal->ClientNo = 1;
    GlobalLocal->UserName = "Buchhaltung";
    GlobalLocal->DATEV->ConvertMLtoNL = true;
    GlobalLocal->Flags->DebugFull = true;
    const QString programArchive = GlobalLocal->DefaultConfigFolder() + "Archiv/OSS.db";
    QTemporaryDir config;
    TTableOSS oss;
    oss.Settings.ConfigFolder = config.path() + '/';
    oss.Settings.ExportFolder = m_out.filePath("Gegeben") + '/';
    oss.Settings.ClientNo = 7;
    oss.Settings.UserName = "Prüfer";
    oss.Settings.ConvertMLtoNL = false;
    // Archiving is on, so writing the return also stores the run under the given config folder.
    oss.Settings.ArchiveRuns = true;
    oss.Year = 2023;
    oss.Quarter = 2;
    oss.ResetTempDatabase();
    oss.AddDocument(TOSSMode::OSS, oss.TAOSS, Doc("DE", "ML", 120, 20));

    const QString written = oss.CreateOSSReportFile(2023, "Q2");
    EXPECT_EQ(written, m_out.filePath("Gegeben/2023_Q2.CSV"));
    // "ML" stays "ML" because the engine's ConvertMLtoNL is false, even though the program's own
    // setting is true.
    EXPECT_TRUE(QString::fromUtf8(ReadAll(written)).startsWith("#v1.1\r\n1,ML\r\n3,ML,"));
    // Nothing is written to the program's export folder.
    EXPECT_FALSE(QFileInfo::exists(m_out.filePath("2023_Q2.CSV")));
    // The run is archived in the given folder, for the given client and user.
    EXPECT_FALSE(QFileInfo::exists(programArchive));
    EXPECT_EQ(oss.Archive.ArchiveFile(), config.path() + "/Archiv/OSS.db");
    TOSSDatabase archive(oss.Archive.ArchiveFile(), "given");
    ASSERT_TRUE(archive.Open()) << archive.LastError().toStdString();
    QSqlQuery q(archive.Db());
    ASSERT_TRUE(q.exec("select CLIENT, USER from OSSEXPORT") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 7);
    // The archive holds the given user name in upper case.
    EXPECT_EQ(q.value(1).toString(), "PRÜFER");
    // The given client finds exactly one earlier run, naming the user. Client 1 finds none, so the
    // check is per client.
    EXPECT_EQ(oss.Archive.CheckAlreadyExported(2, 2023).count("Benutzer:PRÜFER"), 1);
    oss.Settings.ClientNo = 1;
    EXPECT_EQ(oss.Archive.CheckAlreadyExported(2, 2023), QString());
}

TEST_F(OSSFileCases, NoRowsGiveTheVersionLineAlone)
{
    // An empty quarter still writes a file, holding just the version line.
    EXPECT_EQ(Write(), "#v1.1\r\n");
}

TEST_F(OSSFileCases, GroupsWithAFaultyRateAreListedAndLeftOutOnlyWhenTheUserAgrees)
{
    ArchiveFirstQuarter();
    // Two invoices at 19 %, not a rate of FR, gross 119 each, make the faulty group of 238,00
    // listed below.
    for (const char* number : {"RE-7", "RE-8"}) {
        TOSSDocument d = Doc("DE", "FR", 119, 19);
        d.SecondNo = number;
        m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, d);
    }
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("DE", "AT", 120, 20));
    // A credit note at the faulty rate for an invoice of Q1: neither filed nor corrected.
    TOSSDocument credit = Doc("DE", "FR", -119, 19, QDate(2023, 2, 1));
    credit.SecondNo = "GU-3";
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSSVoucher, credit);
    m_oss.ConfirmCorrections = [](TMemTable&) { return true; };
    const QString listed = "DE->FR 19,00 % Brutto 238,00 EUR:\n    RE-7, RE-8\n"
                           "DE->FR 19,00 % (Gutschriften zu Q1/2023) Brutto -119,00 EUR:\n    GU-3\n";
    // Counts only the Ja/Nein questions that list both faulty groups, so other prompts do not add
    // to the count.
    const auto questions = [&] {
        int n = 0;
        for (const TScriptedPrompt::Call& c : m_prompt->Calls())
            n += c.Buttons == QStringList{Btn::Yes, Btn::No} && c.Text.contains(listed);
        return n;
    };

    // "Nein": no file at all.
    m_prompt->Script({Btn::No});
    // Nein stops the return, the PDF and the Austrian file alike. Each writer asks on its own,
    // which gives 3 questions and no file.
    EXPECT_EQ(Write(), "<none>");
    EXPECT_EQ(questions(), 1);
    QString pdf;
    m_prompt->Script({Btn::No});
    EXPECT_FALSE(m_oss.CreatePdfReport(pdf, m_out.path(), "2023", "Q2", true, true));
    m_prompt->Script({Btn::No});
    EXPECT_TRUE(m_oss.CreateAustrianReportFile(2023, "Q2", nullptr).isEmpty());
    EXPECT_EQ(questions(), 3);
    EXPECT_TRUE(QDir(m_out.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(m_log.Text().contains("OSS: fehlerhafte Steuersätze, keine Datei erzeugt: DE->FR 19,00 % Brutto 238,00 "
                                      "EUR Belege: RE-7, RE-8"));

    // "Ja" once: the return, the Austrian file and the report go without them.
    m_prompt->Clear();
    // After one Ja, the Austrian file and the PDF do not ask again, so questions() stays at 1, and
    // all three go out with the AT row only.
    m_prompt->Script({Btn::Yes});
    EXPECT_EQ(Write(), "#v1.1\r\n1,AT\r\n3,AT,STANDARD,20.00,100.00,20.00\r\n");
    EXPECT_FALSE(m_oss.CreateAustrianReportFile(2023, "Q2", nullptr).isEmpty());
    ASSERT_TRUE(m_oss.CreatePdfReport(pdf, m_out.path(), "2023", "Q2", true, true));
    EXPECT_EQ(questions(), 1);
    EXPECT_TRUE(m_log.Text().contains("OSS-Meldung-2023-Q2: nicht gemeldet (Steuersatz passt nicht zum Land): DE->FR "
                                      "19,00 % Brutto 238,00 EUR Belege: RE-7, RE-8"));
    EXPECT_TRUE(m_log.Text().contains("(Gutschriften zu Q1/2023) Brutto -119,00 EUR Belege: GU-3"));
    const QString text = PdfText(pdf);
    // The report sums only AT: 120 gross at 20 % is 100,00 net and 20,00 tax. Both faulty groups
    // are listed after the total under "Not filed:".
    EXPECT_TRUE(text.contains(QRegularExpression("Summe / Total\\s+100,00\\s+20,00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Summe / Total[\\s\\S]*Not filed:\\s+DE->FR 19,00 % Brutto 238,00 "
                                                 "EUR\\s+RE-7, RE-8\\s+DE->FR 19,00 % \\(Gutschriften zu Q1/2023\\) "
                                                 "Brutto -119,00 EUR\\s+GU-3")))
        << text.toStdString();
}

TEST_F(OSSFileCases, WritersCreateTheirFoldersAndNameThePathWhenTheyCannot)
{
    // A file where the folder should be: no folder can be made there.
    QFile blocker(m_out.filePath("Datei"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case
    {
        const char* name;
        QString folder;
        bool written;
    };
    // The first path needs two missing levels of folders made; the second cannot be made at all.
    const Case cases[] = {{"missing folders", m_out.filePath("Bellwyn/Übergabe/FibuExport"), true},
                          {"a file in the way", m_out.filePath("Datei/FibuExport"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompt->Clear();
        m_oss.ResetTempDatabase();
        m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("DE", "AT", 120, 20));
        GlobalLocal->DATEV->Paths.Postversand = c.folder + '/';
        // Settings are taken again after the path changes, so the engine writes to this case's
        // folder.
        m_oss.Settings = OSSSettingsOf(*GlobalLocal);
        // "PDF erzeugen" first, as a new user may click it.
        QString pdf;
        // The PDF is made first, before the return has been written, and must still create the
        // folder on its own.
        const bool pdfWritten = m_oss.CreatePdfReport(pdf, c.folder, "2023", "Q2", true, true);
        const QString returnFile = m_oss.CreateOSSReportFile(2023, "Q2");
        const QString atFile = m_oss.CreateAustrianReportFile(2023, "Q2", nullptr);
        EXPECT_EQ(returnFile.isEmpty(), !c.written);
        EXPECT_EQ(atFile.isEmpty(), !c.written);
        EXPECT_EQ(pdfWritten, c.written);
        EXPECT_EQ(QFileInfo::exists(c.folder + "/2023_Q2.CSV"), c.written);
        EXPECT_EQ(QFileInfo::exists(c.folder + "/2023_Q2_AT.TXT"), c.written);
        EXPECT_EQ(QFileInfo::exists(c.folder + "/OSS-Report-Q2-2023.pdf"), c.written);
        if (c.written)
            continue;
        // Each failure names the folder and the system's reason.
        QStringList errors;
        for (const TScriptedPrompt::Call& call : m_prompt->Calls())
            if (call.Type == TMsgDlgType::Error)
                errors << call.Text;
        ASSERT_EQ(errors.size(), 3) << errors.join("\n---\n").toStdString();
        for (const QString& e : errors) {
            EXPECT_TRUE(e.contains(c.folder)) << e.toStdString();
            // ":\n" followed by a non-space character means the message goes on after the path
            // with a further line, the system's reason.
            EXPECT_TRUE(e.contains(QRegularExpression(":\\n\\S"))) << e.toStdString();
        }
    }
}

TEST_F(OSSFileCases, CorrectionsAgainstTheReportedValue)
{
    ArchiveFirstQuarter();
    // Credit notes of Q2 for invoices of Q1: −19.00 EUR tax for FR.
    TOSSDocument credit = Doc("DE", "FR", -114, 20, QDate(2023, 2, 1));
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSSVoucher, credit);
    int asked = 0;
    m_oss.ConfirmCorrections = [&](TMemTable&) { return ++asked > 0; };
    EXPECT_EQ(Write(), "#v1.1\r\n1,FR\r\n6,FR,2023,1,500.00,481.00\r\n");
    EXPECT_EQ(asked, 1);

    // Not confirmed: no record 6.
    m_oss.ConfirmCorrections = [](TMemTable&) { return false; };
    // With the corrections refused, FR has no row left to report and only the version line
    // remains. The scripted Ja answers what this second write asks.
    m_prompt->Script({Btn::Yes});
    EXPECT_EQ(Write(), "#v1.1\r\n");
}

TEST_F(OSSFileCases, CorrectionRowsSumCancelAndCarryRemarks)
{
    ArchiveFirstQuarter();
    TMemTable& v = *m_oss.TAOSSVoucher;
    // FR: two rates of Q1 2023 add up; IT: two groups cancel out; AT: a
    // positive correction; ES: a quarter never exported.
    m_oss.AddDocument(TOSSMode::OSS, &v, Doc("DE", "FR", -120, 20, QDate(2023, 2, 1)));
    m_oss.AddDocument(TOSSMode::OSS, &v, Doc("DE", "FR", -105.5, 5.5, QDate(2023, 3, 1)));
    // IT: -22.00 and +22.00 cancel, so no correction row appears for IT.
    m_oss.AddDocument(TOSSMode::OSS, &v, Doc("DE", "IT", -122, 22, QDate(2023, 2, 1)));
    m_oss.AddDocument(TOSSMode::OSS, &v, Doc("PL", "IT", 122, 22, QDate(2023, 2, 1)));
    // The positive AT correction and the ES credit of Q4 2022, which has no export, stay in the
    // table with remarks but are not written to the file.
    m_oss.AddDocument(TOSSMode::OSS, &v, Doc("DE", "AT", 120, 20, QDate(2023, 2, 1)));
    m_oss.AddDocument(TOSSMode::OSS, &v, Doc("DE", "ES", -121, 21, QDate(2022, 12, 1)));
    m_oss.ConfirmCorrections = [](TMemTable&) { return true; };
    EXPECT_EQ(Write(), "#v1.1\r\n1,FR\r\n6,FR,2023,1,500.00,474.50\r\n");
    QStringList rows;
    for (int i = 0; i < m_oss.TACorrections->RecordCount(); ++i) {
        const TMemRecord r = m_oss.TACorrections->RecordAt(i);
        rows << QString("%1 %2/%3 %4 %5").arg(r.AsString("ISO")).arg(r.AsInteger("Q")).arg(r.AsInteger("YEAR"))
                    .arg(Cents2(r.AsFloat("VALUEDIF"))).arg(r.AsString("REMARK"));
    }
    EXPECT_EQ(rows, (QStringList{"FR 1/2023 -2550 ", "AT 1/2023 2000 Korrekturen > 0 können nicht verarbeitete werden",
                                 "ES 4/2022 -2100 kein Export vorhanden, um die Gutschrift zu korrigieren!"}));
    EXPECT_TRUE(m_log.Text().contains(
        "OSS-Meldung-2022-4 / ES Betrag:-21,00 kann nicht gemeldet werden, weil keine Vormeldung vorliegt"));
}

TEST_F(OSSFileCases, EarlierCorrectionsCountOnceForThisClientAndRowsWithoutRate)
{
    ArchiveFirstQuarter();
    // Client 2's Q1 run must not add to the 500.00 that client 1 reported.
    ArchiveFirstQuarter(2); // another client's run of the same quarter
    // Q2 2023 filed a correction of −19.00 for FR Q1; the run was made twice:
    // only the latest counts. Its rows carry no exchange rate.
    for (int run = 0; run < 2; ++run) {
        TTableOSS q2;
        q2.Year = 2023;
        q2.Quarter = 2;
        q2.ResetTempDatabase();
        TOSSDocument credit = Doc("DE", "FR", -114, 20, QDate(2023, 2, 1));
        // Rate 0 means the archived rows carry no exchange rate; they must still count.
        credit.Rate = 0;
        q2.AddDocument(TOSSMode::OSS, q2.TAOSSVoucher, credit);
        // Q2 is archived twice. Only the later run counts, so the earlier correction is -19.00 and
        // not -38.00.
        q2.Archive.ArchiveExport();
    }
    // Q3 corrects FR Q1 again by −10.00.
    TTableOSS q3;
    q3.Year = 2023;
    q3.Quarter = 3;
    q3.ResetTempDatabase();
    // A gross of -60 at 20 % is -10.00 tax, so VALUENEW is 500.00 - 19.00 - 10.00 = 471.00.
    q3.AddDocument(TOSSMode::OSS, q3.TAOSSVoucher, Doc("DE", "FR", -60, 20, QDate(2023, 2, 1)));
    q3.ConfirmCorrections = [](TMemTable&) { return true; };
    ASSERT_TRUE(q3.PrepareCorrections());
    const TMemRecord r = q3.TACorrections->RecordAt(0);
    EXPECT_EQ(Cents2(r.AsFloat("VALUEOLD")), 50000);
    EXPECT_EQ(Cents2(r.AsFloat("VALUEOLDDIF")), -1900);
    EXPECT_EQ(Cents2(r.AsFloat("VALUENEW")), 47100);
    // Filed again for Q2 itself, its own earlier runs do not count as earlier corrections.
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSSVoucher, Doc("DE", "FR", -114, 20, QDate(2023, 2, 1)));
    m_oss.ConfirmCorrections = [](TMemTable&) { return true; };
    // For Q2 itself, the archived Q2 runs are its own earlier filings and leave VALUEOLDDIF at 0.
    ASSERT_TRUE(m_oss.PrepareCorrections());
    EXPECT_EQ(Cents2(m_oss.TACorrections->RecordAt(0).AsFloat("VALUEOLDDIF")), 0);
}

TEST_F(OSSFileCases, ReportLeavesFaultyRowsOutAndPagesItsBands)
{
    for (int i = 0; i < 130; ++i) {
        TOSSDocument d = Doc("DE", "FR", 120, 20);
        // Gives 130 distinct countries of dispatch, "DAA" to "DZE": i % 26 picks the second letter
        // and i / 26 the third, so i = 129 gives 'Z' and 'E'.
        d.ShipFrom = QString("D%1").arg(QChar('A' + i % 26)) + QChar('A' + i / 26);
        m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, d);
    }
    // 119 at 19 % to AT is a faulty rate; it is left out of the sums and listed as "RE-AT".
    m_oss.AddDocument(TOSSMode::OSS, m_oss.TAOSS, Doc("DE", "AT", 119, 19));
    m_oss.FillSourceVatIds(); // as the read does: the own VAT ids of the countries of dispatch
    QString pdf;
    ASSERT_TRUE(m_oss.CreatePdfReport(pdf, m_out.path(), "2023", "Q2", true, true));
    EXPECT_EQ(QFileInfo(pdf).fileName(), "OSS-Report-Q2-2023.pdf");
    // 130 rows fill three pages. The company and the German "Seite" line appear only on page 1,
    // while the table header recurs on each page.
    ASSERT_EQ(PdfPages(pdf), 3);
    const QString p1 = PdfText(pdf, 1), p2 = PdfText(pdf, 2), p3 = PdfText(pdf, 3);
    EXPECT_TRUE(p1.contains("Seite 1 von 3"));
    EXPECT_TRUE(p1.contains("Lindenhof GmbH"));
    EXPECT_TRUE(p1.contains("2023 / Q2"));
    EXPECT_TRUE(p2.contains("Page 2 of 3"));
    EXPECT_TRUE(p3.contains("Page 3 of 3"));
    EXPECT_TRUE(p3.contains("Rechnungs-Nr. / Invoice no."));
    for (const QString& p : {p2, p3}) {
        EXPECT_FALSE(p.contains("Lindenhof GmbH"));
        EXPECT_FALSE(p.contains("Seite"));
        EXPECT_TRUE(p.contains("Verbrauchs"));
    }
    // 130 rows of 100.00 net and 20.00 tax; the AT row at 19 % is left out of
    // the sums and listed after them.
    EXPECT_TRUE(p3.contains(QRegularExpression("Summe / Total\\s+13000,00\\s+2600,00"))) << p3.toStdString();
    EXPECT_TRUE(p3.contains(QRegularExpression("Not filed:\\s+DE->AT 19,00 % Brutto 119,00 EUR\\s+RE-AT"))) << p3.toStdString();
    EXPECT_FALSE((p1 + p2 + p3).contains("ERROR"));
}

TEST(OSSReportForm, LongTypeTextsWidenTheirRowAndAllAfterIt)
{
    EXPECT_FALSE(TRPOSSReport::IsWideType("ERROR"));
    EXPECT_FALSE(TRPOSSReport::IsWideType("STANDARD"));
    // Only the long type text counts as wide; the short types and "ERROR" do not.
    EXPECT_TRUE(TRPOSSReport::IsWideType("CH_0077 besonders langer Steuertyp"));
    TRPOSSReport r;
    r.Rows = {{"FR", "STANDARD", 20, "", 100, 20}, {"CH", "CH_0077 besonders langer Steuertyp", 7.7, "", 100, 7},
              {"AT", "REDUCED", 10, "", 100, 10}};
    // One row of the three has a wide type, and Prepare returns 1.
    EXPECT_EQ(r.Prepare(), 1);
    const QImage page = r.RenderPage(1, 1.0);
    // At scale 1.0 a page is 794 × 1123 pixels, which is A4 at 96 dots per inch.
    EXPECT_EQ(page.size(), QSize(794, 1123));
}
