#include "base/AppEnv.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/ui/Prompt.h"
#include "base/MemTableXML.h"
#include "base/XMLConfig.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& name, const QByteArray& data)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QDomElement ElementAt(const QString& fileName, const QString& path)
{
    static QDomDocument doc; // keeps the element alive for the caller
    doc = QDomDocument();
    doc.setContent(ReadAll(fileName));
    QDomElement e = doc.documentElement();
    for (const QString& name : path.split('/'))
        e = e.firstChildElement(name);
    return e;
}

struct XmlTables : ::testing::Test {
    QTemporaryDir dir;
    QString file;
    TMemTable t{"TAPKTranslate"};

    void SetUp() override
    {
        file = dir.filePath("Bellwyn.xml");
        SetLogFolder(dir.path());
        TAppEnv::SetNow(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30, 5)));
        t.AddField("XTCKd", TFieldType::String, 20);
        t.AddField("Datum", TFieldType::Date);
        t.AddField("Betrag", TFieldType::Float);
        t.AddField("DatevKonto", TFieldType::LargeInt);
        t.AddField("Aktiv", TFieldType::Boolean);
        TFieldDef calc;
        calc.Name = "Anzeige";
        calc.Kind = TFieldKind::Calculated;
        calc.Calc = [](const TMemRecord& r) { return QVariant(r.AsString("XTCKd") + "*"); };
        t.AddField(calc);
        t.CreateTable();
        auto mark = [](TMemTable& table) {
            if (table.Tag() != -1)
                table.SetTag(1);
        };
        t.OnAfterPost = mark;
        t.OnAfterDelete = mark;
    }
    void TearDown() override
    {
        SetXmlTablesDebug(false);
        SetLogFolder(QString());
        TAppEnv::Reset();
    }

    void Add(const QString& kd, const QString& date, const QString& amount, qint64 account)
    {
        t.Append();
        t.FieldByName("XTCKd").SetAsString(kd);
        t.FieldByName("Datum").SetAsString(date);
        t.FieldByName("Betrag").SetAsString(amount);
        t.FieldByName("DatevKonto").SetAsInteger(account);
        t.FieldByName("Aktiv").SetAsBoolean(true);
        t.Post();
    }

    QString Log() const { return QString::fromUtf8(ReadAll(dir.filePath("log.txt"))); }
};

} // namespace

TEST_F(XmlTables, SavesRowsWithoutEmptyFieldsAndLoadsThemBack)
{
    Add("K1", "28.02.2023", "-12,5", 10000);
    Add("", "01.03.2023", "0,25", 10001);
    Add("K3", "", "7", 10002);
    ASSERT_EQ(t.Tag(), 1);
    ASSERT_TRUE(SaveTableToXml(file, t, "Client01"));
    EXPECT_EQ(t.Tag(), 0);

    const QDomElement table = ElementAt(file, "Client01/TAPKTranslate");
    ASSERT_FALSE(table.isNull());
    EXPECT_EQ(table.attribute("count"), "3");
    const QDomElement row1 = table.firstChildElement("row1");
    const QDomElement row2 = table.firstChildElement("row2");
    const QDomElement row3 = table.firstChildElement("row3");
    ASSERT_FALSE(row3.isNull());
    EXPECT_EQ(row1.attribute("XTCKd"), "K1");
    EXPECT_EQ(row1.attribute("Datum"), "28.02.2023");
    EXPECT_EQ(row1.attribute("Betrag"), "-12,5");
    EXPECT_EQ(row1.attribute("DatevKonto"), "10000");
    EXPECT_EQ(row1.attribute("Aktiv"), "True");
    EXPECT_FALSE(row1.hasAttribute("Anzeige")); // calculated fields are not stored
    EXPECT_FALSE(row2.hasAttribute("XTCKd"));
    EXPECT_FALSE(row3.hasAttribute("Datum"));

    TMemTable back("TAPKTranslate");
    for (int i = 0; i < t.FieldCount(); ++i)
        back.AddField(t.FieldDef(i));
    EXPECT_EQ(LoadTableFromXml(file, back, "Client01"), 3);
    EXPECT_EQ(back.Tag(), 0);
    ASSERT_EQ(back.RecordCount(), 3);
    back.First();
    EXPECT_EQ(back.FieldByName("Datum").AsDate(), QDate(2023, 2, 28));
    EXPECT_DOUBLE_EQ(back.FieldByName("Betrag").AsFloat(), -12.5);
    EXPECT_EQ(back.FieldByName("DatevKonto").AsLargeInt(), 10000);
    EXPECT_EQ(back.FieldByName("Anzeige").AsString(), "K1*");
    back.Next();
    EXPECT_TRUE(back.FieldByName("XTCKd").IsNull());
    back.Next();
    EXPECT_TRUE(back.FieldByName("Datum").IsNull());

    // Loading appends to the rows already there.
    EXPECT_EQ(LoadTableFromXml(file, back, "Client01"), 3);
    EXPECT_EQ(back.RecordCount(), 6);
    // Another group or a missing file gives nothing.
    EXPECT_EQ(LoadTableFromXml(file, back, "Client02"), 0);
    EXPECT_EQ(LoadTableFromXml(dir.filePath("fehlt.xml"), back, "Client01"), 0);
    EXPECT_EQ(back.RecordCount(), 6);
}

TEST_F(XmlTables, ChangeMarkDecidesWhetherTheFileIsWritten)
{
    Add("K1", "", "", 1);
    Add("K2", "", "", 2);
    Add("K3", "", "", 3);
    ASSERT_TRUE(SaveTableToXml(file, t, "Client01"));
    const QByteArray saved = ReadAll(file);
    const QDateTime written = QFileInfo(file).lastModified();

    // Mark 0: nothing is written even though the rows differ.
    t.SetTag(-1);
    t.First();
    t.Delete();
    t.SetTag(0);
    EXPECT_TRUE(SaveTableToXml(file, t, "Client01"));
    EXPECT_EQ(ReadAll(file), saved);
    EXPECT_EQ(QFileInfo(file).lastModified(), written);

    // Mark 1: the old rows go first, so the deleted row disappears.
    t.SetTag(1);
    ASSERT_TRUE(SaveTableToXml(file, t, "Client01"));
    const QDomElement table = ElementAt(file, "Client01/TAPKTranslate");
    EXPECT_EQ(table.attribute("count"), "2");
    EXPECT_EQ(table.firstChildElement("row1").attribute("XTCKd"), "K2");
    EXPECT_TRUE(table.firstChildElement("row3").isNull());
    EXPECT_EQ(t.Tag(), 0);
}

TEST_F(XmlTables, SaveKeepsOtherContentHonoursFilterSkipFieldBackupAndDebug)
{
    {
        TXMLConfig cfg(file);
        cfg.SetValue("Client01/STAMMDATEN/Showhelp/Value", QString("True"));
        ASSERT_TRUE(cfg.Flush());
    }
    const QByteArray before = ReadAll(file);
    Add("K1", "", "", 1);
    Add("K2", "", "", 2);
    t.SetOnFilterRecord([](const TMemRecord& r) { return r.AsString("XTCKd") == "K1"; });
    t.SetFiltered(true);
    SetXmlTablesDebug(true);
    ASSERT_TRUE(SaveTableToXml(file, t, "Client01/", true, false, false, "DatevKonto"));

    EXPECT_FALSE(t.Filtered()); // switched off for good
    const QDomElement table = ElementAt(file, "Client01/TAPKTranslate");
    EXPECT_EQ(table.attribute("count"), "2");
    EXPECT_FALSE(table.firstChildElement("row1").hasAttribute("DatevKonto"));
    TXMLConfig cfg(file);
    EXPECT_EQ(cfg.GetValue("Client01/STAMMDATEN/Showhelp/Value", QString()), "True");

    const QString backup = file + "15-03-2024_10-20-30-05";
    EXPECT_EQ(ReadAll(backup), before);
    EXPECT_TRUE(Log().contains(file + " <Client01/TAPKTranslate/row2/XTCKd><K2>")) << Log().toStdString();
}

TEST_F(XmlTables, CreatesTheFileWhenAsked)
{
    t.SetTag(0);
    ASSERT_TRUE(SaveTableToXml(file, t, "Client01", false, false, true));
    EXPECT_EQ(ReadAll(file),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<CONFIG>\r\n<Client01>\r\n</Client01>\r\n</CONFIG>\r\n");
}

TEST_F(XmlTables, StoredDates)
{
    struct Case {
        QString text;
        QDate expected;
        bool message;
    };
    const Case cases[] = {
        {"28.02.2023", QDate(2023, 2, 28), false},
        {"02/28/2023", QDate(2023, 2, 28), false},
        {"2023-02-28", QDate(), true},
        {"1.1.2023", QDate(), false},
        {"28.13.2023", QDate(), true}, // impossible month: told like an unknown form
        {"28.02.yyyy", QDate(), false},
        {"xx.02.2023", QDate(2023, 2, 1), false},
    };
    for (const Case& c : cases) {
        TUserMessages notices;
        WriteAll(file, "<CONFIG><Client01><TAPKTranslate count=\"1\"><row1 XTCKd=\"K\" Datum=\"" + c.text.toUtf8()
                           + "\"/></TAPKTranslate></Client01></CONFIG>");
        t.EmptyTable();
        EXPECT_EQ(LoadTableFromXml(file, t, "Client01", nullptr, &notices), 1);
        t.First();
        EXPECT_EQ(t.FieldByName("Datum").AsDate(), c.expected) << c.text.toStdString();
        EXPECT_EQ(t.FieldByName("XTCKd").AsString(), "K");
        ASSERT_EQ(notices.size(), c.message ? 1 : 0) << c.text.toStdString();
        if (c.message) {
            EXPECT_EQ(notices[0].Caption, "Konfiguration");
            EXPECT_EQ(notices[0].Type, TMsgDlgType::Error);
            EXPECT_EQ(notices[0].Buttons, QStringList{"OK"});
            EXPECT_EQ(notices[0].Text, "In der Datei\n" + file + "\nTabelle:TAPKTranslate\n"
                                                   "wurde ein inkorrektes Datum:" + c.text + "\ngefunden!");
        }
    }
}

TEST_F(XmlTables, UnknownAttributeIsSkippedAndTheMarkRestored)
{
    WriteAll(file, "<CONFIG><Client01><TAPKTranslate count=\"3\">"
                   "<row1 XTCKd=\"K1\"/>"
                   "<row2 XTCKd=\"K2\" Alt=\"x\" DatevKonto=\"12\"/>"
                   "<row3 XTCKd=\"K3\" Betrag=\"kein Betrag\" Anzeige=\"y\"/>"
                   "</TAPKTranslate></Client01></CONFIG>");
    EXPECT_EQ(LoadTableFromXml(file, t, "Client01"), 3);
    EXPECT_EQ(t.Tag(), 0);
    ASSERT_EQ(t.RecordCount(), 3);
    t.SetRecNo(2);
    EXPECT_EQ(t.FieldByName("DatevKonto").AsInteger(), 12);
    t.SetRecNo(3);
    EXPECT_EQ(t.FieldByName("XTCKd").AsString(), "K3");
    EXPECT_TRUE(t.FieldByName("Betrag").IsNull());
    EXPECT_TRUE(Log().contains("<Alt>")) << Log().toStdString();
    EXPECT_TRUE(Log().contains("<kein Betrag>")) << Log().toStdString();

    // Later edits are saved.
    t.Edit();
    t.FieldByName("XTCKd").SetAsString("K3neu");
    t.Post();
    EXPECT_EQ(t.Tag(), 1);
    ASSERT_TRUE(SaveTableToXml(file, t, "Client01"));
    EXPECT_EQ(ElementAt(file, "Client01/TAPKTranslate/row3").attribute("XTCKd"), "K3neu");
    EXPECT_FALSE(ElementAt(file, "Client01/TAPKTranslate/row2").hasAttribute("Alt"));
}

TEST_F(XmlTables, BrokenFileIsReportedAndNothingApplied)
{
    const QByteArray broken = "<CONFIG><Client01><TAPKTranslate count=\"1\"><row1 XTCKd=\"K1\"/></Client01>";
    WriteAll(file, broken);
    QString error;
    EXPECT_EQ(LoadTableFromXml(file, t, "Client01", &error), -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.Tag(), 0);

    Add("K9", "", "", 9);
    error.clear();
    EXPECT_FALSE(SaveTableToXml(file, t, "Client01", false, false, false, QString(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(file), broken);
    EXPECT_EQ(t.Tag(), 1);
    EXPECT_TRUE(Log().contains("kann nicht gelesen werden"));

    const TXmlRowsResult r = LoadXmlRowsWithKey(file, t, "Client01", true);
    EXPECT_TRUE(r.Error);
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(ReadAll(file), broken);
    error.clear();
    EXPECT_EQ(ReadXmlTableRows(file, t, "Client01", &error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(t.RecordCount(), 1);
    const TXmlTableRowCounts counts = ReadTableRowCounts(file, "Client01");
    EXPECT_EQ(counts.PKTranslate, 0);
}

TEST_F(XmlTables, WriteFailureKeepsTheMark)
{
    WriteAll(dir.filePath("datei"), "x");
    const QString impossible = dir.filePath("datei/Bellwyn.xml"); // its folder is a file
    Add("K1", "", "", 1);
    QString error;
    EXPECT_FALSE(SaveTableToXml(impossible, t, "Client01", false, false, false, QString(), &error));
    EXPECT_EQ(t.Tag(), 1);
    EXPECT_TRUE(Log().contains("kann nicht geschrieben werden"));
    EXPECT_FALSE(WriteXmlRows(impossible, t, "Globals"));
    EXPECT_EQ(t.Tag(), 1);
}

TEST_F(XmlTables, AnEditPostedWhileTheRowsAreWrittenKeepsItsMark)
{
    Add("K1", "", "", 1);
    Add("K2", "", "", 2);
    // Pending messages run between the rows: this one edits the table meanwhile.
    QTimer::singleShot(0, [this] {
        t.Last();
        t.Edit();
        t.FieldByName("DatevKonto").SetAsInteger(22);
        t.Post();
    });
    ASSERT_TRUE(SaveTableToXml(file, t, "Client01", false, true));
    EXPECT_EQ(t.Tag(), 1) << "the edit must be written next time";
    ASSERT_TRUE(SaveTableToXml(file, t, "Client01", false, true));
    EXPECT_EQ(ElementAt(file, "Client01/TAPKTranslate/row2").attribute("DatevKonto"), "22");
}

TEST_F(XmlTables, CharactersXmlCannotHoldAreWrittenAsSpacesAndLoggedOnce)
{
    Add(QString("AB"), "", "", 1);
    Add(QString("C") + QChar(0x1B) + "D", "", "", 2);
    ASSERT_TRUE(SaveTableToXml(file, t, "Client01", false, false));
    EXPECT_EQ(Log().count("durch Leerzeichen ersetzt"), 1) << Log().toStdString();
    // The log names the character by its code, never the character itself.
    EXPECT_TRUE(Log().contains("(U+000B, U+001B)")) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QChar(0x0B)) || Log().contains(QChar(0x1B)));
    ClearDataset(&t);
    QString error;
    ASSERT_EQ(LoadTableFromXml(file, t, "Client01", &error), 2) << error.toStdString();
    t.First();
    EXPECT_EQ(t.FieldByName("XTCKd").AsString(), "A B");
    t.Next();
    EXPECT_EQ(t.FieldByName("XTCKd").AsString(), "C D");
}

TEST_F(XmlTables, ReadXmlTableRowsByCount)
{
    TMemTable cur("TACurrency");
    cur.AddField("Waehrung", TFieldType::String, 5);
    cur.AddField("Kurs", TFieldType::Float);
    cur.AddField("Zeit", TFieldType::Integer);
    cur.AddField("Stand", TFieldType::DateTime);
    cur.AddField("NKEYA", TFieldType::Integer);
    cur.AddField("XNKEY", TFieldType::LargeInt);
    WriteAll(file, "<CONFIG><global><TACurrency count=\"3\">"
                   "<row1 Waehrung=\"USD\" Kurs=\"1,0845\" Zeit=\"24290\" Stand=\"1.2.2024\" NKEYA=\"7\" XNKEY=\"3\"/>"
                   "<row2 Waehrung=\"CHF\" Zeit=\"abc\" Stand=\"01.02.2024 13:14:15\" NKEYA=\"2\" XNKEY=\"11\"/>"
                   "<row3 Waehrung=\"GBP\"/>"
                   "<row4 Waehrung=\"PLN\"/>"
                   "</TACurrency></global></CONFIG>");
    TUserMessages notices;
    EXPECT_EQ(ReadXmlTableRows(file, cur, "global", nullptr, &notices), 11);
    EXPECT_EQ(cur.Tag(), 1);
    ASSERT_EQ(cur.RecordCount(), 3); // by the count, not the elements
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].Text, "Amazon Einlesefehler:\nFeld:Zeit\nInhalt:abc");
    cur.First();
    EXPECT_DOUBLE_EQ(cur.FieldByName("Kurs").AsFloat(), 1.0845);
    EXPECT_EQ(cur.FieldByName("Stand").AsDateTime(), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    cur.Next();
    EXPECT_TRUE(cur.FieldByName("Zeit").IsNull());
    EXPECT_EQ(cur.FieldByName("Stand").AsDateTime(), QDateTime(QDate(2024, 2, 1), QTime(13, 14, 15)));
    EXPECT_EQ(cur.FieldByName("Waehrung").AsString(), "CHF");
}

TEST_F(XmlTables, RowsWithKeyRoundTrip)
{
    TMemTable v("Version");
    v.AddField("VID", TFieldType::Integer);
    v.AddField("NKEY", TFieldType::Integer);
    v.AddField("Text", TFieldType::String, 100);
    v.AddField("Datum", TFieldType::Date);
    v.CreateTable();
    for (int i = 1; i <= 3; ++i) {
        v.Append();
        v.FieldByName("VID").SetAsInteger(i);
        v.FieldByName("NKEY").SetAsInteger(10 * i);
        v.FieldByName("Text").SetAsString(i == 2 ? QString() : "Änderung <" + QString::number(i) + ">");
        v.FieldByName("Datum").SetAsDate(QDate(2024, 1, i));
        v.Post();
    }
    v.SetTag(0);
    EXPECT_TRUE(WriteXmlRows(file, v, "ChangeLog"));
    EXPECT_FALSE(QFileInfo::exists(file)); // mark 0: nothing written
    v.SetTag(1);
    ASSERT_TRUE(WriteXmlRows(file, v, "ChangeLog"));
    EXPECT_EQ(v.Tag(), 0);
    EXPECT_EQ(ElementAt(file, "ChangeLog/Version").attribute("count"), "3");
    EXPECT_EQ(ElementAt(file, "ChangeLog/Version/row1").attribute("Datum"), "01.01.2024");

    TMemTable back("Version");
    for (int i = 0; i < v.FieldCount(); ++i)
        back.AddField(v.FieldDef(i));
    back.CreateTable();
    back.Append();
    back.FieldByName("VID").SetAsInteger(99);
    back.Post();
    const TXmlRowsResult r = LoadXmlRowsWithKey(file, back, "ChangeLog", false);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.MaxKey, 30);
    EXPECT_EQ(back.Tag(), 1);
    ASSERT_EQ(back.RecordCount(), 3); // replaced, not appended
    back.First();
    EXPECT_EQ(back.FieldByName("Text").AsString(), "Änderung <1>");
    EXPECT_EQ(back.FieldByName("Datum").AsDate(), QDate(2024, 1, 1));
    back.Next();
    EXPECT_TRUE(back.FieldByName("Text").IsNull());

    // deleteAfter removes the stored rows; a closed table is created.
    TMemTable closed("Version");
    for (int i = 0; i < v.FieldCount(); ++i)
        closed.AddField(v.FieldDef(i));
    EXPECT_EQ(LoadXmlRowsWithKey(file, closed, "ChangeLog", true).MaxKey, 30);
    EXPECT_TRUE(closed.Active());
    EXPECT_EQ(closed.RecordCount(), 3);
    EXPECT_TRUE(ElementAt(file, "ChangeLog/Version").isNull());
}

TEST_F(XmlTables, ClearDatasetAndRowCounts)
{
    Add("K1", "", "", 1);
    Add("K2", "", "", 2);
    t.SetOnFilterRecord([](const TMemRecord&) { return false; });
    t.SetFiltered(true);
    ClearDataset(&t);
    EXPECT_FALSE(t.Active());
    EXPECT_FALSE(t.Filtered());
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    ClearDataset(nullptr);

    EXPECT_EQ(ReadTableRowCounts(dir.filePath("fehlt.xml"), "Client01").PKTranslate, 0);
    WriteAll(file, "<CONFIG><Client01><STAMMDATEN/></Client01></CONFIG>");
    TXmlTableRowCounts none = ReadTableRowCounts(file, "Client01");
    EXPECT_EQ(none.PKTranslate + none.PPLedger + none.BillFilter, 0);
    WriteAll(file, "<CONFIG><Client01><TAPKTranslate count=\"4\"/><TAPPLedger count=\"2\"/>"
                   "<TABillFilter count=\"1\"/></Client01></CONFIG>");
    const TXmlTableRowCounts c = ReadTableRowCounts(file, "Client01");
    EXPECT_EQ(c.PKTranslate, 4);
    EXPECT_EQ(c.PPLedger, 2);
    EXPECT_EQ(c.BillFilter, 1);
}

TEST(XmlTablesText, BackupTimestamp)
{
    EXPECT_EQ(BackupTimestamp(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 5))), "05-03-2024_07-08-09-05");
    EXPECT_EQ(BackupTimestamp(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 123))), "31-12-2024_23-59-59-123");
}

TEST_F(XmlTables, UnnamedTableNeverReplacesTheGroup)
{
    {
        TXMLConfig cfg(file);
        cfg.SetValue("Client01/STAMMDATEN/Showhelp/Value", QString("True"));
        ASSERT_TRUE(cfg.Flush());
    }
    const QByteArray before = ReadAll(file);
    TMemTable unnamed;
    unnamed.AddField("A", TFieldType::String);
    unnamed.CreateTable();
    unnamed.Append();
    unnamed.FieldByName("A").SetAsString("x");
    unnamed.Post();
    unnamed.SetTag(1);
    EXPECT_FALSE(SaveTableToXml(file, unnamed, "Client01"));
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(unnamed.Tag(), 1);
    EXPECT_EQ(LoadTableFromXml(file, unnamed, "Client01"), 0);
}
