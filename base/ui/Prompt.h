#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

#include "base/UserMessage.h"

// Every message the user must read or answer goes through the prompt service.
// The program installs a QMessageBox-based one, tests a scripted one.

class IPrompt
{
public:
    virtual ~IPrompt() = default;
    // Shows the message and returns the caption of the button the user chose
    // (empty when the dialog was closed without a button).
    virtual QString Ask(const QString& caption, const QString& text, TMsgDlgType type,
                        const QStringList& buttons) = 0;
};

// The service currently installed (never null; without one installed, a
// headless prompt shows nothing and answers as AskUser without a window does).
IPrompt& Prompt();
// Installs a prompt; the previous one is returned to the caller.
std::unique_ptr<IPrompt> SetPrompt(std::unique_ptr<IPrompt> prompt);

// The prompt as the way a window answers the logic's messages and questions.
QString AskByPrompt(const TUserMessage& message);

// Shortcuts used throughout the program.
QString MessageDlg(const QString& caption, const QString& text, TMsgDlgType type,
                   const QStringList& buttons = {Btn::OK});
// A message with only "OK".
void ShowMessageBox(const QString& caption, const QString& text, TMsgDlgType type);
// A plain message without a caption of its own.
void ShowMessage(const QString& text);
// A yes/no question; true only on "Ja".
bool AskYesNo(const QString& caption, const QString& text, TMsgDlgType type = TMsgDlgType::Confirmation);

// Test double: records every call and answers from a script.
class TScriptedPrompt : public IPrompt
{
public:
    struct Call {
        QString Caption;
        QString Text;
        TMsgDlgType Type;
        QStringList Buttons;
        QString Answer;
    };

    // Answers are used in order; when the script runs out, the first button is taken.
    void Script(const QStringList& answers) { m_answers += answers; }
    QString Ask(const QString& caption, const QString& text, TMsgDlgType type,
                const QStringList& buttons) override;

    const QVector<Call>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); m_answers.clear(); }

private:
    QVector<Call> m_calls;
    QStringList m_answers;
};

// Installs a scripted prompt for the lifetime of the object and restores the previous one.
class TScopedScriptedPrompt
{
public:
    TScopedScriptedPrompt();
    ~TScopedScriptedPrompt();
    TScriptedPrompt* operator->() { return m_prompt; }
    TScriptedPrompt& operator*() { return *m_prompt; }

private:
    TScriptedPrompt* m_prompt;
    std::unique_ptr<IPrompt> m_previous;
};
