#pragma once
#include "settings/SettingsTestSupport.h"
#include "service/ui/UserMessagePrompt.h"
#include "base/Log.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>
#include <ostream>
#include <zip.h>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The entries of a zip archive with their contents.
inline QMap<QString, QByteArray> ReadZip(const QString& fileName)
{
    QMap<QString, QByteArray> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            continue;
        zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        QByteArray data(qsizetype(st.size), '\0');
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        entries.insert(QString::fromUtf8(st.name), data);
    }
    zip_close(archive);
    return entries;
}

// A settings sandbox whose log goes into its Documents folder. Messages is
// what the program gives the service's objects: the prompt service.
class TServiceSandbox : public TSettingsSandbox
{
public:
    explicit TServiceSandbox(const QStringList& args = {})
        : TSettingsSandbox(args)
    {
        SetLogFolder(Docs());
    }
    ~TServiceSandbox()
    {
        SetLogFolder(QString());
    }
    const TUserMessenger Messages = PromptUserMessages();
    QString LogText() const { return ReadText(Docs() + "log.txt"); }
};
