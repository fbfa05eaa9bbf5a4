// The sales read's decisions per document, one small stand-in per case, read on
// the newer and, where the case applies to it, the older ERP generation: the
// store's rows (amounts, tax target, debtor account, issue level and text).
#include "tests/support/StandIn.h"
#include "tests/support/PeriodReadFixture.h"
#include "tests/support/SalesReadRun.h"
#include "tools/DemoERPBuilder.h"

#include "erp/reader/COMJTLSales.h"
#include "erp/store/OrderTables.h"
#include "base/AppEnv.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "base/ui/Prompt.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Version the written ERP is turned into for an older-generation run; StoreRows expects the probed
// version key to start with "01-0005" exactly for these runs and for no newer run.
const char* const kOlderVersion = "1.5.40.0";

// What a case writes on: the stand-in with a company, its tax zones, three
// platforms, two goods groups with an article each, and these customers.
struct TCaseERP
{
    // Writer of the case's ERP file. WriteBase and then the case's Write both go through it, and
    // StoreRows ends its scope before the read starts.
    TStandInWriter& W;
    // The read's settings, shared with the fixture. A case flips a flag here in its Write, before
    // the read, to pick the branch it checks; nothing resets them inside a run.
    TReadSettings& Settings;
    // Customer keys as AddCustomer returns them in WriteBase. They stay 0 until WriteBase has run,
    // so a case's Write must only run after it.
    int Consumer = 0;       // 10023, Leipzig
    int Helgoland = 0;      // 10024, 27498 Helgoland
    int AustrianFirm = 0;   // 10025, Wien, ATU12345678 on the customer's address
    // With no customer number the read finds no debtor account: DebtorWarningKeepsAnEarlierError
    // expects 65000 and a warning, while in AmazonDocumentTakesTheAddressesOfTheOrder the order of
    // a known customer supplies 20023.
    int Nameless = 0;       // no customer number
    // Its three bank accounts are numbered 1 to 3 in WriteBase, so the expected IBANs show which
    // two the read takes when the payment carries no bank data.
    int Banked = 0;         // 10027, three bank accounts

    // Builds one invoice with a single article position whose gross is the whole document's gross,
    // created on 2024-05-10 at 09:00 on platform 1. That date lies inside the May 2024 period
    // StoreRows reads, and the 09:00 is what DatesKeepTheirTimeOfDay expects to be cut off in
    // DATUM.
    TStandInInvoice Invoice(const QString& number, int customer, double gross, double rate = 19) const
    {
        TStandInInvoice inv;
        inv.Customer = customer;
        inv.InvoiceNo = number;
        inv.Created = QDateTime(QDate(2024, 5, 10), QTime(9, 0));
        inv.Platform = 1;
        inv.Positions << Article(1, gross, rate);
        return inv;
    }
    // Key 2 gives B-1 "Kaffeebuch" and any other key gives K-1 "Espresso", the same as the
    // tArtikel rows WriteBase inserts. Key 1 therefore sits in goods group 1 and key 2 in group 2,
    // which ShippingTakesTheGoodsGroupWithTheHighestAmount relies on.
    static TStandInPosition Article(int key, double gross, double rate = 19)
    {
        TStandInPosition pos;
        pos.ArticleKey = key;
        pos.ArticleNo = key == 2 ? QStringLiteral("B-1") : QStringLiteral("K-1");
        pos.Name = key == 2 ? QStringLiteral("Kaffeebuch") : QStringLiteral("Espresso");
        pos.GrossPrice = gross;
        pos.VatRate = rate;
        // Tax class from the rate: 7 gives 2, 0 gives 3, and any other rate gives 1. For example,
        // Article(2, 10.7, 7) gets class 2, matching the Kaffeebuch's kSteuerklasse in tArtikel.
        pos.TaxClass = rate == 7 ? 2 : rate == 0 ? 3 : 1;
        return pos;
    }
};

// What a case expects of its document (found by its invoice number).
struct TReadCase
{
    // Also the base of the gtest name, which gets "_Older" or "_Newer" appended. It must therefore
    // be unique among the cases and a valid identifier.
    const char* Name;
    // When true, AllRuns adds a second run of the case in which MakeOlderGeneration converts the
    // written ERP after Write.
    bool Older;  // the case applies to the older generation as well
    // Runs after WriteBase on the same writer and settings. For an older run it runs before the
    // conversion, so its SQL targets the newer schema.
    std::function<void(TCaseERP&)> Write;
    // Invoice number of the document whose row the common checks read. Further documents a case
    // writes are only checked in More.
    QString Document;
    // Expected Betrag, compared with EXPECT_DOUBLE_EQ. It is the sum the read builds, not always
    // the ERP's total: in CouponAndPositionsWithoutArticle it is 100 - 10 + 20 = 110.
    double Amount;
    QString TaxTarget;    // UstLief
    QString ShipTo;       // UStTarget
    QString Account;      // DatevKonto
    // 0 where the document reads cleanly, 1 where a warning is expected, and 2 only in
    // DebtorWarningKeepsAnEarlierError, where an error comes first.
    int Level;            // FehlerTyp
    // Where several messages arise they are joined by "\r" in the order they arose; a single
    // message may itself contain "\n", as the debtor's does.
    QString Text;         // FehlerText
    // Further rows of the case; older tells the generation read.
    std::function<void(TSalesReadRun&, const TSalesReadResult&, bool older)> More = {};
};

// Builds an address for "Anna", "Frau", Hauptstr. 1 in which only name, post code, city and
// country vary. Company and VatId keep their defaults, so callers set them where a case needs
// them.
TStandInAddress Address(const QString& name, const QString& postCode, const QString& city, const QString& iso,
                        const QString& country)
{
    TStandInAddress a;
    a.LastName = name;
    a.FirstName = QStringLiteral("Anna");
    a.Salutation = QStringLiteral("Frau");
    a.Street = QStringLiteral("Hauptstr. 1");
    a.PostCode = postCode;
    a.City = city;
    a.ISO = iso;
    a.Country = country;
    return a;
}

// The invoice's shipping date: the shipping information's first, then the
// order's last shipment, then the delivery the order expected. The invoice is
// shipped on the 11th and expected on the 20th; `change` alters the stand-in.
TReadCase ShipDateCase(const char* name, bool shipped, const char* change, const QDateTime& expected)
{
    // Every ship-date case also runs on the older generation; the shipped flag only decides
    // whether the invoice has a shipment.
    return {name, true,
            [shipped, change](TCaseERP& e) {
                TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Consumer, 119.0);
                if (shipped)
                    inv.ShippedAt = QDateTime(QDate(2024, 5, 11), QTime(16, 45));
                // Always set, so the expected delivery is the last fallback when neither the
                // shipping information nor a shipment supplies a date.
                inv.ExpectedDelivery = QDateTime(QDate(2024, 5, 20), QTime(0, 0));
                e.W.AddInvoice(inv);
                // Only a non-empty statement runs, and it runs after AddInvoice so that it alters
                // the rows just written. For example, the first case moves tVersandInfo to the
                // 13th at 08:30, which wins over the shipment on the 11th. The second deletes
                // those rows, leaving the 11th at 16:45. The third has no shipment, leaving the
                // 20th.
                if (*change)
                    ASSERT_TRUE(e.W.Exec(QString::fromLatin1(change)));
            },
            QStringLiteral("RE-1"), 119.0, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 0,
            QString(),
            [expected](TSalesReadRun& run, const TSalesReadResult&, bool) {
                EXPECT_EQ(run.Order(QStringLiteral("RE-1")).Values.value("SHIPDATE").toDateTime(), expected);
            }};
}

// Returns the first row whose field equals value, or a default row when none matches. A missing
// row then fails the field comparisons that follow instead of stopping the test.
TStoreRow Row(const QVector<TStoreRow>& rows, const char* field, const QString& value)
{
    for (const TStoreRow& row : rows)
        if (Field(row, field) == value)
            return row;
    return TStoreRow();
}

const QList<TReadCase>& Cases()
{
    // Function-local static built on first use and shared by AllRuns, the name generator and the
    // test body. A run refers to its case by index, so order only matters within one build.
    static const QList<TReadCase> cases = {
        {"HelgolandIsAThirdCountryWhenTheClientSaysSo", true,
         [](TCaseERP& e) {
             // With this flag the Helgoland post code 27498 makes a third country, so the same 19%
             // invoice that reads as DE in HelgolandIsGermanyByDefault gets target "Drittl.",
             // ship-to "HLG" and a warning for charging VAT.
             e.Settings.DATEV().HelgolandAsThirdCountry = true;
             e.W.AddInvoice(e.Invoice(QStringLiteral("RE-1"), e.Helgoland, 119.0));
         },
         QStringLiteral("RE-1"), 119.0, QStringLiteral("Drittl."), QStringLiteral("HLG"), QStringLiteral("20024"), 1,
         QStringLiteral("Drittland und USt > 0")},
        // The store keeps the dates of the ERP with their time of day; the invoice date is the day alone.
        {"DatesKeepTheirTimeOfDay", true,
         [](TCaseERP& e) {
             // Created at 09:00 on the 10th, while order, payment and shipment carry times down to
             // the second. Only DATUM is expected at 00:00.
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Consumer, 119.0);
             inv.OrderCreated = QDateTime(QDate(2024, 5, 8), QTime(7, 15, 30));
             inv.PaidAt = QDateTime(QDate(2024, 5, 12), QTime(14, 30, 15));
             inv.ShippedAt = QDateTime(QDate(2024, 5, 11), QTime(16, 45));
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 119.0, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 0,
         QString(),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             const TStoreRow doc = run.Order(QStringLiteral("RE-1"));
             EXPECT_EQ(doc.Values.value("DATUM").toDateTime(), QDateTime(QDate(2024, 5, 10), QTime(0, 0)));
             EXPECT_EQ(doc.Values.value("ORDERDATUM").toDateTime(), QDateTime(QDate(2024, 5, 8), QTime(7, 15, 30)));
             EXPECT_EQ(doc.Values.value("PAIDAT").toDateTime(), QDateTime(QDate(2024, 5, 12), QTime(14, 30, 15)));
             EXPECT_EQ(doc.Values.value("SHIPDATE").toDateTime(), QDateTime(QDate(2024, 5, 11), QTime(16, 45)));
         }},
        ShipDateCase("ShipDateIsTheShippingInformationsFirst", true,
                     "UPDATE tVersandInfo SET dVersanddatum = '2024-05-13 08:30:00.000'",
                     QDateTime(QDate(2024, 5, 13), QTime(8, 30))),
        ShipDateCase("ShipDateIsTheLastShipmentWithoutShippingInformation", true, "DELETE FROM tVersandInfo",
                     QDateTime(QDate(2024, 5, 11), QTime(16, 45))),
        ShipDateCase("ShipDateIsTheExpectedDeliveryOfAnInvoiceNotShipped", false, "",
                     QDateTime(QDate(2024, 5, 20), QTime(0, 0))),
        {"HelgolandIsGermanyByDefault", true,
         [](TCaseERP& e) { e.W.AddInvoice(e.Invoice(QStringLiteral("RE-1"), e.Helgoland, 119.0)); },
         QStringLiteral("RE-1"), 119.0, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20024"), 0,
         QString()},
        {"SellersVatIdCorrectsTheShipFromCountry", false,
         [](TCaseERP& e) {
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Consumer, 119.0);
             // A Polish seller VAT id on a consumer sale shipped from DE: by default the read
             // changes UStSource to PL and warns, while UstLief and UStTarget stay DE.
             inv.SellerVatId = QStringLiteral("PL5272987654");
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 119.0, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 1,
         QStringLiteral("Das Versandland wurde auf Grund der UstID:PL5272987654 von DE auf PL geändert."),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             EXPECT_EQ(Field(run.Order(QStringLiteral("RE-1")), "UStSource"), QStringLiteral("PL"));
         }},
        {"SellersVatIdOnlyWarnsWithoutTheCorrection", false,
         [](TCaseERP& e) {
             // With the correction off, the same invoice only warns about the mismatch and
             // UStSource stays DE.
             e.Settings->JTL.Order.CorrectionOfShipCountry = false;
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Consumer, 119.0);
             inv.SellerVatId = QStringLiteral("PL5272987654");
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 119.0, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 1,
         QStringLiteral("Hinterlegte UstID:PL5272987654 und Versandland: DE weichen ab!"),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             EXPECT_EQ(Field(run.Order(QStringLiteral("RE-1")), "UStSource"), QStringLiteral("DE"));
         }},
        {"VatIdOfTheCustomerWhenTheSourceIsAll", true,
         [](TCaseERP& e) {
             // Source 2 also takes the VAT id from the customer's address, which is where
             // WriteBase put ATU12345678. The 0% invoice to Vienna thus becomes an EU delivery
             // with an id and no issue.
             e.Settings->JTL.Order.SourceVATID = 2;
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.AustrianFirm, 100.0, 0);
             inv.TaxSetting = 1;
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 100.0, QStringLiteral("EU"), QStringLiteral("AT"), QStringLiteral("20025"), 0,
         QString(),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             EXPECT_EQ(Field(run.Order(QStringLiteral("RE-1")), "UStID"), QStringLiteral("ATU12345678"));
         }},
        {"VatIdOfTheDeliveryOnlyWhenTheSourceIsShipping", true,
         [](TCaseERP& e) {
             // Source 0 looks only at the delivery, which carries no VAT id here, so UStID stays
             // empty and the 0% EU delivery is flagged.
             e.Settings->JTL.Order.SourceVATID = 0;
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.AustrianFirm, 100.0, 0);
             inv.TaxSetting = 1;
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 100.0, QStringLiteral("EU"), QStringLiteral("AT"), QStringLiteral("20025"), 1,
         QStringLiteral("IGL ohne UstID und USt = 0"),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             EXPECT_EQ(Field(run.Order(QStringLiteral("RE-1")), "UStID"), QString());
         }},
        {"VatIdIsIgnoredWhenTheDocumentChargedVat", true,
         [](TCaseERP& e) {
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.AustrianFirm, 119.0);
             // The id is given but the positions charge 19%, so the read sets BUStID to "false"
             // and warns instead of treating the sale as VAT-free.
             inv.CustomerVatId = QStringLiteral("ATU12345678");
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 119.0, QStringLiteral("EU"), QStringLiteral("AT"), QStringLiteral("20025"), 1,
         QStringLiteral("UStID wird ignoriert, da der Beleg mit Umsatzsteuer berechnet wurde!"),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             EXPECT_EQ(Field(run.Order(QStringLiteral("RE-1")), "BUStID"), QStringLiteral("false"));
         }},
        {"AmazonDocumentTakesTheAddressesOfTheOrder", true,
         [](TCaseERP& e) {
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Nameless, 119.0);
             // Platform 51 is the row WriteBase inserts with nInet 1. The external number links
             // the invoice of the nameless customer to the order inserted below.
             inv.Platform = 51;
             inv.ExternalOrderNo = QStringLiteral("302-1234567-7654321");
             e.W.AddInvoice(inv);
             // A later order under the same marketplace number, of a known customer.
             const qint64 order = e.W.NextKey(QStringLiteral("Verkauf.tAuftrag"), QStringLiteral("kAuftrag")) + 100;
             // Order AU-900 of the Leipzig consumer under the same marketplace number. Its
             // customer gives the document the account 20023 and the delivery's KdNr 10023.
             ASSERT_TRUE(e.W.Insert(QStringLiteral("Verkauf.tAuftrag"),
                                    {QStringLiteral("kAuftrag"), QStringLiteral("cAuftragsNr"), QStringLiteral("kKunde"),
                                     QStringLiteral("nType"), QStringLiteral("cExterneAuftragsnummer"),
                                     QStringLiteral("fFaktor"), QStringLiteral("cWaehrung")},
                                    {order, QStringLiteral("AU-900"), e.Consumer, 1,
                                     QStringLiteral("302-1234567-7654321"), 1.0, QStringLiteral("EUR")}));
             // Type 0 is expected as the "Lieferung" address and type 1 as the "Rechnung" address;
             // the names differ per type so that the checks can tell them apart.
             for (int type : {0, 1})
                 ASSERT_TRUE(e.W.Insert(QStringLiteral("Verkauf.tAuftragAdresse"),
                                        {QStringLiteral("kAuftrag"), QStringLiteral("nTyp"), QStringLiteral("cName"),
                                         QStringLiteral("cVorname"), QStringLiteral("cStrasse"), QStringLiteral("cPLZ"),
                                         QStringLiteral("cOrt"), QStringLiteral("cLand"), QStringLiteral("cISO")},
                                        {order, type, type == 0 ? QStringLiteral("Liefername") : QStringLiteral("Rechnungsname"),
                                         QStringLiteral("Otto"), QStringLiteral("Marktweg 2"), QStringLiteral("01067"),
                                         QStringLiteral("Dresden"), QStringLiteral("Deutschland"), QStringLiteral("DE")}));
         },
         QStringLiteral("RE-1"), 119.0, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 0,
         QString(),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             const QString oid = Field(run.Order(QStringLiteral("RE-1")), "OID");
             // Addresses are detail rows of TADRESS, found through the document's OID from its
             // order row.
             const QVector<TStoreRow> addresses = run.Store().DetailRows(QStringLiteral("TADRESS"), oid);
             EXPECT_EQ(Field(Row(addresses, "Typ", QStringLiteral("Lieferung")), "Nachname"), QStringLiteral("Liefername"));
             EXPECT_EQ(Field(Row(addresses, "Typ", QStringLiteral("Rechnung")), "Nachname"), QStringLiteral("Rechnungsname"));
             EXPECT_EQ(Field(Row(addresses, "Typ", QStringLiteral("Lieferung")), "KdNr"), QStringLiteral("10023"));
         }},
        // A company that is only a salutation is no company; the salutation
        // (without case and blanks around it) gives the kind of person.
        {"SalutationGivesTheKindOfPerson", true,
         [](TCaseERP& e) {
             // Eight invoices, RE-1 to RE-8, of the same customer differ only in company and
             // salutation; the common checks read RE-1 alone.
             const struct {
                 const char* Number;
                 const char* Company;
                 const char* Salutation;
             } addresses[] = {{"RE-1", "Frau", "Frau"},          {"RE-2", " HERR ", "HERRN"},
                              {"RE-3", "", " herr"},             {"RE-4", "", "Fräulein"},
                              {"RE-5", "Herrmann GmbH", "Herr"}, {"RE-6", "", "Herrn Dr."},
                              {"RE-7", "", "\u00a0FRAU\t"},     {"RE-8", "", "H\u00c9RR"}};
             for (const auto& a : addresses) {
                 TStandInInvoice inv = e.Invoice(QLatin1String(a.Number), e.Consumer, 119.0);
                 TStandInAddress address = Address(QStringLiteral("Berg"), QStringLiteral("04109"),
                                                   QStringLiteral("Leipzig"), QStringLiteral("DE"),
                                                   QStringLiteral("Deutschland"));
                 address.Company = QString::fromUtf8(a.Company);
                 address.Salutation = QString::fromUtf8(a.Salutation);
                 inv.InvoiceAddress = address;
                 e.W.AddInvoice(inv);
             }
         },
         QStringLiteral("RE-1"), 119.0, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 0,
         QString(),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             const struct {
                 const char* Number;
                 const char* Company;
                 const char* Kind;
             } expected[] = {{"RE-1", "", "F"}, {"RE-2", "", "M"}, {"RE-3", "", "M"},
                             {"RE-4", "", "U"}, {"RE-5", "Herrmann GmbH", "C"}, {"RE-6", "", "U"},
                             {"RE-7", "", "F"}, {"RE-8", "", "U"}};
             for (const auto& x : expected) {
                 const QString oid = Field(run.Order(QLatin1String(x.Number)), "OID");
                 const TStoreRow invoice = Row(run.Store().DetailRows(QStringLiteral("TADRESS"), oid), "Typ",
                                               QStringLiteral("Rechnung"));
                 EXPECT_EQ(Field(invoice, "Firma"), QLatin1String(x.Company)) << x.Number;
                 EXPECT_EQ(Field(invoice, "PType"), QLatin1String(x.Kind)) << x.Number;
             }
         }},
        // The debtor's warning (no customer number) joins an error read before it:
        // both texts stay, in the order they arose, and the document stays an error.
        {"DebtorWarningKeepsAnEarlierError", false,
         [](TCaseERP& e) {
             // AddInvoice returns the new keys; the invoice key lets the UPDATE reach this
             // document's totals row.
             const int invoice = e.W.AddInvoice(e.Invoice(QStringLiteral("RE-1"), e.Nameless, 119.0)).Invoice;
             // Text in the gross total cannot be read as a number. This gives the first,
             // error-level message, and the ERP amount then reads as 0, hence "JTL:0,00" against
             // the positions' 119.
             ASSERT_TRUE(e.W.Exec(QStringLiteral("UPDATE \"Rechnung.tRechnungEckdaten\" SET fVkBruttoGesamt = 'zwölf' "
                                                 "WHERE kRechnung = %1")
                                      .arg(invoice)));
         },
         QStringLiteral("RE-1"), 119.0, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("65000"), 2,
         QStringLiteral("Belegbetrag ist keine Zahl (gValue: \"zwölf\")\r"
                        "Die Kunden-Nr ist nicht vorhanden.\n"
                        "Ein DATEV Konto kann daraus nicht ermittelt werden.\r"
                        "Betrag stimmt nicht überein (JTL:0,00)")},
        {"BankDataOfThePaymentOrTheCustomersTwoLatestAccounts", true,
         [](TCaseERP& e) {
             // With debtor bank data on, each document carries up to two bank accounts in
             // BankIBAN1 and BankIBAN2.
             e.Settings.DATEV().Debtor->bankdata = true;
             e.W.AddInvoice(e.Invoice(QStringLiteral("RE-1"), e.Banked, 119.0));
             TStandInInvoice paid = e.Invoice(QStringLiteral("RE-2"), e.Banked, 59.5);
             TStandInBankAccount b;
             b.BankName = QStringLiteral("Sparkasse");
             b.IBAN = QStringLiteral("DE02120300000000202051");
             b.BIC = QStringLiteral("BYLADEM1001");
             // RE-2's payment brings its own bank data, which the read takes alone: Bank1 is
             // Sparkasse and BankIBAN2 stays empty.
             paid.PaymentBankData = b;
             e.W.AddInvoice(paid);
         },
         QStringLiteral("RE-1"), 119.0, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20027"), 0,
         QString(),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             const TStoreRow first = run.Order(QStringLiteral("RE-1"));
             // RE-1 has no payment bank data, so it gets the customer's last two accounts, newest
             // first: account 3, then account 2.
             EXPECT_EQ(Field(first, "BankIBAN1"), QStringLiteral("DE00000000000000000003"));
             EXPECT_EQ(Field(first, "BankIBAN2"), QStringLiteral("DE00000000000000000002"));
             const TStoreRow second = run.Order(QStringLiteral("RE-2"));
             EXPECT_EQ(Field(second, "BankIBAN1"), QStringLiteral("DE02120300000000202051"));
             EXPECT_EQ(Field(second, "Bank1"), QStringLiteral("Sparkasse"));
             EXPECT_EQ(Field(second, "BankIBAN2"), QString());
         }},
        {"CouponAndPositionsWithoutArticle", true,
         [](TCaseERP& e) {
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Consumer, 100.0);
             TStandInPosition coupon;
             // A type 3 position with no article key is expected as Typ 10. The "Montage"
             // position, which keeps the default type, is expected as Typ 1. Both count in the
             // 110.
             coupon.Type = 3;
             coupon.Name = QStringLiteral("Gutschein WILLKOMMEN5");
             coupon.GrossPrice = -10.0;
             TStandInPosition free;
             free.Name = QStringLiteral("Montage");
             free.GrossPrice = 20.0;
             inv.Positions << coupon << free;
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 110.0, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 0,
         QString(),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             const QString oid = Field(run.Order(QStringLiteral("RE-1")), "OID");
             const QVector<TStoreRow> rows = run.Store().DetailRows(QStringLiteral("TPRODUCT"), oid);
             ASSERT_EQ(rows.size(), 3);
             EXPECT_DOUBLE_EQ(Row(rows, "Name", QStringLiteral("Gutschein WILLKOMMEN5")).Values.value("PriceBrt").toDouble(), -10.0);
             EXPECT_EQ(Field(Row(rows, "Name", QStringLiteral("Gutschein WILLKOMMEN5")), "Typ"), QStringLiteral("10"));
             EXPECT_EQ(Field(Row(rows, "Name", QStringLiteral("Montage")), "Typ"), QStringLiteral("1"));
             EXPECT_DOUBLE_EQ(Row(rows, "Name", QStringLiteral("Montage")).Values.value("PriceBrt").toDouble(), 20.0);
         }},
        {"PointOfSaleReturnsCountByDefault", true,
         [](TCaseERP& e) {
             // At the point-of-sale platform 6, two Espresso at 14.9 give 29.8, and the return
             // line of -14.9 without an article brings the document to 14.9.
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Consumer, 14.9, 7);
             inv.Platform = 6;
             inv.Positions[0].Quantity = 2;
             TStandInPosition back = TCaseERP::Article(1, -14.9, 7);
             // Key 0 and the article number RÜCKGABE mark the return line apart from the Espresso
             // line it reverses.
             back.ArticleKey = 0;
             back.ArticleNo = QStringLiteral("RÜCKGABE");
             back.Name = QStringLiteral("Rückgabe Espresso");
             inv.Positions << back;
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 14.9, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 0,
         QString()},
        {"PointOfSaleReturnsAreLeftOutWhenTheClientSaysSo", true,
         [](TCaseERP& e) {
             // With returns ignored, the return line is left out. Betrag becomes 29.8 against the
             // ERP's 14,90, which raises the amount warning, and a single TPRODUCT row remains.
             e.Settings->JTL.LSPOSIgnoreRueckgabe = true;
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Consumer, 14.9, 7);
             inv.Platform = 6;
             inv.Positions[0].Quantity = 2;
             TStandInPosition back = TCaseERP::Article(1, -14.9, 7);
             back.ArticleKey = 0;
             back.ArticleNo = QStringLiteral("RÜCKGABE");
             back.Name = QStringLiteral("Rückgabe Espresso");
             inv.Positions << back;
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 29.8, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 1,
         QStringLiteral("Betrag stimmt nicht überein (JTL:14,90)"),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             const QString oid = Field(run.Order(QStringLiteral("RE-1")), "OID");
             EXPECT_EQ(run.Store().DetailRows(QStringLiteral("TPRODUCT"), oid).size(), 1);
         }},
        {"ShippingTakesTheGoodsGroupWithTheHighestAmount", true,
         [](TCaseERP& e) {
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Consumer, 10.0);
             // The Kaffeebuch adds 30 in group 2 against 10 in group 1, so the shipping line of
             // 4.9 is expected in group 2. The total is 10 + 30 + 4.9 = 44.9.
             inv.Positions << TCaseERP::Article(2, 30.0, 7);
             TStandInPosition shipping;
             shipping.Type = 2;
             shipping.Name = QStringLiteral("DHL Paket");
             shipping.GrossPrice = 4.9;
             inv.Positions << shipping;
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 44.9, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 0,
         QString(),
         [](TSalesReadRun& run, const TSalesReadResult&, bool) {
             const QString oid = Field(run.Order(QStringLiteral("RE-1")), "OID");
             const QVector<TStoreRow> rows = run.Store().DetailRows(QStringLiteral("TPRODUCT"), oid);
             EXPECT_EQ(Field(Row(rows, "Name", QStringLiteral("DHL Paket")), "kWarengrp"), QStringLiteral("2"));
             EXPECT_EQ(Field(Row(rows, "Name", QStringLiteral("Espresso")), "kWarengrp"), QStringLiteral("1"));
         }},
        {"UntaxedSaleAtHomeIsFlagged", true,
         [](TCaseERP& e) {
             // With this flag a 0% position in a domestic sale flags the document, although the
             // other position charges 19%.
             e.Settings->JTL.ErrorUStNull = true;
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Consumer, 119.0);
             inv.Positions << TCaseERP::Article(1, 10.0, 0);
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 129.0, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 1,
         QStringLiteral("0% Umsatzsteuer")},
        {"MixedRatesAreFlaggedWhenTheClientSaysSo", true,
         [](TCaseERP& e) {
             // 19% and 7% positions on one document; the flag turns the mix into a warning, while
             // the next case shows that it passes by default.
             e.Settings->JTL.ErrorMixedUSTGreaterNull = true;
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Consumer, 119.0);
             inv.Positions << TCaseERP::Article(2, 10.7, 7);
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 129.7, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 1,
         QStringLiteral("Gemischte USt")},
        {"MixedRatesAreNotFlaggedByDefault", true,
         [](TCaseERP& e) {
             TStandInInvoice inv = e.Invoice(QStringLiteral("RE-1"), e.Consumer, 119.0);
             inv.Positions << TCaseERP::Article(2, 10.7, 7);
             e.W.AddInvoice(inv);
         },
         QStringLiteral("RE-1"), 129.7, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 0,
         QString()},
        {"DocumentWithoutPositionsIsDroppedButCounted", true,
         [](TCaseERP& e) {
             // RE-0 has no positions but a gross total of 10. With the flag on it is not stored,
             // though the counters still see it.
             e.Settings->JTL.IgnoreDocsWithoutPos = true;
             TStandInInvoice empty = e.Invoice(QStringLiteral("RE-0"), e.Consumer, 0);
             empty.Positions.clear();
             empty.GrossTotal = 10.0;
             e.W.AddInvoice(empty);
             e.W.AddInvoice(e.Invoice(QStringLiteral("RE-1"), e.Consumer, 59.5));
         },
         QStringLiteral("RE-1"), 59.5, QStringLiteral("DE"), QStringLiteral("DE"), QStringLiteral("20023"), 0,
         QString(),
         [](TSalesReadRun& run, const TSalesReadResult& result, bool) {
             // Only RE-1 reaches the store. The read counts both invoices, one of them dropped,
             // with one warning.
             EXPECT_EQ(run.Orders().size(), 1);
             EXPECT_EQ(result.Invoices, 2);
             EXPECT_EQ(result.Dropped, 1);
             EXPECT_EQ(result.Warnings, 1);
             EXPECT_EQ(run.Store().RowCount(QStringLiteral("TADRESS")), 3);
         }},
    };
    return cases;
}

// One gtest parameter: the index into Cases() and whether the older generation is read.
struct TCaseRun
{
    int Case;
    bool Older;
};

class SalesReadCases : public TPeriodReadFixture, public ::testing::WithParamInterface<TCaseRun>
{
protected:
    SalesReadCases() : TPeriodReadFixture(QDateTime(QDate(2025, 1, 15), QTime(10, 0))) {}

    // The stand-in every case starts from.
    void WriteBase(TCaseERP& e)
    {
        TStandInWriter& w = e.W;
        // Every run writes the default version first; an older run converts only after the case's
        // Write.
        ASSERT_TRUE(w.SetVersion(QString::fromLatin1(StandInDefaultVersion)));
        TStandInCompany company;
        company.Name = QStringLiteral("Lindenhof GmbH");
        company.VatId = QStringLiteral("DE287654321");
        w.AddCompany(company);
        // Platforms 1, 6 and 51 are the ones the cases use as the invoice's platform: the default,
        // point of sale and Amazon.
        ASSERT_TRUE(w.Exec(QStringLiteral(
            "INSERT INTO tPlattform (nPlattform, cID, cName, nInet) VALUES (1, 'Wawi', 'JTL-Wawi', 0), "
            "(6, 'LS-POS', 'LS-POS Ladenkasse', 0), (51, 'Amazon.de', 'Amazon Deutschland', 1)")));
        ASSERT_TRUE(w.Exec(QStringLiteral("INSERT INTO tWarenGruppe (kWarenGruppe, cName) VALUES (1, 'Kaffee'), "
                                          "(2, 'Bücher')")));
        ASSERT_TRUE(w.Exec(QStringLiteral(
            "INSERT INTO tArtikel (kArtikel, cArtNr, cName, kSteuerklasse, kWarenGruppe, fEKNetto) VALUES "
            "(1, 'K-1', 'Espresso', 1, 1, 4.5), (2, 'B-1', 'Kaffeebuch', 2, 2, 12.0)")));
        // Zone 2 is named EU and holds AT and PL in tSteuerzoneland. This is what makes the
        // Austrian cases read as "EU" and lets the Polish VAT id point at PL.
        ASSERT_TRUE(w.Exec(QStringLiteral(
            "INSERT INTO tsteuerzone (kSteuerzone, kFirma, cLandISO, cName) VALUES (1, 0, 'DE', 'Deutschland'), "
            "(2, 0, 'DE', 'EU')")));
        ASSERT_TRUE(w.Exec(QStringLiteral(
            "INSERT INTO tSteuerzoneland (kSteuerzone, cISO) VALUES (1, 'DE'), (2, 'AT'), (2, 'PL')")));
        // The VAT id goes onto the customer's address; only the Austrian firm gets one.
        auto customer = [&](const QString& number, const TStandInAddress& a, const QString& vatId = QString()) {
            TStandInCustomer c;
            c.CustomerNo = number;
            c.Address = a;
            c.Address.VatId = vatId;
            return c;
        };
        e.Consumer = w.AddCustomer(customer(QStringLiteral("10023"), Address(QStringLiteral("Meier"), QStringLiteral("04109"),
                                                                             QStringLiteral("Leipzig"), QStringLiteral("DE"),
                                                                             QStringLiteral("Deutschland"))));
        e.Helgoland = w.AddCustomer(customer(QStringLiteral("10024"), Address(QStringLiteral("Bahr"), QStringLiteral("27498"),
                                                                              QStringLiteral("Helgoland"), QStringLiteral("DE"),
                                                                              QStringLiteral("Deutschland"))));
        TStandInAddress firm = Address(QStringLiteral("Gruber"), QStringLiteral("1010"), QStringLiteral("Wien"),
                                       QStringLiteral("AT"), QStringLiteral("Österreich"));
        firm.Company = QStringLiteral("Gruber Handel GmbH");
        e.AustrianFirm = w.AddCustomer(customer(QStringLiteral("10025"), firm, QStringLiteral("ATU12345678")));
        e.Nameless = w.AddCustomer(customer(QString(), Address(QStringLiteral("Amazonkunde"), QStringLiteral("10115"),
                                                              QStringLiteral("Berlin"), QStringLiteral("DE"),
                                                              QStringLiteral("Deutschland"))));
        TStandInCustomer banked = customer(QStringLiteral("10027"), Address(QStringLiteral("Konto"), QStringLiteral("04109"),
                                                                           QStringLiteral("Leipzig"), QStringLiteral("DE"),
                                                                           QStringLiteral("Deutschland")));
        for (int i = 1; i <= 3; ++i) {
            TStandInBankAccount b;
            b.BankName = QStringLiteral("Bank %1").arg(i);
            // The IBAN is "DE00" plus the index padded with zeros to 18 digits; i = 3 gives
            // DE00000000000000000003, the value RE-1 expects first.
            b.IBAN = QStringLiteral("DE00%1").arg(i, 18, 10, QLatin1Char('0'));
            b.BIC = QStringLiteral("BIC%1").arg(i);
            banked.BankAccounts << b;
        }
        e.Banked = w.AddCustomer(banked);
    }
};

TEST_P(SalesReadCases, StoreRows)
{
    // The case comes from the shared static list by index; older selects the generation this run
    // reads.
    const TReadCase& c = Cases().at(GetParam().Case);
    const bool older = GetParam().Older;
    const QString file = m_erp.filePath(QStringLiteral("eazybusiness.sqlite"));
    QString error;
    // Each run starts from a fresh schema file in the fixture's directory, so no case sees
    // another's rows.
    ASSERT_TRUE(CreateStandInSchema(file, &error)) << error.toStdString();
    {
        TStandInWriter writer(file);
        TCaseERP erp{writer, m_local};
        WriteBase(erp);
        c.Write(erp);
        if (older)
            ASSERT_TRUE(writer.MakeOlderGeneration(QString::fromLatin1(kOlderVersion))) << writer.LastError().toStdString();
    }
    // May 2024 covers every invoice the cases date on the 10th.
    const TSalesReadResult result = m_run.Read(file, QDate(2024, 5, 1), QDate(2024, 5, 31));
    // The read must have probed the file before its result and version info are checked.
    ASSERT_TRUE(m_run.Probed());
    ASSERT_TRUE(result.Success) << m_log.Text().toStdString();
    // The version key shows which generation the read detected; it must match the one this run
    // wrote.
    EXPECT_EQ(m_run.Info().VersionKey.startsWith(QStringLiteral("01-0005")), older);
    const TStoreRow doc = m_run.Order(c.Document);
    // A negative key means no stored row has this invoice number; checking its fields would then
    // mean nothing.
    ASSERT_GE(doc.Key, 0) << "no document " << c.Document.toStdString();
    EXPECT_DOUBLE_EQ(doc.Values.value("Betrag").toDouble(), c.Amount);
    EXPECT_EQ(Field(doc, "UstLief"), c.TaxTarget);
    EXPECT_EQ(Field(doc, "UStTarget"), c.ShipTo);
    EXPECT_EQ(Field(doc, "DatevKonto"), c.Account);
    EXPECT_EQ(doc.Values.value("FehlerTyp").toInt(), c.Level);
    EXPECT_EQ(Field(doc, "FehlerText"), c.Text);
    if (c.More)
        c.More(m_run, result, older);
    // None of the cases may make the read ask the user anything.
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

// Each case gets a newer run, followed by an older run where the case allows it, so the indices
// stay in the list's order.
std::vector<TCaseRun> AllRuns()
{
    std::vector<TCaseRun> runs;
    for (int i = 0; i < Cases().size(); ++i) {
        runs.push_back({i, false});
        if (Cases().at(i).Older)
            runs.push_back({i, true});
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Generations, SalesReadCases, ::testing::ValuesIn(AllRuns()),
                         [](const ::testing::TestParamInfo<TCaseRun>& info) {
                             // Case name plus generation, such as DatesKeepTheirTimeOfDay_Older,
                             // keeps every run's name unique and readable in the output.
                             return std::string(Cases().at(info.param.Case).Name)
                                    + (info.param.Older ? "_Older" : "_Newer");
                         });

} // namespace
