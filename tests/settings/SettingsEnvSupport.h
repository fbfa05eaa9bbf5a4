#pragma once
#include "base/AppEnv.h"
#include "settings/InstallDefaults.h"
#include "base/Log.h"
#include "base/XMLConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Pins the clock, the Documents folder, the program folder (with an
// installation defaults file) and the log folder for one test.
class TSettingsEnv
{
public:
    static constexpr const char* cERPPassword = "Werks-Kennwort1";
    static constexpr const char* cServiceKey = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

    explicit TSettingsEnv(bool withDefaultsFile = true)
    {
        TAppEnv::SetNow(QDateTime(QDate(2024, 5, 17), QTime(10, 30)));
        TAppEnv::SetDocumentsFolder(m_docs.path());
        TAppEnv::SetProgramFolder(m_program.path());
        SetLogFolder(m_log.path());
        if (withDefaultsFile) {
            QFile f(m_program.filePath(QLatin1String(cInstallDefaultsFileName)));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[ERP]\nDefaultPassword=") + cERPPassword + "\n[Service]\nAESKey=" + cServiceKey + "\n");
        }
        ReloadInstallDefaults();
    }
    ~TSettingsEnv()
    {
        TAppEnv::Reset();
        SetLogFolder(QString());
        ReloadInstallDefaults();
    }

    QString Documents() const { return IncludeTrailingPathDelimiter(m_docs.path()); }
    QString Program() const { return IncludeTrailingPathDelimiter(m_program.path()); }
    // The log of the test and the log of a settings object (Documents/Bellwyn).
    QString LogText() const
    {
        QString text;
        for (const QString& name : {m_log.filePath(QStringLiteral("log.txt")),
                                    m_docs.filePath(QStringLiteral("Bellwyn/log.txt"))}) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll());
        }
        return text;
    }

private:
    QTemporaryDir m_docs;
    QTemporaryDir m_program;
    QTemporaryDir m_log;
};

// An empty configuration held in memory.
inline TXMLConfig EmptyConfig()
{
    TXMLConfig config;
    config.Open(QString());
    return config;
}
