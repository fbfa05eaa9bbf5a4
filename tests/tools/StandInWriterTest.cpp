// Purpose-built stand-in rows: what other tests use to make a tiny ERP
// database for a single case.
#include "tools/DemoERPBuilder.h"
#include "tests/tools/ToolsTestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class StandInWriter : public ::testing::Test
{
protected:
    // Each ASSERT here aborts the test before its body runs. The schema has to exist before the
    // writer opens the file, and the version is set only once the writer is known to be open.
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        m_File = m_Dir.filePath(QStringLiteral("case.sqlite"));
        QString error;
        // CreateStandInSchema fills error on failure, and the text is streamed into the assertion
        // message.
        ASSERT_TRUE(CreateStandInSchema(m_File, &error)) << error.toStdString();
        m_Writer = std::make_unique<TStandInWriter>(m_File);
        ASSERT_TRUE(m_Writer->IsOpen()) << m_Writer->LastError().toStdString();
        ASSERT_TRUE(m_Writer->SetVersion(QStringLiteral("1.6.32.0")));
    }

    // Flattens a result set into one string per row, with cells joined by '|' and SQL NULL written
    // as the word NULL, so expectations compare plain strings. A row (1, 'Firma Fünf', 'N', 'DE')
    // becomes "1|Firma Fünf|N|DE". Values pass through QVariant::toString, so a stored 49.90 reads
    // "49.9". A failing query adds a non-fatal failure and returns an empty list, which also fails
    // the caller's comparison.
    QStringList Rows(const QString& sql)
    {
        QSqlQuery q(m_Writer->Database());
        QStringList rows;
        if (!q.exec(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return rows;
        }
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Builds one customer whose billing address is in Leipzig, DE and whose delivery address
    // differs only in Wien, AT, so tests can tell which address was used. It returns AddCustomer's
    // key, and callers treat a value greater than 0 as success.
    int Customer()
    {
        TStandInCustomer c;
        c.CustomerNo = QStringLiteral("10023");
        c.DebtorNo = 10023;
        c.Address.Company = QStringLiteral("Müller Bürobedarf GmbH");
        c.Address.FirstName = QStringLiteral("Anna");
        c.Address.LastName = QStringLiteral("Müller");
        c.Address.Street = QStringLiteral("Hauptstraße 1");
        c.Address.PostCode = QStringLiteral("04109");
        c.Address.City = QStringLiteral("Leipzig");
        c.Address.Country = QStringLiteral("Deutschland");
        c.Address.ISO = QStringLiteral("DE");
        c.Address.VatId = QStringLiteral("DE123456789");
        // Copying the billing address keeps every field equal except City and ISO.
        TStandInAddress delivery = c.Address;
        delivery.City = QStringLiteral("Wien");
        delivery.ISO = QStringLiteral("AT");
        c.DeliveryAddress = delivery;
        // Two accounts with only a name and an IBAN set; the later query expects the IBANs back in
        // insertion order.
        c.BankAccounts = {{QStringLiteral("Bank A"), {}, {}, {}, QStringLiteral("DE02120300000000202051"), {}},
                          {QStringLiteral("Bank B"), {}, {}, {}, QStringLiteral("DE02500105170137075030"), {}}};
        return m_Writer->AddCustomer(c);
    }

    // Members are destroyed in reverse order, so m_Writer releases the file before m_Dir removes
    // the directory.
    QTemporaryDir m_Dir;
    QString m_File;
    std::unique_ptr<TStandInWriter> m_Writer;
};

// Expects Active false to be stored as 'N', the company VatId's country as cLandISO, and one
// tFirmaUStIdNr row per VatIds entry.
TEST_F(StandInWriter, CompanyWithHistoryKeysVatIdsAndEBayAccount)
{
    TStandInCompany c;
    c.Name = QStringLiteral("Firma Fünf");
    c.VatId = QStringLiteral("DE111111111");
    c.VatIds = {{QStringLiteral("DE"), QStringLiteral("DE111111111")}, {QStringLiteral("AT"), QStringLiteral("ATU11111111")}};
    c.EBayAccount = QStringLiteral("fuenf");
    c.HistoryCount = 2;
    c.Active = false;
    const TStandInCompanyKeys keys = m_Writer->AddCompany(c);
    ASSERT_EQ(keys.Company, 1) << m_Writer->LastError().toStdString();
    // HistoryCount 2 yields two history keys, numbered from 1 in a fresh file.
    EXPECT_EQ(keys.History, (QList<int>{1, 2}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT kFirma, cName, cAktiv, cLandISO FROM tFirma")),
              QStringList{QStringLiteral("1|Firma Fünf|N|DE")});
    EXPECT_EQ(Rows(QStringLiteral("SELECT cLandISO, cUStId FROM tFirmaUStIdNr ORDER BY 1")),
              (QStringList{QStringLiteral("AT|ATU11111111"), QStringLiteral("DE|DE111111111")}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT kFirma, Name FROM ebay_user")), QStringList{QStringLiteral("1|fuenf")});
}

// Covers an invoice with a part-list head and one component, a shipping line and a voucher, paid
// and shipped at separate times in a foreign currency.
TEST_F(StandInWriter, InvoiceWithPartListShippingAndVoucher)
{
    ASSERT_GT(m_Writer->AddCompany({}).Company, 0);
    const int customer = Customer();
    ASSERT_GT(customer, 0) << m_Writer->LastError().toStdString();

    TStandInInvoice inv;
    inv.Customer = customer;
    inv.InvoiceNo = QStringLiteral("RE-4711");
    // The times carry milliseconds (.997, .005) to check that they are stored as "yyyy-MM-dd
    // hh:mm:ss.zzz" with the fraction kept.
    inv.Created = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 997), Qt::UTC);
    inv.PaidAt = QDateTime(QDate(2024, 4, 2), QTime(10, 0), Qt::UTC);
    inv.ShippedAt = QDateTime(QDate(2024, 4, 1), QTime(9, 0, 0, 5), Qt::UTC);
    inv.Payment = 3;
    inv.PaymentName = QStringLiteral("PayPal");
    inv.Currency = QStringLiteral("CHF");
    inv.CurrencyFactor = 0.95;
    // PartListHead is a position index. Because part copies set, both refer to index 0, and both
    // rows are expected with kStuecklisteRechnungPos 1, the head's position key.
    TStandInPosition set;
    set.ArticleKey = 20;
    set.ArticleNo = QStringLiteral("SET-1");
    set.Name = QStringLiteral("Geschenkset");
    set.GrossPrice = 49.90;
    set.PartListHead = 0;
    set.StoragePlace = 1;
    TStandInPosition part = set;
    part.ArticleNo = QStringLiteral("K-1");
    part.Quantity = 2;
    part.GrossPrice = 0;
    part.VatRate = 7;
    part.NetPrice = 0.0;
    TStandInPosition shipping;
    shipping.Type = 2;
    shipping.Name = QStringLiteral("DHL Paket");
    shipping.GrossPrice = 4.90;
    TStandInPosition voucher;
    voucher.Type = 3;
    voucher.Name = QStringLiteral("Gutschein");
    voucher.GrossPrice = -5;
    voucher.TaxClass = -1;
    // Expected nets divide the gross by 1 + rate/100, using 19 wherever the test sets no rate:
    // 49.90/1.19 = 41.9328, 4.90/1.19 = 4.1176, −5/1.19 = −4.2017. The component has gross 0, so
    // its net is 0.
    inv.Positions = {set, part, shipping, voucher};
    // Expected to reappear as the order attribute Anzahlung with value 1.
    inv.Attributes = {{QStringLiteral("Anzahlung"), 1}};
    const TStandInInvoiceKeys keys = m_Writer->AddInvoice(inv);
    ASSERT_EQ(keys.Invoice, 1) << m_Writer->LastError().toStdString();
    EXPECT_EQ(keys.Positions.size(), 4);

    EXPECT_EQ(Rows(QStringLiteral("SELECT cRechnungsNr, cKundennr, dErstellt, dValutadatum, cWaehrung, fWaehrungsfaktor, "
                                  "kFirmaHistory, nIstEntwurf FROM \"Rechnung.tRechnung\"")),
              QStringList{QStringLiteral("RE-4711|10023|2024-03-31 23:59:59.997|2024-04-02 10:00:00.000|CHF|0.95|1|0")});
    // Net unit prices from the gross and the rate; part-list keys name the head.
    EXPECT_EQ(Rows(QStringLiteral("SELECT p.nSort, p.nType, p.fVKNetto, p.fMwSt, IFNULL(p.kSteuerklasse, 'NULL'), "
                                  "p.kStuecklisteRechnungPos, e.fVKBruttoGesamt FROM \"Rechnung.tRechnungPosition\" p "
                                  "JOIN \"Rechnung.tRechnungPositionEckdaten\" e USING (kRechnungPosition) ORDER BY p.nSort")),
              (QStringList{QStringLiteral("1|1|41.9328|19|1|1|49.9"), QStringLiteral("2|1|0|7|1|1|0"),
                           QStringLiteral("3|2|4.1176|19|1|0|4.9"), QStringLiteral("4|3|-4.2017|19|NULL|0|-5")}));
    // The expected totals sum the positions: gross 49.9 + 0 + 4.9 − 5 = 49.8 and net 41.9328 + 0 +
    // 4.1176 − 4.2017 = 41.8487, shown as 41.85. Payment status 2 is expected with PaidAt set.
    EXPECT_EQ(Rows(QStringLiteral("SELECT nZahlungStatus, fVkBruttoGesamt, fVkNettoGesamt FROM \"Rechnung.tRechnungEckdaten\"")),
              QStringList{QStringLiteral("2|49.8|41.85")});
    // Invoice address from the customer's billing address, delivery from its delivery address.
    EXPECT_EQ(Rows(QStringLiteral("SELECT nTyp, cFirma, cOrt, cISO FROM \"Rechnung.tRechnungAdresse\" ORDER BY nTyp")),
              (QStringList{QStringLiteral("0|Müller Bürobedarf GmbH|Wien|AT"),
                           QStringLiteral("1|Müller Bürobedarf GmbH|Leipzig|DE")}));
    // The invoice also gets an order with key 1, which carries its own two address rows.
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM \"Verkauf.tAuftragAdresse\" WHERE kAuftrag = 1")),
              QStringList{QStringLiteral("2")});
    EXPECT_EQ(Rows(QStringLiteral("SELECT au.fFaktor, au.cWaehrung, ae.dLetzterVersand FROM \"Verkauf.tAuftrag\" au "
                                  "JOIN \"Verkauf.tAuftragEckdaten\" ae USING (kAuftrag)")),
              QStringList{QStringLiteral("0.95|CHF|2024-04-01 09:00:00.005")});
    // Goods issue of the shipped head position, payment and shipping rows.
    EXPECT_EQ(Rows(QStringLiteral("SELECT wla.kWarenLagerPlatz FROM tLieferscheinPos lsp JOIN tWarenLagerAusgang wla "
                                  "USING (kLieferscheinPos) WHERE lsp.kBestellPos = %1")
                       .arg(keys.OrderPositions.first())),
              (QStringList{QStringLiteral("1")}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT kBestellung, cName, dDatum FROM tZahlung")),
              QStringList{QStringLiteral("1|PayPal|2024-04-02 10:00:00.000")});
    EXPECT_EQ(Rows(QStringLiteral("SELECT kBestellung, dVersanddatum FROM tVersandInfo")),
              QStringList{QStringLiteral("1|2024-04-01 09:00:00.005")});
    EXPECT_EQ(Rows(QStringLiteral("SELECT cIBAN FROM tkontodaten ORDER BY kKontoDaten")),
              (QStringList{QStringLiteral("DE02120300000000202051"), QStringLiteral("DE02500105170137075030")}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT kBestellung, cValue FROM \"DEPRECATED.vBestellungAttribute\" WHERE cName = 'Anzahlung'")),
              QStringList{QStringLiteral("1|1")});
    // Empty texts are stored as '' as the ERP stores them, not as NULL.
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM \"Rechnung.tRechnung\" WHERE cExterneAuftragsnummer = ''")),
              QStringList{QStringLiteral("1")});
}

// Covers partial and full credit notes against a three-line invoice, cancellations with and
// without a credit note, and cash book entries.
TEST_F(StandInWriter, CreditNotesCancellationsAndCashBook)
{
    ASSERT_GT(m_Writer->AddCompany({}).Company, 0);
    const int customer = Customer();
    TStandInInvoice inv;
    inv.Customer = customer;
    inv.InvoiceNo = QStringLiteral("RE-1");
    inv.Created = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    TStandInPosition a;
    a.ArticleKey = 7;
    a.ArticleNo = QStringLiteral("A-7");
    a.Quantity = 3;
    a.GrossPrice = 11.90;
    TStandInPosition head = a;
    head.ArticleNo = QStringLiteral("SET");
    head.Quantity = 2;
    // The head refers to its own index 1, and the component below refers to it in the same way.
    head.PartListHead = 1;
    TStandInPosition part = a;
    part.ArticleNo = QStringLiteral("P");
    part.Quantity = 4;
    part.GrossPrice = 0;
    part.PartListHead = 1;
    inv.Positions = {a, head, part};
    const TStandInInvoiceKeys keys = m_Writer->AddInvoice(inv);
    ASSERT_GT(keys.Invoice, 0) << m_Writer->LastError().toStdString();

    // One article back, and the set with its component in proportion.
    TStandInCreditNote note;
    note.Invoice = keys.Invoice;
    note.CreditNoteNo = QStringLiteral("GU-1");
    note.Created = QDateTime(QDate(2024, 5, 10), QTime(8, 0), Qt::UTC);
    note.Positions = {{0, 1, {}}, {1, 1, {}}};
    const int credit = m_Writer->AddCreditNote(note);
    ASSERT_EQ(credit, 1) << m_Writer->LastError().toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SELECT kGutschriftPos, kRechnungPosition, kBestellPos, cArtNr, nAnzahl, fVKPreis, "
                                  "kGutschriftStueckliste FROM tGutschriftPos ORDER BY nSort")),
              (QStringList{QStringLiteral("1|%1|%2|A-7|1|11.9|0").arg(keys.Positions[0]).arg(keys.OrderPositions[0]),
                           QStringLiteral("2|%1|%2|SET|1|11.9|2").arg(keys.Positions[1]).arg(keys.OrderPositions[1]),
                           QStringLiteral("3|%1|%2|P|2|0|2").arg(keys.Positions[2]).arg(keys.OrderPositions[2])}));
    // fPreis 23.8 = 11.9 + 11.9, since the component costs 0. The address fields come from the
    // customer, and currency EUR with factor 1 appear because the invoice set none.
    EXPECT_EQ(Rows(QStringLiteral("SELECT g.cGutschriftNr, g.kRechnung, g.kFirma, g.fPreis, g.cWaehrung, g.fFaktor, "
                                  "ra.cKundenNr, ra.cFirma FROM tGutschrift g JOIN trechnungsadresse ra USING (kRechnungsAdresse)")),
              QStringList{QStringLiteral("GU-1|1|1|23.8|EUR|1|10023|Müller Bürobedarf GmbH")});

    // A whole credit note that cancels the invoice, and a plain cancellation of another.
    note.CreditNoteNo = QStringLiteral("GU-2");
    // Quantity −1 is expected to credit the whole invoiced quantity: 3 × 11.90 + 2 × 11.90 = 59.5.
    note.Positions = {{0, -1, {}}, {1, -1, {}}};
    const int full = m_Writer->AddCreditNote(note);
    ASSERT_GT(full, 0);
    EXPECT_EQ(Rows(QStringLiteral("SELECT fPreis FROM tGutschrift WHERE kGutschrift = %1").arg(full)),
              QStringList{QStringLiteral("59.5")});
    // Passing the credit note key is expected to set kStornoGutschrift; the second cancellation
    // passes none and expects NULL. Both invoices are expected to end with nStorno 1.
    ASSERT_TRUE(m_Writer->AddCancellation(keys.Invoice, note.Created, full));
    inv.InvoiceNo = QStringLiteral("RE-2");
    // Reuses the same positions under a new number, and expects invoice key 2.
    const int second = m_Writer->AddInvoice(inv).Invoice;
    ASSERT_TRUE(m_Writer->AddCancellation(second, QDateTime(QDate(2024, 5, 3), QTime(0, 0), Qt::UTC)));
    EXPECT_EQ(Rows(QStringLiteral("SELECT s.kRechnung, s.dStorniert, IFNULL(s.kStornoGutschrift, 'NULL'), r.nStorno FROM "
                                  "\"Rechnung.tRechnungStorno\" s JOIN \"Rechnung.tRechnung\" r USING (kRechnung) ORDER BY 1")),
              (QStringList{QStringLiteral("1|2024-05-10 08:00:00.000|2|1"),
                           QStringLiteral("2|2024-05-03 00:00:00.000|NULL|1")}));

    // A credit note for an invoice the writer does not know fails with a message.
    note.Invoice = 99;
    // An invoice key the writer cannot find yields 0 instead of a credit note, with the reason in
    // LastError.
    EXPECT_EQ(m_Writer->AddCreditNote(note), 0);
    EXPECT_FALSE(m_Writer->LastError().isEmpty());

    // The cash book: entries at exact moments, for the probe's count.
    const QDateTime cut(QDate(2024, 11, 1), QTime(0, 0), Qt::UTC);
    // Three entries at midnight, one day apart, expected under keys 1 to 3 with a zero millisecond
    // part.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_Writer->AddCashBookEntry(cut.addDays(i), 10.5, QStringLiteral("Barverkauf")));
    EXPECT_EQ(Rows(QStringLiteral("SELECT kKassenBuch, dDatum, fBetrag FROM POS_KassenBuch ORDER BY 1")),
              (QStringList{QStringLiteral("1|2024-11-01 00:00:00.000|10.5"),
                           QStringLiteral("2|2024-11-02 00:00:00.000|10.5"),
                           QStringLiteral("3|2024-11-03 00:00:00.000|10.5")}));
}

// Keys and earlier rows must come from the file, not from state held in the first writer.
TEST_F(StandInWriter, SecondWriterContinuesTheKeysOfTheFile)
{
    ASSERT_GT(m_Writer->AddCompany({}).Company, 0);
    const int first = Customer();
    // Destroys the first writer so the second opens the file alone.
    m_Writer.reset();
    TStandInWriter again(m_File);
    TStandInInvoice inv;
    inv.Customer = first;  // written by the first writer: read back from the file
    inv.InvoiceNo = QStringLiteral("RE-9");
    inv.Created = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    // The first writer wrote no invoice, so the new writer starts invoice keys at 1.
    ASSERT_EQ(again.AddInvoice(inv).Invoice, 1) << again.LastError().toStdString();
    TStandInCustomer c;
    c.CustomerNo = QStringLiteral("2");
    // The customer key continues after the one already in the file.
    EXPECT_EQ(again.AddCustomer(c), first + 1);
    QSqlQuery q(again.Database());
    // The customer number and billing city are read from the customer that the first writer
    // stored, and the history key comes from the company it added.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT r.cKundennr, a.cOrt, r.kFirmaHistory FROM \"Rechnung.tRechnung\" r "
                                      "JOIN \"Rechnung.tRechnungAdresse\" a ON a.kRechnung = r.kRechnung AND a.nTyp = 1")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("10023"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Leipzig"));
    EXPECT_EQ(q.value(2).toInt(), 1);
}

}  // namespace
