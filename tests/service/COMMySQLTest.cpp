/*
 * Tests the client that sends statements and actions to the web service in HTTP header lines and
 * reads its XML answers into tables and answer records. TServiceFixture runs a local HTTPS server
 * that records each request and answers through a handler that the tests swap, and it provides a
 * scripted prompt and a log. Each test sets the handler, makes a client with the fixture's
 * messages, calls one method and checks the recorded requests, the resulting rows, the prompts
 * shown and the log. The endpoint settings changed through SetServiceEndpoint set the time-outs,
 * size caps and the delay before cancelling is offered.
 */
#include "service/COMMySQL.h"
#include "base/CodePage.h"
#include "base/MemTable.h"
#include "base/Progress.h"

#include "ServiceFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <openssl/evp.h>

namespace {
// Versions gets its fields in SetUp, so every test starts with an empty table of the expected
// layout.
class ServiceClientTest : public ::testing::Test
{
protected:
    TServiceFixture F;
    TMemTable Versions;
    void SetUp() override { DefineVersionFields(Versions); }

    // One version row as the service lists it. VR_Product is 31, the product every test asks for.
    QString VersionItem(int id, int main, int sub, int version, const QString& date = "2024-03-01 10:00:00")
    {
        return Item({{"VR_ID", QString::number(id)},
                     {"VR_Main", QString::number(main)},
                     {"VR_Sub", QString::number(sub)},
                     {"VR_Version", QString::number(version)},
                     {"VR_Date", date},
                     {"VR_Product", "31"}});
    }
    // One change row joined to its version. VR_Sub is the version number and VR_Main is 1, so the
    // name of version 13 becomes "1.13.00".
    QString ChangeItem(int version, const QString& title, const QString& text, const QString& type,
                       const QString& link = QString())
    {
        return Item({{"RCPV_Product", "31"},
                     {"RCPV_Version", QString::number(version)},
                     {"CH_Text", text},
                     {"CH_Titel", title},
                     {"CH_Link", link},
                     {"CH_Date", "2024-02-27 08:00:00"},
                     {"CH_Type", type},
                     {"VR_Main", "1"},
                     {"VR_Sub", QString::number(version)},
                     {"VR_Version", "0"},
                     {"VR_Date", "2024-03-01"},
                     {"VR_Product", "31"}});
    }
    // Every request gets the same status and body, answered at once and in full, unlike the
    // handlers below that hold the answer back, trickle it or leave out its length.
    void Answer(const QByteArray& body, int status = 200)
    {
        F.Server.Handler = [body, status](const THttpRequest&) { return THttpResponse{status, body, {}, false, -1}; };
    }
    QString TextOf(int vid)
    {
        // A missing row fails the test here; Text is then read from whatever row is current.
        EXPECT_TRUE(Versions.Locate("VID", {vid}));
        return Versions.FieldByName("Text").AsString();
    }
};

QByteArray AesHex(const QByteArray& key, QByteArray plain)
{
    // Zero bytes pad the text to whole 16-byte blocks, so "OK" becomes one block, encrypted to 16
    // bytes and 32 hex digits.
    while (plain.size() % 16)
        plain.append('\0');
    // The buffer has one block to spare. With padding off and whole blocks, EVP_EncryptUpdate
    // writes all the output, so no final call is needed and out.left(n) is the ciphertext.
    QByteArray out(plain.size() + 16, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out.left(n).toHex();
}
}

TEST_F(ServiceClientTest, RequestCarriesItsHeaderLinesAuthenticationAndAFreshId)
{
    Answer(ServiceAnswer("CHANGE", ""));
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    QByteArray body;
    // The statement holds a CRLF, a lone CR and a lone LF. The header is expected to carry them as
    // "<br>", "#13" and "#10", since a header line cannot hold line breaks.
    EXPECT_EQ(client.Request(client.RequestURL(), body, "read", "select a\r\nfrom b\rwhere c\nend", "CHANGE", "", true),
              200);
    EXPECT_EQ(client.Request(client.RequestURL(), body, "update", "x", "", "ITEM", false), 200);
    ASSERT_EQ(F.Server.Requests.size(), 2);
    const THttpRequest& r = F.Server.Requests[0];
    EXPECT_EQ(r.Method, "GET");
    // The target carries a braced GUID in upper-case hex as PARAMETER, percent-encoded, so it is
    // decoded before matching.
    const QRegularExpression target("^/bellwyn/fibuchanges\\.php\\?PARAMETER=\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$");
    EXPECT_TRUE(target.match(QUrl::fromPercentEncoding(r.Target)).hasMatch()) << r.Target.constData();
    EXPECT_NE(r.Target, F.Server.Requests[1].Target) << "every request has an id of its own";
    EXPECT_EQ(r.Header("Zelkaction"), "read");
    EXPECT_EQ(r.Header("Zelksql"), "select a<br>from b#13where c#10end");
    EXPECT_EQ(r.Header("Zelktag"), "CHANGE");
    // An empty tag or subtag sends no header line at all, not an empty one.
    EXPECT_FALSE(r.HasHeader("Zelksubtag")) << "an empty value sends no header line";
    EXPECT_FALSE(r.HasHeader("ZelkAddInfo"));
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                    .match(QString::fromLatin1(r.Header("Zelkguid")))
                    .hasMatch());
    // Every request carries basic authentication, built as Base64 of the configured user and
    // password.
    EXPECT_EQ(r.Header("Authorization"), "Basic " + QByteArray("Kqpa8LMv31!hwob:mocue42!tXQ&bvaj!").toBase64());
    EXPECT_FALSE(F.Server.Requests[1].HasHeader("Zelktag"));
    EXPECT_EQ(F.Server.Requests[1].Header("Zelksubtag"), "ITEM");
    EXPECT_TRUE(F.Prompt->Calls().isEmpty());
}

TEST_F(ServiceClientTest, VersionsAnswerGivesOneRowPerVersionHoweverOftenItIsRead)
{
    Answer(ServiceAnswer("VERSION", VersionItem(12, 1, 3, 7) + VersionItem(13, 1, 4, 0) + "<OTHER>x</OTHER>"));
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    ASSERT_TRUE(client.ReadVersions(31, QDate(2023, 1, 2), Versions));
    // The second read must not add rows; the count stays at 2.
    ASSERT_TRUE(client.ReadVersions(31, QDate(2023, 1, 2), Versions));
    EXPECT_EQ(F.TServiceFixture::Statement(F.Server.Requests[0]),
              "Select * from Version where (VR_Date >= '2023-01-02') and (VR_Product = 31)");
    EXPECT_EQ(F.Server.Requests[0].Header("Zelktag"), "VERSION");
    ASSERT_EQ(Versions.RecordCount(), 2);
    Versions.First();
    // Each VID is the negative of VR_ID, and the newer version comes first.
    EXPECT_EQ(Versions.FieldByName("VID").AsInteger(), -13) << "newest first";
    Versions.Next();
    EXPECT_EQ(Versions.FieldByName("VID").AsInteger(), -12);
    // Main 1, sub 3 and version 7 give "1.03.07", with sub and version in two digits each.
    EXPECT_EQ(Versions.FieldByName("Name").AsString(), "1.03.07");
    EXPECT_EQ(Versions.FieldByName("Datum").AsDate(), QDate(2024, 3, 1));
    EXPECT_EQ(Versions.FieldByName("Product").AsInteger(), 31);
}

TEST_F(ServiceClientTest, ChangesAreJoinedPerVersionEscapedAndReplacedOnAReread)
{
    // The title, text and link hold markup and an ampersand, and the second link is a script
    // address. Types 1, 2 and 7 test known and unknown change types.
    Answer(ServiceAnswer("CHANGE", ChangeItem(12, "Neu <b>", "Zeile 1\nZeile 2 & mehr", "1", "https://wiki.example/x?a=1&b=2")
                                       + ChangeItem(12, "Fehler", "<script>alert(1)</script>", "2",
                                                    "javascript:alert(1)")
                                       + ChangeItem(13, "Anders", "Text", "7")));
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    ASSERT_TRUE(client.ReadChanges(31, QDate(2023, 1, 2), Versions));
    ASSERT_TRUE(client.ReadChanges(31, QDate(2023, 1, 2), Versions));
    EXPECT_EQ(F.TServiceFixture::Statement(F.Server.Requests[0]),
              "select * from Changes join RelChangeProductVersion on (RCPV_Change = CH_ID) and (RCPV_Product = 31)"
              "  join Version on (VR_ID = RCPV_Version)  where (CH_Date >= '2023-01-02')  order by RCPV_Version, CH_ID");

    const QString first = TextOf(-12);
    // The two changes of version 12 are separated by one "<hr>". Reading again replaces the text
    // instead of appending to it.
    EXPECT_EQ(first.count("<hr>"), 1) << "two blocks, read twice, still two blocks";
    // The title and text are HTML-escaped, new lines become "<br>", and the "&" in the link
    // becomes "&amp;".
    EXPECT_TRUE(first.startsWith("<table border=\"0\"><tr><td>&Auml;nderung vom: 27.02.2024</td>"
                                 "<td style=\"background-color:#ACFA58;\">neue Funktion</td>"
                                 "<td style=\"background-color:#0099FF;\"><a href=\"https://wiki.example/x?a=1&amp;b=2\" "
                                 "target=\"_blank\">(siehe Wiki)</a></td></tr></table><br>"
                                 "<strong>Neu &lt;b&gt;</strong><br><br>Zeile 1<br>Zeile 2 &amp; mehr<hr>"))
        << first.toStdString();
    EXPECT_TRUE(first.contains("<td style=\"background-color:#FFFF00;\">Bug Fix</td><td></td>"))
        << "a link that is no web address stays text";
    EXPECT_TRUE(first.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE(first.contains("javascript:"));
    const QString second = TextOf(-13);
    // Type 7 has no label in this version and gets the generic text with an empty link cell.
    EXPECT_TRUE(second.contains("in dieser Version noch unbekannter Änderungstyp"));
    EXPECT_TRUE(second.contains("<td></td></tr>"));
    EXPECT_EQ(Versions.FieldByName("Name").AsString(), "1.13.00");
}

TEST_F(ServiceClientTest, EncodedAnswersAreDecoded)
{
    const QByteArray key = ServiceEndpoint().AESKey;
    const QString hexName = QString::fromLatin1(QByteArray("Stra\xC3\x3F" "e \xC3\xA4", 10).toHex());
    // crypt="1" in the answer's header marks INFO and PATH as AES-encrypted hex under the
    // endpoint's key.
    Answer(ServiceAnswer("UPDATE",
                         "<INFO>" + QString::fromLatin1(AesHex(key, "OK")) + "</INFO><PATH>"
                             + QString::fromLatin1(AesHex(key, "  Bellwyn ")) + "</PATH><FILE>" + hexName
                             + "</FILE>",
                         "version=\"1.00\" crypt=\"1\""));
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    TUpdateAnswer a;
    ASSERT_TRUE(client.QueryUpdate("inst", 31, "10000", a));
    EXPECT_EQ(a.Status, "OK");
    // The decrypted path loses its surrounding spaces.
    EXPECT_EQ(a.Path, "Bellwyn");
    // crypt 2 is plain hexadecimal; here the answer says 1, so the hex text is decrypted instead.
    TCOMMySQL plain;
    plain.Messages = F.Env.Messages;
    EXPECT_EQ(plain.DecodeValue(hexName, 2, true), "Strasse ä");
    // Mode 0 leaves the text as it is apart from trimming spaces, tabs and new lines at both ends.
    EXPECT_EQ(plain.DecodeValue(" \t wert \n", 0, true), "wert");
    EXPECT_EQ(plain.DecodeValue(QString::fromLatin1(QByteArray("M\xFCller").toHex()), 2, false), "Müller");
}

TEST_F(ServiceClientTest, AnswerVersionIsCheckedAndAnotherOneStillRead)
{
    Answer(ServiceAnswer("VERSION", VersionItem(12, 1, 3, 7), "version=\"1.01\""));
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    // Version 1.01 is still read: the mismatch goes to the log without a message.
    ASSERT_TRUE(client.ReadVersions(31, QDate(2023, 1, 2), Versions));
    EXPECT_EQ(Versions.RecordCount(), 1);
    EXPECT_TRUE(F.Prompt->Calls().isEmpty()) << "the reader does not show it";
    EXPECT_TRUE(F.Env.LogText().contains("Unterschiedliche Versionen der Datei fibuchanges.php. Erwartet:1.00 gefunden:1.01"));
    QDomDocument doc;
    doc.setContent(QByteArray("<X version=\"1.10\"/>"));
    bool ok = true;
    // An answer version newer than the expected 1.00 sets ok to false and shows that the program
    // is too old.
    client.CheckResponseHeader(doc.documentElement(), true, ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(F.Prompt->Calls().size(), 1);
    EXPECT_TRUE(F.Prompt->Calls()[0].Text.startsWith("Ihre Programmversion ist zu alt")) << "1.10 is newer than 1.00";
}

TEST_F(ServiceClientTest, ServerErrorsAreShownAndTheRowsStillRead)
{
    // An ERROR element before the rows is shown once under "PHP-Fehler", with its type, statement
    // and error text, and the version row after it is still read.
    Answer(ServiceAnswer("VERSION", "<ERROR><TYP>sql</TYP><TEXT1>select x</TEXT1><TEXT2>syntax</TEXT2></ERROR>"
                                        + VersionItem(12, 1, 3, 7)));
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    ASSERT_TRUE(client.ReadVersions(31, QDate(2023, 1, 2), Versions));
    EXPECT_EQ(Versions.RecordCount(), 1);
    ASSERT_EQ(F.Prompt->Calls().size(), 1);
    EXPECT_EQ(F.Prompt->Calls()[0].Caption, "PHP-Fehler");
    EXPECT_EQ(F.Prompt->Calls()[0].Text, "ACHTUNG: Fehler beim Lesen der Versionen.\n\nFehler-Typ: sql\n\n"
                                         "SQL-Statement:\nselect x\n\nFehler:\nsyntax");
}

TEST_F(ServiceClientTest, SupportCaseEscapesItsValuesAndNeedsTheExactInfoOK)
{
    struct Case {
        QByteArray Answer;
        bool Stored;
    } cases[] = {
        {ServiceAnswer("UPDATE", "<INFO>OK</INFO>"), true},
        {ServiceAnswer("UPDATE", "<INFO>OK </INFO>"), false},
        {ServiceAnswer("UPDATE", "<ERROR><TYP>info</TYP><TEXT1>doppelt</TEXT1></ERROR><INFO>OK</INFO>"), true},
        {"kein XML", false},
    };
    for (const Case& c : cases) {
        Answer(c.Answer);
        TCOMMySQL client;
        client.Messages = F.Env.Messages;
        // The values hold quotes, an ampersand, a backslash and a question mark, so each kind of
        // escaping shows in the statement below.
        EXPECT_EQ(client.SendSupportCase("inst-1", 31, 100, "K1' or '1'='1", "Müller & Söhne", "Eva O'Neil",
                                         "a\\b@example.de", "0221 '12", "Kurz", "Geht's nicht?", 1),
                  c.Stored)
            << c.Answer.constData();
    }
    const QString sql = F.TServiceFixture::Statement(F.Server.Requests[0]);
    // Requests[0] is the first case's request. The customer number keeps its quotes escaped with
    // backslashes, and the email keeps its backslash doubled. The company, contact and text are
    // percent-encoded, while the contact, phone and text lose their apostrophes.
    EXPECT_EQ(sql, "insert into Support (`SU_GUID`, `SU_Product`, `SU_Modul`, `SU_Custno`, `SU_Company`, "
                   "`SU_Contact`, `SU_EMail`, `SU_Phone`, `SU_ShortDesc`, `SU_Text`, `SU_Type`) values ('inst-1', 31, "
                   "100, 'K1\\' or \\'1\\'=\\'1','M%fcller%20%26%20S%f6hne', 'Eva%20ONeil','a\\\\b@example.de'"
                   ",'0221 12','Kurz','Gehts%20nicht%3f',1)");
    EXPECT_EQ(F.Server.Requests[0].Header("Zelkaction"), "write");
    EXPECT_EQ(F.Server.Requests[0].Header("Zelktag"), "UPDATE");
}

// The service reads the percent-encoded texts in the ANSI code page and answers
// in it: a text with umlauts arrives as it was typed, and its echo comes back so.
TEST_F(ServiceClientTest, UmlautsGoToTheServiceAndComeBackInTheAnsiCodePage)
{
    QString received;
    // The handler decodes the fifth value, the company, as the service would, and echoes it in an
    // info error encoded in windows-1252.
    F.Server.Handler = [&received](const THttpRequest& r) {
        // The company is the fifth value of the statement's values.
        const QString sql = TServiceFixture::Statement(r);
        const QStringList values = sql.mid(sql.indexOf(QStringLiteral("values ("))).split(QLatin1Char(','));
        const QByteArray encoded = values.value(4).trimmed().remove(QLatin1Char('\'')).toLatin1();
        received = FromWindows1252(QByteArray::fromPercentEncoding(encoded));
        const QString answer = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?><UPDATE><ERROR>"
                                              "<TYP>info</TYP><TEXT1>Fall für %1 ist schon erfasst</TEXT1></ERROR>"
                                              "<INFO>OK</INFO></UPDATE>")
                                   .arg(received.toHtmlEscaped());
        return THttpResponse{200, ToWindows1252(answer), {}, false, -1};
    };
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    EXPECT_TRUE(client.SendSupportCase("inst-1", 31, 100, "K1", "Müller & Söhne – Bäckerei", "Jürgen", "j@example.de",
                                       "0221", "Kurz", "Größe", 1));
    ASSERT_EQ(F.Server.Requests.size(), 1);
    const QString sql = F.TServiceFixture::Statement(F.Server.Requests[0]);
    // One byte per umlaut; the dash the code page holds as 0x96.
    EXPECT_TRUE(sql.contains(QStringLiteral("'M%fcller%20%26%20S%f6hne%20%96%20B%e4ckerei', 'J%fcrgen'")))
        << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("'Gr%f6%dfe'"))) << sql.toStdString();
    EXPECT_EQ(received, QStringLiteral("Müller & Söhne – Bäckerei"));
    ASSERT_EQ(F.Prompt->Calls().size(), 1);
    // The echo comes back decoded from windows-1252 and is shown once as a warning.
    EXPECT_EQ(F.Prompt->Calls()[0].Text, QStringLiteral("ACHTUNG: Fehler beim Schreiben der Änderungen.\n\nWarnung:\n"
                                                         "Fall für Müller & Söhne – Bäckerei ist schon erfasst"));
}

TEST_F(ServiceClientTest, DatesAndNumbersOfAnswers)
{
    EXPECT_EQ(TCOMMySQL::ParseDate("2023-07-04 09:05:37"), QDateTime(QDate(2023, 7, 4), QTime(9, 5, 37)));
    EXPECT_EQ(TCOMMySQL::ParseDate("2023-07-04"), QDateTime(QDate(2023, 7, 4), QTime(0, 0)));
    // An all-zero date and an empty text give an invalid result and a log line, while impossible
    // or malformed dates throw.
    EXPECT_FALSE(TCOMMySQL::ParseDate("0000-00-00 00:00:00").isValid());
    EXPECT_FALSE(TCOMMySQL::ParseDate("").isValid());
    EXPECT_TRUE(F.Env.LogText().contains("Falsches Datum: 0000-00-00 00:00:00"));
    EXPECT_TRUE(F.Env.LogText().contains("Falsches Datum: <>"));
    EXPECT_THROW(TCOMMySQL::ParseDate("2023-02-30"), EConvertError);
    EXPECT_THROW(TCOMMySQL::ParseDate("2023-0x-01"), EConvertError);
    EXPECT_EQ(TCOMMySQL::ParseInt(" 42 "), 42);
    // ParseInt trims spaces and reads an empty text as 0; text with other characters throws.
    EXPECT_EQ(TCOMMySQL::ParseInt(""), 0);
    EXPECT_THROW(TCOMMySQL::ParseInt("4a"), EConvertError);
    // The year is padded to four digits.
    EXPECT_EQ(TCOMMySQL::DateToSql(QDate(987, 3, 5)), "0987-03-05");
    // BareName keeps only the last part after '/' or '\\', so a path cannot climb out of the
    // target folder, and ".." alone gives an empty name.
    EXPECT_EQ(TCOMMySQL::BareName("../../etc/passwd"), "passwd");
    EXPECT_EQ(TCOMMySQL::BareName("a\\b\\Setup.v1"), "Setup.v1");
    EXPECT_EQ(TCOMMySQL::BareName(".."), "");
}

TEST_F(ServiceClientTest, ProtocolErrorIsShownAndCountsAsFailure)
{
    // A row already in the table shows whether a failed read leaves the table alone.
    Versions.Append();
    Versions.FieldByName("VID").SetAsInteger(-5);
    Versions.Post();
    // A 404 with an HTML body gives one message under "Internet", naming the file, and the log
    // line "TransferChange - Http Error (1000)".
    Answer("<html>Not Found</html>", 404);
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    EXPECT_FALSE(client.ReadVersions(31, QDate(2023, 1, 2), Versions));
    EXPECT_EQ(Versions.RecordCount(), 1) << "the table keeps what it held";
    ASSERT_EQ(F.Prompt->Calls().size(), 1);
    EXPECT_EQ(F.Prompt->Calls()[0].Caption, "Internet");
    EXPECT_TRUE(F.Prompt->Calls()[0].Text.startsWith("Kein Zugriff auf die Datei: " + F.Server.BaseURL()
                                                     + "fibuchanges.php\n"));
    EXPECT_TRUE(F.Env.LogText().contains("TransferChange - Http Error (1000)"));
}

TEST_F(ServiceClientTest, RedirectIsNotFollowed)
{
    F.Server.Handler = [](const THttpRequest&) {
        // The 301 points elsewhere, but only the one request reaches the server, and a single
        // message names the status.
        return THttpResponse{301, "", {{"Location", "https://127.0.0.1:1/elsewhere"}}, false, -1};
    };
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    EXPECT_FALSE(client.ReadVersions(31, QDate(2023, 1, 2), Versions));
    EXPECT_EQ(F.Server.Requests.size(), 1);
    // One failure, one message.
    const QStringList messages = F.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Der Zugriff zur Datei " + F.Server.BaseURL() + "fibuchanges.php ist nicht möglich (301),\n"
                                                                            "da URL weitergeleitet wurde");
}

TEST_F(ServiceClientTest, ServerThatNeverAnswersEndsWithATimeOut)
{
    TServiceEndpoint e = ServiceEndpoint();
    // With a read time-out of 400 ms, a server that never answers must end the read well inside 4
    // seconds, with ETimeout shown.
    e.ReadTimeoutMs = 400;
    SetServiceEndpoint(e);
    F.Server.Handler = [](const THttpRequest&) { return THttpResponse{200, "", {}, true, -1}; };
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(client.ReadVersions(31, QDate(2023, 1, 2), Versions));
    EXPECT_LT(clock.elapsed(), 4000);
    ASSERT_FALSE(F.Prompt->Calls().isEmpty());
    EXPECT_EQ(F.Prompt->Calls()[0].Text, "Fehler beim Zugriff auf das Internet!\nFehler: ETimeout\n"
                                         "Message: Zeitüberschreitung beim Warten auf die Antwort");
}

TEST_F(ServiceClientTest, NoServerMeansNoNetwork)
{
    const quint16 port = F.Server.Port();
    TServiceEndpoint e = ServiceEndpoint();
    // Any port other than the fixture server's will do: 1, or 2 when the server happens to use 1.
    e.BaseURL = QStringLiteral("https://127.0.0.1:%1/bellwyn/").arg(port == 1 ? 2 : 1);
    SetServiceEndpoint(e);
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    EXPECT_FALSE(client.ReadVersions(31, QDate(2023, 1, 2), Versions));
    // One message, not one per layer that saw the failure; the log keeps the rest.
    const QStringList messages = F.Messages();
    ASSERT_EQ(messages.size(), 1) << messages.join("\n---\n").toStdString();
    EXPECT_EQ(messages[0], "Kein Zugriff auf das Internet.\nBitte überprüfen Sie Ihre Netzwerkverbindung.");
    EXPECT_TRUE(F.Env.LogText().contains("Der Zugriff zur URL https://127.0.0.1:"));
    EXPECT_TRUE(F.Env.LogText().contains("TransferChange - Http Error (-100)"));
    // The next request of the same client shows its own failure again.
    TMemTable changes;
    DefineVersionFields(changes);
    // The same client reports its next failure again; the message count goes from 1 to 2.
    EXPECT_FALSE(client.ReadChanges(31, QDate(2023, 1, 2), changes));
    EXPECT_EQ(F.Messages().size(), 2);
}

TEST(ServiceClientCertificate, ServerOfAnotherAuthorityGetsNothing)
{
    // The second argument gives the server a certificate the client does not accept, so the
    // handshake fails before any request is sent.
    TServiceFixture f({}, true);
    f.Server.Handler = [](const THttpRequest&) { return THttpResponse{200, ServiceAnswer("UPDATE", "<INFO>OK</INFO>"), {}, false, -1}; };
    TMemTable versions;
    DefineVersionFields(versions);
    TCOMMySQL client;
    client.Messages = f.Env.Messages;
    EXPECT_FALSE(client.ReadVersions(31, QDate(2023, 1, 2), versions));
    TUpdateAnswer a;
    EXPECT_FALSE(client.QueryUpdate("inst", 31, "10000", a));
    EXPECT_FALSE(client.SendSupportCase("inst", 31, 100, "K1", "", "", "", "", "", "Text", 0));
    // A refused download returns an empty name and leaves no file behind.
    EXPECT_EQ(client.DownloadFile("/x64", "f", f.Env.Docs() + "f.exe", nullptr), "");
    EXPECT_TRUE(f.Server.Requests.isEmpty()) << "nothing is sent to a server that cannot prove who it is";
    EXPECT_FALSE(QFile::exists(f.Env.Docs() + "f.exe"));
    ASSERT_FALSE(f.Prompt->Calls().isEmpty());
    EXPECT_TRUE(f.Prompt->Calls()[0].Text.startsWith("Fehler beim Zugriff auf das Internet!\nFehler: SslHandshakeFailedError"))
        << f.Prompt->Calls()[0].Text.toStdString();
}

namespace {
// The wait window of a request, standing in for the user who presses "Abbrechen" once it is offered.
bool g_cancelOffered = false;
// A progress that counts as cancelled as soon as cancelling is offered, as if the user pressed
// "Abbrechen" at once. g_cancelOffered records that the offer was made at least once.
class TCancellingProgress : public TNullProgress
{
public:
    void SetCancellable(bool on) override
    {
        m_on = on;
        g_cancelOffered = g_cancelOffered || on;
    }
    bool Cancelled() const override { return m_on; }

private:
    bool m_on = false;
};
// Passed as client.NewProgress, so every wait window the client opens is one of these.
std::unique_ptr<IProgress> CancellingProgress(const QString&)
{
    return std::make_unique<TCancellingProgress>();
}
}

TEST_F(ServiceClientTest, SlowOrOversizedAnswersAreRefused)
{
    const QByteArray versions = ServiceAnswer("VERSION", VersionItem(7, 1, 0, 7));
    // Nine MB of spaces before the row pushes the answer past the size cap, whether or not its
    // length is announced.
    const QByteArray huge = ServiceAnswer("VERSION", QString(9 * 1024 * 1024, QLatin1Char(' ')) + VersionItem(7, 1, 0, 7));
    struct Case {
        const char* Name;
        THttpResponse Response;
        QString Shown;
        // The request's deadline: short where it is what ends the request, long where the size
        // check must end it (a loaded machine may take seconds to hand over 9 MB).
        int DeadlineMs;
    } cases[] = {
        // A byte every 50 ms never lets the read time-out strike; the deadline ends it.
        {"trickling", THttpResponse{200, versions, {}, false, -1, 50, false},
         "Fehler beim Zugriff auf das Internet!\nFehler: ETimeout\nMessage: Zeitüberschreitung: der Server hat nicht in 1 "
         "Sekunden geantwortet",
         1500},
        {"too large, announced", THttpResponse{200, huge, {}, false, -1, 0, false},
         "Fehler beim Zugriff auf das Internet!\nFehler: ETooLarge\nMessage: Die Antwort des Servers ist zu groß", 60000},
        {"too large, not announced", THttpResponse{200, huge, {}, false, -1, 0, true},
         "Fehler beim Zugriff auf das Internet!\nFehler: ETooLarge\nMessage: Die Antwort des Servers ist zu groß", 60000},
    };
    for (const Case& c : cases) {
        TServiceEndpoint e = ServiceEndpoint();
        e.RequestDeadlineMs = c.DeadlineMs;
        // Cancelling is offered only after 60 s, so it cannot end any of these cases first.
        e.CancelOfferDelayMs = 60000;
        SetServiceEndpoint(e);
        F.Prompt->Clear();
        Versions.EmptyTable();
        const THttpResponse response = c.Response;
        F.Server.Handler = [response](const THttpRequest&) { return response; };
        TCOMMySQL client;
        client.Messages = F.Env.Messages;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(client.ReadVersions(31, QDate(2023, 1, 2), Versions)) << c.Name;
        // Each case must end within its deadline plus 2.5 s of slack, with no rows read.
        EXPECT_LT(clock.elapsed(), c.DeadlineMs + 2500) << c.Name;
        EXPECT_EQ(Versions.RecordCount(), 0) << c.Name;
        ASSERT_FALSE(F.Prompt->Calls().isEmpty()) << c.Name;
        EXPECT_TRUE(F.Prompt->Calls()[0].Text.startsWith(c.Shown)) << c.Name << ": " << F.Prompt->Calls()[0].Text.toStdString();
    }
    // Within its limits the same client reads the answer.
    F.Prompt->Clear();
    Answer(versions);
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    // A fresh client with the normal answer proves that the limits, not the data, refused the
    // cases above.
    EXPECT_TRUE(client.ReadVersions(31, QDate(2023, 1, 2), Versions));
    EXPECT_EQ(Versions.RecordCount(), 1);
}

TEST_F(ServiceClientTest, WaitOffersAbbrechenAndStopsQuietlyWhenPressed)
{
    TServiceEndpoint e = ServiceEndpoint();
    // Cancelling is offered after 100 ms. The cancelling progress then stops the hanging request
    // at once, without waiting for the read time-out.
    e.CancelOfferDelayMs = 100;
    SetServiceEndpoint(e);
    g_cancelOffered = false;
    F.Server.Handler = [](const THttpRequest&) { return THttpResponse{200, "", {}, true, -1}; };
    TCOMMySQL client;
    client.Messages = F.Env.Messages;
    client.NewProgress = &CancellingProgress;
    QElapsedTimer clock;
    clock.start();
    TUpdateAnswer answer;
    const bool answered = client.QueryUpdate("inst", 31, "10000", answer);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(g_cancelOffered);
    EXPECT_LT(clock.elapsed(), 3000) << "stopped well before the read time-out";
    // The log records the stop with "Zugriff auf das Internet abgebrochen".
    EXPECT_TRUE(F.Prompt->Calls().isEmpty()) << "the user who stopped it is not told of a failure";
    EXPECT_TRUE(F.Env.LogText().contains("Zugriff auf das Internet abgebrochen"));

    // A download offers it on its own progress window.
    TCancellingProgress progress;
    // The download uses the progress it is given, and that progress cancels it; no file remains.
    EXPECT_EQ(client.DownloadFile("/x64", "setup.exe", F.Env.Docs() + "setup.exe", &progress), "");
    EXPECT_TRUE(progress.Cancelled());
    EXPECT_TRUE(F.Prompt->Calls().isEmpty());
    EXPECT_FALSE(QFile::exists(F.Env.Docs() + "setup.exe"));
}

TEST_F(ServiceClientTest, DownloadLargerThanAllowedIsRefusedAndLeavesNoFile)
{
    TServiceEndpoint e = ServiceEndpoint();
    // The download cap is 100000 bytes; 300000 must be refused whether the length is announced or
    // found while reading, and 90000 without a length must pass.
    e.MaxDownloadBytes = 100000;
    SetServiceEndpoint(e);
    const QString target = F.Env.Docs() + "setup.exe";
    struct Case {
        const char* Name;
        QByteArray Body;
        bool NoLength;
        bool Written;
    } cases[] = {
        {"unannounced above the cap", QByteArray(300000, 'x'), true, false},
        {"announced above the cap", QByteArray(300000, 'x'), false, false},
        {"unannounced within the cap", QByteArray(90000, 'x'), true, true},
    };
    for (const Case& c : cases) {
        QFile::remove(target);
        F.Prompt->Clear();
        const Case cc = c;
        F.Server.Handler = [cc](const THttpRequest&) { return THttpResponse{200, cc.Body, {}, false, -1, 0, cc.NoLength}; };
        TCOMMySQL client;
        client.Messages = F.Env.Messages;
        // A download that succeeds returns "http"; a refused one returns an empty text.
        EXPECT_EQ(client.DownloadFile("/x64", "setup.exe", target, nullptr), c.Written ? "http" : "") << c.Name;
        EXPECT_EQ(QFile::exists(target), c.Written) << c.Name;
        // Hidden files are listed too, so a partial file left under another name starting with
        // "setup" would also fail the case.
        EXPECT_EQ(QDir(F.Env.Docs()).entryList({"setup*"}, QDir::Files | QDir::Hidden), c.Written ? QStringList{"setup.exe"} : QStringList{})
            << c.Name << ": no partial file stays behind";
    }
}
