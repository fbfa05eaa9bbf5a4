/*
 * Gathers the process environment once, at construction: user and machine names, folders, date,
 * IPv4 addresses, screen colour count, version, switches and language. Flags is created first
 * because the language object reads Flags->English and the folder methods read its local switches.
 * AppName is not set here, so the paths built from it depend on a later assignment by a derived
 * class. The remaining methods forward to free functions, filling in the log folder or the batch
 * switch.
 */
#include "settings/GlobalCommon.h"

#include "base/AppEnv.h"
#include "settings/Flags.h"
#include "settings/GloLanguage.h"
#include "base/LibraryCheck.h"
#include "base/Log.h"
#include "base/FileFunctions.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QScreen>
#include <QSysInfo>
#include <cmath>
#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

TGlobalCommon::TGlobalCommon(const QString& appId)
{
    m_englishName = appId + QStringLiteral(".en");
    Flags = std::make_unique<TFlags>();

    // The first non-empty one of USER, LOGNAME and USERNAME is taken.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
#ifdef Q_OS_UNIX
    // Without a login environment (a service, a bare session) the account's own name.
    if (user.isEmpty())
        if (const passwd* account = getpwuid(getuid()))
            user = QString::fromLocal8Bit(account->pw_name);
#endif
    // Stored upper-cased.
    UserName = user.toUpper();
    ComputerName = QSysInfo::machineHostName();

    ProgramFolder = TAppEnv::ProgramFolder();
    ProgramFileName = TAppEnv::ProgramFileName().toLower();

    const QDate today = TAppEnv::Today();
    Year = static_cast<quint16>(today.year());
    Month = static_cast<quint16>(today.month());

    // The host's IPv4 addresses, taken from the interfaces rather than a name
    // lookup, so a missing resolver never holds up the start; at most 11.
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback())
            continue;
        IPAddresses << a.toString();
        if (IPAddresses.size() >= 11)
            break;
    }

    WindowsFolder = qEnvironmentVariable("winDir");

    int depth = 24;
    // Without a GUI application or a primary screen, a depth of 24 is assumed.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = gui->primaryScreen())
            depth = screen->depth();
    }
    // Example: depth 24 gives 1 << 24 = 16777216; depths 0 and 32 give 1, which keeps the shift
    // below 32.
    ColourCount = depth % 32 == 0 ? 1 : (1 << (depth % 32));

    // 1 for a 64-bit build, 0 otherwise.
    SystemType = QSysInfo::WordSize == 64 ? 1 : 0;
    FileVersion = FormatFileVersion(QStringLiteral(BELLWYN_VERSION));
    // Created last, with the English switch as Flags holds it at this point.
    Language = std::make_unique<TGloLanguage>(m_englishName, Flags->English);
}

TGlobalCommon::~TGlobalCommon() = default;

QString TGlobalCommon::FormatFileVersion(const QString& versionText)
{
    const QStringList parts = versionText.split('.');
    // Each of the three slots is overwritten below: a missing part gives 0, an unreadable one 1.
    // Example: "5.x" gives "5.01.00", and an empty text gives "1.00.00".
    int numbers[3] = {1, 1, 1};
    for (int i = 0; i < 3; ++i) {
        if (i < parts.size()) {
            bool ok = false;
            const int n = parts[i].trimmed().toInt(&ok);
            numbers[i] = ok ? n : 1;
        } else {
            numbers[i] = 0;
        }
    }
    return QString::asprintf("%d.%02d.%02d", numbers[0], numbers[1], numbers[2]);
}

QString TGlobalCommon::DocumentsFolder() const
{
    return TAppEnv::DocumentsFolder();
}

QString TGlobalCommon::LogFolder() const
{
    // Either local switch puts the log beside the program.
    if (Flags->LocalIni || Flags->LocalConfig)
        return ProgramFolder;
    return DocumentsFolder() + AppName;
}

QString TGlobalCommon::ConfigFileName(const QString& suffix) const
{
    // An empty suffix follows LocalIni, any other suffix LocalConfig. Example: with AppName
    // "Bellwyn", "Files" and no local switch, the result is DocumentsFolder() +
    // "Bellwyn/BellwynFiles.xml".
    const bool local = suffix.isEmpty() ? Flags->LocalIni : Flags->LocalConfig;
    if (local)
        return ProgramFolder + AppName + suffix + QStringLiteral(".xml");
    return DocumentsFolder() + AppName + '/' + AppName + suffix + QStringLiteral(".xml");
}

QString TGlobalCommon::ClientKey(int number)
{
    // Example: 3 gives "Client03"; 100 gives "Client100".
    return QStringLiteral("Client") + QString::asprintf("%02d", number);
}

QString TGlobalCommon::GetOSName() const
{
    const QString name = QSysInfo::prettyProductName();
    // Falls back to the German word for "unknown" when Qt gives no name.
    return name.isEmpty() ? QStringLiteral("Unbekannt") : name;
}

void TGlobalCommon::WriteLog(const QString& message, const QString& folder) const
{
    ::WriteLog(message, folder.isEmpty() ? LogFolder() : folder);
}

bool TGlobalCommon::CheckRequiredLibraries(int mode, const TAskUser& tell) const
{
    return ::CheckRequiredLibraries(mode, Flags->Batch, tell);
}

qint64 TGlobalCommon::StreamFileSize(const QString& fileName)
{
    return ::StreamFileSize(fileName);
}

qint64 TGlobalCommon::FindFileSize(const QString& fileName)
{
    return ::FindFileSize(fileName);
}
