/*
 * Tests the currency rate dialog, the rate question built on it and the EU postal code check
 * dialog by driving their widgets with QTest. Widgets are found by object name through Child,
 * typed into and clicked, then read back from labels or from the dialog's getters. Modal exec and
 * Ask calls are answered by zero-delay timers that click a button once the dialog's event loop is
 * running.
 */
#include "TaxRulesTestSupport.h"

#include "settings/AbrechZeitraum.h"
#include "base/ModalResult.h"
#include "base/UrlOpener.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/ui/MDLCurrency.h"
#include "taxrules/ui/MDLEUZipCheck.h"
#include "tests/support/FindChild.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

void EnterRate(TMDLCurrency& dialog, const QString& text)
{
    // Selecting all first makes the typed text replace the old value, and Tab moves focus away so
    // the value is finished before the rate is read.
    auto* edit = Child<QDoubleSpinBox>(dialog, "EVKurs");
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Clicks a radio button on its indicator (a stretched button takes clicks only
// on its indicator and caption).
void ClickItem(TMDLCurrency& dialog, int item)
{
    auto* radio = Child<QRadioButton>(dialog, item == 0 ? "RGCurrencyItem0" : "RGCurrencyItem1");
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}

} // namespace

TEST(CurrencyDialog, ItemsAndLabelsFollowTheDirection)
{
    TSettingsSandbox sandbox;
    TMDLCurrency dialog;
    // Init takes a month index, the foreign currency, the direction item and the home currency;
    // direction 0 selects foreign-to-home.
    dialog.Init(MonthIndex(QDate(2021, 3, 1)), "USD", 0, "EUR");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Währungsrechner"));
    EXPECT_EQ(Child<QLabel>(dialog, "LZeitraum")->text(), QStringLiteral("03/2021"));
    ASSERT_EQ(dialog.ItemCount(), 2);
    // The default edition shows a decimal comma in the captions.
    EXPECT_EQ(dialog.ItemCaption(0), QStringLiteral("1 USD = x,xx EUR"));
    EXPECT_EQ(dialog.ItemCaption(1), QStringLiteral("1 EUR = x,xx USD"));
    EXPECT_EQ(dialog.ItemIndex(), 0);
    EXPECT_EQ(Child<QLabel>(dialog, "LWaehrung")->text(), QStringLiteral("1 USD ="));
    EXPECT_EQ(Child<QLabel>(dialog, "LWaehrung2")->text(), QStringLiteral("EUR"));

    ClickItem(dialog, 1);
    EXPECT_EQ(dialog.ItemIndex(), 1);
    EXPECT_EQ(Child<QLabel>(dialog, "LWaehrung")->text(), QStringLiteral("1 EUR ="));
    EXPECT_EQ(Child<QLabel>(dialog, "LWaehrung2")->text(), QStringLiteral("USD"));

    // Init again with direction 1: the items are rebuilt, not added.
    dialog.Init(MonthIndex(QDate(2021, 4, 1)), "CHF", 1, "EUR");
    EXPECT_EQ(dialog.ItemCount(), 2);
    EXPECT_EQ(dialog.ItemIndex(), 1);
    EXPECT_EQ(Child<QLabel>(dialog, "LWaehrung")->text(), QStringLiteral("1 EUR ="));
    EXPECT_EQ(Child<QLabel>(dialog, "LWaehrung2")->text(), QStringLiteral("CHF"));
}

TEST(CurrencyDialog, RateByDirection)
{
    TSettingsSandbox sandbox;
    struct Case {
        int Item;
        const char* Typed;
        double Rate;
    };
    // Item 1 divides one by the typed rate, rounded to five places: 1/1.1 gives 0.90909 and 1/3
    // gives 0.33333. Item 0 returns the typed value. A typed 0 under item 1 and an empty selection
    // both give 0.
    const Case cases[] = {
        {1, "1,1", 0.90909},
        {1, "0", 0.0},
        {0, "1,23456", 1.23456},
        {1, "3", 0.33333},
        {-1, "1,5", 0.0},
    };
    for (const Case& c : cases) {
        // A fresh dialog per case keeps typed text and selection from carrying over.
        TMDLCurrency dialog;
        dialog.Init(1, "USD", 0, "EUR");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EnterRate(dialog, QString::fromUtf8(c.Typed));
        if (c.Item >= 0)
            ClickItem(dialog, c.Item);
        else
            dialog.SetItemIndex(-1);
        EXPECT_EQ(dialog.ItemIndex(), c.Item);
        EXPECT_DOUBLE_EQ(dialog.GetRate(), c.Rate) << c.Typed << " item " << c.Item;
    }
}

TEST(CurrencyDialog, SageEditionShowsTheDecimalPoint)
{
    TSettingsSandbox sandbox;
    // The edition switch is set before the dialog is built, and then both the captions and the
    // input use a decimal point.
    GlobalLocal->EditionSwitches.Sage = true;
    TMDLCurrency dialog;
    dialog.Init(1, "USD", 0, "EUR");
    EXPECT_EQ(dialog.ItemCaption(0), QStringLiteral("1 USD = x.xx EUR"));
    dialog.show();
    EnterRate(dialog, "1.25");
    EXPECT_DOUBLE_EQ(dialog.GetRate(), 1.25);
}

TEST(CurrencyDialog, OkAndAbortCloseWithTheirResults)
{
    TSettingsSandbox sandbox;
    {
        TMDLCurrency dialog;
        dialog.Init(1, "USD", 0, "EUR");
        // The timer fires once exec's event loop runs, so the click reaches the modal dialog. With
        // the dialog as the timer's context, the call is dropped if the dialog is gone.
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::mouseClick(Child<QPushButton>(dialog, "BBOK"), Qt::LeftButton); });
        EXPECT_EQ(dialog.exec(), mrOk);
    }
    {
        TMDLCurrency dialog;
        dialog.Init(1, "USD", 0, "EUR");
        QTimer::singleShot(0, &dialog, [&dialog] { QTest::mouseClick(Child<QPushButton>(dialog, "BBAbort"), Qt::LeftButton); });
        EXPECT_EQ(dialog.exec(), mrAbort);
    }
}

TEST(CurrencyDialog, LinkOpensTheRatesOfTheERPCurrency)
{
    TSettingsSandbox sandbox;
    // While it lives, the scoped opener records each URL the dialog opens in Opened.
    TScopedRecordingUrlOpener opener;
    // DefaultCurrency picks the rates page: CHF opens one page, EUR another, and an empty currency
    // falls back to the EUR page.
    for (const char* currency : {"CHF", "EUR", ""}) {
        TMDLCurrency dialog;
        dialog.DefaultCurrency = QLatin1String(currency);
        dialog.Init(1, "USD", 0, "EUR");
        QTest::mouseClick(Child<QPushButton>(dialog, "BBBundesFinanz"), Qt::LeftButton);
    }
    ASSERT_EQ(opener->Opened.size(), 3);
    EXPECT_TRUE(opener->Opened[0].contains("/estv/de/home/mehrwertsteuer/dienstleistungen/fremdwaehrungskurse/"
                                           "monatsmittelkurse/aktueller-monatsmittelkurs.html"));
    EXPECT_TRUE(opener->Opened[1].contains("/Web/DE/Themen/Steuern/Steuerarten/Umsatzsteuer/Umsatzsteuer_Umrechnungskurse/"
                                           "umsatzsteuer_umrechnungskurse.html"));
    EXPECT_EQ(opener->Opened[2], opener->Opened[1]);
}

TEST(CurrencyDialog, DialogQuestionAnswersTheRateQuestion)
{
    TSettingsSandbox sandbox;
    TCurrencyDialogQuestion dialogQuestion([] { return QStringLiteral("EUR"); });
    ICurrencyRateQuestion* question = &dialogQuestion;
    // Ask runs the dialog modally, so this answer is queued first and finds the dialog as the
    // active modal widget. A failed ASSERT here leaves only the lambda.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TMDLCurrency*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EnterRate(*dialog, "1,1");
        ClickItem(*dialog, 1);
        QTest::mouseClick(Child<QPushButton>(dialog, "BBOK"), Qt::LeftButton);
    });
    int direction = 0;
    double rate = 0;
    // On OK, Ask returns true with the converted rate and the chosen direction.
    EXPECT_TRUE(question->Ask(MonthIndex(QDate(2021, 3, 1)), "USD", "EUR", direction, rate));
    EXPECT_DOUBLE_EQ(rate, 0.90909);
    EXPECT_EQ(direction, 1);

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TMDLCurrency*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(Child<QPushButton>(dialog, "BBAbort"), Qt::LeftButton);
    });
    rate = 7;
    // On abort, Ask returns false and leaves the rate untouched.
    EXPECT_FALSE(question->Ask(1, "USD", "EUR", direction, rate));
    EXPECT_EQ(rate, 7);
}

TEST(EUZipCheckDialog, ChecksCountryAndPostalCode)
{
    TSettingsSandbox sandbox;
    TEUCountrys countries;
    FillDefaultCountries(countries);
    TMDLEUZipCheck dialog(&countries);
    // The dialog starts with ES and 35110 filled in and shows - until the first check.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("EU PLZ Check"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "EISO")->text(), QStringLiteral("ES"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "EZip")->text(), QStringLiteral("35110"));
    EXPECT_EQ(Child<QLabel>(dialog, "LOutPut")->text(), QStringLiteral("-"));
    struct Case {
        const char* ISO;
        const char* Zip;
        const char* Output;
    };
    // The check trims spaces around both fields but is case-sensitive on the ISO code, as the es
    // row shows. GB is known only for the special postal code tested here, and CH not at all.
    const Case cases[] = {
        {"ES", "35110", "EU Drittland Sondergebiet"},
        {" ES ", " 38001 ", "EU Drittland Sondergebiet"},
        {"IT", "23030", "EU Drittland Sondergebiet"},
        {"GB", "JE2 3AB", "EU Drittland Sondergebiet"},
        {"ES", "28001", "in der EU"},
        {"DE", "10115", "in der EU"},          // the home country
        {"IT", "47890", "in der EU"},          // San Marino is not tested here
        {"GB", "SW1A 1AA", "noch nicht in der Funktion definiert"},
        {"es", "28001", "noch nicht in der Funktion definiert"},
        {"CH", "8000", "noch nicht in der Funktion definiert"},
    };
    for (const Case& c : cases) {
        Child<QLineEdit>(dialog, "EISO")->setText(QLatin1String(c.ISO));
        Child<QLineEdit>(dialog, "EZip")->setText(QLatin1String(c.Zip));
        QTest::mouseClick(Child<QToolButton>(dialog, "SBCheck"), Qt::LeftButton);
        EXPECT_EQ(Child<QLabel>(dialog, "LOutPut")->text(), QString::fromUtf8(c.Output)) << c.ISO << " " << c.Zip;
    }
    // BitBtn1 ends exec with the dialog's own mrClose result.
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::mouseClick(Child<QPushButton>(dialog, "BitBtn1"), Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), TMDLEUZipCheck::mrClose);
}
