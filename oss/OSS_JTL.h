#pragma once
#include "oss/OSS.h"
#include "settings/SalesReadSettings.h"

#include <QDate>
#include <QVector>
#include <functional>
#include <memory>

class ICurrencyRateQuestion;
class TCOMJTL;
class TConfigDatabase;
struct TJTLWawiInfo;

// What the OSS engine takes from the data module: its document read (all
// document kinds, no customer filter), the number of documents it read, its
// document store, country tables, configuration database and ERP facts; and
// the program's settings the engine and its ERP look-ups work with.
struct TOSSDataModule
{
    std::function<bool(const QDate& firstDay, const QDate& lastDay)> ReadDocuments;
    std::function<qint32()> DocumentCount;
    TOrderTables* Store = nullptr;
    const TEUCountrys* Countries = nullptr;
    TConfigDatabase* ConfigDatabase = nullptr;
    const TJTLWawiInfo* WawiInfo = nullptr;
    TOSSSettings Settings;
    // The settings of the ERP look-ups (connection, company filter, the
    // conversion of foreign currencies).
    TSalesReadSettings ReadSettings;
    // Asks for a missing exchange rate (may be null: the rate stays unknown).
    ICurrencyRateQuestion* RateQuestion = nullptr;
};

// The OSS engine over the JTL ERP and the data module.
class TSQLCont;

class TOSS_JTL : public TOSS
{
public:
    TOSS_JTL(const TOSSDataModule& dataModule, bool withStKey, bool isoSource, bool showErrors);
    ~TOSS_JTL() override;

    // The ERP reader of the VAT-id lookups (connections of its own).
    std::unique_ptr<TCOMJTL> ErpReader;
    const TOSSDataModule& DataModule() const { return m_dm; }
    // How often the ERP was asked for an own VAT id (the cache keeps the answers).
    int VatIdQueries() const { return m_vatIdQueries; }

    QString GetOwnVatId(const QString& iso, const QString& companyId) override;
    qint32 GetDocumentCount() override;
    bool ReadDocuments(const QDate& firstDay, const QDate& lastDay) override;
    double GetCurrencyFactor(const QString& currency, int monthIndex) override;
    QString CompanyVatId(const QString& iso, qint32 companyId) override;
    QString CompanyName(qint32 companyId) override;
    qint32 FilteredCompany() const override;
    // The company of the read (its address from the ERP); the main company of
    // the ERP facts when the read holds none.
    void ReportCompany(QString& name, QString& street, QString& city) const override;

private:
    // A company's name and address as the ERP keeps them (cached).
    struct TCompanyData
    {
        bool Found = false;
        QString Name, Street, PostCode, City, CountryISO;
    };
    const TCompanyData& Company(qint32 companyId) const;

    TOSSDataModule m_dm;
    mutable QHash<qint32, TCompanyData> m_companies;
    QHash<QString, QString> m_companyVatIds; // "ISO/company" -> number
    // The one connection of the company look-ups (each reads its row and closes
    // its result), so that they open no connection per company and country.
    TSQLCont& LookupCont() const;
    mutable std::unique_ptr<TSQLCont> m_lookupCont;
    QVector<RVATIDCountry> m_vatIds;
    int m_vatIdQueries = 0;
    int m_rateWord = 0;
};
