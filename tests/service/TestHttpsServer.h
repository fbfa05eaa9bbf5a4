#pragma once
// An HTTPS server inside the test process on 127.0.0.1, with a certificate
// authority and server certificates made for the run with OpenSSL.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVector>
#include <functional>
#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace testtls {

struct TKeyPair {
    QByteArray CertPem;
    QByteArray KeyPem;
};

// The memory BIO's data is not null-terminated; the length it returns bounds the copy.
inline QByteArray BioText(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(n));
}

inline void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    // The issuer is set in the context so that extensions derived from it, such as key
    // identifiers, can be worked out. An extension that fails to build is skipped silently.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// A certificate for cn with a new EC key; signed by the issuer (self-signed when null).
struct TCert {
    EVP_PKEY* Key = nullptr;
    X509* Cert = nullptr;
    ~TCert()
    {
        X509_free(Cert);
        EVP_PKEY_free(Key);
    }
    // Each PEM text is written into its own memory BIO and copied out before the BIO is freed. The
    // private key is written unencrypted.
    TKeyPair Pem() const
    {
        TKeyPair p;
        BIO* c = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(c, Cert);
        p.CertPem = BioText(c);
        BIO_free(c);
        BIO* k = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(k, Key, nullptr, nullptr, 0, nullptr, nullptr);
        p.KeyPem = BioText(k);
        BIO_free(k);
        return p;
    }
};

inline std::unique_ptr<TCert> MakeCert(const char* cn, const TCert* issuer, bool ca, long serial)
{
    auto c = std::make_unique<TCert>();
    // Each certificate gets a new P-256 key of its own.
    c->Key = EVP_EC_gen("P-256");
    c->Cert = X509_new();
    // The value 2 selects an X.509 v3 certificate, which is needed to carry the extensions below.
    X509_set_version(c->Cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c->Cert), serial);
    // Valid from one hour back so that small clock differences do not reject a new certificate. It
    // lasts seven days (604800 seconds).
    X509_gmtime_adj(X509_getm_notBefore(c->Cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c->Cert), 7L * 24 * 3600);
    X509_set_pubkey(c->Cert, c->Key);
    X509_NAME* name = X509_get_subject_name(c->Cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Bellwyn Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // With no issuer, the certificate names and signs itself, which makes a self-signed root.
    X509* issuerCert = issuer ? issuer->Cert : c->Cert;
    X509_set_issuer_name(c->Cert, X509_get_subject_name(issuerCert));
    if (ca) {
        AddExtension(c->Cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(c->Cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(c->Cert, issuerCert, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(c->Cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(c->Cert, issuerCert, NID_key_usage, "critical,digitalSignature,keyAgreement");
        AddExtension(c->Cert, issuerCert, NID_ext_key_usage, "serverAuth");
        AddExtension(c->Cert, issuerCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    X509_sign(c->Cert, issuer ? issuer->Key : c->Key, EVP_sha256());
    return c;
}

// Two authorities for the run: the one the client trusts and another one.
class TCertificates
{
public:
    // A function-local static, built on first use and kept until the program ends. Every server
    // therefore shares the same authorities and CA file.
    static const TCertificates& Instance()
    {
        static TCertificates certs;
        return certs;
    }
    // The trusted authority as a PEM file.
    QString CAFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    TKeyPair Server;      // signed by the trusted authority
    TKeyPair OtherServer; // signed by the other authority

private:
    TCertificates()
    {
        // Serials 1 to 4 keep the four certificates distinct. Both authorities are freed when the
        // constructor ends; only the servers' PEM pairs and the trusted CA's PEM file remain.
        auto ca = MakeCert("Bellwyn Test CA", nullptr, true, 1);
        auto other = MakeCert("Other CA", nullptr, true, 2);
        Server = MakeCert("127.0.0.1", ca.get(), false, 3)->Pem();
        OtherServer = MakeCert("127.0.0.1", other.get(), false, 4)->Pem();
        // If the file cannot be opened, nothing is written, and a client given CAFile() will not
        // trust Server.
        QFile f(CAFile());
        if (f.open(QIODevice::WriteOnly))
            f.write(ca->Pem().CertPem);
    }
    // The temporary folder lives as long as the singleton, so the CA file stays on disk for the
    // whole run.
    QTemporaryDir m_dir;
};

} // namespace testtls

// One request as the server saw it.
struct THttpRequest {
    QByteArray Method;
    QByteArray Target; // path with query
    QMap<QByteArray, QByteArray> Headers; // names in lower case
    // Lookups lower-case the name to match how Serve stores it, so Header("Zelksql") finds
    // "zelksql".
    QByteArray Header(const char* name) const { return Headers.value(QByteArray(name).toLower()); }
    bool HasHeader(const char* name) const { return Headers.contains(QByteArray(name).toLower()); }
};

struct THttpResponse {
    int Status = 200;
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
    // Never answers: the connection stays open and silent.
    bool Silent = false;
    // Announces this many bytes instead of the body's size (an answer cut short).
    qint64 AnnouncedLength = -1;
    // Sends the body one byte every TrickleMs milliseconds.
    int TrickleMs = 0;
    // No length announced: the body ends when the connection closes.
    bool NoLength = false;
};

class TTestHttpsServer : public QObject
{
public:
    explicit TTestHttpsServer(bool otherAuthority = false)
    {
        const testtls::TCertificates& certs = testtls::TCertificates::Instance();
        const testtls::TKeyPair& pair = otherAuthority ? certs.OtherServer : certs.Server;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(pair.CertPem, QSsl::Pem));
        conf.setPrivateKey(QSslKey(pair.KeyPem, QSsl::Ec, QSsl::Pem));
        // The server does not ask the client for a certificate.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(conf);
        // Port 0 lets the system pick a free port; Port() and BaseURL() report it.
        m_server.listen(QHostAddress::LocalHost, 0);
        // The loop drains every connection pending at the time, not just one per signal.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                Serve(s);
        });
    }

    quint16 Port() const { return m_server.serverPort(); }
    bool Listening() const { return m_server.isListening(); }
    // The service folder on this server.
    QString BaseURL() const { return QStringLiteral("https://127.0.0.1:%1/bellwyn/").arg(Port()); }
    static QString CAFile() { return testtls::TCertificates::Instance().CAFile(); }

    std::function<THttpResponse(const THttpRequest&)> Handler;
    QVector<THttpRequest> Requests;

private:
    void Serve(QTcpSocket* socket)
    {
        // The buffer is shared by the lambda's copies and grows across readyRead calls until the
        // header block is complete.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // A request counts as complete at the first blank line. Only the request line and
            // headers are parsed; the buffer is cleared, so bytes after the blank line are
            // discarded.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            THttpRequest r;
            // Splitting on '\n' and trimming each line also removes the '\r' of CRLF endings.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.Method = first.value(0);
            r.Target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                // Lines without a colon, or starting with one, are ignored. A repeated header name
                // keeps its last value, because QMap::insert replaces.
                if (colon > 0)
                    r.Headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            Requests.append(r);
            // With no Handler, every request gets a 404.
            THttpResponse answer = Handler ? Handler(r) : THttpResponse{404, "not here", {}, false, -1};
            // The socket is left open with nothing written, so the client runs into its read
            // timeout.
            if (answer.Silent)
                return;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.Status) + " X\r\n";
            if (!answer.NoLength)
                head += "Content-Length: "
                        + QByteArray::number(answer.AnnouncedLength >= 0 ? answer.AnnouncedLength : answer.Body.size())
                        + "\r\n";
            for (const auto& h : answer.Headers)
                head += h.first + ": " + h.second + "\r\n";
            // The connection is always closed after one answer, so each request needs a new
            // connection.
            head += "Connection: close\r\n\r\n";
            if (answer.TrickleMs > 0) {
                socket->write(head);
                // The timer is a child of the socket, so it is deleted together with the socket.
                auto* timer = new QTimer(socket);
                auto rest = std::make_shared<QByteArray>(answer.Body);
                connect(timer, &QTimer::timeout, socket, [socket, timer, rest] {
                    // For example, a 5-byte body at 200 ms writes its last byte at about 1 s and
                    // disconnects on the sixth tick, at about 1.2 s.
                    if (rest->isEmpty()) {
                        timer->stop();
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write(rest->left(1));
                    rest->remove(0, 1);
                });
                timer->start(answer.TrickleMs);
                return;
            }
            socket->write(head + answer.Body);
            socket->disconnectFromHost();
        });
        // The socket deletes itself once the peer or the server has disconnected.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QSslServer m_server;
};
