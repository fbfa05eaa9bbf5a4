#pragma once
#include <QStringList>
#include <QUrl>
#include <memory>

// Opens web pages, files and folders with the desktop's programs.
class IUrlOpener
{
public:
    virtual ~IUrlOpener() = default;
    virtual bool Open(const QUrl& url) = 0;
};

IUrlOpener& UrlOpener();
std::unique_ptr<IUrlOpener> SetUrlOpener(std::unique_ptr<IUrlOpener> opener);

// Opens a web page; only http and https addresses are opened.
bool OpenWebPage(const QString& address);
// Opens a local file or folder.
bool OpenLocalPath(const QString& path);
// The caption of the action that shows a folder with the desktop's file
// manager, as the platform names it: "Windows Explorer öffnen" on Windows,
// "Im Finder öffnen" on macOS, "Ordner öffnen" elsewhere.
QString OpenFolderCaption();

// Test double: records the addresses instead of opening them.
class TRecordingUrlOpener : public IUrlOpener
{
public:
    bool Open(const QUrl& url) override
    {
        Opened << url.toString();
        return true;
    }
    QStringList Opened;
};

class TScopedRecordingUrlOpener
{
public:
    TScopedRecordingUrlOpener();
    ~TScopedRecordingUrlOpener();
    TRecordingUrlOpener* operator->() { return m_opener; }

private:
    TRecordingUrlOpener* m_opener;
    std::unique_ptr<IUrlOpener> m_previous;
};
