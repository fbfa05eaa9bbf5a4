/*
 * Keeps one process-wide opener, the desktop opener unless replaced. SetUrlOpener swaps in another
 * and returns the previous one, which the scoped recording opener keeps and puts back in its
 * destructor.
 */
#include "base/UrlOpener.h"

#include <QDesktopServices>

namespace {
class TDesktopOpener : public IUrlOpener
{
public:
    bool Open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

std::unique_ptr<IUrlOpener>& Current()
{
    // Created on first use, so the default exists whatever the order of static initialization.
    static std::unique_ptr<IUrlOpener> opener = std::make_unique<TDesktopOpener>();
    return opener;
}
}

IUrlOpener& UrlOpener()
{
    return *Current();
}

std::unique_ptr<IUrlOpener> SetUrlOpener(std::unique_ptr<IUrlOpener> opener)
{
    // Null restores the desktop opener, so Current never holds null and UrlOpener may dereference
    // it.
    if (!opener)
        opener = std::make_unique<TDesktopOpener>();
    std::swap(Current(), opener);
    return opener;
}

bool OpenWebPage(const QString& address)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    // The scheme check ignores case; "file" or "ftp" addresses are refused.
    if (!url.isValid() || (scheme != "http" && scheme != "https"))
        return false;
    return UrlOpener().Open(url);
}

bool OpenLocalPath(const QString& path)
{
    return UrlOpener().Open(QUrl::fromLocalFile(path));
}

QString OpenFolderCaption()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows Explorer öffnen");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Im Finder öffnen");
#else
    return QStringLiteral("Ordner öffnen");
#endif
}

TScopedRecordingUrlOpener::TScopedRecordingUrlOpener()
{
    auto p = std::make_unique<TRecordingUrlOpener>();
    m_opener = p.get();
    m_previous = SetUrlOpener(std::move(p));
}

TScopedRecordingUrlOpener::~TScopedRecordingUrlOpener()
{
    SetUrlOpener(std::move(m_previous));
}
