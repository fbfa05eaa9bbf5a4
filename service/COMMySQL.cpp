/*
 * Talks to the program's web service over HTTPS. It reads versions and change notes into a memory
 * table, asks for updates, sends support cases and downloads files. Every call goes through
 * Request or DownloadWithProgress into Transfer, which builds the request from the current
 * endpoint and waits in a local event loop under timers, a size limit and a cancel offer, then
 * records the outcome in a TTransfer. HandleTransportError and ReportHttpStatus turn failures into
 * status codes, log lines and messages; FailureShown, cleared at the start of each call, keeps
 * ReportHttpStatus and ShowAccessProblem quiet once a message was shown. Answers are XML whose
 * header tells how item values are encoded, and DecodeValue undoes that before the answer parsers
 * fill their targets.
 */
#include "service/COMMySQL.h"

#include "base/CodePage.h"
#include "base/FileSetWriter.h"
#include "settings/GloProxy.h"
#include "settings/InstallDefaults.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/Progress.h"
#include "base/Scrambler.h"
#include "base/SortAndText.h"
#include "base/WaitCursor.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace {
QString Tr(const char* text)
{
    return QCoreApplication::translate("uncommysqlpas", text);
}

const QString kInternet = QStringLiteral("Internet");

// A missing URL or an unreadable scrambled password is reported, and the endpoint is still
// returned. An empty BaseURL later fails Transfer's https check.
TServiceEndpoint EndpointFromInstallation()
{
    TServiceEndpoint e;
    const TInstallDefaults& d = InstallDefaults();
    e.BaseURL = d.ServiceURL;
    if (e.BaseURL.isEmpty())
        ReportMissingInstallDefault(QStringLiteral("Service/URL"));
    e.AuthUser = d.ServiceUser;
    if (!d.ServicePassword.isEmpty() && !UnscramblePassword(d.ServicePassword, e.AuthPassword))
        ReportMissingInstallDefault(QStringLiteral("Service/Password"));
    e.AESKey = ServiceKey();
    return e;
}

// RecordOutcome asks this only when no HTTP status of 400 or more came back, so a page the server
// refused never counts as a missing network.
bool IsNetworkUnreachable(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// With braces and in capitals; it serves as the request id in RequestURL.
QString GuidText(const QUuid& id)
{
    return id.toString(QUuid::WithBraces).toUpper();
}

QDomElement FirstChild(const QDomElement& parent, const QString& name)
{
    return parent.firstChildElement(name);
}

// The text of the element's first child node, as it stands.
QString FirstNodeText(const QDomElement& e)
{
    // The text is neither trimmed nor decoded, and an element without children gives empty text.
    const QDomNode n = e.firstChild();
    return n.isNull() ? QString() : n.nodeValue();
}

// Maps a change note's type code to a coloured table cell: "1" is green, while "2" to "4" and any
// unknown code are yellow, each with its own text.
QString TypeCell(const QString& type)
{
    const QString yellow = QStringLiteral("<td style=\"background-color:#FFFF00;\">");
    if (type == QLatin1String("1"))
        return QStringLiteral("<td style=\"background-color:#ACFA58;\">") + Tr("neue Funktion") + QStringLiteral("</td>");
    if (type == QLatin1String("2"))
        return yellow + QStringLiteral("Bug Fix</td>");
    if (type == QLatin1String("3"))
        return yellow + Tr("Änderung beim Zahlungsanbieter") + QStringLiteral("</td>");
    if (type == QLatin1String("4"))
        return yellow + Tr("Änderung in der WaWi / im Shop") + QStringLiteral("</td>");
    return yellow + Tr("in dieser Version noch unbekannter Änderungstyp") + QStringLiteral("</td>");
}

// Text from the service as HTML: escaped, its line ends kept.
QString HtmlText(const QString& text)
{
    // Escaping comes first so the inserted <br> tags stay markup. "\r\n" is replaced before the
    // single characters so it gives one <br>, not two: "a\r\nb\rc" becomes "a<br>b<br>c".
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    html.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    return html;
}

// Parsed strictly; a relative path, a mailto address or text with invalid characters gives no
// link.
bool IsWebLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

// Compares two dotted version texts part by part as numbers.
int CompareVersions(const QString& a, const QString& b)
{
    // Missing or non-numeric parts count as 0, so "1.0" equals "1", and "1.10" is above "1.9"
    // because 10 beats 9. The result is -1, 0 or 1.
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (int i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qlonglong x = i < pa.size() ? pa[i].trimmed().toLongLong() : 0;
        const qlonglong y = i < pb.size() ? pb[i].trimmed().toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Finds the row of a version id or appends one; the table is then in edit or insert.
void EditVersionRow(TMemTable& table, int vid)
{
    // The caller then sets the other fields and must Post.
    if (table.Locate(QStringLiteral("VID"), {vid})) {
        table.Edit();
    } else {
        table.Append();
        table.FieldByName(QStringLiteral("VID")).SetAsInteger(vid);
    }
}

void SortByVID(TMemTable& table)
{
    // Fewer than two rows need no sorting; either way the cursor ends on the first row.
    if (table.RecordCount() > 1)
        SortDatasetAscending(table, QStringLiteral("VID"), 0, table.RecordCount() - 1);
    table.First();
}
}

// ---- endpoint ---------------------------------------------------------------

namespace {
// A function-local static built on first use. While it is empty, every ServiceEndpoint call reads
// the installation defaults anew.
std::optional<TServiceEndpoint>& EndpointOverride()
{
    static std::optional<TServiceEndpoint> e;
    return e;
}
}

TServiceEndpoint ServiceEndpoint()
{
    return EndpointOverride() ? *EndpointOverride() : EndpointFromInstallation();
}

// Applies to every later call in every TCOMMySQL. A client built earlier keeps its copied AuthUser
// and AuthPassword but uses the new URL, limits and key.
void SetServiceEndpoint(const TServiceEndpoint& endpoint)
{
    EndpointOverride() = endpoint;
}

// Later calls read the installation defaults again.
void ResetServiceEndpoint()
{
    EndpointOverride().reset();
}

// Sub and version get two digits: 2, 5 and 7 give "2.05.07".
QString VersionName(int main, int sub, int version)
{
    return QString::asprintf("%d.%02d.%02d", main, sub, version);
}

// ParseVersions and ParseChanges write these fields by name, so a table passed to ReadVersions or
// ReadChanges needs them. Name holds up to 30 characters.
void DefineVersionFields(TMemTable& table)
{
    table.SetName(QStringLiteral("Version"));
    table.AddField(QStringLiteral("VID"), TFieldType::Integer);
    table.AddField(QStringLiteral("Name"), TFieldType::String, 30);
    table.AddField(QStringLiteral("Product"), TFieldType::Integer);
    table.AddField(QStringLiteral("Main"), TFieldType::Integer);
    table.AddField(QStringLiteral("Sub"), TFieldType::Integer);
    table.AddField(QStringLiteral("Version"), TFieldType::Integer);
    table.AddField(QStringLiteral("Datum"), TFieldType::Date);
    // The changes of a version can be long; nothing of them is cut.
    table.AddField(QStringLiteral("Text"), TFieldType::String);
    table.CreateTable();
}

// ---- the client -------------------------------------------------------------

struct TCOMMySQL::TTransfer {
    // 0 when no HTTP answer arrived, for example on a refused connection.
    int HttpStatus = 0;
    // Stays None unless Transfer or RecordOutcome finds a failure; any other kind empties Body.
    TTransportError Kind = TTransportError::None;
    QString ClassName;
    QString Message;
    QByteArray Body;
    // Bytes taken so far. They are checked against the limit and, for Complete, against the
    // announced length.
    qint64 Received = 0;
    // The answer arrived without error and as long as announced.
    bool Complete = false;
    // A download's file was written.
    bool FileWritten = false;
    bool FileError = false;
    // Why the download's file could not be written (file and cause).
    QString FileErrorText;
};

// The authentication is copied from the endpoint now; later endpoint changes don't alter it for
// this client.
TCOMMySQL::TCOMMySQL(const TGloProxy* proxy)
{
    // The client program's fixed identifier, put together from its pieces.
    static const char* const pieces[] = {"5C1E0A7B", "93D2", "4F6A", "B81C", "2E7D94A0F3B6"};
    ClientId = QStringLiteral("%1-%2-%3-%4-%5")
                   .arg(QLatin1String(pieces[0]), QLatin1String(pieces[1]), QLatin1String(pieces[2]),
                        QLatin1String(pieces[3]), QLatin1String(pieces[4]));
    const TServiceEndpoint e = ServiceEndpoint();
    AuthUser = e.AuthUser;
    AuthPassword = e.AuthPassword;
    if (proxy) {
        ProxyHost = proxy->Host;
        ProxyPort = proxy->Port;
        ProxyUser = proxy->User;
        ProxyPassword = proxy->Password;
    }
}

// An empty URL stays empty. Otherwise a trailing slash is ensured so "download" can be appended
// directly.
QString TCOMMySQL::ServiceBaseURL() const
{
    QString base = ServiceEndpoint().BaseURL;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString TCOMMySQL::NewRequestId()
{
    return GuidText(QUuid::createUuid());
}

// Each call makes a new GUID, so every request URL differs.
QString TCOMMySQL::RequestURL() const
{
    return ScriptURL() + QStringLiteral("?PARAMETER=") + NewRequestId();
}

// The statement travels in a header, which can't hold line breaks. "\r\n" is replaced first, then
// a lone CR becomes "#13" and a lone LF "#10", so "a\r\nb\nc" is sent as "a<br>b#10c".
QString TCOMMySQL::EncodeStatement(const QString& sql)
{
    QString s = sql;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    s.replace(QLatin1Char('\r'), QStringLiteral("#13"));
    s.replace(QLatin1Char('\n'), QStringLiteral("#10"));
    return s;
}

// For text inside single quotes. Backslashes are doubled before quotes get theirs; the other order
// would double the quote's new backslash too. "a'b\c" becomes "a\'b\\c".
QString TCOMMySQL::SqlText(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return s;
}

// Keeps the last path part. Control and format characters are dropped, then everything up to the
// last slash or backslash, then each ".." and ":". "C:\tmp/a..b:c.txt" becomes "abc.txt". The
// result may be empty.
QString TCOMMySQL::BareName(const QString& name)
{
    QString s;
    for (const QChar c : name) {
        // Control characters have no place in a file name (line breaks, escapes, bidirectional marks).
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            s += c;
    }
    s = s.trimmed();
    const qsizetype cut = std::max(s.lastIndexOf(QLatin1Char('/')), s.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        s = s.mid(cut + 1);
    s.remove(QStringLiteral(".."));
    s.remove(QLatin1Char(':'));
    return s.trimmed();
}

// The wait for one answer: its timers, what has arrived, and why it ended early.
struct TCOMMySQL::TReplyWait {
    // Transfer owns the reply and the file and outlives the wait.
    TReplyWait(QNetworkReply* reply, QIODevice* file, const TServiceEndpoint& endpoint)
        : Reply(reply), File(file), Endpoint(endpoint),
          // What may arrive at most; a download's limit follows its announced size.
          Limit(file ? endpoint.MaxDownloadBytes : endpoint.MaxAnswerBytes)
    {
        // AskCancelled is not single-shot: once the cancel offer is up, it polls every 100 ms.
        ConnectTimer.setSingleShot(true);
        ReadTimer.setSingleShot(true);
        Deadline.setSingleShot(true);
        OfferCancel.setSingleShot(true);
    }
    bool Download() const { return File != nullptr; }
    int DeadlineMs() const { return Download() ? Endpoint.DownloadDeadlineMs : Endpoint.RequestDeadlineMs; }
    // Stops the answer: it is larger than allowed.
    void Refuse(qint64 size)
    {
        // Refused is set before the abort, so RecordOutcome reports the size and not the abort's
        // own error.
        Refused = Tr("Die Antwort des Servers ist zu groß (%1 Bytes, erlaubt sind %2).").arg(size).arg(Limit);
        Reply->abort();
    }

    QNetworkReply* Reply;
    // A download's file; without one the answer is collected in the body.
    QIODevice* File;
    TServiceEndpoint Endpoint;
    qint64 Limit;
    QEventLoop Loop;
    QTimer ConnectTimer;
    QTimer ReadTimer;
    QTimer Deadline;
    QTimer OfferCancel;
    QTimer AskCancelled;
    // Set by a timeout handler just before it aborts, and read by RecordOutcome.
    QString TimedOut;
    QString Refused;
    bool Cancelled = false;
    QStringList SslErrors;
    // -1 until a header gives a length.
    qint64 Announced = -1;
    std::unique_ptr<IProgress> WaitWindow;
    // Clicks and keys wait until the cancel offer switches this to AllEvents.
    QEventLoop::ProcessEventsFlags LoopFlags = QEventLoop::ExcludeUserInputEvents;
};

namespace {
// An empty host means a direct connection, not the system proxy. Port 0 becomes 8080. User and
// password are trimmed and set only when a user is given.
QNetworkProxy ServiceProxy(const QString& host, qint32 port, const QString& user, const QString& password)
{
    if (host.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, host, quint16(port != 0 ? port : 8080));
    if (!user.isEmpty()) {
        proxy.setUser(user.trimmed());
        proxy.setPassword(password.trimmed());
    }
    return proxy;
}
}

// Requires TLS 1.2 or later and a verified peer, with extra CA certificates from a PEM file if one
// is set. Redirects are not followed, so a 301 reaches the caller as a status; the cache is
// bypassed and HTTP/2 is off. Basic authentication is "user:password" in UTF-8 and Base64, sent
// only with a user. The extra headers come last and replace any earlier ones of the same name.
QNetworkRequest TCOMMySQL::ServiceRequest(const QUrl& target, const QList<QPair<QByteArray, QByteArray>>& headers,
                                          const TServiceEndpoint& ep) const
{
    QNetworkRequest request(target);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!ep.ExtraCAFile.isEmpty())
        ssl.addCaCertificates(ep.ExtraCAFile, QSsl::Pem);
    request.setSslConfiguration(ssl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!AuthUser.isEmpty())
        request.setRawHeader("Authorization",
                             "Basic " + (AuthUser + QLatin1Char(':') + AuthPassword).toUtf8().toBase64());
    for (const auto& h : headers)
        request.setRawHeader(h.first, h.second);
    return request;
}

// Anything other than https with a host is refused before a connection is made, with ClassName
// EInsecureAddress. Cancelled is cleared here and set again only by RecordOutcome.
void TCOMMySQL::Transfer(const QString& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                         TTransfer& t, const QString& localFile)
{
    const TServiceEndpoint ep = ServiceEndpoint();
    Cancelled = false;
    const QUrl target(url);
    if (target.scheme() != QLatin1String("https") || target.host().isEmpty()) {
        t.Kind = TTransportError::Other;
        t.ClassName = QStringLiteral("EInsecureAddress");
        t.Message = Tr("Nur https-Adressen werden verwendet: %1").arg(url);
        return;
    }

    // A download replaces the file only once it is complete on the disk.
    TFileSetWriter files;
    QIODevice* file = nullptr;
    if (!localFile.isEmpty()) {
        file = files.Open(localFile);
        // A file that can't be opened ends the transfer before any request, with FileError set and
        // FileErrorText taken from the writer.
        if (!file) {
            t.FileError = true;
            t.FileErrorText = files.ErrorText();
            return;
        }
    }

    // The manager lives only for this call; its redirect policy matches the request's.
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager.setProxy(ServiceProxy(ProxyHost, ProxyPort, ProxyUser, ProxyPassword));
    QNetworkReply* reply = manager.get(ServiceRequest(target, headers, ep));
    // Qt keeps no more than this of the answer before it is taken.
    reply->setReadBufferSize(256 * 1024);
    TReplyWait wait(reply, file, ep);
    AwaitReply(wait, t);
    RecordOutcome(wait, t);
    // The file is committed only for a complete answer with status 200; any other outcome discards
    // it, and a commit failure leaves FileWritten false with its reason.
    if (file) {
        if (t.Complete && t.HttpStatus == 200) {
            t.FileWritten = files.Commit();
            t.FileErrorText = files.ErrorText();
        } else {
            files.Discard();
        }
    }
    // The reply is deleted once control returns to an event loop, not at the end of this call.
    reply->deleteLater();
}

// Reads everything buffered. A chunk that would pass the limit is dropped whole and the reply is
// refused: with a limit of 1000 and 900 received, a chunk of 200 refuses at 1100. Progress is
// Received as a percentage of ExpectedSize, so 512 of 2048 gives 25.
void TCOMMySQL::TakeArrived(TReplyWait& w, TTransfer& t)
{
    // After an abort the reply is closed and nothing more is read.
    if (!w.Reply->isOpen())
        return;
    const QByteArray chunk = w.Reply->readAll();
    if (chunk.isEmpty())
        return;
    if (t.Received + chunk.size() > w.Limit) {
        w.Refuse(t.Received + chunk.size());
        return;
    }
    t.Received += chunk.size();
    if (w.File)
        w.File->write(chunk);
    else
        t.Body += chunk;
    if (ProgressBar && ExpectedSize > 0)
        ProgressBar->SetPosition(int(qRound64(double(t.Received) / double(ExpectedSize) * 100.0)));
}

// Three limits apply. ConnectTimer runs until the request is sent, then ReadTimer runs between
// chunks and is restarted on each readyRead, while Deadline covers the whole answer. Each one sets
// TimedOut and aborts, which finishes the reply and ends the wait. The loop is the connections'
// context, so they end with the wait.
void TCOMMySQL::WatchTimeouts(TReplyWait& w)
{
    QObject::connect(&w.ConnectTimer, &QTimer::timeout, &w.Loop, [&w] {
        w.TimedOut = Tr("Zeitüberschreitung beim Verbindungsaufbau");
        w.Reply->abort();
    });
    QObject::connect(&w.ReadTimer, &QTimer::timeout, &w.Loop, [&w] {
        w.TimedOut = Tr("Zeitüberschreitung beim Warten auf die Antwort");
        w.Reply->abort();
    });
    QObject::connect(w.Reply, &QNetworkReply::requestSent, &w.Loop, [&w] {
        w.ConnectTimer.stop();
        w.ReadTimer.start(w.Endpoint.ReadTimeoutMs);
    });
    QObject::connect(&w.Deadline, &QTimer::timeout, &w.Loop, [&w] {
        w.TimedOut =
            Tr("Zeitüberschreitung: der Server hat nicht in %1 Sekunden geantwortet").arg(w.DeadlineMs() / 1000);
        w.Reply->abort();
    });
}

// After CancelOfferDelayMs a cancel is offered, on the caller's progress window or else on a wait
// window made here. Quitting the loop lets AwaitReply run it again with AllEvents so the window
// gets clicks. AskCancelled then aborts a reply that is still running once the window reports a
// cancel.
void TCOMMySQL::OfferCancel(TReplyWait& w)
{
    QObject::connect(&w.OfferCancel, &QTimer::timeout, &w.Loop, [this, &w] {
        IProgress* shown = ProgressBar;
        if (!shown) {
            w.WaitWindow = MakeProgress(NewProgress, kInternet);
            w.WaitWindow->SetText(Tr("Warte auf die Antwort des Servers ..."));
            shown = w.WaitWindow.get();
        }
        shown->SetCancellable(true);
        w.AskCancelled.start(100);
        // The window that offers "Abbrechen" must get the user's click.
        w.LoopFlags = QEventLoop::AllEvents;
        w.Loop.quit();
    });
    QObject::connect(&w.AskCancelled, &QTimer::timeout, &w.Loop, [this, &w] {
        IProgress* shown = ProgressBar ? ProgressBar : w.WaitWindow.get();
        if (shown && shown->Cancelled() && !w.Reply->isFinished()) {
            w.Cancelled = true;
            w.Reply->abort();
        }
    });
}

void TCOMMySQL::WatchArrival(TReplyWait& w, TTransfer& t)
{
    // When a length is announced, an answer above the limit is refused before its body arrives.
    // For a download the limit becomes the announced length plus DownloadMarginBytes, so 5000 and
    // 100 give 5100. ExpectedSize drives the progress and is 0 when no length is known.
    QObject::connect(w.Reply, &QNetworkReply::metaDataChanged, &w.Loop, [this, &w] {
        const QVariant length = w.Reply->header(QNetworkRequest::ContentLengthHeader);
        w.Announced = length.isValid() ? length.toLongLong() : -1;
        ExpectedSize = w.Announced > 0 ? w.Announced : 0;
        if (w.Announced > w.Limit) {
            w.Refuse(w.Announced);
            return;
        }
        if (w.Download() && w.Announced >= 0)
            w.Limit = w.Announced + w.Endpoint.DownloadMarginBytes;
    });
    QObject::connect(w.Reply, &QNetworkReply::readyRead, &w.Loop, [this, &w, &t] {
        w.ReadTimer.start(w.Endpoint.ReadTimeoutMs);
        TakeArrived(w, t);
    });
    // The errors are only collected for the message. They are not ignored, so the reply fails with
    // them.
    QObject::connect(w.Reply, &QNetworkReply::sslErrors, &w.Loop, [&w](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            w.SslErrors << e.errorString();
    });
    // AwaitReply checks isFinished, so a loop exit for any other reason just starts the loop
    // again.
    QObject::connect(w.Reply, &QNetworkReply::finished, &w.Loop, &QEventLoop::quit);
}

// Everything is connected before any timer starts. The loop repeats until the reply is finished,
// since the cancel offer quits it early to change the flags. Afterwards every timer stops and the
// wait window goes, and the last buffered bytes are taken unless the answer was refused or
// cancelled.
void TCOMMySQL::AwaitReply(TReplyWait& w, TTransfer& t)
{
    WatchTimeouts(w);
    OfferCancel(w);
    WatchArrival(w, t);
    w.ConnectTimer.start(w.Endpoint.ConnectTimeoutMs);
    w.Deadline.start(w.DeadlineMs());
    w.OfferCancel.start(w.Endpoint.CancelOfferDelayMs);
    while (!w.Reply->isFinished())
        w.Loop.exec(w.LoopFlags);
    w.ConnectTimer.stop();
    w.ReadTimer.stop();
    w.Deadline.stop();
    w.OfferCancel.stop();
    w.AskCancelled.stop();
    w.WaitWindow.reset();
    if (w.Refused.isEmpty() && !w.Cancelled)
        TakeArrived(w, t);
}

// The order of precedence is a user cancel, then a size refusal, then a timeout, then the reply's
// own error. The first three abort the reply, and its resulting error would otherwise hide the
// reason. A network error with a status of 400 or more counts as ErrorStatus. Any failure empties
// Body. Complete needs no failure and, if a length was announced, exactly that many bytes, so 80
// of 100 is incomplete.
void TCOMMySQL::RecordOutcome(const TReplyWait& w, TTransfer& t)
{
    t.HttpStatus = w.Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = w.Reply->error();
    if (w.Cancelled) {
        Cancelled = true;
        t.Kind = TTransportError::Cancelled;
        t.ClassName = QStringLiteral("EAbort");
        t.Message = Tr("Vom Benutzer abgebrochen");
    } else if (!w.Refused.isEmpty()) {
        t.Kind = TTransportError::Other;
        t.ClassName = QStringLiteral("ETooLarge");
        t.Message = w.Refused;
    } else if (!w.TimedOut.isEmpty()) {
        t.Kind = TTransportError::Other;
        t.ClassName = QStringLiteral("ETimeout");
        t.Message = w.TimedOut;
    } else if (error != QNetworkReply::NoError) {
        if (t.HttpStatus >= 400)
            t.Kind = TTransportError::ErrorStatus;
        else if (IsNetworkUnreachable(error))
            t.Kind = TTransportError::NoNetwork;
        else
            t.Kind = TTransportError::Other;
        // The enum's key, such as "HostNotFoundError", becomes the class name that is shown and
        // logged.
        t.ClassName = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
        t.Message = w.Reply->errorString();
        if (!w.SslErrors.isEmpty())
            t.Message += QLatin1Char('\n') + w.SslErrors.join(QLatin1Char('\n'));
    }
    if (t.Kind != TTransportError::None)
        t.Body.clear();
    t.Complete = t.Kind == TTransportError::None && (w.Announced < 0 || t.Received == w.Announced);
}

// An empty value sends no header at all, and the client id goes with every request. A transport
// failure replaces the HTTP status with the code from HandleTransportError, and with reportStatus
// that status is then reported. body receives what arrived, which is empty after a failure.
int TCOMMySQL::Request(const QString& url, QByteArray& body, const QString& action, const QString& sql,
                       const QString& tag, const QString& subtag, bool reportStatus, const QString& addInfo)
{
    TWaitCursor wait;
    QList<QPair<QByteArray, QByteArray>> headers;
    auto add = [&headers](const char* name, const QString& value) {
        if (!value.isEmpty())
            headers.append({QByteArray(name), value.toUtf8()});
    };
    add("Zelkaction", action);
    add("Zelksql", EncodeStatement(sql));
    add("Zelktag", tag);
    add("Zelksubtag", subtag);
    add("Zelkguid", ClientId);
    add("ZelkAddInfo", addInfo);

    FailureShown = false;
    TTransfer t;
    Transfer(url, headers, t, QString());
    body = t.Body;
    int status = t.HttpStatus;
    if (t.Kind != TTransportError::None)
        status = HandleTransportError(t.Kind, t.ClassName, t.Message, url, reportStatus);
    if (reportStatus)
        ReportHttpStatus(status);
    return status;
}

// Returns the HTTP status, or cStatusFailed for a file that couldn't be opened or a 200 whose file
// wasn't written. So 200 comes back only with the file in place.
int TCOMMySQL::DownloadWithProgress(const QString& url, const QString& localFile, bool show)
{
    TWaitCursor wait;
    FailureShown = false;
    TTransfer t;
    ExpectedSize = 0;
    Transfer(url, {}, t, localFile);
    if (t.FileError) {
        WriteLog(Tr("Die Datei %1 konnte nicht erstellt werden.").arg(localFile) + QStringLiteral("(0) ")
                 + t.FileErrorText);
        if (show) {
            Messages.Show(QString(), t.FileErrorText, TMsgDlgType::Error);
            FailureShown = true;
        }
        return cStatusFailed;
    }
    int status = t.HttpStatus;
    if (t.Kind != TTransportError::None)
        status = HandleTransportError(t.Kind, t.ClassName, t.Message, url, show);
    else if (status == 301) {
        Messages.Show(QString(), QStringLiteral("Error 301"), TMsgDlgType::Custom);
        FailureShown = true;
    }
    if (ProgressBar)
        ProgressBar->SetPosition(100);
    ReportHttpStatus(status);
    if (status == 200 && !t.FileWritten) {
        // A body that ended early, or a file that could not be written.
        WriteLog(QStringLiteral("Download unvollständig: %1 (%2 von %3 Bytes)")
                     .arg(url)
                     .arg(t.Received)
                     .arg(ExpectedSize));
        if (!t.FileErrorText.isEmpty() && show) {
            Messages.Show(QString(), t.FileErrorText, TMsgDlgType::Error);
            FailureShown = true;
        }
        return cStatusFailed;
    }
    return status;
}

// Returns "http" on success and empty text otherwise. The progress window is used only during this
// call. Path "/x" and file "f.zip" give the address "<base>download/x/f.zip".
QString TCOMMySQL::DownloadFile(const QString& path, const QString& fileName, const QString& localFile,
                                IProgress* progress)
{
    QString result = QStringLiteral("http");
    ProgressBar = progress;
    if (progress) {
        progress->SetMax(100);
        progress->SetPosition(0);
    }
    const QString url = ServiceBaseURL() + QStringLiteral("download") + path + QLatin1Char('/') + fileName;
    const int status = DownloadWithProgress(url, localFile, true);
    if (status == 200) {
        if (progress)
            progress->SetPosition(100);
    } else {
        // Status 0 and a user cancel get no access message.
        if (status != 0 && !Cancelled)
            ShowAccessProblem();
        result.clear();
        WriteLog(QStringLiteral("Upload not Loadable (%1)").arg(status));
    }
    ProgressBar = nullptr;
    return result;
}

// ---- answers ----------------------------------------------------------------

int TCOMMySQL::CheckResponseHeader(const QDomElement& root, bool show, bool& versionOk)
{
    // A missing version attribute counts as "1.00". The crypt attribute selects how item values
    // are encoded: "1" and "2" stand for themselves, and anything else gives 0.
    AnswerVersion = root.attribute(QStringLiteral("version"));
    if (AnswerVersion.isEmpty())
        AnswerVersion = QStringLiteral("1.00");
    const QString crypt = root.attribute(QStringLiteral("crypt"));
    const int kind = crypt == QLatin1String("1") ? 1 : crypt == QLatin1String("2") ? 2 : 0;
    const QString expected = QStringLiteral("1.00");
    versionOk = AnswerVersion == expected;
    // On a mismatch the comparison picks the text. A found "1.10" is above the expected "1.00", so
    // the program is too old; a lower one means the script is outdated. Callers go on parsing
    // either way.
    if (!versionOk) {
        if (show) {
            const QString text =
                CompareVersions(expected, AnswerVersion) < 0
                    ? Tr("Ihre Programmversion ist zu alt für die aktuell in ihrem Shop installierte %1 Datei.\n\n"
                         "Erwartete Version:%2\nGefundene Version:%3")
                    : Tr("Die in ihrem Shop installierte %1 Datei ist veraltet.\nBitte ersetzen Sie diese mit der "
                         "Version %2\n\nGefunden wurde die Version: %3");
            Messages.Show(QStringLiteral("Installation"), text.arg(ScriptName, expected, AnswerVersion),
                          TMsgDlgType::Warning);
        }
        WriteLog(QStringLiteral("Unterschiedliche Versionen der Datei %1. Erwartet:%2 gefunden:%3")
                     .arg(ScriptName, expected, AnswerVersion));
    }
    return kind;
}

// TYP "sql" and "connection" give an error dialog and every other type a warning. The values are
// read with crypt 0, so they are raw text, trimmed. The text is returned for the log whether or
// not it was shown.
QString TCOMMySQL::FormatServerError(int operation, const QDomElement& error, bool show)
{
    QString what;
    switch (operation) {
    case cOperationWrite: what = QStringLiteral("Schreiben der Änderungen."); break;
    case cOperationReadVersions: what = QStringLiteral("Lesen der Versionen."); break;
    default: what = QStringLiteral("Auslesen (unbekannte Herkunft)."); break;
    }
    const QString heading = QStringLiteral("ACHTUNG: Fehler beim ") + what;
    const QString typ = ReadItemValue(error, QStringLiteral("TYP"), 0, false);
    const QString text1 = ReadItemValue(error, QStringLiteral("TEXT1"), 0, false);
    const QString text2 = ReadItemValue(error, QStringLiteral("TEXT2"), 0, false);
    QString text;
    TMsgDlgType kind = TMsgDlgType::Warning;
    if (typ == QLatin1String("sql")) {
        text = heading + QStringLiteral("\n\n")
               + Tr("Fehler-Typ: %1\n\nSQL-Statement:\n%2\n\nFehler:\n%3").arg(typ, text1, text2);
        kind = TMsgDlgType::Error;
    } else if (typ == QLatin1String("connection")) {
        text = heading + QStringLiteral("\n\n")
               + Tr("Fehler-Typ: keíne Verbindung zur MySQL-Datenbank\nWahrscheinlich sind die MySQL-Zugangsdaten "
                    "falsch oder nicht gültig.\n\nFehler:\n")
               + text1;
        kind = TMsgDlgType::Error;
    } else if (typ == QLatin1String("info")) {
        text = heading + QStringLiteral("\n\n") + Tr("Warnung:") + QLatin1Char('\n') + text1;
    } else if (typ == QLatin1String("crypt")) {
        text = heading + QStringLiteral("\n\n") + QStringLiteral("Fehler:\n") + text1 + QStringLiteral("String:\n")
               + text2;
    } else {
        text = heading + QStringLiteral("\n\n") + QStringLiteral("Fehler:\n") + text1;
    }
    if (show)
        Messages.Show(QStringLiteral("PHP-Fehler"), text, kind);
    return text;
}

// A missing or empty element gives empty text without decoding, so an empty value never raises a
// conversion error.
QString TCOMMySQL::ReadItemValue(const QDomElement& item, const QString& column, int crypt, bool keepBytes) const
{
    const QDomElement e = FirstChild(item, column);
    if (e.isNull() || e.firstChild().isNull())
        return QString();
    return DecodeValue(e.firstChild().nodeValue(), crypt, keepBytes);
}

// With crypt 1 the hex text is decrypted with the endpoint's AES key; a failure is logged and
// whatever bytes came back are used. With crypt 2 the text is plain hex, and bad hex throws
// EConvertError. Any other crypt keeps the text. Decoded bytes are read as UTF-8 with keepBytes
// and as Windows-1252 without.
QString TCOMMySQL::DecodeValue(const QString& text, int crypt, bool keepBytes) const
{
    QByteArray bytes;
    if (crypt == 1) {
        QString error;
        bytes = AESDecryptHex(text.trimmed(), ServiceEndpoint().AESKey, AESKey256, &error);
        if (!error.isEmpty())
            WriteLog(QStringLiteral("Antwort des Dienstes nicht lesbar: ") + error);
    } else if (crypt == 2) {
        bool ok = false;
        bytes = HexToBytes(text.trimmed(), &ok);
        if (!ok)
            throw EConvertError(Tr("'%1' ist kein gültiger Hexadezimalwert").arg(text));
    }
    QString result;
    if (crypt == 1 || crypt == 2) {
        bytes.replace(QByteArray("\xC3\x3F", 2), QByteArray("ss"));
        // The service sends UTF-8 in the items it encodes; error texts come in the ANSI code page.
        result = keepBytes ? QString::fromUtf8(bytes) : FromWindows1252(bytes);
    } else {
        result = text;
    }
    // Unlike trimmed(), this strips every character up to code 32 at both ends, NUL and other
    // control characters included: "\t x \0" gives "x".
    qsizetype from = 0;
    qsizetype to = result.size();
    while (from < to && result[from].unicode() <= 32)
        ++from;
    while (to > from && result[to - 1].unicode() <= 32)
        --to;
    return result.mid(from, to - from);
}

// Every ERROR element is formatted, logged and, with show, shown, and any of them makes the result
// false. With join the INFO values are joined by commas; otherwise the last one wins. A body that
// isn't XML gives true with empty info.
bool TCOMMySQL::ParseResponseStream(int operation, const QByteArray& body, QString& info, bool join, bool show)
{
    info.clear();
    bool result = true;
    QDomDocument doc;
    if (!doc.setContent(body))
        return result;
    const QDomElement root = doc.documentElement();
    bool versionOk = true;
    CheckResponseHeader(root, show, versionOk);
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("ERROR")) {
            const QString text = FormatServerError(operation, e, show);
            if (!text.isEmpty())
                WriteLog(text);
            result = false;
        } else if (e.tagName() == QLatin1String("INFO")) {
            const QString value = FirstNodeText(e);
            if (join && !info.isEmpty())
                info += QLatin1Char(',') + value;
            else
                info = value;
        }
    }
    return result;
}

// Expects "YYYY-MM-DD" with an optional " hh:mm:ss", read at the fixed positions 0, 5, 8, 11, 14
// and 17; the separators are not checked. Each part must be a number of its full length without a
// sign. A missing time part counts as 0, and one that is cut short throws. Empty text and
// "0000-00-00" are logged and give a null QDateTime, and an impossible date or time throws
// EConvertError.
QDateTime TCOMMySQL::ParseDate(const QString& text)
{
    if (text.isEmpty()) {
        WriteLog(QStringLiteral("Falsches Datum: <") + text + QLatin1Char('>'));
        return QDateTime();
    }
    auto part = [&text](int from, int length, bool optional) -> int {
        const QString piece = text.mid(from, length);
        if (piece.isEmpty() && optional)
            return 0;
        bool ok = false;
        const int n = piece.toInt(&ok);
        if (!ok || piece.size() != length || piece.contains(QLatin1Char('+')) || piece.contains(QLatin1Char('-')))
            throw EConvertError(Tr("'%1' ist kein gültiges Datum").arg(text));
        return n;
    };
    const int year = part(0, 4, false);
    const int month = part(5, 2, false);
    const int day = part(8, 2, false);
    const int hour = part(11, 2, true);
    const int minute = part(14, 2, true);
    const int second = part(17, 2, true);
    if (year == 0 && month == 0 && day == 0) {
        WriteLog(QStringLiteral("Falsches Datum: ") + text);
        return QDateTime();
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        throw EConvertError(Tr("'%1' ist kein gültiges Datum").arg(text));
    return QDateTime(date, time);
}

// Blank text gives 0. Anything else must be a whole int after trimming, or EConvertError is
// thrown.
int TCOMMySQL::ParseInt(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok)
        throw EConvertError(Tr("'%1' ist kein gültiger Integerwert").arg(text));
    return n;
}

// Zero-padded, so month 4 and day 5 give "-04-05".
QString TCOMMySQL::DateToSql(const QDate& date)
{
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

// ---- failures -----------------------------------------------------------------

int TCOMMySQL::HandleTransportError(TTransportError kind, const QString& className, const QString& message,
                                    const QString& url, bool show)
{
    // Turns a failed transfer into a status. A cancel is only logged, a missing network gives
    // cStatusNoNetwork, and everything else gives cStatusFailed. With show the message is shown
    // and FailureShown is set, so a following ReportHttpStatus stays quiet. The log gets the text
    // either way.
    switch (kind) {
    case TTransportError::Cancelled:
        // The user knows; only the log keeps it.
        WriteLog(Tr("Zugriff auf das Internet abgebrochen: %1").arg(url));
        return cStatusFailed;
    case TTransportError::NoNetwork: {
        const QString text = Tr("Kein Zugriff auf das Internet.\nBitte überprüfen Sie Ihre Netzwerkverbindung.");
        if (show) {
            Messages.Show(kInternet, text, TMsgDlgType::Error);
            FailureShown = true;
        }
        WriteLog(text + QStringLiteral(" (") + message + QLatin1Char(')'));
        return cStatusNoNetwork;
    }
    case TTransportError::ErrorStatus: {
        const QString text =
            Tr("Kein Zugriff auf die Datei: %1\nBitte überprüfen Sie, ob Sie diese Datei auf ihre Webseite "
               "hochgeladen haden.\n\nFalls Sie den Zugriff auf Ihre Webseite in der Datei <.htaccess> "
               "eingeschränkt haben,\nmüssen Sie diese Datei entsprechend anpassen.")
                .arg(ScriptURL());
        if (show) {
            Messages.Show(kInternet, text, TMsgDlgType::Error);
            FailureShown = true;
        }
        WriteLog(text + QStringLiteral(" / ") + url);
        return cStatusFailed;
    }
    default: {
        const QString text = Tr("Fehler beim Zugriff auf das Internet!\nFehler: %1\nMessage: %2").arg(className, message);
        if (show) {
            Messages.Show(kInternet, text, TMsgDlgType::Error);
            FailureShown = true;
        }
        // A failure the user may not have seen still leaves its trace.
        WriteLog(text);
        return cStatusFailed;
    }
    }
}

// 200 and cStatusFailed pass silently. The known statuses are logged; any other, such as 500, is
// shown as its code but not logged. Nothing is shown once an earlier step of the same call has
// shown a message.
void TCOMMySQL::ReportHttpStatus(int status)
{
    const QString file = ScriptURL();
    QString text;
    bool log = true;
    switch (status) {
    case 200:
    case cStatusFailed:
        return;
    case 301: text = Tr("Der Zugriff zur Datei %1 ist nicht möglich (301),\nda URL weitergeleitet wurde").arg(file); break;
    case 403: text = Tr("Der Zugriff zur URL %1 wurde vom Webserver verweigert (403).").arg(file); break;
    case 404: text = Tr("Die Datei %1 konnte nicht geöffnet werden (404).").arg(file); break;
    case cStatusNoNetwork:
        text = Tr("Der Zugriff zur URL %1 ist nicht möglich.\nkeine Internet-Verbindung oder prüfen Sie Ihre Proxy "
                  "Einstellung.")
                   .arg(file);
        break;
    default:
        text = QStringLiteral("Download Responde Kode:") + QString::number(status);
        log = false;
        break;
    }
    if (log)
        WriteLog(text);
    if (FailureShown)
        return;
    Messages.Show(kInternet, text, TMsgDlgType::Error);
    FailureShown = true;
}

// Shown at most once per call, and not after another failure message.
void TCOMMySQL::ShowAccessProblem()
{
    if (FailureShown)
        return;
    Messages.Show(kInternet, Tr("Achtung: Probleme beim Zugriff aufs Changelog."), TMsgDlgType::Error);
    FailureShown = true;
}

// ---- operations ---------------------------------------------------------------

bool TCOMMySQL::SendSupportCase(const QString& installationId, int product, int module, const QString& customerNo,
                                const QString& company, const QString& contact, const QString& email,
                                const QString& phone, const QString& shortDesc, const QString& caseText,
                                int caseType)
{
    // Apostrophes are removed from the texts. Case text, short description, company and contact
    // are URL-encoded as well, and then every text value passes through SqlText inside single
    // quotes. Numbers go in unquoted.
    auto noApostrophe = [](QString s) { return s.remove(QLatin1Char('\'')); };
    const QString text = URLEncode(noApostrophe(caseText));
    const QString desc = URLEncode(noApostrophe(shortDesc));
    const QString firm = URLEncode(noApostrophe(company));
    const QString person = URLEncode(noApostrophe(contact));
    const QString tel = noApostrophe(phone);
    // Character 96 is the backtick, which quotes the column names.
    const QChar g(96);
    QStringList columns;
    for (const char* c : {"SU_GUID", "SU_Product", "SU_Modul", "SU_Custno", "SU_Company", "SU_Contact", "SU_EMail",
                          "SU_Phone", "SU_ShortDesc", "SU_Text", "SU_Type"})
        columns << g + QLatin1String(c) + g;
    const QString sql = QStringLiteral("insert into Support (") + columns.join(QStringLiteral(", "))
                        + QStringLiteral(") values ('") + SqlText(installationId) + QStringLiteral("', ")
                        + QString::number(product) + QStringLiteral(", ") + QString::number(module)
                        + QStringLiteral(", '") + SqlText(customerNo) + QStringLiteral("','") + SqlText(firm)
                        + QStringLiteral("', '") + SqlText(person) + QStringLiteral("','") + SqlText(email)
                        + QStringLiteral("'") + QStringLiteral(",'") + SqlText(tel) + QStringLiteral("','")
                        + SqlText(desc) + QStringLiteral("','") + SqlText(text) + QStringLiteral("',")
                        + QString::number(caseType) + QStringLiteral(")");
    QByteArray body;
    const int status = Request(RequestURL(), body, QStringLiteral("write"), sql, QStringLiteral("UPDATE"), QString(),
                               true);
    // Success needs status 200 and an INFO of exactly "OK". ERROR elements in the answer are
    // shown.
    if (status == 200) {
        QString info;
        ParseResponseStream(cOperationWrite, body, info, false, true);
        return info == QLatin1String("OK");
    }
    if (status != cStatusFailed)
        ShowAccessProblem();
    WriteLog(QStringLiteral("TransferChange - Http Error (%1)").arg(status));
    return false;
}

// Product 3 gives "... where (VR_Date >= 'YYYY-MM-DD') and (VR_Product = 3)", with the date from
// DateToSql.
QString TCOMMySQL::VersionsStatement(int product, const QDate& since)
{
    return QStringLiteral("Select * from Version where (VR_Date >= '") + DateToSql(since) + QStringLiteral("')")
           + QStringLiteral(" and (VR_Product = ") + QString::number(product) + QStringLiteral(")");
}

// Sorted by version and then change id, so ParseChanges meets all changes of one version in a row.
QString TCOMMySQL::ChangesStatement(int product, const QDate& since)
{
    return QStringLiteral("select * from Changes join RelChangeProductVersion on (RCPV_Change = CH_ID) and "
                          "(RCPV_Product = ")
           + QString::number(product) + QStringLiteral(")") + QStringLiteral("  join Version on (VR_ID = RCPV_Version)")
           + QStringLiteral("  where (CH_Date >= '") + DateToSql(since) + QStringLiteral("')")
           + QStringLiteral("  order by RCPV_Version, CH_ID");
}

// Returns true for every status 200, whatever the answer held. The table needs the fields from
// DefineVersionFields.
bool TCOMMySQL::ReadVersions(int product, const QDate& since, TMemTable& table)
{
    QByteArray body;
    const int status = Request(RequestURL(), body, QStringLiteral("read"), VersionsStatement(product, since),
                               QStringLiteral("VERSION"), QStringLiteral("ITEM"), true);
    if (status == 200) {
        ParseVersions(body, QStringLiteral("VERSION"), table);
        return true;
    }
    // A cStatusFailed request has already been handled; other statuses get the changelog access
    // message.
    if (status != cStatusFailed)
        ShowAccessProblem();
    WriteLog(QStringLiteral("TransferChange - Http Error (%1)").arg(status));
    return false;
}

// Works like ReadVersions, but writes the change notes into the rows of their versions.
bool TCOMMySQL::ReadChanges(int product, const QDate& since, TMemTable& table)
{
    QByteArray body;
    const int status = Request(RequestURL(), body, QStringLiteral("read"), ChangesStatement(product, since),
                               QStringLiteral("CHANGE"), QStringLiteral("ITEM"), true);
    if (status == 200) {
        ParseChanges(body, QStringLiteral("CHANGE"), table);
        return true;
    }
    if (status != cStatusFailed)
        ShowAccessProblem();
    WriteLog(QStringLiteral("TransferChange - Http Error (%1)").arg(status));
    return false;
}

void TCOMMySQL::ForEachItem(const QByteArray& body, const QString& rootName, TMemTable& table,
                            const std::function<void(const TItemValue&)>& handleItem)
{
    // Text that isn't XML, or a root other than rootName, is logged and nothing is read. ERROR
    // children are shown and logged, and reading goes on. Only ITEM children reach handleItem; its
    // value callback decodes a column with the header's crypt as UTF-8. At the end the table is
    // sorted by VID and set to its first row. An exception from handleItem skips that step.
    QDomDocument doc;
    if (!doc.setContent(body)) {
        WriteLog(QStringLiteral("%1 - die Antwort des Servers ist kein lesbares XML").arg(rootName));
        return;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != rootName) {
        WriteLog(QStringLiteral("%1 - unerwartete Antwort <%2>").arg(rootName, root.tagName()));
        return;
    }
    bool versionOk = true;
    const int crypt = CheckResponseHeader(root, false, versionOk);
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() == QLatin1String("ERROR")) {
            WriteLog(FormatServerError(cOperationReadVersions, e, true));
            continue;
        }
        if (e.tagName() != QLatin1String("ITEM"))
            continue;
        handleItem([&](const char* column) { return ReadItemValue(e, QLatin1String(column), crypt, true); });
    }
    SortByVID(table);
}

void TCOMMySQL::ParseVersions(const QByteArray& body, const QString& rootName, TMemTable& table)
{
    // Rows are keyed by the negated server id, the same key ParseChanges uses. So versions and
    // changes read into one table give one row per version, and an existing row is updated, not
    // duplicated.
    ForEachItem(body, rootName, table, [&](const TItemValue& value) {
        const int id = ParseInt(value("VR_ID"));
        const int main = ParseInt(value("VR_Main"));
        const int sub = ParseInt(value("VR_Sub"));
        const int version = ParseInt(value("VR_Version"));
        const QDateTime date = ParseDate(value("VR_Date"));
        const int product = ParseInt(value("VR_Product"));
        EditVersionRow(table, -id);
        table.FieldByName(QStringLiteral("Main")).SetAsInteger(main);
        table.FieldByName(QStringLiteral("Sub")).SetAsInteger(sub);
        table.FieldByName(QStringLiteral("Version")).SetAsInteger(version);
        table.FieldByName(QStringLiteral("Product")).SetAsInteger(product);
        table.FieldByName(QStringLiteral("Datum")).SetAsDate(date.date());
        table.FieldByName(QStringLiteral("Name")).SetAsString(VersionName(main, sub, version));
        table.Post();
    });
}

void TCOMMySQL::ParseChanges(const QByteArray& body, const QString& rootName, TMemTable& table)
{
    // The version id of the last change read. Since changes arrive grouped by version, a further
    // change of the same version is added below the row's text after a rule. The first change of a
    // version replaces any text the row had.
    int current = -1;
    ForEachItem(body, rootName, table, [&](const TItemValue& value) {
        const int product = ParseInt(value("RCPV_Product"));
        const int versionId = ParseInt(value("RCPV_Version"));
        const QString text = value("CH_Text");
        const QString title = value("CH_Titel");
        const QString link = value("CH_Link");
        const QDateTime changeDate = ParseDate(value("CH_Date"));
        const QString type = value("CH_Type");
        const int main = ParseInt(value("VR_Main"));
        const int sub = ParseInt(value("VR_Sub"));
        const int version = ParseInt(value("VR_Version"));
        const QDateTime versionDate = ParseDate(value("VR_Date"));
        const int versionProduct = ParseInt(value("VR_Product"));

        EditVersionRow(table, -versionId);
        table.FieldByName(QStringLiteral("Product")).SetAsInteger(product);
        QString html;
        if (versionId == current) {
            html = table.FieldByName(QStringLiteral("Text")).AsString() + QStringLiteral("<hr>");
        } else {
            current = versionId;
        }
        // Only web links become links; their address is quoted as an attribute value.
        const QString linkCell =
            IsWebLink(link) ? QStringLiteral("<td style=\"background-color:#0099FF;\"><a href=\"")
                                  + link.toHtmlEscaped() + QStringLiteral("\" target=\"_blank\">(siehe Wiki)</a></td>")
                            : QStringLiteral("<td></td>");
        // Each change becomes a small table with its date, type cell and link cell, followed by
        // the title in bold and then the text, both escaped.
        html += QStringLiteral("<table border=\"0\"><tr><td>") + QStringLiteral("&Auml;nderung vom:")
                + QLatin1Char(' ') + changeDate.date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("</td>")
                + TypeCell(type) + linkCell + QStringLiteral("</tr></table>") + QStringLiteral("<br>");
        html += QStringLiteral("<strong>") + HtmlText(title) + QStringLiteral("</strong><br><br>");
        html += HtmlText(text);
        table.FieldByName(QStringLiteral("Text")).SetAsString(html);
        table.FieldByName(QStringLiteral("Main")).SetAsInteger(main);
        table.FieldByName(QStringLiteral("Sub")).SetAsInteger(sub);
        table.FieldByName(QStringLiteral("Version")).SetAsInteger(version);
        // Product ends as VR_Product, written after the RCPV_Product value set above.
        table.FieldByName(QStringLiteral("Product")).SetAsInteger(versionProduct);
        table.FieldByName(QStringLiteral("Datum")).SetAsDate(versionDate.date());
        table.FieldByName(QStringLiteral("Name")).SetAsString(VersionName(main, sub, version));
        table.Post();
    });
}

// The statement header carries the installation id, the tag the version digits and the subtag the
// product number. With show false nothing is shown, and failures go only to the log.
bool TCOMMySQL::QueryUpdate(const QString& installationId, int product, const QString& versionDigits,
                            TUpdateAnswer& answer, bool show)
{
    QByteArray body;
    const int status = Request(RequestURL(), body, QStringLiteral("update"), installationId, versionDigits,
                               QString::number(product), show);
    if (status == 200) {
        ParseUpdateAnswer(body, answer);
        return true;
    }
    if (show && status != cStatusFailed)
        ShowAccessProblem();
    WriteLog(QStringLiteral("TransferChange - Http Error (%1)").arg(status));
    return false;
}

void TCOMMySQL::ParseUpdateAnswer(const QByteArray& body, TUpdateAnswer& answer)
{
    // The answer is reset first, so an unreadable body or a root other than UPDATE leaves every
    // field empty. Values come from the root's direct children, decoded with the header's crypt
    // and read as UTF-8; a missing child leaves its field empty.
    answer = TUpdateAnswer();
    QDomDocument doc;
    if (!doc.setContent(body))
        return;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("UPDATE"))
        return;
    bool versionOk = true;
    const int crypt = CheckResponseHeader(root, false, versionOk);
    auto value = [&](const char* name) {
        const QDomElement e = root.firstChildElement(QLatin1String(name));
        return e.isNull() || e.firstChild().isNull() ? QString() : DecodeValue(e.firstChild().nodeValue(), crypt, true);
    };
    answer.Status = value("INFO");
    answer.Path = value("PATH");
    answer.File = value("FILE");
    answer.Version = value("VERSION");
    answer.SHA256 = value("SHA256");
}
