#include "base/UserMessage.h"

#include "base/Log.h"

QString NoWindowAnswer(const QStringList& buttons)
{
    for (const QString& answer : {Btn::Cancel, Btn::No, Btn::OK}) {
        if (buttons.contains(answer))
            return answer;
    }
    return QString();
}

QString AskUser(const TAskUser& ask, const TUserMessage& message)
{
    if (ask)
        return ask(message);
    const QString answer = NoWindowAnswer(message.Buttons);
    // A plain message is logged where it arises; a question is logged here with
    // the answer it got (the log masks connection passwords).
    if (message.Buttons.size() > 1 || (message.Buttons.size() == 1 && message.Buttons.constFirst() != Btn::OK))
        WriteLog(QStringLiteral("Frage ohne Fenster mit \"%1\" beantwortet: %2: %3")
                     .arg(answer, message.Caption, QString(message.Text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    return answer;
}

bool AskUserYesNo(const TAskUser& ask, const QString& caption, const QString& text, TMsgDlgType type)
{
    return AskUser(ask, {caption, text, type, {Btn::Yes, Btn::No}}) == Btn::Yes;
}

void TellUser(const TAskUser& ask, const TUserMessages& messages)
{
    for (const TUserMessage& message : messages)
        AskUser(ask, message);
}
