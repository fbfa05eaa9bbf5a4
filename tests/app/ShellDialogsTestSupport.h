#pragma once
#include "base/AppEnv.h"
#include "base/MemTable.h"
#include "settings/GlobalLocal.h"
#include "base/ui/Prompt.h"
#include "base/XMLConfig.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// The payment methods' table of the personal accounts' dialog, with its
// columns, empty and open.
inline void OpenPaymentsTable(TMemTable& payments)
{
    payments.AddField("Debitor", TFieldType::Integer);
    payments.AddField("Payment", TFieldType::String, 100);
    payments.AddField("ID", TFieldType::Integer);
    payments.AddField("Currency", TFieldType::String, 4);
    payments.CreateTable();
    payments.Open();
}

// The first column whose cell in the first row is a check box; -1 when none is.
inline int FirstCheckColumn(const QAbstractItemModel& model)
{
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.index(0, c).data(Qt::CheckStateRole).isValid())
            return c;
    return -1;
}

// A settings object on temporary Documents and program folders with a fixed
// clock, loaded as at start-up (no settings files yet).
class TShellSandbox
{
public:
    explicit TShellSandbox(const QStringList& args = {})
    {
        TAppEnv::SetDocumentsFolder(m_docs.path());
        TAppEnv::SetProgramFolder(m_program.path());
        TAppEnv::SetNow(QDateTime(QDate(2024, 3, 14), QTime(9, 30, 0)));
        TAppEnv::SetArguments(args);
        Settings = std::make_unique<TGlobalLocal>(QStringLiteral("Corrant"));
        Settings->SetApplicationName();
        Settings->EditionSwitches.SetTaxoraEdition();
        GlobalLocal = Settings.get();
        GlobalLocal->Tell = &AskByPrompt;
        Settings->LoadConfig(QStringLiteral("FibuExport"));
        Settings->LoadFilesConfig(QStringLiteral("FibuExport"));
    }
    ~TShellSandbox()
    {
        GlobalLocal = nullptr;
        TAppEnv::Reset();
    }

    QString MainFile() const { return Settings->ConfigFileName(QString()); }
    QString FilesFile() const { return Settings->ConfigFileName(QStringLiteral("Files")); }
    // A value of the main settings file; the default when the file or key is missing.
    QString Stored(const QString& path, const QString& def = QStringLiteral("<none>")) const
    {
        TXMLConfig config;
        if (!config.Open(MainFile()))
            return def;
        return config.GetValue(path + QStringLiteral("/Value"), def);
    }
    QString StoredFiles(const QString& path, const QString& def = QStringLiteral("<none>")) const
    {
        TXMLConfig config;
        if (!config.Open(FilesFile()))
            return def;
        return config.GetValue(path + QStringLiteral("/Value"), def);
    }
    QString Program() const { return m_program.path() + '/'; }

    std::unique_ptr<TGlobalLocal> Settings;

private:
    QTemporaryDir m_docs;
    QTemporaryDir m_program;
};

// Runs the action on the next modal dialog of type T as soon as it is shown
// (call before the code that opens the dialog modally). The action must close
// the dialog; an unhandled dialog is closed after a few seconds so a test fails
// instead of hanging.
template <typename T>
void OnNextModal(std::function<void(T*)> action)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            action(dialog);
            return;
        }
        if (clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            if (auto* any = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                any->done(0);
        }
    });
    timer->start();
}
