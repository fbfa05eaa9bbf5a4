#include "base/ExcelOutput.h"
#include "export/XlsxTestReader.h"
#include "base/AppEnv.h"
#include "base/MemTable.h"
#include "base/Progress.h"
#include "base/ui/Prompt.h"
#include "base/UrlOpener.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SmallFileSystem.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDir>
#include <cerrno>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A grid model as the document store gives one: typed edit values (a null value
// keeps its type) and the texts the grid shows.
class TTypedModel : public QAbstractTableModel
{
public:
    TTypedModel(QStringList titles, QVector<QVector<QVariant>> rows) : m_titles(std::move(titles)), m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex& = QModelIndex()) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return int(m_titles.size()); }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        return o == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(m_titles.value(section)) : QVariant();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const QVariant v = m_rows[index.row()][index.column()];
        if (role == Qt::EditRole)
            return v;
        if (role != Qt::DisplayRole)
            return QVariant();
        if (v.isNull())
            return QString();
        switch (v.typeId()) {
        case QMetaType::Double: return QLocale(QLocale::German).toString(v.toDouble(), 'f', 2);
        case QMetaType::QDate: return v.toDate().toString("dd.MM.yyyy");
        case QMetaType::Bool: return QString();
        default: return v.toString();
        }
    }

private:
    QStringList m_titles;
    QVector<QVector<QVariant>> m_rows;
};

QVariant NullOf(QMetaType::Type type)
{
    return QVariant(QMetaType(type));
}

// Model columns: 0 Nr (text), 1 intern (text, hidden in the grid), 2 Betrag (float),
// 3 Datum (date), 4 Konto (integer), 5 bezahlt (Boolean).
TTypedModel ThreeDocuments()
{
    return TTypedModel({"Nr", "intern", "Betrag", "Datum", "Konto", "bezahlt"},
                       {{"RE-1", "geheim", 1234.5, QDate(2024, 3, 31), qlonglong(10001), true},
                        {"RE-2", "geheim", -5.25, QDate(2024, 4, 1), NullOf(QMetaType::LongLong), false},
                        {"GU-3", "geheim", NullOf(QMetaType::Double), NullOf(QMetaType::QDate), qlonglong(12), false}});
}

TExcelColumn Col(int column, const QString& title, int width = 100)
{
    TExcelColumn c;
    c.Column = column;
    c.Title = title;
    c.Width = width;
    return c;
}

class ExcelExportTest : public ::testing::Test
{
protected:
    void SetUp() override { TAppEnv::SetDocumentsFolder(docs.path()); }
    void TearDown() override { TAppEnv::Reset(); }

    // The parameters the program's grid exports pass, with the grid shown as
    // Betrag, Nr, Datum, Konto, bezahlt ("intern" hidden).
    TExcelExportStandards GridParams(const TTypedModel& model)
    {
        TExcelExportStandards p;
        p.Model = &model;
        p.Columns = {Col(2, "Betrag"), Col(0, "Nr", 60), Col(3, "Datum"), Col(4, "Konto"), Col(5, "bezahlt")};
        p.NumberFormat = "#.##0,00";
        p.TitleRow = 1;
        p.FirstDataRow = 2;
        p.ChooseFile = [this](const QString& title, const QString& suffix, const QString& folder) {
            asked << title + "|" + suffix + "|" + folder;
            return answer;
        };
        p.Ask = &AskByPrompt;
        return p;
    }

    QTemporaryDir docs;
    QTemporaryDir out;
    QStringList asked;
    QString answer;
};

}

TEST(ExcelHelpers, ColumnLettersAndNumberFormats)
{
    const std::pair<int, const char*> letters[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"},
                                                   {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [n, text] : letters)
        EXPECT_EQ(ColumnLetter(n), text) << n;

    const std::pair<const char*, const char*> formats[] = {
        {"#.##0,00", "#,##0.00"}, // German notation of the callers
        {"0,00", "0.00"},
        {"#,##0.00", "#,##0.00"}, // already the file's notation
        {"0.00", "0.00"},
        {"#,##0", "#,##0"},
        {"#.##0,00 \"St.,k\"", "#,##0.00 \"St.,k\""}, // quoted text stays
        {"", ""},
    };
    for (const auto& [in, expected] : formats)
        EXPECT_EQ(XlsxNumberFormat(in), expected) << in;
}

TEST_F(ExcelExportTest, WorkbookHoldsTheShownColumnsWithTypedCells)
{
    const TTypedModel model = ThreeDocuments();
    TExcelExportStandards p = GridParams(model);
    TNullProgress progress;
    p.Progress = &progress;
    const QString file = out.filePath("belege.xlsx");
    QString error;
    ASSERT_TRUE(TExcelOutput::WriteWorkbook(p, file, &error)) << error.toStdString();

    const TXlsxTestReader x(file);
    ASSERT_TRUE(x.IsValid());
    EXPECT_TRUE(x.Parts().contains("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(x.SheetName(), "Tabelle1");
    // Titles in the order shown, the hidden column left out without a gap.
    EXPECT_EQ(x.RowTexts(1), (QStringList{"Betrag", "Nr", "Datum", "Konto", "bezahlt"}));
    EXPECT_FALSE(QString::fromUtf8(x.Part("xl/sharedStrings.xml")).contains("geheim"));
    EXPECT_FALSE(x.Cells().contains("F1"));

    // Floats are numbers in the callers' format, dates the text the grid shows.
    const TXlsxCell amount = x.Cell("A2");
    EXPECT_EQ(amount.Kind, "n");
    EXPECT_EQ(amount.Value.toDouble(), 1234.5);
    EXPECT_EQ(amount.Format, "#,##0.00");
    EXPECT_EQ(x.Cell("A3").Value.toDouble(), -5.25);
    EXPECT_EQ(x.ColumnFormat(0), "#,##0.00");
    EXPECT_EQ(x.Cell("B2").Kind, "inlineStr"); // a text cell, written as the row goes
    EXPECT_EQ(x.Cell("B2").Value, "RE-1");
    EXPECT_EQ(x.Cell("C2").Kind, "inlineStr");
    EXPECT_EQ(x.Cell("C2").Value, "31.03.2024");
    EXPECT_EQ(x.ColumnFormat(2), "m/d/yyyy");
    EXPECT_EQ(x.Cell("D2").Kind, "n");
    EXPECT_EQ(x.Cell("D2").Value, "10001");
    EXPECT_EQ(x.Cell("D2").Format, "0");
    EXPECT_EQ(x.Cell("E2").Value, "True");
    EXPECT_EQ(x.Cell("E3").Value, "False");
    EXPECT_TRUE(x.ColumnFormat(1).isEmpty() || x.ColumnFormat(1) == "General") << "text columns get no format";

    // Null fields leave their cells empty.
    EXPECT_FALSE(x.Cells().contains("D3"));
    EXPECT_FALSE(x.Cells().contains("A4"));
    EXPECT_FALSE(x.Cells().contains("C4"));
    EXPECT_EQ(x.Cell("B4").Value, "GU-3");
    EXPECT_FALSE(x.Cells().contains("A5")) << "no rows after the data";

    // 100 pixels make 20 characters, 60 pixels 12 (the file adds the cell padding).
    EXPECT_EQ(int(x.ColumnWidth(0)), 20);
    EXPECT_EQ(int(x.ColumnWidth(1)), 12);

    EXPECT_EQ(progress.Max(), 3);
    EXPECT_EQ(progress.Position(), 3);
    EXPECT_EQ(progress.Caption(), "Zeilen exportieren");
    EXPECT_EQ(progress.Text(), "GU-3") << "the first text of the last record";
}

// The progress window names each row by the first text the row shows: the shown
// amount, the integer, or the next column's text where the first cell is empty.
TEST_F(ExcelExportTest, ProgressShowsTheFirstTextOfEachRow)
{
    class TTextsProgress : public TNullProgress
    {
    public:
        void SetText(const QString& text) override { Texts << text; }
        QStringList Texts;
    };
    const TTypedModel model = ThreeDocuments();
    TExcelExportStandards p = GridParams(model);
    struct TCase {
        const char* Name;
        QVector<TExcelColumn> Columns;
        QStringList Texts;
    } cases[] = {
        {"amount first", {Col(2, "Betrag"), Col(0, "Nr")}, {"1.234,50", "-5,25", "GU-3"}},
        {"integer first", {Col(4, "Konto"), Col(0, "Nr")}, {"10001", "RE-2", "12"}},
        {"text first", {Col(0, "Nr"), Col(2, "Betrag")}, {"RE-1", "RE-2", "GU-3"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTextsProgress progress;
        p.Progress = &progress;
        p.Columns = c.Columns;
        ASSERT_TRUE(TExcelOutput::WriteWorkbook(p, out.filePath("fortschritt.xlsx")));
        EXPECT_EQ(progress.Texts, c.Texts);
    }
}

TEST_F(ExcelExportTest, SumFormulaPaddingTextOnlyAndCellFormats)
{
    const TTypedModel model = ThreeDocuments();
    TExcelExportStandards p = GridParams(model);
    p.Columns = {Col(0, "Nr"), Col(2, "Betrag"), Col(4, "Konto")};
    p.SumColumn = "BETRAG"; // found without regard to case
    p.PadColumn = "Konto";
    p.AllAsText = false;
    p.CellFormats = true;
    p.SetColumnWidths = false;
    p.SheetName = "Belege";
    const QString file = out.filePath("summe.xlsx");
    ASSERT_TRUE(TExcelOutput::WriteWorkbook(p, file));
    TXlsxTestReader x(file);
    ASSERT_TRUE(x.IsValid());
    EXPECT_EQ(x.SheetName(), "Belege");
    // Three records under title row 1: one empty row, then the sum in row 6.
    EXPECT_EQ(x.Cell("B6").Kind, "f");
    EXPECT_EQ(x.Cell("B6").Value, "SUM(B2:B4)");
    EXPECT_FALSE(x.Cells().contains("B5"));
    EXPECT_EQ(x.Cell("B2").Format, "#,##0.00") << "cell formats: fixed with thousands separator";
    EXPECT_EQ(x.Cell("C2").Format, "General");
    EXPECT_EQ(x.Cell("C2").Kind, "n") << "integers stay numbers; padding is for texts";
    EXPECT_EQ(x.ColumnWidth(0), -1) << "no widths asked for";

    // Everything as text: the shown texts, the pad column filled with zeros; rows counted from 0.
    p.AllAsText = true;
    p.SumColumn.clear();
    p.TitleRow = 0;
    p.FirstDataRow = 1;
    ASSERT_TRUE(TExcelOutput::WriteWorkbook(p, file));
    x = TXlsxTestReader(file);
    EXPECT_EQ(x.RowTexts(1), (QStringList{"Nr", "Betrag", "Konto"}));
    EXPECT_EQ(x.RowTexts(2), (QStringList{"RE-1", "1.234,50", "10001"}));
    EXPECT_EQ(x.Cell("B2").Kind, "inlineStr");
    EXPECT_EQ(x.Cell("C4").Value, "00012");
    EXPECT_FALSE(x.Cells().contains("C3")) << "a null stays empty, not \"00000\"";
}

TEST_F(ExcelExportTest, ExportAsksForTheFileReportsAndOpensIt)
{
    const TTypedModel model = ThreeDocuments();
    const QString file = out.filePath("Belege.xlsx");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt");
    }
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener opener;
    answer = file;
    // "Ins Excel" without an Excel to drive: the question first; "Nein" writes nothing.
    const QString question =
        "Excel ist NICHT auf Ihrem Rechner installiert.\nMöchten Sie die Daten trotzdem in eine Datei ausgeben?";
    prompt->Script({"Nein"});
    EXPECT_FALSE(TExcelOutput(TExcelOutput::ModeAutomation).Export(GridParams(model)));
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Text, question);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(opener->Opened.isEmpty());
    prompt->Clear();
    prompt->Script({"Ja"});
    TExcelOutput output(TExcelOutput::ModeAutomation);
    ASSERT_TRUE(output.Export(GridParams(model)));
    EXPECT_EQ(output.Mode(), TExcelOutput::ModeFile);

    EXPECT_EQ(asked.join("#").toStdString(),
              ("Wo soll die Excel Datei gespeichert werden?|xlsx|" + TAppEnv::DocumentsFolder()).toStdString());
    ASSERT_EQ(prompt->Calls().size(), 2);
    EXPECT_EQ(prompt->Calls()[0].Text, question);
    EXPECT_EQ(prompt->Calls()[1].Text,
              "Die Daten wurden erfolgreich in die Datei:\n" + QDir::toNativeSeparators(file) + "\nexportiert!");
    EXPECT_EQ(opener->Opened, QStringList{QUrl::fromLocalFile(file).toString()});
    EXPECT_TRUE(TXlsxTestReader(file).IsValid()) << "the old file was replaced";
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"Belege.xlsx"}) << "no temporary file left";

    // A name without an extension gets ".xlsx".
    answer = out.filePath("ohne");
    prompt->Clear();
    ASSERT_TRUE(output.Export(GridParams(model)));
    EXPECT_TRUE(QFile::exists(out.filePath("ohne.xlsx")));

    // A folder typed into the dialog that does not exist yet is made with its parents.
    answer = out.filePath("Listen/2024/Belege.xlsx");
    prompt->Clear();
    ASSERT_TRUE(output.Export(GridParams(model))) << prompt->Calls().value(0).Text.toStdString();
    EXPECT_TRUE(TXlsxTestReader(answer).IsValid());
}

TEST_F(ExcelExportTest, NothingWrittenWithoutDataOnCancelAndOnWriteErrors)
{
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener opener;
    TExcelOutput output(TExcelOutput::ModeFile);

    // No records: only the message, no dialog.
    const TTypedModel empty({"Nr"}, {});
    answer = out.filePath("leer.xlsx");
    EXPECT_FALSE(output.Export(GridParams(empty)));
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Text, "Keine Daten zum Export vorhanden!!!");
    EXPECT_TRUE(asked.isEmpty());

    // Cancelled save dialog: nothing written, nothing said.
    const TTypedModel model = ThreeDocuments();
    prompt->Clear();
    answer.clear();
    EXPECT_FALSE(output.Export(GridParams(model)));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(prompt->Calls().isEmpty());
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());

    // A folder that cannot be made (a file stands in its place): the error names
    // the full path and the reason, nothing is opened.
    {
        QFile blocker(out.filePath("belegt"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    answer = out.filePath("belegt/belege.xlsx");
    EXPECT_FALSE(output.Export(GridParams(model)));
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Type, TMsgDlgType::Error);
    EXPECT_EQ(prompt->Calls()[0].Text, "Die Datei\n" + answer + "\nkonnte nicht geschrieben werden:\nDas Verzeichnis <"
                                           + out.filePath("belegt") + "> kann nicht erstellt werden: <"
                                           + out.filePath("belegt") + "> ist eine Datei (" + qt_error_string(ENOTDIR)
                                           + ")");
    EXPECT_TRUE(opener->Opened.isEmpty());
}

// The workbook fits the temporary folder but not the chosen one: the list that
// was there stays byte for byte, nothing else is left, and the user reads file and cause.
TEST_F(ExcelExportTest, AFullDiskKeepsTheOldListAndSaysWhy)
{
    TSmallFileSystem small(out.filePath("klein"), 48);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener opener;
    TExcelOutput output(TExcelOutput::ModeFile);
    const TTypedModel model = ThreeDocuments();
    answer = small.Folder() + "/belege.xlsx";
    {
        QFile old(answer);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alte Liste");
        old.close();
    }
    FillUp(small.Folder());
    EXPECT_FALSE(output.Export(GridParams(model)));
    QFile old(answer);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "alte Liste");
    EXPECT_EQ(QDir(small.Folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"belege.xlsx", "filler"}));
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Type, TMsgDlgType::Error);
    EXPECT_EQ(prompt->Calls()[0].Text, "Die Datei\n" + answer + "\nkonnte nicht geschrieben werden:\n"
                                           + QString::fromUtf8("Der Datenträger ist voll."));
    EXPECT_TRUE(opener->Opened.isEmpty());
}

TEST_F(ExcelExportTest, AutomationWithoutExcelAsksForAFileInstead)
{
    const TTypedModel model = ThreeDocuments();
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener opener;
    answer = out.filePath("auto.xlsx");
    const QString question =
        "Excel ist NICHT auf Ihrem Rechner installiert.\nMöchten Sie die Daten trotzdem in eine Datei ausgeben?";

    prompt->Script({"Nein"});
    TExcelOutput declined(TExcelOutput::ModeAutomation);
    EXPECT_FALSE(declined.Export(GridParams(model)));
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Text, question);
    EXPECT_EQ(prompt->Calls()[0].Buttons, (QStringList{"Ja", "Nein"}));
    EXPECT_TRUE(asked.isEmpty()) << "no save dialog";
    EXPECT_FALSE(QFile::exists(answer));

    prompt->Clear();
    prompt->Script({"Ja"});
    TExcelOutput accepted(TExcelOutput::ModeAutomation);
    EXPECT_TRUE(accepted.Export(GridParams(model)));
    EXPECT_EQ(accepted.Mode(), TExcelOutput::ModeFile);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(TXlsxTestReader(answer).IsValid());
}

TEST_F(ExcelExportTest, WithoutAWindowTheQuestionIsDeclinedAndNothingShown)
{
    // A run without a window passes no way to ask: the question counts as "Nein",
    // nothing is written, no prompt is touched.
    const TTypedModel model = ThreeDocuments();
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener opener;
    answer = out.filePath("ohne-fenster.xlsx");
    TExcelExportStandards p = GridParams(model);
    p.Ask = nullptr;
    TExcelOutput output(TExcelOutput::ModeAutomation);
    EXPECT_FALSE(output.Export(p));
    EXPECT_EQ(output.Mode(), TExcelOutput::ModeAutomation);
    EXPECT_FALSE(QFile::exists(answer));
    EXPECT_TRUE(prompt->Calls().isEmpty());

    // A caller that wants the file without a window says so.
    p.Ask = [](const TUserMessage& m) { return m.Buttons.contains(Btn::Yes) ? Btn::Yes : Btn::OK; };
    EXPECT_TRUE(output.Export(p));
    EXPECT_EQ(output.Mode(), TExcelOutput::ModeFile);
    EXPECT_TRUE(TXlsxTestReader(answer).IsValid());
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

TEST_F(ExcelExportTest, CurrencyCellsCarryTheEuroSignInTheFileNotation)
{
    // A memory table as the setup grids show one: an amount field (fixed point), a
    // float, an integer; the model gives the kinds and the typed values.
    TMemTable table("TABetraege");
    table.AddField("Name", TFieldType::String, 20);
    table.AddField("Betrag", TFieldType::Amount, 2);
    table.AddField("Satz", TFieldType::Float);
    table.AddField("Konto", TFieldType::Integer);
    table.Open();
    auto add = [&](const char* name, const QVariant& amount, double rate, int account) {
        table.Append();
        table.SetValue("Name", name);
        table.SetValue("Betrag", amount);
        table.SetValue("Satz", rate);
        table.SetValue("Konto", account);
        table.Post();
    };
    add("Versand", 1234.5, 19.0, 3800);
    add("Gutschein", -0.05, 7.5, 3801);
    add("leer", QVariant(), 0.0, 3802);
    TMemTableModel model(&table);

    TExcelExportStandards p;
    p.Model = &model;
    for (int c = 0; c < model.columnCount(); ++c) {
        TExcelColumn column = Col(c, model.headerData(c, Qt::Horizontal).toString());
        column.Kind = DeclaredFieldKind(model, c);
        p.Columns << column;
    }
    ASSERT_EQ(p.Columns[1].Kind, TExcelFieldKind::Currency);
    p.NumberFormat = "#.##0,00";
    p.TitleRow = 1;
    p.FirstDataRow = 2;
    p.SumColumn = "Betrag";
    const QString file = out.filePath("betraege.xlsx");
    ASSERT_TRUE(TExcelOutput::WriteWorkbook(p, file));
    const TXlsxTestReader x(file);
    ASSERT_TRUE(x.IsValid());

    const struct {
        const char* Ref;
        const char* Kind;
        double Value;
        QString Format;
    } cells[] = {
        {"B2", "n", 1234.5, QString::fromUtf8("#,##0.00 \"€\"")},
        {"B3", "n", -0.05, QString::fromUtf8("#,##0.00 \"€\"")},
        {"C2", "n", 19.0, "#,##0.00"},
        {"C3", "n", 7.5, "#,##0.00"},
        {"D2", "n", 3800, "0"},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(x.Cell(c.Ref).Kind, c.Kind) << c.Ref;
        EXPECT_EQ(x.Cell(c.Ref).Value.toDouble(), c.Value) << c.Ref;
        EXPECT_EQ(x.Cell(c.Ref).Format, c.Format) << c.Ref;
    }
    EXPECT_EQ(x.ColumnFormat(1), "#,##0.00") << "a currency column is a float column";
    EXPECT_EQ(x.ColumnFormat(2), "#,##0.00");
    EXPECT_EQ(x.ColumnFormat(3), "0");
    EXPECT_FALSE(x.Cells().contains("B4")) << "a null amount stays empty";
    EXPECT_EQ(x.Cell("B6").Value, "SUM(B2:B4)");
    // The euro sign is stored as such in the styles, not as "?".
    const QString styles = QString::fromUtf8(x.Part("xl/styles.xml"));
    EXPECT_TRUE(styles.contains(QString::fromUtf8("€"))) << styles.toStdString();
    EXPECT_FALSE(styles.contains("\"?\""));
}
