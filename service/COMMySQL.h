#pragma once
#include "base/Progress.h"
#include "service/UserMessages.h"

#include <functional>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDomElement>
#include <QString>
#include <QStringList>
#include <stdexcept>

class IProgress;
class QNetworkRequest;
class QUrl;
class TGloProxy;
class TMemTable;

// Where the maker's web service lies and how it is reached. Filled from the
// installation defaults on first use; tests point it at a server of their own.
struct TServiceEndpoint {
    // https address of the service's folder, ending with "/".
    QString BaseURL;
    QString AuthUser;
    QString AuthPassword;
    // 32 bytes of the AES key of encrypted answers.
    QByteArray AESKey;
    // PEM file with further certificate authorities to trust besides the
    // system's (only the tests set it).
    QString ExtraCAFile;
    // Until the connection (TLS included) is up and the request is sent.
    int ConnectTimeoutMs = 30000;
    // Longest pause while the answer is awaited or read.
    int ReadTimeoutMs = 180000;
    // Longest time a request, and a download, may take as a whole.
    int RequestDeadlineMs = 300000;
    int DownloadDeadlineMs = 3600000;
    // After this wait the user is offered "Abbrechen".
    int CancelOfferDelayMs = 1000;
    // Largest answer read into memory, and largest download whose size the
    // server did not announce; a download may exceed its announced size by
    // DownloadMarginBytes at most.
    qint64 MaxAnswerBytes = 8 * 1024 * 1024;
    qint64 MaxDownloadBytes = qint64(1024) * 1024 * 1024;
    qint64 DownloadMarginBytes = 64 * 1024;
};
// The endpoint in force: the one set, else the installation's.
TServiceEndpoint ServiceEndpoint();
void SetServiceEndpoint(const TServiceEndpoint& endpoint);
// Back to the installation's values.
void ResetServiceEndpoint();

// A value of an answer that is no number or no date.
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// How a request failed on its way (before an answer could be read).
enum class TTransportError {
    None,
    NoNetwork,   // host not reachable, refused, no route, proxy not reachable
    ErrorStatus, // the server answered with an error status (400 and above)
    Cancelled,   // the user stopped the wait
    Other        // certificate, TLS, time-out, too large an answer, anything else
};

// Statuses besides the HTTP ones.
constexpr int cStatusNoNetwork = -100;
constexpr int cStatusFailed = 1000;

// Operation numbers of the error texts.
constexpr int cOperationWrite = 0;
constexpr int cOperationReadVersions = 1;

// What the update question answered.
struct TUpdateAnswer {
    QString Status = QStringLiteral("NO");
    QString Path;
    QString File;
    QString Version;
    // SHA-256 of the installer as hexadecimal text, when the service names one.
    QString SHA256;
};

// Client of the maker's web service "fibuchanges.php": every operation is one
// GET of the script with the action, a statement and two tags in header lines;
// the answer is an XML document whose items are the result rows. Requests go
// over TLS 1.2 or newer with the server's certificate and host name verified,
// never follow a redirect, end after the endpoint's time-outs and deadline and
// refuse answers above the endpoint's size limits. One object serves one
// request at a time, on the GUI thread; a wait longer than a moment offers
// "Abbrechen".
class TCOMMySQL
{
public:
    explicit TCOMMySQL(const TGloProxy* proxy = nullptr);

    QString ScriptName = QStringLiteral("fibuchanges.php");
    QString ClientId;
    QString AnswerVersion = QStringLiteral("1.00");
    QString AuthUser;
    QString AuthPassword;
    QString ProxyHost;
    qint32 ProxyPort = 0;
    QString ProxyUser;
    QString ProxyPassword;
    // Set only while a download runs.
    IProgress* ProgressBar = nullptr;
    // The display that offers "Abbrechen" while a request without ProgressBar
    // waits long (the user interface's progress window); empty: no offer.
    TNewProgress NewProgress;
    qint64 ExpectedSize = 0;
    // The user stopped the last request or download ("Abbrechen").
    bool Cancelled = false;
    // The failure of the last request or download was shown to the user: what
    // follows from it (its status, the operation's access problem) goes to the
    // log only, so that one failure is one message.
    bool FailureShown = false;
    // The window that shows the client's failures (no network, an error status,
    // a download that could not be written, a server error); left empty they
    // are only logged.
    TUserMessenger Messages;

    // The base address with its "/", and the script's full address.
    QString ServiceBaseURL() const;
    QString ScriptURL() const { return ServiceBaseURL() + ScriptName; }
    // A new GUID "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" per request.
    static QString NewRequestId();
    // The script's address with a fresh request id.
    QString RequestURL() const;

    // One service request; the answer body comes back in body. Returns the
    // status: the HTTP status, cStatusNoNetwork or cStatusFailed.
    int Request(const QString& url, QByteArray& body, const QString& action, const QString& sql, const QString& tag,
                const QString& subtag, bool reportStatus, const QString& addInfo = QString());
    // GET of a URL into a local file, with progress. The file is written only
    // when the status is 200 and the body arrived complete; an earlier file of
    // that name stays otherwise.
    int DownloadWithProgress(const QString& url, const QString& localFile, bool show);
    // Downloads an installer: base + "download" + path + "/" + fileName (path
    // begins with "/"). "http" on success, empty on failure.
    QString DownloadFile(const QString& path, const QString& fileName, const QString& localFile,
                         IProgress* progress);

    // Status answer: true unless it held an ERROR element; info gets the INFO texts.
    bool ParseResponseStream(int operation, const QByteArray& body, QString& info, bool join, bool show);
    // Reads the root's "version" and "crypt"; returns the crypt kind (0, 1, 2).
    int CheckResponseHeader(const QDomElement& root, bool show, bool& versionOk);
    QString FormatServerError(int operation, const QDomElement& error, bool show);
    QString ReadItemValue(const QDomElement& item, const QString& column, int crypt, bool keepBytes) const;
    QString DecodeValue(const QString& text, int crypt, bool keepBytes) const;

    // "yyyy-mm-dd hh:nn:ss" (the time may be missing); throws EConvertError.
    static QDateTime ParseDate(const QString& text);
    static int ParseInt(const QString& text);
    static QString DateToSql(const QDate& date);
    // A text value for a quoted statement literal: "\" and "'" escaped.
    static QString SqlText(const QString& text);
    // The name of a file or folder the server sends, without any folder part
    // and without "..", ":" and control characters: what is left of "../x/y" is "y".
    static QString BareName(const QString& name);

    int HandleTransportError(TTransportError kind, const QString& className, const QString& message,
                             const QString& url, bool show);
    void ReportHttpStatus(int status);
    void ShowAccessProblem();

    bool SendSupportCase(const QString& installationId, int product, int module, const QString& customerNo,
                         const QString& company, const QString& contact, const QString& email,
                         const QString& phone, const QString& shortDesc, const QString& caseText, int caseType);

    // The versions and the changes since a date into the versions table; true
    // when the service answered with 200 and the answer was read.
    bool ReadVersions(int product, const QDate& since, TMemTable& table);
    bool ReadChanges(int product, const QDate& since, TMemTable& table);
    // The update question; true when the service answered with 200.
    // show: a service that cannot be reached is told to the user, in the one
    // message the reading of the change log shows (the check at the start and
    // the unattended run stay silent and only log it).
    bool QueryUpdate(const QString& installationId, int product, const QString& versionDigits, TUpdateAnswer& answer,
                     bool show = false);

    // One value of an answer's item by its column name (decoded as the answer says).
    using TItemValue = std::function<QString(const char*)>;
    // Walks the ITEM elements of an answer with the given root (server errors are
    // logged, an unreadable answer is logged and gives no rows) and sorts the
    // table by version at the end.
    void ForEachItem(const QByteArray& body, const QString& rootName, TMemTable& table,
                     const std::function<void(const TItemValue&)>& handleItem);
    void ParseVersions(const QByteArray& body, const QString& rootName, TMemTable& table);
    void ParseChanges(const QByteArray& body, const QString& rootName, TMemTable& table);
    void ParseUpdateAnswer(const QByteArray& body, TUpdateAnswer& answer);

    // The statements of the two read questions.
    static QString VersionsStatement(int product, const QDate& since);
    static QString ChangesStatement(int product, const QDate& since);
    // Line ends of a statement as the header carries them.
    static QString EncodeStatement(const QString& sql);

private:
    struct TTransfer;
    struct TReplyWait;
    // One GET over TLS: the answer into the transfer's body or, with a local
    // file, into that file once it is complete.
    void Transfer(const QString& url, const QList<QPair<QByteArray, QByteArray>>& headers, TTransfer& transfer,
                  const QString& localFile);
    // The request with its TLS settings, authentication and header lines.
    QNetworkRequest ServiceRequest(const QUrl& target, const QList<QPair<QByteArray, QByteArray>>& headers,
                                   const TServiceEndpoint& ep) const;
    // Waits for the whole answer, taking what arrives, until it is finished,
    // refused, timed out or cancelled by the user.
    void AwaitReply(TReplyWait& wait, TTransfer& transfer);
    // The connect, read and overall time-outs.
    void WatchTimeouts(TReplyWait& wait);
    // After a moment a window offers "Abbrechen" and is asked whether it was chosen.
    void OfferCancel(TReplyWait& wait);
    // The announced size, the arriving data and the TLS errors.
    void WatchArrival(TReplyWait& wait, TTransfer& transfer);
    // Takes what has arrived into the file or the body, within the limit.
    void TakeArrived(TReplyWait& wait, TTransfer& transfer);
    // The status and the failure of the finished answer, and whether it is complete.
    void RecordOutcome(const TReplyWait& wait, TTransfer& transfer);
};

// Fields of the versions table.
void DefineVersionFields(TMemTable& table);
// "1.03.07" of the three parts of a version.
QString VersionName(int main, int sub, int version);
