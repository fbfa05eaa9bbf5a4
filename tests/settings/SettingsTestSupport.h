/*
 * TSettingsSandbox points TAppEnv at two temporary folders, a fixed clock and the given arguments.
 * It then builds a settings object and publishes it through the global GlobalLocal, with its Tell
 * prompts answered through AskByPrompt. The destructor clears that global and resets TAppEnv.
 * Tests read and write files through ReadText and WriteText.
 */
#pragma once
#include "base/AppEnv.h"
#include "settings/GlobalLocal.h"
#include "base/ui/Prompt.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>

// A settings object on temporary Documents and program folders with a fixed clock.
class TSettingsSandbox
{
public:
    explicit TSettingsSandbox(const QStringList& args = {})
    {
        TAppEnv::SetDocumentsFolder(m_docs.path());
        TAppEnv::SetProgramFolder(m_program.path());
        TAppEnv::SetNow(QDateTime(QDate(2023, 11, 3), QTime(14, 5, 9)));
        TAppEnv::SetArguments(args);
        Settings = std::make_unique<TGlobalLocal>(QStringLiteral("Corrant"));
        Settings->SetApplicationName();
        GlobalLocal = Settings.get();
        GlobalLocal->Tell = &AskByPrompt;
    }
    ~TSettingsSandbox()
    {
        // The global only points at Settings, so it is cleared here, before the unique_ptr member
        // is destroyed after this body.
        GlobalLocal = nullptr;
        TAppEnv::Reset();
    }

    QString Docs() const { return m_docs.path() + '/'; }
    QString Program() const { return m_program.path() + '/'; }
    QString ReadText(const QString& file) const
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }
    void WriteText(const QString& file, const QString& text) const
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }
    // The settings object decides where its log folder lies, so the path is asked of it.
    QString Log() const { return ReadText(Settings->LogFolder() + "/log.txt"); }

    std::unique_ptr<TGlobalLocal> Settings;

private:
    QTemporaryDir m_docs;
    QTemporaryDir m_program;
};
