#include "tests/support/SalesReadRun.h"

#include "tests/support/DemoDatabase.h"

TSalesReadRun::TSalesReadRun()
{
    m_store.PrepareTables(true);
    Context.Store = &m_store;
    Context.Progress = &m_progress;
}

TSalesReadRun::~TSalesReadRun() = default;

TSalesReadResult TSalesReadRun::Read(const QString& file, const QDate& from, const QDate& to, TReadKinds kinds)
{
    TSalesReadRequest request;
    request.FromDate = from;
    request.ToDate = to;
    request.Kinds = kinds;
    return Read(file, request);
}

TSalesReadResult TSalesReadRun::Read(const QString& file, const TSalesReadRequest& request)
{
    TMSSQLParam param = StandInParam(file);
    if (!ConnectionOptions.isEmpty())
        param.Database += QLatin1Char(';') + ConnectionOptions;
    return Read(param, request);
}

TSalesReadResult TSalesReadRun::Read(const TMSSQLParam& param, const TSalesReadRequest& request)
{
    m_info = TJTLWawiInfo();
    m_reader = std::make_unique<TCOMJTLSales>(&m_info);
    m_reader->SetConnectionParams(param);
    m_probed = m_reader->ReadWawiInfo(m_info);
    m_reader->SetContext(Context);
    if (BatchSize > 0)
        m_reader->SetBatchSize(BatchSize);
    m_reader->SetReadAhead(ReadAhead);
    return m_reader->ReadSalesDocuments(request);
}

TStoreRow TSalesReadRun::Order(const QString& invoiceNo) const
{
    for (const TStoreRow& row : Orders())
        if (row.Values.value(QStringLiteral("RechNo")).toString() == invoiceNo)
            return row;
    return TStoreRow();
}

QString Field(const TStoreRow& row, const char* name)
{
    return row.Values.value(QLatin1String(name)).toString();
}
