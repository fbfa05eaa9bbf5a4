/*
 * Checks how user messages reach a prompt, and what happens when no window can answer. The first
 * test installs a scripted prompt for each case through TScopedScriptedPrompt. It sends one
 * message through the messenger from PromptUserMessages, then compares the single recorded call
 * and the returned answer. The second test removes the installed prompt with SetPrompt(nullptr)
 * and asks through every windowless path. It reads the log file that TLogFolder places in a
 * temporary folder, then puts the previous prompt back.
 */
#include "service/UserMessages.h"
#include "service/ui/UserMessagePrompt.h"
#include "base/Log.h"
#include "base/ui/Prompt.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Points logging at a fresh temporary folder for the object's lifetime. The destructor clears the
// folder setting before m_dir is destroyed, because members are destroyed after the destructor
// body has run.
class TLogFolder
{
public:
    TLogFolder() { SetLogFolder(m_dir.path()); }
    ~TLogFolder() { SetLogFolder(QString()); }
    // Returns the whole log.txt, or an empty string when the file was never created. The tests use
    // that empty result to show that no log line was written.
    QString Text() const
    {
        QFile f(m_dir.filePath("log.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
};
}

TEST(UserMessagePrompt, EachKindKeepsItsBoxAndButtons)
{
    struct Case {
        const char* Name;
        TMsgDlgType Kind;
        bool Question;
        QString Answer;
        QString Caption;
        TMsgDlgType Type;
        QStringList Buttons;
        bool Result;
    };
    const QStringList ok{Btn::OK};
    const QStringList yesNo{Btn::Yes, Btn::No};
    // Questions get Yes/No and every other message gets OK only. A Custom message is shown with an
    // empty caption even though "Backup" is passed. A question closed without a button (empty
    // answer) returns false, the same as No.
    const Case cases[] = {
        {"information", TMsgDlgType::Information, false, {}, "Backup", TMsgDlgType::Information, ok, true},
        {"warning", TMsgDlgType::Warning, false, {}, "Backup", TMsgDlgType::Warning, ok, true},
        {"error", TMsgDlgType::Error, false, {}, "Backup", TMsgDlgType::Error, ok, true},
        {"plain: no caption of its own", TMsgDlgType::Custom, false, {}, "", TMsgDlgType::Custom, ok, true},
        {"question: Ja", TMsgDlgType::Confirmation, true, Btn::Yes, "Backup", TMsgDlgType::Confirmation, yesNo,
         true},
        {"question: Nein", TMsgDlgType::Confirmation, true, Btn::No, "Backup", TMsgDlgType::Confirmation, yesNo,
         false},
        {"question closed without a button", TMsgDlgType::Confirmation, true, "", "Backup",
         TMsgDlgType::Confirmation, yesNo, false},
        {"warning question", TMsgDlgType::Warning, true, Btn::Yes, "Backup", TMsgDlgType::Warning, yesNo, true},
    };
    const TUserMessenger messages = PromptUserMessages();
    for (const Case& c : cases) {
        // Installed anew for each case, so Calls() holds only this case's single call.
        TScopedScriptedPrompt prompt;
        prompt->Script({c.Answer});
        // Shown messages return nothing, so result stays true and matches the expected true of
        // those cases.
        bool result = true;
        if (c.Question)
            result = messages.Ask("Backup", "Text", c.Kind);
        else
            messages.Show("Backup", "Text", c.Kind);
        ASSERT_EQ(prompt->Calls().size(), 1) << c.Name;
        EXPECT_EQ(prompt->Calls()[0].Caption, c.Caption) << c.Name;
        EXPECT_EQ(prompt->Calls()[0].Text, "Text") << c.Name;
        EXPECT_EQ(prompt->Calls()[0].Type, c.Type) << c.Name;
        EXPECT_EQ(prompt->Calls()[0].Buttons, c.Buttons) << c.Name;
        EXPECT_EQ(result, c.Result) << c.Name;
    }
}

// A question nobody sees is never consent: every way of asking without a window
// takes the negative or cancelling button and logs the question.
TEST(UserMessages, WithoutAWindowAQuestionIsDeclinedAndLogged)
{
    struct Case {
        const char* Name;
        QStringList Buttons;
        QString Answer;
        bool Logged;
    };
    // Cancel wins over No when both are offered, so Yes/No/Cancel gives Cancel. Otherwise No is
    // taken, and a lone OK gives OK. A lone Yes, or no buttons at all, gives an empty answer. Only
    // the OK-only case and the case without buttons leave the log empty.
    const Case cases[] = {
        {"Ja/Nein", {Btn::Yes, Btn::No}, Btn::No, true},
        {"Nein/Ja", {Btn::No, Btn::Yes}, Btn::No, true},
        {"Ja/Nein/Abbrechen", {Btn::Yes, Btn::No, Btn::Cancel}, Btn::Cancel, true},
        {"OK/Abbrechen", {Btn::OK, Btn::Cancel}, Btn::Cancel, true},
        {"only OK", {Btn::OK}, Btn::OK, false},
        {"only Ja", {Btn::Yes}, "", true},
        {"no buttons", {}, "", false},
    };
    // The ways to ask without a window: an empty TAskUser, no prompt installed
    // (and an empty messenger below).
    const std::function<QString(const TUserMessage&)> ways[] = {
        [](const TUserMessage& m) { return AskUser(TAskUser(), m); },
        [](const TUserMessage& m) { return MessageDlg(m.Caption, m.Text, m.Type, m.Buttons); },
    };
    // Keeps the previously installed prompt so it can be restored at the end of the test.
    std::unique_ptr<IPrompt> previousPrompt = SetPrompt(nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(NoWindowAnswer(c.Buttons), c.Answer) << c.Name;
        for (size_t w = 0; w < std::size(ways); ++w) {
            // A fresh log folder for each case and way, so log.Text() holds only this call's
            // lines.
            TLogFolder log;
            // The text holds a line break and a PWD= value. The expected log line joins caption
            // and text with a colon, turns the break into a space, and replaces the PWD value with
            // xxxxx.
            const TUserMessage m{"Dateien löschen", "Sollen die Dateien gelöscht werden?\nDSN=eazy;UID=sa;PWD=Geheim42",
                                 TMsgDlgType::Confirmation, c.Buttons};
            EXPECT_EQ(ways[w](m), c.Answer) << c.Name << " way " << w;
            const QString logged = log.Text();
            EXPECT_FALSE(logged.contains("Geheim42")) << logged.toStdString();
            if (c.Logged) {
                EXPECT_TRUE(logged.contains(QStringLiteral("mit \"%1\" beantwortet: Dateien löschen: Sollen die Dateien "
                                                           "gelöscht werden? DSN=eazy;UID=sa;PWD=xxxxx")
                                                .arg(c.Answer)))
                    << c.Name << " way " << w << ": " << logged.toStdString();
            } else {
                EXPECT_TRUE(logged.isEmpty()) << c.Name << " way " << w << ": " << logged.toStdString();
            }
        }
    }

    // With an empty TUserMessenger, Show logs nothing and Ask declines with Nein, which is logged.
    // AskUserYesNo with an empty TAskUser and AskYesNo without a prompt decline as well.
    TLogFolder log;
    const TUserMessenger none;
    none.Show("Backup", "Text", TMsgDlgType::Error);
    EXPECT_FALSE(none.Ask("Software Update", "Soll das Update installiert werden?"));
    EXPECT_FALSE(AskUserYesNo(TAskUser(), "Kontenzuordnung", "Sollen die Regeln ersetzt werden?"));
    EXPECT_FALSE(AskYesNo("Kontenzuordnung", "Sollen die Regeln ersetzt werden?"));
    EXPECT_TRUE(log.Text().contains("mit \"Nein\" beantwortet: Software Update: Soll das Update installiert werden?"));
    EXPECT_FALSE(log.Text().contains("Backup"));

    SetPrompt(std::move(previousPrompt));
}
