// A server that takes the connection and never answers the login: every ERP
// connection ends at its login time-out, and neither the debug window nor the
// connection frame's "Verbindung prüfen" nor the program's end waits for it.
#include "tests/support/FindChild.h"
#include "tests/support/ODBCSystemFiles.h"
#include "tests/support/StandIn.h"

#include "base/DetachedWork.h"
#include "base/ui/Prompt.h"
#include "erp/sql/ODBCDataSources.h"
#include "erp/sql/SQLCont.h"
#include "erp/ui/FRJTLDBSetup.h"
#include "erp/ui/MDLSQLshow.h"
#include "settings/GloJTL.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QFile>
#include <QTextStream>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace {

// Listens on a loopback port: the system accepts connections into its queue,
// and nobody ever reads or answers them.
class TSilentServer
{
public:
    TSilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t length = sizeof(addr);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(m_fd, 16) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            return;
        m_port = ntohs(addr.sin_port);
    }
    ~TSilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Port() const { return m_port; }

    // The ERP connection through FreeTDS to this server.
    TMSSQLParam Param(int loginTimeout) const
    {
        TMSSQLParam p;
        p.ServerType = TServerType::FreeTDS;
        p.Server = QStringLiteral("127.0.0.1,%1").arg(m_port);
        p.Database = QStringLiteral("eazybusiness");
        p.User = QStringLiteral("sa");
        p.Password = QStringLiteral("Geheim42");
        p.LoginTimeout = loginTimeout;
        return p;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

class ConnectionTimeout : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_GT(m_server.Port(), 0); }
    void TearDown() override
    {
        // Threads left to run out alone end at their login time-out: the test
        // process does not end under them.
        QElapsedTimer clock;
        clock.start();
        while (TDetachedWork::Running() > 0 && clock.elapsed() < 60000)
            QThread::msleep(50);
        EXPECT_EQ(TDetachedWork::Running(), 0);
        FreeSharedConnections();
    }

    TSilentServer m_server;
    TScopedLog m_log;
    TScopedGlobalLocal m_local;
    TScopedScriptedPrompt m_prompt;
};

}

// By host and port, and through a data source of the FreeTDS driver that names
// no TDS version (the driver's "auto", which alone would not keep the time-out).
TEST_F(ConnectionTimeout, AConnectionToAServerThatNeverAnswersEndsAtTheLoginTimeOut)
{
    TScopedODBCIniText userIni(FreeTDSDataSource(QStringLiteral("silent"), m_server.Port())
                               + FreeTDSDataSource(QStringLiteral("fixed"), m_server.Port(), QStringLiteral("eazybusiness"),
                                                   QStringLiteral("TDS_Version=7.2")));
    ASSERT_TRUE(userIni.Ok());
    bool namesVersion = true;
    EXPECT_TRUE(ODBCDataSourceIsFreeTDS(QStringLiteral("silent"), &namesVersion));
    EXPECT_FALSE(namesVersion);
    EXPECT_TRUE(ODBCDataSourceIsFreeTDS(QStringLiteral("fixed"), &namesVersion));
    EXPECT_TRUE(namesVersion);

    TMSSQLParam byHost = m_server.Param(2);
    TMSSQLParam byDataSource = byHost;
    byDataSource.ServerType = TServerType::ODBC;
    byDataSource.Database = QStringLiteral("silent");
    for (const auto& [road, param] : {std::pair{"by host", byHost}, std::pair{"by data source", byDataSource}}) {
        SCOPED_TRACE(road);
        // On a thread of its own, so that a connection without end fails the test
        // instead of holding it.
        auto failed = std::make_shared<bool>(false);
        auto error = std::make_shared<QString>();
        QElapsedTimer clock;
        clock.start();
        TDetachedWork work([param = param, failed, error] {
            TSQLCont cont(param, QStringLiteral("CheckConnection"), false, true);
            *failed = !cont.Connect();
            *error = cont.LastError();
        });
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [&work] { work.Abandon(); });
        watchdog.start(30000);
        ASSERT_TRUE(work.Wait()) << "the connection did not end within 30 s";
        EXPECT_TRUE(*failed);
        EXPECT_LT(clock.elapsed(), 12000) << "login time-out of 2 s";
        EXPECT_FALSE(error->contains("Geheim42"));
    }
}

TEST_F(ConnectionTimeout, TheLoginTimeOutIsAnERPConnectionSettingWithADefault)
{
    EXPECT_EQ(TMSSQLParam().LoginTimeout, 15);
    TMSSQLParam p;
    for (int stored : {0, -3})
    {
        p.LoginTimeout = stored;
        EXPECT_EQ(p.EffectiveLoginTimeout(), 15);
    }
    p.LoginTimeout = 40;
    EXPECT_EQ(p.EffectiveLoginTimeout(), 40);
}

TEST_F(ConnectionTimeout, TheDebugWindowIsFreeAtItsTimeOutOnAbbrechenOnClosingAndWhenDeleted)
{
    // A login time-out far longer than the test's waits: the window must not wait for it.
    m_local->JTL->SQLServer = m_server.Param(8);
    TMDLSQLshow window;
    window.SetAbandonDelay(200);
    auto* abort = Child<QPushButton>(window, "BitBtnAbort");
    Child<QPlainTextEdit>(window, "MSQL")->setPlainText("select 1 as x");

    // The time-out.
    window.SetLimits(500, 1000);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(window.BitBtn2Click());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(Child<QLabel>(window, "LStatus")->text(), "Abgebrochen: Zeitlimit von 1 s überschritten.");
    EXPECT_FALSE(window.Running());
    EXPECT_TRUE(m_prompt->Calls().isEmpty());

    // "Abbrechen".
    window.SetLimits(600000, 1000);
    QTimer::singleShot(300, &window, [abort] { QTest::mouseClick(abort, Qt::LeftButton); });
    clock.restart();
    EXPECT_FALSE(window.BitBtn2Click());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(Child<QLabel>(window, "LStatus")->text(), "Abgebrochen.");

    // Closing the window.
    QTimer::singleShot(300, &window, [&window] { window.reject(); });
    clock.restart();
    EXPECT_FALSE(window.BitBtn2Click());
    EXPECT_LT(clock.elapsed(), 3000);

    EXPECT_TRUE(m_prompt->Calls().isEmpty());

    // The window deleted under its statement, as at the program's end.
    auto* doomed = new TMDLSQLshow;
    Child<QPlainTextEdit>(doomed, "MSQL")->setPlainText("select 1 as x");
    QTimer::singleShot(300, [doomed] { delete doomed; });
    clock.restart();
    EXPECT_FALSE(doomed->BitBtn2Click());
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(ConnectionTimeout, VerbindungPruefenKeepsTheFrameResponsiveAndCanBeCancelled)
{
    m_local->JTL->SQLServer.LoginTimeout = 8;
    TFRJTLDBSetup frame;
    Child<QRadioButton>(frame, "RBSQLMS2016")->setChecked(true);
    Child<QLineEdit>(frame, "EMSSQLHost")->setText(QStringLiteral("127.0.0.1,%1").arg(m_server.Port()));
    auto* check = Child<QPushButton>(frame, "SBDBCheck");

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    bool runningWhenCancelled = false;
    QTimer::singleShot(700, &frame, [&] {
        runningWhenCancelled = frame.ConnectionTestRunning() && !check->isEnabled();
        auto* wait = frame.findChild<QProgressDialog*>(QStringLiteral("DBCheckWait"));
        ASSERT_NE(wait, nullptr);
        EXPECT_TRUE(wait->isVisible());
        EXPECT_EQ(wait->labelText(), "Die Verbindung wird geprüft …");
        auto* cancel = wait->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Abbrechen");
        cancel->click();
    });
    QElapsedTimer clock;
    clock.start();
    check->click();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(runningWhenCancelled);
    EXPECT_GT(ticks, 10) << "events were not handled while the connection was tested";
    EXPECT_TRUE(check->isEnabled());
    EXPECT_FALSE(frame.ConnectionTestRunning());
    EXPECT_TRUE(m_prompt->Calls().isEmpty()) << "a cancelled test tells nothing";

    // Left alone, it ends at the login time-out with the usual messages.
    m_local->JTL->SQLServer.LoginTimeout = 2;
    clock.restart();
    check->click();
    EXPECT_LT(clock.elapsed(), 15000);
    ASSERT_EQ(m_prompt->Calls().size(), 2);
    EXPECT_EQ(m_prompt->Calls()[0].Caption, "Einstellungen");
    EXPECT_TRUE(m_prompt->Calls()[0].Text.startsWith("Es konnte keinen Verbindung zur Datenbank aufgebaut werden."));
    EXPECT_EQ(m_prompt->Calls()[1].Text, "Verbindung konnte nicht aufgebaut werden!");
}
