/*
 * Keeps one process-wide IPrompt in a function-local static that starts as THeadlessPrompt.
 * SetPrompt swaps in another and returns the previous one. Every shortcut asks whichever prompt is
 * installed. TScopedScriptedPrompt uses that swap to install a TScriptedPrompt and put the
 * previous prompt back when it is destroyed.
 */
#include "base/ui/Prompt.h"

namespace {

class THeadlessPrompt : public IPrompt
{
public:
    // Answers as every question without a window is answered (never "Ja").
    QString Ask(const QString& caption, const QString& text, TMsgDlgType type, const QStringList& buttons) override
    {
        // Hands the message to AskUser with a default-made TAskUser.
        return AskUser(TAskUser(), {caption, text, type, buttons});
    }
};

std::unique_ptr<IPrompt>& Current()
{
    static std::unique_ptr<IPrompt> prompt = std::make_unique<THeadlessPrompt>();
    return prompt;
}

}

IPrompt& Prompt()
{
    return *Current();
}

std::unique_ptr<IPrompt> SetPrompt(std::unique_ptr<IPrompt> prompt)
{
    // A null prompt becomes a headless one, so Prompt() always has an object to return.
    if (!prompt)
        prompt = std::make_unique<THeadlessPrompt>();
    std::swap(Current(), prompt);
    return prompt;
}

QString AskByPrompt(const TUserMessage& message)
{
    return Prompt().Ask(message.Caption, message.Text, message.Type, message.Buttons);
}

QString MessageDlg(const QString& caption, const QString& text, TMsgDlgType type, const QStringList& buttons)
{
    return Prompt().Ask(caption, text, type, buttons);
}

void ShowMessageBox(const QString& caption, const QString& text, TMsgDlgType type)
{
    Prompt().Ask(caption, text, type, {Btn::OK});
}

void ShowMessage(const QString& text)
{
    Prompt().Ask(QString(), text, TMsgDlgType::Custom, {Btn::OK});
}

bool AskYesNo(const QString& caption, const QString& text, TMsgDlgType type)
{
    // A dialog closed without a button answers empty, which counts as no.
    return Prompt().Ask(caption, text, type, {Btn::Yes, Btn::No}) == Btn::Yes;
}

QString TScriptedPrompt::Ask(const QString& caption, const QString& text, TMsgDlgType type,
                             const QStringList& buttons)
{
    QString answer;
    // The script comes first, then the first button, then an empty answer; each call is recorded
    // with the answer it got.
    if (!m_answers.isEmpty())
        answer = m_answers.takeFirst();
    else if (!buttons.isEmpty())
        answer = buttons.first();
    m_calls.push_back({caption, text, type, buttons, answer});
    return answer;
}

TScopedScriptedPrompt::TScopedScriptedPrompt()
{
    auto p = std::make_unique<TScriptedPrompt>();
    // The raw pointer is kept before ownership moves into the service; it stays valid until the
    // destructor swaps the previous prompt back.
    m_prompt = p.get();
    m_previous = SetPrompt(std::move(p));
}

TScopedScriptedPrompt::~TScopedScriptedPrompt()
{
    SetPrompt(std::move(m_previous));
}
