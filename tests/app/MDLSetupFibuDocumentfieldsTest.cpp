// The dialog "Belegfelder Verkauf": opened from the menu, the choices shown for
// the stored settings, saved into the main settings file, read again, and the
// saved choice in the DATEV file of a read.
#include "ShellDialogsTestSupport.h"

#include "app/MenuDispatcher.h"
#include "erp/store/OrderTables.h"
#include "export/EXTFExport.h"
#include "settings/ExportBatch.h"
#include "export/ui/FRSetupFibuDocumentfields.h"
#include "export/ui/JTLBelegfelder.h"
#include "export/ui/MDLSetupFibuDocumentfields.h"
#include "settings/ConstTables.h"
#include "settings/DATEVEXTF.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "base/ModalResult.h"
#include "settings/Personenkonto.h"
#include "base/Progress.h"
#include "base/ui/Prompt.h"
#include "base/ui/ModalFormTypes.h"
#include "base/ui/RadioGroup.h"
#include "tests/support/FindChild.h"
#include "settings/ui/ProgramReadSettings.h"
#include "tests/support/StandIn.h"
#include "tests/export/DocumentFieldsStandIn.h"
#include "tests/export/EXTFTestSupport.h"
#include "tests/support/SalesReadRun.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The expected item lists in display order. Selected and ClickItem work by caption, so order and
// spelling must match the dialog exactly. Field 2 lists add "kein Eintrag" in front, and the
// invoice one also adds "Zahlungsziel".
const QStringList cInvoice1 = {"Rechnungs-Nr.", "Auftrags-Nr.", "Kunden-Nr.", "Internet Bestell-Nr."};
const QStringList cInvoice2 = {"kein Eintrag", "Rechnungs-Nr.", "Auftrags-Nr.", "Kunden-Nr.", "Zahlungsziel",
                               "Internet Bestell-Nr."};
const QStringList cInvoiceText = {"kein Eintrag", "Rechnungs-Nr.", "Auftrags-Nr.", "Kunden-Nr.",
                                  "Internet Bestell-Nr.", "Ursprg der Lieferung."};
// Credit-note lists lead with the credit note's own number, followed by the invoice fields.
const QStringList cCredit1 = {"Gutschrift-Nr.", "Rechnungs-Nr.", "Auftrags-Nr.", "Kunden-Nr.", "Internet Bestell-Nr."};
const QStringList cCredit2 = {"kein Eintrag", "Gutschrift-Nr.", "Rechnungs-Nr.", "Auftrags-Nr.", "Kunden-Nr.",
                              "Internet Bestell-Nr."};

// Finds a group by object name anywhere below the dialog; returns null when there is none, which
// callers check.
TRadioGroup* Group(QWidget* dialog, const char* name)
{
    return dialog->findChild<TRadioGroup*>(QLatin1String(name));
}

// The caption of a group's selected item; "" when none is selected.
QString Selected(QWidget* dialog, const char* name)
{
    // Both a missing group and an index of -1 give an empty string. value() also gives an empty
    // string for an index past the list.
    TRadioGroup* g = Group(dialog, name);
    return g && g->ItemIndex() >= 0 ? g->Items().value(g->ItemIndex()) : QString();
}

void ClickItem(QWidget* dialog, const char* name, const QString& caption)
{
    // ASSERT in a void helper only leaves the helper, but the failure is still recorded against
    // the test.
    TRadioGroup* g = Group(dialog, name);
    ASSERT_TRUE(g) << name;
    const int index = int(g->Items().indexOf(caption));
    ASSERT_GE(index, 0) << name << " " << caption.toStdString();
    // The click lands 4 pixels from the button's left edge at half its height, a point inside the
    // radio button rather than at its centre.
    QTest::mouseClick(g->Button(index), Qt::LeftButton, {}, QPoint(4, g->Button(index)->height() / 2));
    // Checks that the click really changed the group's selection, not just that the button was
    // hit.
    ASSERT_EQ(g->ItemIndex(), index) << name;
}

// Opens the dialog through the menu entry "Belegfelder" and runs the action on it.
int OpenFromMenu(QMainWindow& window, std::function<void(TMDLSetupFibuDocumentfields*)> action)
{
    // The action is registered for the next modal dialog of this type, and the menu click then
    // opens it. Because the dialog runs modally, the action and the finished signal both run
    // before MenuClick returns. The result therefore holds the close code, or -1 if the dialog
    // never finished.
    TMenuDispatcher dispatcher(&window);
    int result = -1;
    OnNextModal<TMDLSetupFibuDocumentfields>([&](TMDLSetupFibuDocumentfields* d) {
        QObject::connect(d, &QDialog::finished, [&result](int r) { result = r; });
        action(d);
    });
    dispatcher.MenuClick(MenuIDs::DocumentFields, QStringLiteral("Belegfelder"));
    return result;
}

}

TEST(DocumentFieldsDialog, ChangedChoicesAreSavedReadAgainAndWrittenIntoTheDATEVFile)
{
    TShellSandbox box;
    TScopedScriptedPrompt prompt;
    QMainWindow window;
    window.resize(1200, 800);

    const int saved = OpenFromMenu(window, [](TMDLSetupFibuDocumentfields* d) {
        EXPECT_EQ(d->windowTitle(), "Belegfelder Verkauf");
        TFRSetupFibuDocumentfields* f = Child<TFRSetupFibuDocumentfields>(d, "FRSetupFibuDocumentfields1");
        // This edition reads the ERP of this program: invoices and credit notes, the Amazon lists.
        EXPECT_TRUE(Child<QGroupBox>(f, "PInvoice")->isVisible());
        EXPECT_TRUE(Child<QGroupBox>(f, "PCreditNote")->isVisible());
        EXPECT_TRUE(Child<QGroupBox>(f, "PAmazonInvoice")->isVisible());
        EXPECT_TRUE(Child<QGroupBox>(f, "PAmazonCreditNote")->isVisible());
        // General, eBay and payment panels are hidden in this edition, while both Amazon panels
        // show.
        EXPECT_FALSE(Child<QGroupBox>(f, "PGeneral")->isVisible());
        EXPECT_FALSE(Child<QGroupBox>(f, "PEBay")->isVisible());
        EXPECT_FALSE(Child<QGroupBox>(f, "PPayment")->isVisible());
        EXPECT_TRUE(Child<TRadioGroup>(f, "RGBelegText")->isVisible());
        EXPECT_TRUE(Child<TRadioGroup>(f, "RGVoucherBelegText")->isVisible());
        EXPECT_TRUE(Child<QCheckBox>(f, "CBPaymentInfo")->isVisible());
        EXPECT_TRUE(Child<QCheckBox>(f, "CBPurchasePrice")->isVisible());
        EXPECT_EQ(Child<TRadioGroup>(f, "RGBelegText")->title(), "Zusätzlich in den Belegtext einsteuern (nur Beleg)");

        // Invoice field 1 has no "kein Eintrag", so it can never be left empty.
        EXPECT_EQ(Group(d, "RGBelegfeld1")->Items(), cInvoice1);
        EXPECT_EQ(Group(d, "RGBelegfeld2")->Items(), cInvoice2);
        EXPECT_EQ(Group(d, "RGBelegText")->Items(), cInvoiceText);
        EXPECT_EQ(Group(d, "RGVoucherBelegfeld1")->Items(), cCredit1);
        EXPECT_EQ(Group(d, "RGVoucherBelegfeld2")->Items(), cCredit2);
        EXPECT_EQ(Group(d, "RGVoucherBelegText")->Items(), cCredit2) << "the same six choices as field 2";
        EXPECT_EQ(Group(d, "RGAmazonBelegfeld1")->Items(), cInvoice1);
        EXPECT_EQ(Group(d, "RGAmazonVoucherBelegfeld2")->Items(), cCredit2);

        // Nothing stored yet: invoice and credit-note numbers, nothing else.
        EXPECT_EQ(Selected(d, "RGBelegfeld1"), "Rechnungs-Nr.");
        EXPECT_EQ(Selected(d, "RGBelegfeld2"), "kein Eintrag");
        EXPECT_EQ(Selected(d, "RGBelegText"), "kein Eintrag");
        EXPECT_EQ(Selected(d, "RGVoucherBelegfeld1"), "Gutschrift-Nr.");
        EXPECT_EQ(Selected(d, "RGVoucherBelegfeld2"), "kein Eintrag");

        // Every group is moved off its default so that each stored key below shows a change.
        ClickItem(d, "RGBelegfeld1", "Auftrags-Nr.");
        ClickItem(d, "RGBelegfeld2", "Kunden-Nr.");
        ClickItem(d, "RGBelegText", "Internet Bestell-Nr.");
        ClickItem(d, "RGVoucherBelegfeld1", "Rechnungs-Nr.");
        ClickItem(d, "RGVoucherBelegfeld2", "Gutschrift-Nr.");
        ClickItem(d, "RGVoucherBelegText", "Kunden-Nr.");
        // Ticks the payment-info box, which is stored as "True" under the BelegText key.
        QTest::mouseClick(Child<QCheckBox>(f, "CBPaymentInfo"), Qt::LeftButton, {}, QPoint(4, Child<QCheckBox>(f, "CBPaymentInfo")->height() / 2));
        QTest::mouseClick(Child<QPushButton>(d, "BBSave"), Qt::LeftButton);
    });
    EXPECT_EQ(saved, mrOk);
    EXPECT_TRUE(prompt->Calls().isEmpty());
    // Captions map to stored words: "Auftrags-Nr." to orderno, "Kunden-Nr." to custno, "Internet
    // Bestell-Nr." to extorderno, "Rechnungs-Nr." to billno, "Gutschrift-Nr." to voucherno.
    // Invoice choices go under DATEV and credit-note choices under JTL/Voucher.
    EXPECT_EQ(box.Stored("Client01/DATEV/Belegfeld1"), "orderno");
    EXPECT_EQ(box.Stored("Client01/DATEV/Belegfeld2"), "custno");
    EXPECT_EQ(box.Stored("Client01/DATEV/BelegText"), "extorderno");
    EXPECT_EQ(box.Stored("Client01/DATEV/BelegText/PaymentInfo"), "True");
    EXPECT_EQ(box.Stored("Client01/JTL/Voucher/Belegfeld1"), "billno");
    EXPECT_EQ(box.Stored("Client01/JTL/Voucher/Belegfeld2"), "voucherno");
    EXPECT_EQ(box.Stored("Client01/JTL/Voucher/BelegText"), "custno");

    // Read again from the file: the dialog shows what was saved; discarding writes nothing.
    box.Settings->DATEV->Belegfeld1 = dfsCustNo;
    box.Settings->JTL->Belegfeld1 = dfsOrderNo;
    ASSERT_TRUE(box.Settings->LoadConfig(QStringLiteral("FibuExport")));
    // A byte copy of the main settings file, to prove that the aborted dialog writes nothing.
    const QByteArray fileBefore = ExtfTest::ReadAll(box.MainFile());
    const int discarded = OpenFromMenu(window, [](TMDLSetupFibuDocumentfields* d) {
        EXPECT_EQ(Selected(d, "RGBelegfeld1"), "Auftrags-Nr.");
        EXPECT_EQ(Selected(d, "RGBelegfeld2"), "Kunden-Nr.");
        EXPECT_EQ(Selected(d, "RGBelegText"), "Internet Bestell-Nr.");
        EXPECT_EQ(Selected(d, "RGVoucherBelegfeld1"), "Rechnungs-Nr.");
        EXPECT_EQ(Selected(d, "RGVoucherBelegfeld2"), "Gutschrift-Nr.");
        EXPECT_EQ(Selected(d, "RGVoucherBelegText"), "Kunden-Nr.");
        EXPECT_TRUE(Child<QCheckBox>(d, "CBPaymentInfo")->isChecked());
        // Changes a choice before aborting, so an abort that applied it would show in the file or
        // in the settings object.
        ClickItem(d, "RGBelegfeld1", "Kunden-Nr.");
        QTest::mouseClick(Child<QPushButton>(d, "BBAbort"), Qt::LeftButton);
    });
    EXPECT_EQ(discarded, mrCancel);
    EXPECT_EQ(ExtfTest::ReadAll(box.MainFile()), fileBefore);
    // Still the order number loaded from the file, not the customer number clicked in the aborted
    // dialog.
    EXPECT_EQ(box.Settings->DATEV->Belegfeld1, int(dfsOrderNo));

    // A read with the saved settings: the invoice's bookings carry the order number
    // ("AU-" in front) and the customer number, the credit note's its invoice's
    // number and its own number.
    QTemporaryDir erp, out;
    const QString file = erp.filePath("eazybusiness.sqlite");
    // Builds a small ERP database to read from; the bookings checked below come from its
    // documents.
    DocFieldsStandIn::Build(file);
    box.Settings->JTL->DocSelectType = 1;
    box.Settings->DATEV->Debtor->customer_account_default = QStringLiteral("65000");
    box.Settings->DATEV->Paths.Postversand = out.path();
    TExportBatch batch(57, QByteArray("Belege"), QStringLiteral("Belege"));
    {
        TScopedLog log;
        TSalesReadRun run;
        run.Settings().Settings() = ProgramReadSettings(); // the program's saved settings
        const TSalesReadResult read = run.Read(file, QDate(2024, 6, 1), QDate(2024, 6, 30));
        ASSERT_TRUE(read.Success);
        *batch.Period = read.Months();
        TEXTFExport extf(batch, ExtfTest::CurrentWriterSettings());
        // Passed by reference to ExportBatch, which may set them.
        qint64 invoiceKey = 0, creditKey = 0;
        TNullProgress progress;
        const TEXTFExportResult written = extf.ExportBatch(run.Store(), invoiceKey, creditKey, {.Progress = &progress});
        ASSERT_TRUE(written.Success) << written.Errors.join('\n').toStdString();
        const QByteArray bookings = ExtfTest::ReadAll(written.Files.value(0));
        // Builds two adjacent quoted CSV fields, passed through the writer's own normalisation so
        // that the expectation matches whatever it changes in the raw numbers.
        const auto quoted = [](const QString& a, const QString& b) {
            return ";\"" + TEXTFExport::NormaliseDocumentField(a).toLatin1() + "\";\""
                + TEXTFExport::NormaliseDocumentField(b).toLatin1() + "\";";
        };
        // The invoice's field 1 is its order number with "AU-" in front and its field 2 the
        // customer number 20001. The credit note's fields are its invoice's number and its own
        // number, as chosen above.
        EXPECT_TRUE(bookings.contains(quoted("AU-AB-4711x", "20001"))) << bookings.constData();
        EXPECT_TRUE(bookings.contains(quoted("RE-2024/0815", "GU-2024/77"))) << bookings.constData();
    }
    FreeSharedConnections();
}

TEST(DocumentFieldsDialog, StoredValuesOutsideTheListsAndOlderCreditNoteOptions)
{
    TShellSandbox box;
    TScopedScriptedPrompt prompt;
    QMainWindow window;
    TGloDATEV& datev = *box.Settings->DATEV;
    TGloJTL& jtl = *box.Settings->JTL;

    // A payment term selects "Zahlungsziel"; a credit-note number is not an invoice
    // field 1 choice: the first item shows and is what a save stores. A credit-note
    // field 1 of an unknown key with the older "credit note as invoice number" option
    // shows the invoice and credit-note numbers.
    datev.Belegfeld1 = dfsVoucherNo;
    datev.Belegfeld2 = dfsPaymentTarget;
    jtl.Belegfeld1 = dfsUnknown;
    jtl.Belegfeld2 = dfsUnknown;
    jtl.CreditBillAsBillNo = true;
    jtl.UseBelegfeld2 = false;
    const int discarded = OpenFromMenu(window, [](TMDLSetupFibuDocumentfields* d) {
        // The stored credit-note number is not in invoice field 1's list, so the first item shows.
        // The stored payment term selects "Zahlungsziel" in field 2.
        EXPECT_EQ(Selected(d, "RGBelegfeld1"), "Rechnungs-Nr.");
        EXPECT_EQ(Selected(d, "RGBelegfeld2"), "Zahlungsziel");
        // Unknown field 1 with CreditBillAsBillNo shows the invoice number, and field 2 shows the
        // credit-note number even though UseBelegfeld2 is false.
        EXPECT_EQ(Selected(d, "RGVoucherBelegfeld1"), "Rechnungs-Nr.");
        EXPECT_EQ(Selected(d, "RGVoucherBelegfeld2"), "Gutschrift-Nr.");
        QTest::mouseClick(Child<QPushButton>(d, "BBAbort"), Qt::LeftButton);
    });
    EXPECT_EQ(discarded, mrCancel);
    EXPECT_EQ(box.Stored("Client01/JTL/Voucher/Belegfeld1"), "<none>") << "discarding writes nothing";
    // The settled credit-note values stay in the settings object for the next save.
    EXPECT_EQ(jtl.Belegfeld1, int(dfsBillNo));
    EXPECT_EQ(jtl.Belegfeld2, int(dfsVoucherNo));
    // The change flag is set before saving the settings object directly, without the dialog, and
    // the file then holds the values settled while the aborted dialog loaded.
    box.Settings->ConfigChanged = true;
    ASSERT_TRUE(box.Settings->SaveConfig());
    EXPECT_EQ(box.Stored("Client01/JTL/Voucher/Belegfeld1"), "billno");
    EXPECT_EQ(box.Stored("Client01/JTL/Voucher/Belegfeld2"), "voucherno");

    // CreditBillAsBillNo is still true here, so the unknown field 1 settles to billno again.
    // Saving stores the first invoice item, billno, in place of the credit-note number, and keeps
    // paymenttarget.
    jtl.Belegfeld1 = dfsUnknown;
    const int saved = OpenFromMenu(window, [](TMDLSetupFibuDocumentfields* d) {
        QTest::mouseClick(Child<QPushButton>(d, "BBSave"), Qt::LeftButton);
    });
    EXPECT_EQ(saved, mrOk);
    EXPECT_EQ(box.Stored("Client01/DATEV/Belegfeld1"), "billno");
    EXPECT_EQ(box.Stored("Client01/DATEV/Belegfeld2"), "paymenttarget");
    EXPECT_EQ(box.Stored("Client01/JTL/Voucher/Belegfeld1"), "billno");
    EXPECT_EQ(box.Stored("Client01/JTL/Voucher/Belegfeld2"), "voucherno");

    // Without the older option an unknown credit-note field 1 is the credit-note number.
    jtl.Belegfeld1 = dfsUnknown;
    jtl.CreditBillAsBillNo = false;
    // Field 2 falls back to "kein Eintrag" because UseBelegfeld2 is false and the older option is
    // now off.
    OpenFromMenu(window, [](TMDLSetupFibuDocumentfields* d) {
        EXPECT_EQ(Selected(d, "RGVoucherBelegfeld1"), "Gutschrift-Nr.");
        EXPECT_EQ(Selected(d, "RGVoucherBelegfeld2"), "kein Eintrag");
        QTest::mouseClick(Child<QPushButton>(d, "BBAbort"), Qt::LeftButton);
    });
}

TEST(DocumentFieldsDialog, PanelsFollowTheEdition)
{
    TShellSandbox box;
    // Kind, Variant and SalesPageOff are the edition switches under test; the remaining flags say
    // whether each panel or box should show.
    struct Case {
        int Kind, Variant;
        bool SalesPageOff;
        bool EBay, CreditNote, General, Payment, PaymentInfo, PurchasePrice;
    };
    // For example, kind 0 with the sales page off keeps the credit-note panel but hides both check
    // boxes, and kind 10 shows none of the panels checked here.
    const Case cases[] = {
        {0, 0, false, false, true, false, false, true, true},
        {0, 0, true, false, true, false, false, false, false},
        {1, 0, false, true, false, true, false, false, false},
        {2, 1, false, false, true, true, true, true, false},
        {7, 0, false, false, false, true, false, true, false},
        {10, 0, false, false, false, false, false, false, false},
        {13, 2, false, false, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " variant " << c.Variant << " off " << c.SalesPageOff);
        box.Settings->EditionSwitches.SourceKind = c.Kind;
        box.Settings->EditionSwitches.SourceVariant = c.Variant;
        box.Settings->EditionSwitches.SalesPageOff = c.SalesPageOff;
        TFRSetupFibuDocumentfields frame;
        // The frame is never shown, so isVisible would be false everywhere. isHidden reports only
        // what Layout hid explicitly.
        frame.Layout();
        EXPECT_EQ(!Child<QGroupBox>(frame, "PEBay")->isHidden(), c.EBay);
        EXPECT_EQ(!Child<QGroupBox>(frame, "PCreditNote")->isHidden(), c.CreditNote);
        EXPECT_EQ(!Child<QGroupBox>(frame, "PGeneral")->isHidden(), c.General);
        EXPECT_EQ(!Child<QGroupBox>(frame, "PPayment")->isHidden(), c.Payment);
        EXPECT_EQ(!Child<QCheckBox>(frame, "CBPaymentInfo")->isHidden(), c.PaymentInfo);
        EXPECT_EQ(!Child<QCheckBox>(frame, "CBPurchasePrice")->isHidden(), c.PurchasePrice);
        // Both Amazon panels stay in every case, whatever the edition.
        EXPECT_TRUE(!Child<QGroupBox>(frame, "PAmazonInvoice")->isHidden() && !Child<QGroupBox>(frame, "PAmazonCreditNote")->isHidden());
        EXPECT_TRUE(Child<TRadioGroup>(frame, "RGBelegText")->isHidden()) << "until it is filled";
        // The XML check box stays hidden in every listed edition.
        EXPECT_TRUE(Child<QCheckBox>(frame, "CBSetDocField1XML")->isHidden());
    }
}

TEST(DocumentFieldsDialog, EditionWithoutSalesPageAndLockedFields)
{
    TShellSandbox box;
    TGloDATEV& datev = *box.Settings->DATEV;
    // Without a sales page the invoice field 1 cannot be chosen; field 2 stores
    // "Text" for its second item.
    box.Settings->EditionSwitches.SalesPageOff = true;
    box.Settings->EditionSwitches.SourceKind = 3;
    {
        TFRSetupFibuDocumentfields frame;
        // Only the choices are filled; Load is not called, so nothing comes from the settings yet.
        frame.FillChoices();
        EXPECT_EQ(Child<TRadioGroup>(frame, "RGBelegfeld1")->Items(), QStringList{"Rechnungs-Nr."});
        EXPECT_FALSE(Child<TRadioGroup>(frame, "RGBelegfeld1")->isEnabled());
        // In this edition field 2's second item is "Text", not an ERP field.
        EXPECT_EQ(Child<TRadioGroup>(frame, "RGBelegfeld2")->Items(), (QStringList{"kein Eintrag", "Text"}));
        Child<TRadioGroup>(frame, "RGBelegfeld2")->SetItemIndex(1);
        // Field 1 is saved as dfsOrderNo although its only item reads "Rechnungs-Nr.", and field
        // 2's index 1 is saved as dfsText.
        frame.Save();
        EXPECT_EQ(datev.Belegfeld1, int(dfsOrderNo));
        EXPECT_EQ(datev.Belegfeld2, int(dfsText));
    }
    // With the ERP of this program the invoice lists replace them; field 1 stays disabled.
    box.Settings->EditionSwitches.SourceKind = 0;
    {
        TFRSetupFibuDocumentfields frame;
        frame.FillChoices();
        EXPECT_EQ(Child<TRadioGroup>(frame, "RGBelegfeld1")->Items(), cInvoice1);
        EXPECT_FALSE(Child<TRadioGroup>(frame, "RGBelegfeld1")->isEnabled());
        EXPECT_TRUE(Child<TRadioGroup>(frame, "RGAmazonBelegfeld1")->Items().isEmpty()) << "no Amazon lists without a sales page";
    }
    // Locked document fields: only the check boxes are loaded and stored.
    box.Settings->EditionSwitches.SalesPageOff = false;
    box.Settings->EditionSwitches.DocFieldsLocked = true;
    // A stored choice that Load must not show while the fields are locked.
    datev.Belegfeld1 = dfsCustNo;
    {
        TFRSetupFibuDocumentfields frame;
        frame.FillChoices();
        frame.Load();
        // With the fields locked, Load selects nothing in the radio groups.
        EXPECT_EQ(Child<TRadioGroup>(frame, "RGBelegfeld1")->ItemIndex(), -1);
        Child<TRadioGroup>(frame, "RGBelegfeld1")->SetItemIndex(1);
        Child<QCheckBox>(frame, "CBPurchasePrice")->setChecked(true);
        frame.Save();
        // A locked save keeps the stored customer number despite the selection made above, while
        // the purchase-price box is still written.
        EXPECT_EQ(datev.Belegfeld1, int(dfsCustNo));
        EXPECT_TRUE(datev.BelegTextPurchasePrice);
    }
}
