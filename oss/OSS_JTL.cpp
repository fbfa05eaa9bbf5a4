#include "oss/OSS_JTL.h"

#include "erp/COMJTL.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/ConfigDatabase.h"

TOSS_JTL::TOSS_JTL(const TOSSDataModule& dataModule, bool withStKey, bool isoSource, bool showErrors)
    : TOSS(dataModule.Settings, withStKey, isoSource, showErrors), m_dm(dataModule)
{
    Store = m_dm.Store;
    Countries = m_dm.Countries;
    ErpReader = std::make_unique<TCOMJTL>();
}

TOSS_JTL::~TOSS_JTL()
{
    ErpReader.reset();
}

QString TOSS_JTL::GetOwnVatId(const QString& iso, const QString& companyId)
{
    for (const RVATIDCountry& entry : m_vatIds)
        if (entry.ISO == iso && entry.CompanyId == companyId)
            return entry.VatId;
    QString vatId;
    ++m_vatIdQueries;
    // A failed lookup is told where the engine's messages go.
    ErpReader->Tell = Messages.Window;
    try {
        ErpReader->GetVATIDfromISO(vatId, iso, companyId);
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
    m_rateWord = 0;
    if (!m_dm.ConfigDatabase)
        return 0.0;
    TConfigDBTaxLedgerServices services(m_dm.ConfigDatabase);
    services.RateQuestion = m_dm.RateQuestion;
    return services.GetCurrencyFactor(currency, monthIndex, m_rateWord, false, QStringLiteral("EUR"), false);
}

void TOSS_JTL::ReportCompany(QString& name, QString& street, QString& city) const
{
    if (!m_dm.WawiInfo)
        return;
    name = m_dm.WawiInfo->CompanyName;
    street = m_dm.WawiInfo->Street;
    city = (m_dm.WawiInfo->CountryISO + QLatin1Char(' ') + m_dm.WawiInfo->PostCode + QLatin1Char(' ')
            + m_dm.WawiInfo->City)
               .trimmed();
}
