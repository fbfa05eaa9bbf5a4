/*
 * Runs a test's sales read. Each constructor points the run at settings, either its own or the
 * test's, and hands the store and a null progress to Context. Each Read overload narrows down to
 * the parameter one, which builds a fresh reader from a copy of Context and returns the reader's
 * result.
 */
#include "tests/support/SalesReadRun.h"

#include "tests/support/DemoDatabase.h"

TSalesReadRun::TSalesReadRun()
    : m_ownSettings(std::make_unique<TReadSettings>())
    , m_settings(m_ownSettings.get())
{
    Prepare();
}

TSalesReadRun::TSalesReadRun(TReadSettings& settings)
    : m_settings(&settings)
{
    Prepare();
}

void TSalesReadRun::Prepare()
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
    // The options are appended to the Database field after a semicolon.
    if (!ConnectionOptions.isEmpty())
        param.Database += QLatin1Char(';') + ConnectionOptions;
    return Read(param, request);
}

TSalesReadResult TSalesReadRun::Read(const TMSSQLParam& param, const TSalesReadRequest& request)
{
    // Reset so that facts from an earlier read cannot carry over into this read's probe.
    m_info = TJTLWawiInfo();
    TSalesReadContext context = Context;
    context.Settings = m_settings->Settings();
    // The previous read's reader is destroyed here, so Reader() always refers to the latest read.
    m_reader = std::make_unique<TCOMJTLSales>(context.Settings, &m_info);
    m_reader->SetContext(context);
    m_reader->SetConnectionParams(param);
    // The probe's result is only kept for Probed(); the read goes on even when the probe fails.
    m_probed = m_reader->ReadWawiInfo(m_info);
    if (BatchSize > 0)
        m_reader->SetBatchSize(BatchSize);
    m_reader->SetReadAhead(ReadAhead);
    return m_reader->ReadSalesDocuments(request);
}

TStoreRow TSalesReadRun::Order(const QString& invoiceNo) const
{
    // Linear search: the first row with that RechNo wins, and an empty row means none matched.
    for (const TStoreRow& row : Orders())
        if (row.Values.value(QStringLiteral("RechNo")).toString() == invoiceNo)
            return row;
    return TStoreRow();
}

QString Field(const TStoreRow& row, const char* name)
{
    return row.Values.value(QLatin1String(name)).toString();
}
