#pragma once
#include "settings/GloXML.h"

#include <QStringList>
#include <memory>

#include "base/UserMessage.h"

class TFlags;
class TGloLanguage;

// The environment of the process: user, machine, folders, version, switches, language.
class TGlobalCommon : public TGloXML
{
public:
    explicit TGlobalCommon(const QString& appId);
    ~TGlobalCommon() override;

    QString UserName;
    QString ComputerName;
    QString AppName;
    QStringList IPAddresses;
    QString ProgramFolder;
    QString ProgramFileName;
    QString WindowsFolder;
    quint16 Year = 0;
    quint16 Month = 0;
    qint32 ColourCount = 0;
    QString FileVersion;
    std::unique_ptr<TFlags> Flags;
    qint32 SystemType = 1;
    std::unique_ptr<TGloLanguage> Language;
    qint32 ClientCount = 0;

    QString DocumentsFolder() const;
    QString LogFolder() const;
    // Full name of a settings file: empty suffix the main file, "Files" the file-path file.
    QString ConfigFileName(const QString& suffix) const;
    static QString ClientKey(int number);
    QString GetOSName() const;

    // "%d.%2.2d.%2.2d" of the first three parts of a version text (4.23.112.0 gives 4.23.112).
    static QString FormatFileVersion(const QString& versionText);

    void WriteLog(const QString& message, const QString& folder = QString()) const;
    // The start-up check of the shared libraries; the reasons to stop go through tell.
    bool CheckRequiredLibraries(int mode, const TAskUser& tell = {}) const;
    static qint64 StreamFileSize(const QString& fileName);
    static qint64 FindFileSize(const QString& fileName);

protected:
    QString m_englishName;
};
