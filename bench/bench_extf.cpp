// Time of the DATEV EXTF export (booking batches and master data) over a filled
// document store, and the memory the export needs on top of the store.
//
// Counters: items_per_second = documents per second of real time; extra_peak_kB = the highest
// resident memory during the export minus the memory before it; files = files
// written. All documents of a run lie in one month (so 100,000 documents of two
// positions fill more than two files of 94,000 bookings) or spread over twelve:
// in date order, as a read stores them (its statements go by date or by key),
// or with the months taking turns document by document (the third argument 1),
// which no read does: then every month's walk meets rows all over the store.
// The extra memory is one booking file's buffer, the readers' page caches (the
// readers copy the pages they visit into bounded caches; they map nothing) and
// the Belegfeld 1 value the batch notes of each document it writes (some 70
// bytes a document): about 30 MB at 100,000 documents, 100 MB at a million.
//
// Floors, reading the same store without writing anything:
// BM_StoreWalk reads what the export reads, the way it reads it: the period's
// documents with the fields of the booking walk through the store reader with
// its reading threads (documents and positions, each on a connection and thread
// of its own), then, where the export writes the master-data file, every
// document with its addresses the same way. The export cannot read faster than
// that; its time over the walk's is the cost of the writing.
// BM_StoreScan reads every row of the three tables through the sqlite3 API on
// the store's own connection in one thread (a plain scan, for comparison).
//
// BELLWYN_BENCH_EXTF_LARGE=<documents> adds the export and the walk of that many
// documents in twelve months (1000000 for the memory bound at a million).

#include "erp/reader/COMJTL.h"
#include "erp/store/OrderTables.h"
#include "erp/store/StoredDocumentReader.h"
#include "erp/store/StoreWriter.h"
#include "base/COMObj.h"
#include "export/EXTFExport.h"
#include "settings/ExportBatch.h"
#include "settings/AbrechZeitraum.h"
#include "base/AppEnv.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/Personenkonto.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/Log.h"
#include "base/Progress.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "BenchDocuments.h"
#include "BenchMemory.h"
#include "BenchSetup.h"

#include <malloc.h>
#include <map>
#include <memory>
#include <tuple>

namespace {

using namespace BenchDocuments;
using namespace BenchMemory;

std::map<std::tuple<int, int, bool>, std::unique_ptr<TOrderTables>> g_stores;

// n documents as a read leaves them, in `months` months of 2024 from January: two
// positions (19 % and 7 % on different ledgers), a customer address each, every
// tenth a credit note, every fourth with a VAT id. In date order, or with the
// months taking turns.
TOrderTables& FilledStore(int n, int months, bool monthsTakingTurns)
{
    auto& slot = g_stores[{n, months, monthsTakingTurns}];
    if (slot)
        return *slot;
    slot = std::make_unique<TOrderTables>();
    TOrderTables& store = *slot;
    store.PrepareTables(true);
    QSqlDatabase db = store.Database();
    db.transaction();
    for (int i = 0; i < n; ++i) {
        const QString oid = (i % 10 == 9 ? QStringLiteral("G") : QStringLiteral("R")) + QString::number(100000 + i);
        const bool credit = i % 10 == 9;
        const double sign = credit ? -1.0 : 1.0;
        const int month = monthsTakingTurns ? i % months : int(qint64(i) * months / n);
        const QDate date(2024, 1 + month, 1 + (monthsTakingTurns ? i % 28 : int(qint64(i) * months * 28 / n) % 28));
        using H = THeadField;
        using A = TAddressField;
        using P = TPositionField;
        TStoreDocument written;
        TStoredDocument& doc = written.Document;
        TStoredHead& head = doc.Head = Empty<TStoredHead>();
        const QString customer = QStringLiteral("Kundin Nummer %1 Müller").arg(i);
        const QString customerNo = QString::number(10000 + i % 5000);
        Set(head, H::OID, &TStoredHead::OID, oid);
        Set(head, H::Type, &TStoredHead::Type, QString::fromLatin1(credit ? "V" : "O"));
        Set(head, H::Date, &TStoredHead::Date, date);
        Set(head, H::MonthIndex, &TStoredHead::MonthIndex, qint64(MonthIndex(date)));
        Set(head, H::DebtorAccount, &TStoredHead::DebtorAccount, qint64(10000 + i % 5000));
        Set(head, H::Company, &TStoredHead::Company, customer);
        Set(head, H::VatId, &TStoredHead::VatId, i % 4 == 0 ? QStringLiteral("ATU%1").arg(10000000 + i) : QString());
        Set(head, H::BookingTaxTarget, &TStoredHead::BookingTaxTarget, QString::fromLatin1(i % 4 == 0 ? "AT-EU" : "DE"));
        Set(head, H::Country, &TStoredHead::Country, QString::fromLatin1(i % 4 == 0 ? "AT" : "DE"));
        Set(head, H::VatSource, &TStoredHead::VatSource, QStringLiteral("DE"));
        Set(head, H::Currency, &TStoredHead::Currency, QStringLiteral("EUR"));
        Set(head, H::InvoiceNo, &TStoredHead::InvoiceNo, QStringLiteral("RE-2024-%1").arg(i));
        Set(head, H::SalesOrderNo, &TStoredHead::SalesOrderNo, QStringLiteral("AU-%1").arg(i));
        Set(head, H::DocumentField1, &TStoredHead::DocumentField1, QStringLiteral("RE-2024-%1").arg(i));
        Set(head, H::CustomerNo, &TStoredHead::CustomerNo, customerNo);
        Set(head, H::AccountTransfer, &TStoredHead::AccountTransfer, true);
        const auto position = [&](const char* article, double quantity, double price, double rate, const char* ledger,
                                  qint64 taxKey) {
            TStoredPosition& p = doc.Positions.emplace_back(Empty<TStoredPosition>());
            Set(p, P::OID, &TStoredPosition::OID, oid);
            Set(p, P::ArticleNo, &TStoredPosition::ArticleNo, QString::fromLatin1(article));
            Set(p, P::Quantity, &TStoredPosition::Quantity, quantity);
            Set(p, P::GrossPrice, &TStoredPosition::GrossPrice, price);
            Set(p, P::VatRate, &TStoredPosition::VatRate, rate);
            Set(p, P::Ledger, &TStoredPosition::Ledger, QString::fromLatin1(ledger));
            Set(p, P::TaxKey, &TStoredPosition::TaxKey, taxKey);
        };
        position("A-1", 2.0, sign * 59.5, 19.0, "8400", 3);
        position("A-2", 1.0, sign * 10.7, 7.0, "8300", 2);
        TStoredAddress& a = doc.Addresses.emplace_back(Empty<TStoredAddress>());
        Set(a, A::OID, &TStoredAddress::OID, oid);
        Set(a, A::Kind, &TStoredAddress::Kind, QStringLiteral("Kunde"));
        Set(a, A::CustomerNo, &TStoredAddress::CustomerNo, customerNo);
        Set(a, A::Company, &TStoredAddress::Company, customer);
        Set(a, A::Street, &TStoredAddress::Street, QStringLiteral("Hauptstraße 12"));
        Set(a, A::PostCode, &TStoredAddress::PostCode, QStringLiteral("50667"));
        Set(a, A::City, &TStoredAddress::City, QStringLiteral("Köln"));
        Set(a, A::Country, &TStoredAddress::Country, QStringLiteral("DE"));
        WriteStoreDocument(store, written);
    }
    db.commit();
    return store;
}

void BM_EXTFExport(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int months = int(state.range(1));
    TOrderTables& store = FilledStore(n, months, state.range(2) != 0);
    TGlobalLocal local(QStringLiteral("Bellwyn"));
    TGlobalLocal* previous = GlobalLocal;
    GlobalLocal = &local;
    local.EditionSwitches.SetTaxoraEdition();
    TExportBatch batch(ExportBatchSourceKind, QByteArray("Belege"), QStringLiteral("Belege"));
    batch.Period->LowMonth = MonthIndex(QDate(2024, 1, 1));
    batch.Period->HighMonth = MonthIndex(QDate(2024, months, 1));
    qint64 extraPeak = 0;
    qint64 files = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        local.DATEV->Paths.Postversand = dir.path();
        TAppEnv::SetNow(QDateTime(QDate(2024, 12, 1), QTime(8, 0, run++ % 60)));
        malloc_trim(0);  // freed memory goes back, so the export's own needs show
        const qint64 before = StatusValue("VmRSS:");
        ResetPeak();
        state.ResumeTiming();
        TEXTFExport exporter(batch, TDATEVWriterSettings::From(*local.DATEV, *local.JTL, local.EditionSwitches,
                                                               *local.Flags, ProcessWawiInfo().CompanyVATID));
        qint64 invoice = 0, credit = 0;
        TNullProgress progress;
        const TEXTFExportResult result =
            exporter.ExportBatch(store, invoice, credit,
                                 {.Cumulate = local.DATEV->LedgerAccumulate,
                                  .SelectByLastKey = true,
                                  .DocumentCount = n,
                                  .RatesFromERP = local.DATEV->ExchangeRateFromSystem,
                                  .Progress = &progress});
        if (!result.Success)
            state.SkipWithError(qPrintable(QStringLiteral("export failed: ") + result.Errors.join(QLatin1Char(' '))));
        extraPeak = qMax(extraPeak, StatusValue("VmHWM:") - before);
        files = result.Files.size();
        state.PauseTiming();
        dir.remove();
        state.ResumeTiming();
    }
    GlobalLocal = previous;
    TAppEnv::Reset();
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["extra_peak_kB"] = double(extraPeak);
    state.counters["files"] = double(files);
}

BENCHMARK(BM_EXTFExport)
    ->Args({10000, 1, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 12, 0})
    ->Args({100000, 12, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()  // the store is read in threads of its own: the time the user waits counts
    ->MinTime(2.0);

// The fields the export's booking walk reads of each document.
TStoredSelection BookingSelection()
{
    using H = THeadField;
    using P = TPositionField;
    return {{H::DebtorAccount, H::OrderNo, H::Date, H::Type, H::ShipDate, H::VatId, H::Country, H::BookingTaxTarget,
             H::SalesOrderNo, H::OID, H::VatSource, H::InvoiceNo, H::InternetOrderNo, H::VoucherId, H::CustomerNo,
             H::Company, H::PaymentName, H::Platform, H::CurrencyRate, H::Currency, H::IssueLevel, H::SourceVatId,
             H::VatTarget, H::DocumentFileName, H::AccountingDocId, H::DocumentField1, H::DocumentField2, H::DueDate,
             H::Deposit, H::MonthIndex},
            {},
            {P::TaxKey, P::VatRate, P::Ledger, P::SecondIssue, P::Quantity, P::GrossPrice, P::ArticleNo,
             P::ContraAccount, P::DocumentField1, P::CostCentre1, P::CostCentre2, P::IsEU, P::IsIntraEUDelivery,
             P::PurchasePrice, P::Name}};
}

// The fields the export's master-data walk reads of each document.
TStoredSelection MasterDataSelection()
{
    using H = THeadField;
    using A = TAddressField;
    return {{H::AccountTransfer, H::DebtorAccount, H::Discount, H::PaymentTerms, H::Bank1Name, H::Bank1Code,
             H::Bank1Account, H::Bank1IBAN, H::Bank1BIC, H::Bank2Name, H::Bank2Code, H::Bank2Account, H::Bank2IBAN,
             H::Bank2BIC, H::VatId, H::OID},
            {A::Kind, A::Company, A::Salutation, A::LastName, A::FirstName, A::PostCode, A::City, A::Street,
             A::Country, A::Phone, A::Mail, A::Fax, A::CustomerNo, A::VatId, A::PaymentDays},
            {}};
}

// Walks the store with the reader as the export does; the documents walked, -1 on an error.
qint64 Walk(TOrderTables& store, const TStoredSelection& selection, int months, bool byPeriod)
{
    TStoredDocumentReader reader(store.Database(), selection, store.SortFields());
    reader.SetReadAhead(true);
    const bool started = byPeriod ? reader.StartPeriod(MonthIndex(QDate(2024, 1, 1)), MonthIndex(QDate(2024, months, 1)))
                                   : reader.Start();
    if (!started)
        return -1;
    TStoredDocument document;
    qint64 documents = 0;
    while (reader.Next(document)) {
        benchmark::DoNotOptimize(document.Head.OID);
        ++documents;
    }
    return reader.Error().isEmpty() ? documents : -1;
}

void BM_StoreWalk(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int months = int(state.range(1));
    TOrderTables& store = FilledStore(n, months, state.range(2) != 0);
    // The export writes the master-data file with these settings (a fresh installation's).
    TGlobalLocal local(QStringLiteral("Bellwyn"));
    TGlobalLocal* previous = GlobalLocal;
    GlobalLocal = &local;
    local.EditionSwitches.SetTaxoraEdition();
    const TPersonenkonto defaults;
    const TPersonenkonto& debtor = local.DATEV->Debtor ? *local.DATEV->Debtor : defaults;
    const bool masterData = IsDigitsOnly(debtor.customer_account_default) && !debtor.PKIgnoreDebitorenStamm;
    GlobalLocal = previous;
    qint64 extraPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const qint64 before = StatusValue("VmRSS:");
        ResetPeak();
        state.ResumeTiming();
        if (Walk(store, BookingSelection(), months, true) != n
            || (masterData && Walk(store, MasterDataSelection(), months, false) != n)) {
            state.SkipWithError("the store could not be walked");
            break;
        }
        extraPeak = qMax(extraPeak, StatusValue("VmHWM:") - before);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["extra_peak_kB"] = double(extraPeak);
    state.counters["master_data"] = masterData ? 1 : 0;
}

BENCHMARK(BM_StoreWalk)
    ->Args({100000, 12, 0})
    ->Args({100000, 12, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The floor of the export: the same store read through the sqlite3 API, every
// row of the documents, their positions and their addresses, every value as
// text once. The export cannot read the store faster than this.
void BM_StoreScan(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int months = int(state.range(1));
    TOrderTables& store = FilledStore(n, months, state.range(2) != 0);
    const QVariant handle = store.Database().driver()->handle();
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const char* table : {"TORDER", "TPRODUCT", "TADRESS"}) {
            sqlite3_stmt* statement = nullptr;
            const QByteArray sql = QByteArray("SELECT * FROM \"") + table + "\" ORDER BY rowid";
            if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
            const int columns = sqlite3_column_count(statement);
            while (sqlite3_step(statement) == SQLITE_ROW)
                for (int c = 0; c < columns; ++c) {
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
                    bytes += sqlite3_column_bytes(statement, c);
                }
            sqlite3_finalize(statement);
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_StoreScan)
    ->Args({100000, 12, 0})
    ->Args({100000, 12, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    const auto registerLarge = [] {
        const int large = qEnvironmentVariableIntValue("BELLWYN_BENCH_EXTF_LARGE");
        if (large <= 0)
            return;
        benchmark::RegisterBenchmark("BM_EXTFExport", BM_EXTFExport)
            ->Args({large, 12, 0})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("BM_StoreWalk", BM_StoreWalk)
            ->Args({large, 12, 0})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    };
    return BenchSetup::RunBenchmarks(argc, argv, registerLarge, [] {
        g_stores.clear();  // the stores' connections go before the application
        return 0;
    });
}
