/*
 * Builds an ERP database file for 2024 with invoices and credit notes spread over several
 * countries, a gtest fixture that points the program's settings and data module at that file, and
 * helpers that read rows of a sum table by their ISOTAX key. SetUp fixes the clock, the edition
 * and the JTL defaults, writes the file, points the SQL server setting at it, publishes a new
 * TDMMain through the global DMMain, and checks that the ERP info can be read. Engine() builds a
 * TOSS_JTL over that data module, and TearDown takes everything down in reverse order.
 */
#pragma once
// A stand-in ERP with OSS quarters of 2024, read through the data module as the
// program reads it, and an OSS engine over it.
#include "tests/support/DemoDatabase.h"
#include "tests/support/StandIn.h"
#include "tests/support/StandInData.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tools/DemoERPBuilder.h"

#include "app/DMMain.h"
#include "erp/reader/COMJTL.h"
#include "erp/reader/COMJTLSales.h"
#include "erp/store/OrderTables.h"
#include "oss/OSS_JTL.h"
#include "app/OSSDataModuleLink.h"
#include "service/ui/UserMessagePrompt.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"
#include "base/Progress.h"
#include "taxrules/EUCountrys.h"
#include "settings/ui/ProgramReadSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace OSSTest {

// Gives every address the same first name; vatId stays empty for consumers.
inline TStandInAddress Address(const QString& company, const QString& lastName, const QString& street,
                               const QString& postCode, const QString& city, const QString& country,
                               const QString& iso, const QString& vatId = QString())
{
    return StandInAddress(company, QStringLiteral("Kim"), lastName, street, postCode, city, country, iso, vatId);
}

// The description is "Artikel " followed by the article number, so Position("TS", 2, 59.50, 19) is
// described as "Artikel TS"; quantity, gross and rate are passed on unchanged.
inline TStandInPosition Position(const QString& artNo, double quantity, double gross, double rate)
{
    return StandInPosition(artNo, QStringLiteral("Artikel ") + artNo, quantity, gross, rate);
}

// The merchant Lindenhof GmbH in Leipzig with VAT ids in DE, PL and AT; a quarter
// of 2024 with:
//  Q1: home sales (one to a company with VAT id), distance sales to FR (20 %,
//      5.5 %, one in CHF at 0.95), IT, AT (20 %, 10 %), LU (17 %), a sale from
//      the warehouse in PL to a German consumer, a B2B sale to NL with VAT id, an
//      export to CH, and a credit note of 10 March for an invoice of 20 February;
//  Q2: a sale to FR and a credit note of 5 April for an invoice of 20 February;
//  Q4: two sales to FR at the German 19 % (a rate FR does not have) and one at 20 %.
inline void BuildQuarterERP(const QString& file)
{
    // OpenStandInWriter fills error on failure, and the assertion prints it; ASSERT_TRUE returns
    // from this function, so nothing is written without a writer.
    QString error;
    const auto writer = OpenStandInWriter(file, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    TStandInWriter& w = *writer;
    ASSERT_TRUE(AddPlatform(w, 1, QStringLiteral("Shop"), QStringLiteral("Eigener Shop")));
    TStandInCompany company = LindenhofCompany();
    // Replaces the company's VAT ids with one each for DE, PL and AT.
    company.VatIds = {{QStringLiteral("DE"), QStringLiteral("DE287654321")},
                      {QStringLiteral("PL"), QStringLiteral("PL5261234567")},
                      {QStringLiteral("AT"), QStringLiteral("ATU12345678")}};
    w.AddCompany(company);

    // The counter is pre-incremented, so the eight customers get numbers 10001 to 10008 in the
    // order they are added.
    int number = 10000;
    auto customer = [&](const TStandInAddress& address) {
        return w.AddCustomer(StandInCustomer(QString::number(++number), address));
    };
    const int weiss = customer(Address(QString(), QStringLiteral("Weiß"), QStringLiteral("Große Bürgerstraße 5"),
                                       QStringLiteral("80331"), QStringLiteral("München"), QStringLiteral("Deutschland"),
                                       QStringLiteral("DE")));
    const int kontor = customer(Address(QStringLiteral("Kontor AG"), QStringLiteral("Brandt"),
                                        QStringLiteral("Hafenstraße 1"), QStringLiteral("20457"),
                                        QStringLiteral("Hamburg"), QStringLiteral("Deutschland"), QStringLiteral("DE"),
                                        QStringLiteral("DE811111111")));
    const int dubois = customer(Address(QString(), QStringLiteral("Dubois"), QStringLiteral("8 Rue de la République"),
                                        QStringLiteral("69002"), QStringLiteral("Lyon"), QStringLiteral("Frankreich"),
                                        QStringLiteral("FR")));
    const int rossi = customer(Address(QString(), QStringLiteral("Rossi"), QStringLiteral("Via Roma 3"),
                                       QStringLiteral("00184"), QStringLiteral("Roma"), QStringLiteral("Italien"),
                                       QStringLiteral("IT")));
    const int huber = customer(Address(QString(), QStringLiteral("Huber"), QStringLiteral("Ringstraße 9"),
                                       QStringLiteral("1010"), QStringLiteral("Wien"), QStringLiteral("Österreich"),
                                       QStringLiteral("AT")));
    const int berg = customer(Address(QStringLiteral("Van der Berg B.V."), QStringLiteral("van der Berg"),
                                      QStringLiteral("Keizersgracht 12"), QStringLiteral("1015 CX"),
                                      QStringLiteral("Amsterdam"), QStringLiteral("Niederlande"), QStringLiteral("NL"),
                                      QStringLiteral("NL123456789B01")));
    const int mueller = customer(Address(QString(), QStringLiteral("Müller"), QStringLiteral("Bahnhofstrasse 7"),
                                         QStringLiteral("8001"), QStringLiteral("Zürich"), QStringLiteral("Schweiz"),
                                         QStringLiteral("CH")));
    const int weber = customer(Address(QString(), QStringLiteral("Weber"), QStringLiteral("Rue du Fort 2"),
                                       QStringLiteral("1130"), QStringLiteral("Luxembourg"), QStringLiteral("Luxemburg"),
                                       QStringLiteral("LU")));

    // Only builds the invoice without adding it, so callers can set CustomerVatId, ShipFrom or
    // Currency before passing it to add.
    auto invoice = [&](int customerKey, const QString& no, const QDate& day,
                       const QList<TStandInPosition>& positions) {
        TStandInInvoice inv;
        inv.Customer = customerKey;
        inv.InvoiceNo = no;
        inv.Created = QDateTime(day, QTime(10, 15));
        inv.Positions = positions;
        return inv;
    };
    // A failed insert is a non-fatal expectation carrying the writer's last error; building goes
    // on and the returned key is used as it stands.
    auto add = [&](const TStandInInvoice& inv) {
        const TStandInInvoiceKeys keys = w.AddInvoice(inv);
        EXPECT_GT(keys.Invoice, 0) << w.LastError().toStdString();
        return keys.Invoice;
    };

    add(invoice(weiss, QStringLiteral("RE-1001"), QDate(2024, 1, 8),
                {Position(QStringLiteral("TS"), 2, 59.50, 19), Position(QStringLiteral("BU"), 1, 10.70, 7)}));
    TStandInInvoice b2bHome = invoice(kontor, QStringLiteral("RE-1002"), QDate(2024, 1, 9),
                                      {Position(QStringLiteral("TS"), 4, 59.50, 19)});
    b2bHome.CustomerVatId = QStringLiteral("DE811111111");
    add(b2bHome);
    // The keys of RE-1003 and RE-1004 are kept because the two credit notes below refer to them.
    const int fr1 = add(invoice(dubois, QStringLiteral("RE-1003"), QDate(2024, 2, 20),
                                {Position(QStringLiteral("TS"), 1, 60.00, 20), Position(QStringLiteral("BU"), 1, 12.66, 5.5)}));
    const int fr2 = add(invoice(dubois, QStringLiteral("RE-1004"), QDate(2024, 2, 20),
                                {Position(QStringLiteral("TS"), 2, 60.00, 20)}));
    add(invoice(rossi, QStringLiteral("RE-1005"), QDate(2024, 2, 21), {Position(QStringLiteral("TS"), 1, 122.00, 22)}));
    add(invoice(huber, QStringLiteral("RE-1006"), QDate(2024, 3, 1),
                {Position(QStringLiteral("TS"), 1, 120.00, 20), Position(QStringLiteral("BU"), 1, 110.00, 10)}));
    TStandInInvoice warehouse = invoice(weiss, QStringLiteral("RE-1007"), QDate(2024, 3, 4),
                                        {Position(QStringLiteral("TS"), 1, 119.00, 19)});
    // The only invoice shipped from PL; its customer lives in DE.
    warehouse.ShipFrom = QStringLiteral("PL");
    add(warehouse);
    // Both the NL B2B sale and the CH export below carry a rate of 0.
    TStandInInvoice b2b = invoice(berg, QStringLiteral("RE-1008"), QDate(2024, 3, 5),
                                  {Position(QStringLiteral("TS"), 10, 50.00, 0)});
    b2b.CustomerVatId = QStringLiteral("NL123456789B01");
    add(b2b);
    add(invoice(mueller, QStringLiteral("RE-1009"), QDate(2024, 3, 6), {Position(QStringLiteral("TS"), 1, 89.90, 0)}));
    TStandInInvoice chf = invoice(dubois, QStringLiteral("RE-1010"), QDate(2024, 3, 7),
                                  {Position(QStringLiteral("TS"), 1, 100.00, 20)});
    // The one invoice not in the default currency, with a factor of 0.95.
    chf.Currency = QStringLiteral("CHF");
    chf.CurrencyFactor = 0.95;
    add(chf);
    add(invoice(weber, QStringLiteral("RE-1011"), QDate(2024, 3, 8), {Position(QStringLiteral("TS"), 1, 117.00, 17)}));
    // The remaining invoices fall outside Q1: RE-1012 in May (Q2), RE-1013 to RE-1015 in October
    // and November (Q4), two of them at 19 % and one at 20 %.
    add(invoice(dubois, QStringLiteral("RE-1012"), QDate(2024, 5, 6), {Position(QStringLiteral("TS"), 4, 60.00, 20)}));
    add(invoice(dubois, QStringLiteral("RE-1013"), QDate(2024, 10, 7), {Position(QStringLiteral("TS"), 1, 119.00, 19)}));
    add(invoice(dubois, QStringLiteral("RE-1014"), QDate(2024, 11, 4), {Position(QStringLiteral("TS"), 2, 59.50, 19)}));
    add(invoice(dubois, QStringLiteral("RE-1015"), QDate(2024, 11, 5), {Position(QStringLiteral("TS"), 1, 120.00, 20)}));

    // Dated in March, so it falls in Q1 together with its invoice RE-1004.
    TStandInCreditNote march;
    march.Invoice = fr2;
    march.CreditNoteNo = QStringLiteral("GU-2001");
    march.Created = QDateTime(QDate(2024, 3, 10), QTime(11, 0));
    march.Positions = {{0, 2, {}}};
    EXPECT_GT(w.AddCreditNote(march), 0) << w.LastError().toStdString();
    TStandInCreditNote april;
    // This credit note is dated in Q2 while its invoice RE-1003 lies in Q1.
    april.Invoice = fr1;
    april.CreditNoteNo = QStringLiteral("GU-2002");
    april.Created = QDateTime(QDate(2024, 4, 5), QTime(11, 0));
    april.Positions = {{0, 1, {}}};
    EXPECT_GT(w.AddCreditNote(april), 0) << w.LastError().toStdString();
    // Everything written above reaches the file only with this commit.
    ASSERT_TRUE(w.Commit()) << w.LastError().toStdString();
}

// The program's settings, data module and document store over the stand-in quarter.
class TOSSQuarterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is fixed at 15 May 2024, inside Q2 and after the end of Q1.
        TAppEnv::SetNow(QDateTime(QDate(2024, 5, 15), QTime(9, 30)));
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->JTL->SetDefaults();
        GlobalLocal->UserName = QStringLiteral("Buchhaltung");
        // The file lies inside m_erp and is removed with it when the fixture ends.
        m_file = m_erp.filePath(QStringLiteral("eazybusiness.sqlite"));
        BuildQuarterERP(m_file);
        GlobalLocal->JTL->SQLServer = StandInParam(m_file, QStringLiteral("sa"));
        m_dm = std::make_unique<TDMMain>();
        // The global DMMain points at the fixture's data module until TearDown clears it, before
        // the module itself is destroyed.
        DMMain = m_dm.get();
        m_dm->EUCountries()->LoadTables(GlobalLocal->ConfigFileName(QString()));
        TCOMJTL probe(ProgramReadSettings());
        // Reads the ERP info into TDMMain::WawiInfo(); if that fails, SetUp stops here.
        ASSERT_TRUE(probe.ReadWawiInfo(TDMMain::WawiInfo()));
    }
    void TearDown() override
    {
        // The engine goes first because it was built from the data module; the shared connections
        // are freed before the data module is destroyed.
        m_engine.reset();
        FreeSharedConnections();
        DMMain = nullptr;
        m_dm.reset();
    }

    // Each call replaces and destroys any engine built earlier. OnMessage sorts texts by their
    // local flag: true goes to m_localHints, false to m_hints.
    TOSS_JTL& Engine(bool withStKey = false, bool isoSource = true, bool showErrors = false)
    {
        m_engine = std::make_unique<TOSS_JTL>(OSSDataModuleOf(*m_dm), withStKey, isoSource, showErrors);
        m_engine->OnMessage = [this](const QString& text, bool local) { (local ? m_localHints : m_hints) << text; };
        m_engine->Messages = PromptUserMessages();
        return *m_engine;
    }
    QString ArchivePath() const { return GlobalLocal->DefaultConfigFolder() + QStringLiteral("Archiv/OSS.db"); }

    // Members are destroyed in reverse order, so the sandbox, declared first, outlives everything
    // else, and m_engine is destroyed before m_dm even without TearDown.
    TSettingsSandbox m_sandbox;
    TScopedLog m_log;
    TScopedScriptedPrompt m_prompt;
    QTemporaryDir m_erp;
    QString m_file;
    std::unique_ptr<TDMMain> m_dm;
    std::unique_ptr<TOSS_JTL> m_engine;
    QStringList m_hints;
    QStringList m_localHints;
};

// Values of the row of a sum table whose group key is given; empty when none.
struct TSumRow
{
    // Stays false when no row has the key, and then every other field keeps its zero or empty
    // value.
    bool Found = false;
    QString ISO, ISOSource, VatType, Cur, VatId;
    double Tax = 0;
    // Money columns are read through Cents, so 12.34 is held as 1234.
    qint64 Net = 0, Gross = 0, ValueTax = 0, ValueTaxC = 0; // cents
    int Q = 0, Year = 0;
};

// Scans every row; when several rows share the key, later ones overwrite earlier ones, so the last
// match is returned.
inline TSumRow SumRow(TMemTable& table, const QString& key)
{
    TSumRow r;
    for (int i = 0; i < table.RecordCount(); ++i) {
        const TMemRecord rec = table.RecordAt(i);
        if (rec.AsString(QStringLiteral("ISOTAX")) != key)
            continue;
        r.Found = true;
        r.ISO = rec.AsString(QStringLiteral("ISO"));
        r.ISOSource = rec.AsString(QStringLiteral("ISOSOURCE"));
        r.VatType = rec.AsString(QStringLiteral("VATTYP"));
        r.Cur = rec.AsString(QStringLiteral("CUR"));
        r.VatId = rec.AsString(QStringLiteral("VATID"));
        r.Tax = rec.AsFloat(QStringLiteral("TAX"));
        r.Net = Cents(rec, QStringLiteral("NET"));
        r.Gross = Cents(rec, QStringLiteral("GROSS"));
        r.ValueTax = Cents(rec, QStringLiteral("VALUETAX"));
        r.ValueTaxC = Cents(rec, QStringLiteral("VALUETAXC"));
        r.Q = rec.AsInteger(QStringLiteral("Q"));
        r.Year = rec.AsInteger(QStringLiteral("YEAR"));
    }
    return r;
}

inline QStringList Keys(TMemTable& table)
{
    QStringList keys;
    for (int i = 0; i < table.RecordCount(); ++i)
        keys << table.RecordAt(i).AsString(QStringLiteral("ISOTAX"));
    // Sorted so that comparisons do not depend on the order of the table's rows.
    keys.sort();
    return keys;
}

} // namespace OSSTest
