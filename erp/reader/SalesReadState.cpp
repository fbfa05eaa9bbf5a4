/*
 * Holds the shared state of a sales read: resetting the document being read, the client's country
 * tables, a cached column probe and the containers that batch statements run in. Country tables
 * come from the context when it has them; otherwise Countries builds defaults on first use. Batch
 * containers join the look-up connection when there is one.
 */
#include "erp/reader/SalesReadState.h"
#include "erp/reader/SalesStatements.h"
#include "erp/sql/SQLCont.h"

#include "taxrules/EUCountrys.h"
#include "taxrules/TaxLedgerMapping.h"

void TSalesDocument::Restart()
{
    // The lists are moved out before the reset because assigning a new document would otherwise
    // replace them and drop their memory blocks.
    QVector<TStoredAddress> addresses = std::move(Stored.Addresses);
    QVector<TStoredPosition> positions = std::move(Stored.Positions);
    *this = TSalesDocument();
    // Emptied, not made anew: a list keeps its block when no one shares it.
    addresses.clear();
    positions.clear();
    Stored.Addresses = std::move(addresses);
    Stored.Positions = std::move(positions);
}

TSalesReadState::TSalesReadState(const TSalesReadSettings& settings, TJTLWawiInfo* info)
    : TCOMJTL(settings, info)
{
}

TSalesReadState::~TSalesReadState() = default;

int TSalesReadState::ReadFailures() const
{
    // Outside a read there is no gate, so the count is 0.
    return m_gate ? m_gate->Failures() : 0;
}

QString TSalesReadState::HomeISO() const
{
    const TEUCountrys* countries = Context().EUCountries;
    // Being const, this cannot build the defaults, so it uses them only if Countries has already
    // made them.
    if (!countries)
        countries = m_defaultCountries.get();
    if (countries && !countries->OwnISO.isEmpty())
        return countries->OwnISO;
    return QStringLiteral("DE");
}

const TEUCountrys* TSalesReadState::Countries()
{
    if (TEUCountrys* countries = Context().EUCountries)
        return countries;
    if (!m_defaultCountries) {
        m_defaultCountries = std::make_unique<TEUCountrys>();
        m_defaultCountries->EnsureHomeCountry();
        m_defaultCountries->CheckEUCountries(Settings().Edition.BMD);
        if (m_defaultCountries->OwnISO.isEmpty())
            m_defaultCountries->OwnISO = QStringLiteral("DE");
    }
    return m_defaultCountries.get();
}

bool TSalesReadState::HasColumn(TSQLCont& cont, const QString& name)
{
    // The key joins the container's label and the column name, so containers with the same label
    // share one entry.
    const QString key = cont.Label() + QLatin1Char('/') + name;
    auto it = m_columnCache.constFind(key);
    if (it != m_columnCache.constEnd())
        return it.value();
    bool has = true;
    try {
        // An unknown column makes FieldIsNull throw ESQLContError, which marks the column as
        // missing.
        cont.FieldIsNull(name);
    } catch (const ESQLContError&) {
        has = false;
    }
    m_columnCache.insert(key, has);
    return has;
}

void TSalesReadState::MakeBatchReaders(std::unique_ptr<TSQLCont>& cont, std::unique_ptr<TStatementAhead>& ahead,
                                       const QString& label)
{
    if (!cont) {
        cont = std::make_unique<TSQLCont>(ConnectionParams(), label, true);
        cont->SetMessageWindow(Tell);
        UseLookupConnection(*cont);
    }
    // A read-ahead reader is made only when the statements unit enables it and a batch holds more
    // than one document.
    if (!ahead && m_statementsUnit->ReadAhead && m_batchSize > 1)
        ahead = std::make_unique<TStatementAhead>(ConnectionParams(), label);
}

void TSalesReadState::UseLookupConnection(TSQLCont& cont) const
{
    // Without a look-up container, cont keeps the connection it was made with.
    if (m_auxCont)
        cont.ShareConnection(*m_auxCont);
}
