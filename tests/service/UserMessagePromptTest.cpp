#include "service/UserMessages.h"
#include "service/ui/UserMessagePrompt.h"
#include "settings/base/ui/Prompt.h"

#include <gtest/gtest.h>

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
        TScopedScriptedPrompt prompt;
        prompt->Script({c.Answer});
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

TEST(UserMessages, WithoutAWindowNobodyIsToldAndAQuestionGetsItsFirstAnswer)
{
    TScopedScriptedPrompt prompt;
    const TUserMessenger none;
    none.Show("Backup", "Text", TMsgDlgType::Error);
    EXPECT_TRUE(none.Ask("Backup", "Soll es sein?"));
    EXPECT_TRUE(prompt->Calls().isEmpty());
}
