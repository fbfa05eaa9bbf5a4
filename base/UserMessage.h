#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// Messages and questions the logic hands to the window that called it. The
// logic never shows anything itself: it returns its errors, collects its
// notices, and asks through a TAskUser the window passes in.

enum class TMsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Button captions as the dialogs show them.
namespace Btn {
inline const QString OK = QStringLiteral("OK");
inline const QString Yes = QStringLiteral("Ja");
inline const QString No = QStringLiteral("Nein");
inline const QString Cancel = QStringLiteral("Abbrechen");
}

// One message or question: the buttons in the order the dialog shows them.
struct TUserMessage {
    QString Caption;
    QString Text;
    TMsgDlgType Type = TMsgDlgType::Information;
    QStringList Buttons{Btn::OK};
};
using TUserMessages = QVector<TUserMessage>;

// The window's way to show a message or ask; returns the caption of the chosen
// button (empty when the dialog was closed without one).
using TAskUser = std::function<QString(const TUserMessage& message)>;

// Hands the message to the window. Without a window nothing is shown and
// NoWindowAnswer counts as chosen, so a question nobody sees is never taken as
// consent; such a question is logged with its caption, text and that answer.
QString AskUser(const TAskUser& ask, const TUserMessage& message);
// The answer to a message nobody sees: "Abbrechen" when offered, else "Nein",
// else "OK" when offered (a plain message); empty (closed without a button)
// when the buttons hold none of them.
QString NoWindowAnswer(const QStringList& buttons);
// A yes/no question; true only on "Ja".
bool AskUserYesNo(const TAskUser& ask, const QString& caption, const QString& text,
                  TMsgDlgType type = TMsgDlgType::Confirmation);
// Shows the messages one after the other, in their order.
void TellUser(const TAskUser& ask, const TUserMessages& messages);
