/*
 * Creates the schema, then uses one writer to add a platform, the company, one customer, two
 * invoices, a credit note on the first and a cancellation of the second. All of these go in a
 * single Begin/Commit transaction. The number constants are what the tests compare the read rows
 * with, both to sort them and to check what the number rules make of them. Every step is checked
 * with a gtest assertion that prints the writer's last error.
 */
#pragma once
// A small stand-in ERP for the document fields: one customer, an invoice with
// document numbers that the cut rules change, a credit note on it, and a second
// invoice with its cancellation; all in June 2024.
#include "tools/DemoERPBuilder.h"
#include "tools/DemoERPSchema.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <gtest/gtest.h>

namespace DocFieldsStandIn {

// Compared with "RechNoOrg" to tell the first invoice from the cancelled one.
inline const char* const InvoiceNo = "RE-2024/0815";
// The trailing letter gives the digits-only rule something to drop: cut from position 4 it is
// "4711x", digits only "4711".
inline const char* const OrderNo = "AB-4711x";
// Cut from position 4 and limited to six digits, this becomes "765432".
inline const char* const ExternalNo = "303-7654321";
// Compared with "VouchNoOrg" to tell the credit note from the cancellation.
inline const char* const CreditNoteNo = "GU-2024/77";
inline const char* const CancelledNo = "RE-2024/0816";

// One unit of one article at 19 % VAT; the callers' gross prices 119.0 and 59.5 are 100.00 and
// 50.00 net.
inline TStandInPosition Position(double gross)
{
    TStandInPosition p;
    p.Type = 1;
    p.ArticleNo = QStringLiteral("TS-10");
    p.Name = QStringLiteral("Teeservice");
    p.Quantity = 1;
    p.GrossPrice = gross;
    p.VatRate = 19;
    return p;
}

inline void Build(const QString& file)
{
    QString error;
    ASSERT_TRUE(CreateStandInSchema(file, &error)) << error.toStdString();
    TStandInWriter w(file);
    ASSERT_TRUE(w.IsOpen()) << w.LastError().toStdString();
    ASSERT_TRUE(w.SetVersion(QString::fromLatin1(StandInDefaultVersion)));
    // Every row goes into this one transaction, which the Commit at the end closes.
    ASSERT_TRUE(w.Begin());
    ASSERT_TRUE(w.Insert(QStringLiteral("tPlattform"),
                         {QStringLiteral("nPlattform"), QStringLiteral("cID"), QStringLiteral("cName"),
                          QStringLiteral("nInet"), QStringLiteral("cWaehrung")},
                         {1, QStringLiteral("Shopware"), QStringLiteral("Eigener Shop"), 1, QStringLiteral("EUR")}));
    TStandInCompany company;
    company.Name = QStringLiteral("Lindenhof GmbH");
    company.VatId = QStringLiteral("DE287654321");
    w.AddCompany(company);

    TStandInCustomer customer;
    customer.CustomerNo = QStringLiteral("20001");
    customer.Created = QDateTime(QDate(2023, 1, 2), QTime(8, 0));
    customer.Address.FirstName = QStringLiteral("Jürgen");
    customer.Address.LastName = QStringLiteral("Weiß");
    customer.Address.Street = QStringLiteral("Lindenallee 4");
    customer.Address.PostCode = QStringLiteral("80331");
    customer.Address.City = QStringLiteral("München");
    customer.Address.Country = QStringLiteral("Deutschland");
    customer.Address.ISO = QStringLiteral("DE");
    const int customerKey = w.AddCustomer(customer);

    TStandInInvoice invoice;
    invoice.Customer = customerKey;
    invoice.InvoiceNo = QString::fromLatin1(InvoiceNo);
    invoice.OrderNo = QString::fromLatin1(OrderNo);
    invoice.ExternalOrderNo = QString::fromLatin1(ExternalNo);
    invoice.Created = QDateTime(QDate(2024, 6, 3), QTime(10, 15));
    invoice.Positions << Position(119.0);
    const TStandInInvoiceKeys keys = w.AddInvoice(invoice);
    ASSERT_GT(keys.Invoice, 0) << w.LastError().toStdString();

    TStandInCreditNote credit;
    credit.Invoice = keys.Invoice;
    credit.CreditNoteNo = QString::fromLatin1(CreditNoteNo);
    credit.Created = QDateTime(QDate(2024, 6, 12), QTime(14, 0));
    credit.Positions = {{0, 1, {}}};
    ASSERT_GT(w.AddCreditNote(credit), 0) << w.LastError().toStdString();

    TStandInInvoice cancelled;
    cancelled.Customer = customerKey;
    cancelled.InvoiceNo = QString::fromLatin1(CancelledNo);
    cancelled.OrderNo = QStringLiteral("AB-4712");
    cancelled.Created = QDateTime(QDate(2024, 6, 5), QTime(11, 0));
    cancelled.Positions << Position(59.5);
    const TStandInInvoiceKeys cancelledKeys = w.AddInvoice(cancelled);
    ASSERT_GT(cancelledKeys.Invoice, 0) << w.LastError().toStdString();
    // Dated 20 June, after the invoice's 5 June and still inside the June read window.
    ASSERT_TRUE(w.AddCancellation(cancelledKeys.Invoice, QDateTime(QDate(2024, 6, 20), QTime(9, 0))));
    ASSERT_TRUE(w.Commit()) << w.LastError().toStdString();
}

}
