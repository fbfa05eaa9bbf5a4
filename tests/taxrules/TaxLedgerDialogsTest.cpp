#include "TaxRulesTestSupport.h"

#include "settings/DATEVVorlauf.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/KnowledgeBase.h"
#include "base/ModalResult.h"
#include "base/UrlOpener.h"
#include "taxrules/ui/MDLFibuAskEUVat.h"
#include "taxrules/ui/MDLFibuCopyLedger.h"
#include "tests/support/FindChild.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QStringList ShownClients(TMDLFibuCopyLedger& dialog)
{
    QStringList rows;
    QAbstractItemModel* model = Child<QTableView>(dialog, "DBGrid1")->model();
    for (int r = 0; model && r < model->rowCount(); ++r)
        rows << model->index(r, 0).data().toString();
    return rows;
}

} // namespace

TEST(ClientList, SplitsEntriesAndParts)
{
    int count = 0;
    EXPECT_EQ(SplitClientList("a@b@", 0, count), (QStringList{"a", "b"}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(SplitClientList("a||b", 1, count), (QStringList{"a", "", "b"}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(SplitClientList("a@b", 1, count), QStringList{"a@b"});

    struct Case {
        const char* Entry;
        const char* Url;
        const char* Sub;
        const char* Name;
    };
    for (const Case& c : {Case{"u1&2%Nord", "u1", "2", "Nord"}, Case{"u2%Süd", "u2", "", "Süd"},
                          Case{"u3", "u3", "", ""}, Case{"u4&7", "u4", "7", ""}}) {
        QString url, sub, name;
        SplitClientEntry(QString::fromUtf8(c.Entry), url, sub, name);
        EXPECT_EQ(url, QString::fromUtf8(c.Url)) << c.Entry;
        EXPECT_EQ(sub, QString::fromUtf8(c.Sub)) << c.Entry;
        EXPECT_EQ(name, QString::fromUtf8(c.Name)) << c.Entry;
    }
}

TEST(CopyLedgerDialog, ListsTheOtherClients)
{
    TSettingsSandbox sandbox;
    TMDLFibuCopyLedger dialog;
    EXPECT_EQ(dialog.windowTitle(), "Sachkonten Einstellungen kopieren");
    sandbox.Settings->ClientNo = 1;
    dialog.LoadClients(QString::fromUtf8(" u1&2%Nord@u2%Süd@u3 "), 0);
    EXPECT_EQ(ShownClients(dialog), (QStringList{QString::fromUtf8("Süd"), "u3"}));
    EXPECT_EQ(dialog.TAMandanten->RecordAt(0).AsString("WebShopNo"), "Client02");
    EXPECT_EQ(dialog.TAMandanten->RecordAt(0).AsString("URL"), "u2");
    EXPECT_EQ(dialog.SelectedClient(), 2);

    sandbox.Settings->ClientNo = 2;
    dialog.LoadClients(QString::fromUtf8("u1&2%Nord@u2%Süd"), 0);
    EXPECT_EQ(ShownClients(dialog), QStringList{"Nord (2)"});
    EXPECT_EQ(dialog.SelectedClient(), 1);

    sandbox.Settings->Flags->Blind = true;
    sandbox.Settings->ClientNo = 1;
    dialog.LoadClients("a@b@c", 0);
    EXPECT_EQ(ShownClients(dialog), (QStringList{"Mandant 02", "Mandant 03"}));

    dialog.LoadClients("a", 0);
    EXPECT_TRUE(ShownClients(dialog).isEmpty());
    EXPECT_EQ(dialog.SelectedClient(), 0);
}

TEST(CopyLedgerDialog, ButtonConfirms)
{
    TSettingsSandbox sandbox;
    TMDLFibuCopyLedger dialog;
    dialog.LoadClients("a@b", 0);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QToolButton*>("SpeedButton1"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrOk));
}

TEST(OSSAssistantDialog, DefaultsAndPresets)
{
    TSettingsSandbox sandbox;
    TMDLFibuAskEUVat dialog;
    dialog.InitDefaults("AT");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Kontenzuordnung für OSS erstellen"));
    EXPECT_EQ(Child<QDateEdit>(dialog, "DEEDeadline")->date(), QDate(2021, 7, 1));
    EXPECT_EQ(Child<QLineEdit>(dialog, "EOwn_EU_Shippedfrom")->text(), "AT");
    EXPECT_FALSE(Child<QLineEdit>(dialog, "EEU1_EU1_LedgerB2B")->isVisible());
    EXPECT_FALSE(Child<QLineEdit>(dialog, "EPL_CZ_ES_FR_IT_4")->isVisible());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "CBAddLedgerPlusB2B")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "CBAddLedgerPlus1")->isChecked());

    auto ledgers = [&dialog] {
        QStringList l;
        for (QLineEdit* e : {Child<QLineEdit>(dialog, "EOwn_EU_Ledger"), Child<QLineEdit>(dialog, "EEU_Own_LedgerXX"), Child<QLineEdit>(dialog, "EEU1_EU1_Ledger"),
                             Child<QLineEdit>(dialog, "EEU1_EU1_LedgerB2B"), Child<QLineEdit>(dialog, "EEU1_EU2_Ledger"), Child<QLineEdit>(dialog, "EPLCZESFRIT_Dritt"),
                             Child<QLineEdit>(dialog, "EPLCZESFRIT_B2B")})
            l << e->text();
        return l;
    };
    EXPECT_EQ(ledgers(), (QStringList{"8320", "8320", "8321", "8325", "8320", "8120", "8125"}));

    sandbox.Settings->DATEV->Forerun->VersionAttribute = 2;
    QTest::mouseClick(dialog.findChild<QPushButton*>("BBSetSKR04"), Qt::LeftButton);
    EXPECT_EQ(ledgers(), (QStringList{"432000", "432000", "432001", "432005", "432000", "412000", "412500"}));
    QTest::mouseClick(dialog.findChild<QPushButton*>("BBSetSKR03"), Qt::LeftButton);
    EXPECT_EQ(Child<QLineEdit>(dialog, "EOwn_EU_Ledger")->text(), "832000");
    QStringList keys;
    for (QLineEdit* e : {Child<QLineEdit>(dialog, "EOwn_EU_STKey"), Child<QLineEdit>(dialog, "EEU_Own_STKeyXX"), Child<QLineEdit>(dialog, "EEU1_EU1_STKey"), Child<QLineEdit>(dialog, "EEU1_EU2_STKey")})
        keys << e->text();
    EXPECT_EQ(keys, (QStringList{"240", "285", "242", "241"}));
}

TEST(OSSAssistantDialog, ButtonsAndHelp)
{
    TSettingsSandbox sandbox;
    TScopedRecordingUrlOpener urls;
    TMDLFibuAskEUVat dialog;
    dialog.InitDefaults("DE");
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("BBOSSHelp"), Qt::LeftButton);
    EXPECT_EQ(urls->Opened, QStringList{ServiceBaseAddress() + "/doku.php?id=fibu:oss:glledgerassistant"});
    QTest::mouseClick(dialog.findChild<QPushButton*>("BBAbort"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrAbort));
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("BBSave"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrOk));
}
