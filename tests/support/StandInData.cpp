/*
 * Builds the test ERP file. OpenStandInWriter creates the schema, opens a writer, sets its default
 * version and calls Begin before handing the writer over. The other functions fill plain records
 * for platforms, companies, customers, addresses and positions that tests pass on.
 */
#include "tests/support/StandInData.h"

#include "tools/DemoERPSchema.h"

std::unique_ptr<TStandInWriter> OpenStandInWriter(const QString& file, QString* error)
{
    // A schema failure returns null; any error text is left to CreateStandInSchema.
    if (!CreateStandInSchema(file, error))
        return nullptr;
    auto writer = std::make_unique<TStandInWriter>(file);
    // The checks short-circuit, so a writer that failed to open is never versioned or begun. Any
    // failure drops the writer and copies its LastError into error when error is given.
    if (!writer->IsOpen() || !writer->SetVersion(QString::fromLatin1(StandInDefaultVersion)) || !writer->Begin()) {
        if (error)
            *error = writer->LastError();
        return nullptr;
    }
    return writer;
}

bool AddPlatform(TStandInWriter& writer, int key, const QString& id, const QString& name)
{
    // The values follow the column names in order, and every platform gets nInet 1 and currency
    // EUR.
    return writer.Insert(QStringLiteral("tPlattform"),
                         {QStringLiteral("nPlattform"), QStringLiteral("cID"), QStringLiteral("cName"),
                          QStringLiteral("nInet"), QStringLiteral("cWaehrung")},
                         {key, id, name, 1, QStringLiteral("EUR")});
}

TStandInCompany LindenhofCompany()
{
    TStandInCompany company;
    company.Name = QStringLiteral("Lindenhof GmbH");
    company.VatId = QStringLiteral("DE287654321");
    company.Street = QStringLiteral("Lindenallee 4");
    company.PostCode = QStringLiteral("04109");
    company.City = QStringLiteral("Leipzig");
    return company;
}

TStandInCustomer StandInCustomer(const QString& customerNo, const TStandInAddress& address)
{
    TStandInCustomer c;
    c.CustomerNo = customerNo;
    // A fixed creation time, the same for every customer built here.
    c.Created = QDateTime(QDate(2023, 1, 2), QTime(8, 0));
    c.Address = address;
    return c;
}

TStandInCustomer LeipzigCustomer()
{
    // Customer 10023 with a private address: the company name is empty.
    return StandInCustomer(QStringLiteral("10023"),
                           StandInAddress(QString(), QStringLiteral("Anna"), QStringLiteral("Meier"),
                                          QStringLiteral("Hauptstr. 1"), QStringLiteral("04109"), QStringLiteral("Leipzig"),
                                          QStringLiteral("Deutschland"), QStringLiteral("DE")));
}

TStandInAddress StandInAddress(const QString& company, const QString& firstName, const QString& lastName,
                               const QString& street, const QString& postCode, const QString& city,
                               const QString& country, const QString& iso, const QString& vatId)
{
    TStandInAddress a;
    a.Company = company;
    a.FirstName = firstName;
    a.LastName = lastName;
    a.Street = street;
    a.PostCode = postCode;
    a.City = city;
    a.Country = country;
    a.ISO = iso;
    a.VatId = vatId;
    return a;
}

TStandInPosition StandInPosition(const QString& artNo, const QString& name, double quantity, double gross,
                                 double rate, int type)
{
    TStandInPosition p;
    p.Type = type;
    p.ArticleNo = artNo;
    p.Name = name;
    p.Quantity = quantity;
    p.GrossPrice = gross;
    p.VatRate = rate;
    return p;
}
