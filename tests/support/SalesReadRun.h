#pragma once
// One sales read in a test: a document store of its own, the reader with the
// facts of the ERP it reads, the settings of a new installation and a context
// that the test may change, no progress.
#include "tests/support/ReadSettings.h"

#include "erp/reader/COMJTLSales.h"
#include "erp/store/OrderTables.h"
#include "erp/reader/SalesReadContext.h"
#include "erp/reader/SalesReadRequest.h"
#include "base/Progress.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <memory>

class TSalesReadRun
{
public:
    // With settings of its own (a new installation's).
    TSalesReadRun();
    // With the test's settings.
    explicit TSalesReadRun(TReadSettings& settings);
    ~TSalesReadRun();

    // Reads the stand-in file for a period (the probe runs first).
    TSalesReadResult Read(const QString& file, const QDate& from, const QDate& to,
                          TReadKinds kinds = TReadKinds::All);
    // The same with a request of the test's own.
    TSalesReadResult Read(const QString& file, const TSalesReadRequest& request);
    // A read of the ERP behind other connection parameters (a TDS test server).
    TSalesReadResult Read(const TMSSQLParam& param, const TSalesReadRequest& request);

    // The settings of every read.
    TReadSettings& Settings() { return *m_settings; }
    // Handed to the reader of every read (the store is set already), with
    // Settings() as they stand at the read.
    TSalesReadContext Context;
    // Keys added to the stand-in's connection string ("Timeout=200": the driver
    // waits 200 ms for a locked database instead of its default).
    QString ConnectionOptions;
    // Documents whose positions the reader reads with one statement (0: the reader's own).
    int BatchSize = 0;
    // Whether the next batch's positions are read ahead on a thread of their own.
    bool ReadAhead = true;
    TOrderTables& Store() { return m_store; }
    TCOMJTLSales& Reader() { return *m_reader; }
    const TJTLWawiInfo& Info() const { return m_info; }
    // The probe's result of the last read.
    bool Probed() const { return m_probed; }

    QVector<TStoreRow> Orders() const { return m_store.Rows(QStringLiteral("TORDER")); }
    QVector<TStoreRow> Products() const { return m_store.Rows(QStringLiteral("TPRODUCT")); }
    QVector<TStoreRow> Addresses() const { return m_store.Rows(QStringLiteral("TADRESS")); }
    // The store's order of that number (RechNo), or an empty row.
    TStoreRow Order(const QString& invoiceNo) const;

private:
    void Prepare();

    std::unique_ptr<TReadSettings> m_ownSettings;
    TReadSettings* m_settings;
    TOrderTables m_store;
    TNullProgress m_progress;
    TJTLWawiInfo m_info;
    std::unique_ptr<TCOMJTLSales> m_reader;
    bool m_probed = false;
};

// A field of a store row as text.
QString Field(const TStoreRow& row, const char* name);
