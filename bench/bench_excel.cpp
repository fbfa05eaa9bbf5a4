// The Excel list of the main window ("Belege in Excel exportieren"): a year of
// 100,000 invoices read into the document store through the data module, shown
// in the real document grid, and written to a workbook with the grid's columns.
//
// Counters: rows and columns written, seconds, and the memory the workbook
// took on top of the read (extra_MB: the resident peak during the write over
// the resident size before it).
//
// Needs ODBCSYSINI/ODBCINI of the build (`make bench` sets them).
// BELLWYN_BENCH_SIZE=<invoices> builds a smaller database.

#include "app/DMMain.h"
#include "app/FOMain.h"
#include "app/OSSDataModuleLink.h"
#include "erp/COMJTL.h"
#include "erp/SQLCont.h"
#include "settings/base/AppEnv.h"
#include "settings/base/ExcelOutput.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/base/ui/ExcelGridExport.h"
#include "taxrules/EUCountrys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchMemory.h"
#include "BenchSetup.h"

namespace {

using namespace BenchMemory;

QString Database()
{
    static const QString file = [] {
        const int size = qEnvironmentVariableIntValue("BELLWYN_BENCH_SIZE");
        return BenchSetup::DemoDatabase(QStringLiteral("bench-excel.sqlite"),
                                        BenchSetup::DemoOptions(7, size > 0 ? size : 100000, 100));
    }();
    return file;
}

void BM_ExcelList(benchmark::State& state)
{
    const QString file = Database();
    if (file.isEmpty()) {
        state.SkipWithError("no demo database");
        return;
    }
    QTemporaryDir docs;
    TAppEnv::SetDocumentsFolder(docs.path());
    TGlobalLocal local(QStringLiteral("Bellwyn"));
    local.SetApplicationName();
    GlobalLocal = &local;
    local.EditionSwitches.SetTaxoraEdition();
    local.JTL->SetDefaults();
    local.JTL->DocSelectType = 1;
    local.JTL->SQLServer = BenchSetup::StandInParam(file, QStringLiteral("sa"));
    qint64 rows = 0, columns = 0, extraKB = 0;
    {
        TDMMain dm;
        DMMain = &dm;
        dm.EUCountries->LoadTables(local.ConfigFileName(QString()));
        TCOMJTL probe;
        probe.ReadWawiInfo(TDMMain::WawiInfo());
        if (!OSSDataModuleOf(dm).ReadDocuments(QDate(2024, 1, 1), QDate(2024, 12, 31))) {
            state.SkipWithError("read failed");
            return;
        }
        TFOMain window(&dm);
        window.LinkGrids(true);
        auto* grid = window.findChild<QTableView*>(QStringLiteral("DBGBeleg"));
        TExcelExportStandards params;
        params.Model = grid->model();
        params.Columns = ExcelColumnsOfGrid(grid);
        params.NumberFormat = QStringLiteral("#.##0,00");
        rows = params.Model->rowCount();
        columns = params.Columns.size();
        for (auto _ : state) {
            const qint64 before = StatusValue("VmRSS:");
            ResetPeak();
            QString error;
            if (!TExcelOutput::WriteWorkbook(params, docs.filePath(QStringLiteral("Belege.xlsx")), &error))
                state.SkipWithError(qPrintable(error));
            extraKB = StatusValue("VmHWM:") - before;
        }
        FreeSharedConnections();
        DMMain = nullptr;
    }
    state.counters["rows"] = double(rows);
    state.counters["columns"] = double(columns);
    state.counters["extra_MB"] = double(extraKB) / 1024.0;
    GlobalLocal = nullptr;
    TAppEnv::Reset();
}

} // namespace

BENCHMARK(BM_ExcelList)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The ERP is built before anything is measured.
    return BenchSetup::RunBenchmarks<QApplication>(argc, argv, [] { Database(); });
}
