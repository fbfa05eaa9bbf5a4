#pragma once
#include "service/COMMySQL.h"
#include "service/ProgramStarter.h"
#include "base/ui/Prompt.h"

#include "ServiceTestSupport.h"
#include "TestHttpsServer.h"

#include <QUrlQuery>

// An answer document of the service.
inline QByteArray ServiceAnswer(const QString& root, const QString& items, const QString& attributes = QString())
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + (attributes.isEmpty() ? "" : " " + attributes) + ">"
            + items + "</" + root + ">")
        .toUtf8();
}

inline QString Item(const QList<QPair<QString, QString>>& columns)
{
    QString s = "<ITEM>";
    for (const auto& c : columns)
        s += "<" + c.first + ">" + c.second.toHtmlEscaped() + "</" + c.first + ">";
    return s + "</ITEM>";
}

// A settings sandbox, a test server the client trusts, the scripted prompt and
// the recording program starter.
class TServiceFixture
{
public:
    explicit TServiceFixture(const QStringList& args = {}, bool otherAuthority = false)
        : Env(args), Server(otherAuthority)
    {
        TServiceEndpoint e;
        e.BaseURL = Server.BaseURL();
        e.AuthUser = "Kqpa8LMv31!hwob";
        e.AuthPassword = "mocue42!tXQ&bvaj!";
        e.AESKey = QByteArray::fromHex("9e4c1b7a2d08f6e3c5a9174b0e2f6d8c3a5b7e9f1c0d2e4a6b8c9d7e5f3a1b20");
        e.ExtraCAFile = TTestHttpsServer::CAFile();
        e.ConnectTimeoutMs = 5000;
        e.ReadTimeoutMs = 5000;
        SetServiceEndpoint(e);
    }
    ~TServiceFixture() { ResetServiceEndpoint(); }

    // The statement the server received with a request (line ends as sent).
    static QString Statement(const THttpRequest& r) { return QString::fromUtf8(r.Header("Zelksql")); }
    // Texts of the messages shown so far.
    QStringList Messages()
    {
        QStringList texts;
        for (const auto& c : Prompt->Calls())
            texts << c.Text;
        return texts;
    }

    TServiceSandbox Env;
    TTestHttpsServer Server;
    TScopedScriptedPrompt Prompt;
    TScopedRecordingProgramStarter Starter;
};
