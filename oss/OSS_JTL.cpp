/*
 * Answers the OSS engine's questions about documents, exchange rates, VAT ids and companies from
 * the data module and the JTL ERP. The constructor copies the module, takes over its store and
 * country tables and builds an ERP reader from its read settings. The VAT-id and company look-ups
 * share one SQL container that is opened on first use. Each query clears it, runs and closes it
 * again. Every answer, empty ones included, is cached, so the ERP is asked once per key.
 */
#include "oss/OSS_JTL.h"

#include "erp/reader/COMJTL.h"
#include "erp/reader/ERPTable.h"
#include "erp/sql/SQLCont.h"
#include "base/Log.h"
#include "settings/GloDATEV.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/ConfigDatabase.h"

#include <QSqlRecord>

TOSS_JTL::TOSS_JTL(const TOSSDataModule& dataModule, bool withStKey, bool isoSource, bool showErrors)
    : TOSS(dataModule.Settings, withStKey, isoSource, showErrors), m_dm(dataModule)
{
    Store = m_dm.Store;
    Countries = m_dm.Countries;
    ErpReader = std::make_unique<TCOMJTL>(m_dm.ReadSettings);
}

// Resetting the reader here ends it before the lookup container built from its connection
// parameters; as a later member, that container would otherwise be destroyed first.
TOSS_JTL::~TOSS_JTL()
{
    ErpReader.reset();
}

QString TOSS_JTL::GetOwnVatId(const QString& iso, const QString& companyId)
{
    // A linear search of the cached answers; an empty number from an earlier failed lookup is
    // returned too, so that lookup is not repeated.
    for (const RVATIDCountry& entry : m_vatIds)
        if (entry.ISO == iso && entry.CompanyId == companyId)
            return entry.VatId;
    QString vatId;
    ++m_vatIdQueries;
    // A failed lookup is told where the engine's messages go.
    ErpReader->Tell = Messages.Window;
    try {
        ErpReader->GetVATIDfromISO(vatId, iso, companyId, &LookupCont());
    } catch (const std::exception&) {
        // The query's own error handling has told the user; no number is known.
        vatId.clear();
    }
    m_vatIds.append({iso, companyId, vatId});
    return vatId;
}

qint32 TOSS_JTL::GetDocumentCount()
{
    return m_dm.DocumentCount ? m_dm.DocumentCount() : 0;
}

bool TOSS_JTL::ReadDocuments(const QDate& firstDay, const QDate& lastDay)
{
    // A read that failed leaves the store as it was: its documents are no base for a return.
    return !m_dm.ReadDocuments || m_dm.ReadDocuments(firstDay, lastDay);
}

double TOSS_JTL::GetCurrencyFactor(const QString& currency, int monthIndex)
{
    // Cleared on each call, so no value from an earlier currency reaches the services; without a
    // configuration database the factor is 0.
    m_rateWord = 0;
    if (!m_dm.ConfigDatabase)
        return 0.0;
    TConfigDBTaxLedgerServices services(m_dm.ConfigDatabase);
    services.RateQuestion = m_dm.RateQuestion;
    services.CalcForeignCurrency = m_dm.ReadSettings.DATEV && m_dm.ReadSettings.DATEV->CalcForeignCurrency;
    return services.GetCurrencyFactor(currency, monthIndex, m_rateWord, false, QStringLiteral("EUR"), false);
}

TSQLCont& TOSS_JTL::LookupCont() const
{
    // Created on first use with the reader's connection parameters and kept until the engine is
    // destroyed; because the member is mutable, const methods can create it.
    if (!m_lookupCont) {
        m_lookupCont = std::make_unique<TSQLCont>(ErpReader->ConnectionParams(), QStringLiteral("OSSCompany"), false, true);
        m_lookupCont->SetMessageWindow(Messages.Window);
    }
    return *m_lookupCont;
}

QString TOSS_JTL::CompanyVatId(const QString& iso, qint32 companyId)
{
    // A key such as "AT/3" for company 3; a failed query is cached as an empty number like any
    // other answer.
    const QString key = iso + QLatin1Char('/') + QString::number(companyId);
    const auto cached = m_companyVatIds.constFind(key);
    if (cached != m_companyVatIds.constEnd())
        return cached.value();
    // The number of this company only: the general lookup falls back on any
    // company's number in the country, which is no VAT id of this company.
    QString vatId;
    TSQLCont& cont = LookupCont();
    cont.ClearSQL();
    cont.SetLabel(QStringLiteral("OSSCompanyVatId"));
    cont.AddSQL(QStringLiteral("SELECT cUStId FROM ") + ErpReader->ERPTableAlias(TERPTable::FirmaUStIdNr, QString()));
    cont.AddSQL(QStringLiteral("where (cLandISO = :iso)"));
    cont.AddSQL(QStringLiteral("and (cUStId <> '')"));
    cont.AddSQL(QStringLiteral("and (kFirma = :firma)"));
    cont.SetParamString(QStringLiteral("iso"), iso);
    cont.SetParamLargeInt(QStringLiteral("firma"), companyId);
    try {
        if (cont.Open() && !cont.Eof())
            vatId = cont.FieldAsString(QStringLiteral("cUStId")).trimmed();
    } catch (const std::exception&) {
        vatId.clear();
    }
    cont.Close();
    m_companyVatIds.insert(key, vatId);
    return vatId;
}

const TOSS_JTL::TCompanyData& TOSS_JTL::Company(qint32 companyId) const
{
    const auto cached = m_companies.constFind(companyId);
    if (cached != m_companies.constEnd())
        return cached.value();
    TCompanyData data;
    TSQLCont& cont = LookupCont();
    cont.ClearSQL();
    cont.SetLabel(QStringLiteral("OSSCompany"));
    cont.AddSQL(QStringLiteral("SELECT * FROM ") + ErpReader->ERPTableAlias(TERPTable::Firma, QString()));
    cont.AddSQL(QStringLiteral("where (kFirma = :firma)"));
    cont.SetParamLargeInt(QStringLiteral("firma"), companyId);
    try {
        if (cont.Open() && !cont.Eof()) {
            const QSqlRecord record = cont.Record();
            const auto text = [&](const char* field) {
                // A column the table lacks reads as empty instead of failing the lookup.
                return record.indexOf(QLatin1String(field)) >= 0 ? cont.FieldAsString(QLatin1String(field)).trimmed()
                                                                 : QString();
            };
            data.Found = true;
            data.Name = text("cName");
            data.Street = text("cSTrasse");
            data.PostCode = text("cPLZ");
            data.City = text("cOrt");
            data.CountryISO = text("cLandISO");
        }
    } catch (const std::exception&) {
        // A failed query leaves a record with Found false, cached like any other, so the company
        // is not asked for again.
        data = TCompanyData();
    }
    cont.Close();
    // The reference points into the hash; a later insert may move its entries, so callers copy
    // what they need before the next company is looked up.
    return *m_companies.insert(companyId, data);
}

qint32 TOSS_JTL::FilteredCompany() const
{
    if (!m_dm.WawiInfo)
        return 0;
    // One company included ("2"); an exclusion ("N2") or a list reads more than one.
    bool ok = false;
    // "2" gives 2; "N2", a list, "0" or a negative number give 0, the value that stands for no
    // single company.
    const qint32 key = m_dm.WawiInfo->CompanyFilter.trimmed().toInt(&ok);
    return ok && key > 0 ? key : 0;
}

QString TOSS_JTL::CompanyName(qint32 companyId)
{
    return Company(companyId).Name;
}

void TOSS_JTL::ReportCompany(QString& name, QString& street, QString& city) const
{
    const QList<qint32> companies = ReturnCompanies();
    if (!companies.isEmpty()) {
        const TCompanyData& c = Company(companies.first());
        if (c.Found) {
            name = c.Name;
            street = c.Street;
            // The company's own country first, then the ERP facts' country, then none.
            const QString country = !c.CountryISO.isEmpty() ? c.CountryISO
                                    : m_dm.WawiInfo         ? m_dm.WawiInfo->CountryISO
                                                            : QString();
            // Trimming drops the leading space when the country is empty and the trailing ones
            // when post code and city are.
            city = (country + QLatin1Char(' ') + c.PostCode + QLatin1Char(' ') + c.City).trimmed();
            return;
        }
    }
    // With no company found for the read and no ERP facts, the three outputs keep what the caller
    // put in.
    if (!m_dm.WawiInfo)
        return;
    name = m_dm.WawiInfo->CompanyName;
    street = m_dm.WawiInfo->Street;
    city = (m_dm.WawiInfo->CountryISO + QLatin1Char(' ') + m_dm.WawiInfo->PostCode + QLatin1Char(' ')
            + m_dm.WawiInfo->City)
               .trimmed();
}
