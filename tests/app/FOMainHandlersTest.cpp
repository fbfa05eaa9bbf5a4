// The main window's handlers that no control of this edition shows, and the
// hidden explorer button: folders and help pages reach the desktop, the XML
// export checks the forerun and the folder, a payment row is duplicated.
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include "app/FOMain.h"
#include "settings/DATEVVorlauf.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/KnowledgeBase.h"
#include "base/MemTable.h"
#include "base/ui/Prompt.h"
#include "base/UrlOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Points the EXTF folder at m_extf and the sales XML folder at m_xml; the purchase folder is the
// EK path inside m_xml, which no test creates.
class MainWindowHandlers : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        GlobalLocal->DATEV->Paths.Postversand = m_extf.path();
        GlobalLocal->DATEV->XMLParameter.Sales.Path = m_xml.path();
        GlobalLocal->DATEV->XMLParameter.Purchase.Path = m_xml.filePath(QStringLiteral("EK"));
    }
    // Gives the URL form that the recording opener stores for a local folder.
    static QString FolderUrl(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

    QTemporaryDir m_extf;
    QTemporaryDir m_xml;
    TScopedScriptedPrompt m_prompt;
    TScopedRecordingUrlOpener m_opened;
};

TEST_F(MainWindowHandlers, ExplorerOpensTheExportFolderOfTheLastExport)
{
    QToolButton* button = Child<QToolButton>(window, "TBExplorerVK");
    GlobalLocal->DATEV->Forerun->consultant_name = QStringLiteral("Lindenhof GmbH");
    GlobalLocal->JTL->DocSelectType = 1; // by period: the export asks nothing
    // Each case names the export run last, the ADDISON switch, whether the hidden button or the
    // generic explorer handler is used, and the URLs expected to be opened.
    struct Case {
        const char* what;
        bool xmlExport;
        bool addison;
        bool explorerButton;
        QStringList opened;
    };
    const Case cases[] = {
        {"sales button after the EXTF export", false, false, true, {FolderUrl(m_extf.path())}},
        {"sales button after an XML export", true, false, true, {FolderUrl(m_xml.path())}},
        {"another control: the accounting folder", true, false, false, {FolderUrl(m_extf.path())}},
        {"sales button under ADDISON: never the XML folder", true, true, true, {FolderUrl(m_extf.path())}},
        {"another control under ADDISON: nothing", false, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GlobalLocal->EditionSwitches.ADDISON = c.addison;
        if (c.xmlExport)
            window->BBVKBelege2DATEVXMLClick();
        else
            window->TBVKDATEVV3Click();
        ASSERT_EQ(window->LastExportWasXml(), c.xmlExport);
        // Clears the openings of the export itself, so only what the explorer step opens is
        // compared.
        m_opened->Opened.clear();
        if (c.explorerButton)
            emit button->clicked(); // hidden in this edition: only its signal reaches it
        else
            window->BBOpenExplorerClick(window.get());
        EXPECT_EQ(m_opened->Opened, c.opened);
    }
    // GlobalLocal outlives the test, so the switch is reset for the tests that follow.
    GlobalLocal->EditionSwitches.ADDISON = false;
}

TEST_F(MainWindowHandlers, XmlExportChecksTheForerunAndTheFolderAndKeepsTheLastKeys)
{
    GlobalLocal->JTL->DocSelectType = 0; // by last key: the export's last step asks
    GlobalLocal->JTL->LastInvoiceID = 41;
    GlobalLocal->DATEV->Forerun->consultant_name.clear();
    // OK answers the error about the missing company name and Yes answers the last-key question;
    // the expected two calls show that the export goes on after the error.
    m_prompt->Script({Btn::OK, Btn::Yes});
    window->BBVKBelege2DATEVXMLClick();
    EXPECT_TRUE(window->LastExportWasXml());
    ASSERT_EQ(m_prompt->Calls().size(), 2) << "the missing name does not end the export";
    EXPECT_EQ(m_prompt->Calls()[0].Caption, QStringLiteral("DATEV-XML-Import"));
    EXPECT_EQ(m_prompt->Calls()[0].Type, TMsgDlgType::Error);
    EXPECT_EQ(m_prompt->Calls()[0].Text,
              QStringLiteral("Tragen Sie bitte unter\rSetup/DATEV-Einstellungen/DATEV Vorlauf-Parameter\r"
                             "den \"Namen des Unternehmens\" ein."));
    EXPECT_EQ(m_prompt->Calls()[1].Text, QStringLiteral("Sollen die neuen letzten IDs gespeichert werden?"));
    // Even a Yes leaves LastInvoiceID at 41 because no document was exported.
    EXPECT_EQ(GlobalLocal->JTL->LastInvoiceID, 41) << "no document was exported";

    // Files of an earlier XML export that the user keeps end the export before its last step.
    GlobalLocal->DATEV->Forerun->consultant_name = QStringLiteral("Lindenhof GmbH");
    QFile earlier(QDir(m_xml.path()).filePath(QStringLiteral("document_1.xml")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    m_prompt->Clear();
    // No keeps the earlier file and OK answers the message that ends the export, so the file must
    // still exist afterwards.
    m_prompt->Script({Btn::No, Btn::OK});
    window->BBVKBelege2DATEVXMLClick();
    ASSERT_EQ(m_prompt->Calls().size(), 2);
    EXPECT_TRUE(m_prompt->Calls()[0].Text.endsWith(QStringLiteral("Sollen diese gelöscht werden?")));
    EXPECT_TRUE(m_prompt->Calls()[1].Text.startsWith(QStringLiteral("Der Export der Unternehmen Online XML-Dateien")));
    EXPECT_TRUE(earlier.exists());
}

TEST_F(MainWindowHandlers, HelpPagesOpenOnTheHelpSite)
{
    struct Case {
        // A pointer to a member handler, called through the window object for each page below.
        void (TFOMain::*handler)();
        const char* page;
    };
    const Case cases[] = {
        {&TFOMain::BBDATEVHelpClick, "/doku.php?id=datev:postversanddatei"},
        {&TFOMain::BBDATEVDebitorHelpClick, "/doku.php?id=jtl:datev:personenkonten"},
        {&TFOMain::BBDATEVledgerHelpClick, "/doku.php?id=jtl:datev:ledger"},
        {&TFOMain::TBEKHelpClick, "/doku.php?id=jtl:belegexportmenuek"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        m_opened->Opened.clear();
        (window.get()->*c.handler)();
        // Each handler must open exactly one URL: the service base address followed by the page.
        EXPECT_EQ(m_opened->Opened, QStringList{QUrl(ServiceBaseAddress() + QString::fromLatin1(c.page)).toString()});
    }
}

TEST_F(MainWindowHandlers, NewPaymentRowCopiesTheCurrentPaymentAndKeysMarkTheSettingsChanged)
{
    TMemTable& payments = *dm->TAJTLPayments();
    // With no payment rows the handler adds nothing.
    window->BBNewPaymentClick();
    EXPECT_EQ(payments.RecordCount(), 0) << "nothing to copy";
    for (int id : {3, 7}) {
        payments.Append();
        payments.SetValue("Debitor", 10000 + id);
        payments.SetValue("ID", id);
        payments.SetValue("Payment", QStringLiteral("Zahlart %1").arg(id));
        payments.SetValue("Currency", QStringLiteral("EUR"));
        payments.Post();
    }
    // The copied ID of 3 shows that this makes the first appended row current.
    payments.SetRecNo(1);
    window->BBNewPaymentClick();
    ASSERT_EQ(payments.RecordCount(), 3);
    const TMemRecord added = payments.RecordAt(2);
    // The copy takes the ID and payment name but not the debitor, which becomes 65000 instead of
    // 10003, or the currency, which stays empty.
    EXPECT_EQ(added.AsInteger("Debitor"), 65000);
    EXPECT_EQ(added.AsInteger("ID"), 3);
    EXPECT_EQ(added.AsString("Payment"), QStringLiteral("Zahlart 3"));
    EXPECT_TRUE(added.AsString("Currency").isEmpty());

    // Reset first, so the flag can only be set by the key handler.
    GlobalLocal->ConfigChanged = false;
    window->ChangesMadeKeyDown();
    EXPECT_TRUE(GlobalLocal->ConfigChanged);
}

} // namespace
