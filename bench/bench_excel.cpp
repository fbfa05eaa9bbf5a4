// The Excel list of the main window ("Belege in Excel exportieren"): a year of
// 100,000 invoices read into the document store through the data module, shown
// in the real document grid, and written to a workbook with the grid's columns.
//
// Counters: rows and columns written, seconds, and the memory the workbook
// took on top of the read (extra_MB: the resident peak during the write over
// the resident size before it). The floor in the same run: the store's rows of
// the same columns scanned with one query straight into libxlsxwriter's
// constant-memory mode (floor_s, floor_extra_MB); both are printed at the end.
//
// Needs ODBCSYSINI/ODBCINI of the build (`make bench` sets them).
// BELLWYN_BENCH_SIZE=<invoices> builds a smaller database.

#include "app/DMMain.h"
#include "app/FOMain.h"
#include "app/GridColumns.h"
#include "app/OSSDataModuleLink.h"
#include "erp/reader/COMJTL.h"
#include "erp/store/OrderTables.h"
#include "erp/sql/SQLCont.h"
#include "base/AppEnv.h"
#include "base/ExcelOutput.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/ui/ProgramReadSettings.h"
#include "base/ui/ExcelGridExport.h"
#include "base/NumericLocale.h"
#include "taxrules/EUCountrys.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "BenchMemory.h"
#include "BenchSetup.h"

#include <cstdio>
#include <xlsxwriter.h>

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

struct TFigure {
    double Seconds = 0;
    double ExtraMB = 0;
};
TFigure g_list;
TFigure g_floor;

// The floor: the store's rows scanned with one query straight into a workbook in
// libxlsxwriter's constant-memory mode, each value as a number or a text cell
// (a column the store lacks stays empty). Returns the rows written.
qint64 ScanStoreIntoWorkbook(const TOrderTables& store, const QStringList& fields, const QString& file)
{
    TCNumericScope numeric;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray temp = QFile::encodeName(QDir::tempPath());
    options.tmpdir = const_cast<char*>(temp.constData());
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* number = workbook_add_format(book);
    format_set_num_format(number, "#,##0.00");
    const QSqlRecord columns = store.Database().record(QStringLiteral("TORDER"));
    QStringList select;
    QVector<int> at;
    for (const QString& field : fields) {
        const int i = columns.indexOf(field);
        at << (i >= 0 ? int(select.size()) : -1);
        if (i >= 0)
            select << QStringLiteral("\"%1\"").arg(columns.fieldName(i));
    }
    for (int c = 0; c < fields.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), fields[c].toUtf8().constData(), nullptr);
    QSqlQuery q(store.Database());
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM TORDER ORDER BY rowid"));
    qint64 rows = 0;
    while (q.next()) {
        ++rows;
        for (int c = 0; c < fields.size(); ++c) {
            if (at[c] < 0)
                continue;
            const QVariant v = q.value(at[c]);
            if (v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::Double:
            case QMetaType::Int:
            case QMetaType::LongLong:
                worksheet_write_number(sheet, lxw_row_t(rows), lxw_col_t(c), v.toDouble(), number);
                break;
            default:
                worksheet_write_string(sheet, lxw_row_t(rows), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            }
        }
    }
    workbook_close(book);
    return rows;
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
        dm.EUCountries()->LoadTables(local.ConfigFileName(QString()));
        TCOMJTL probe(ProgramReadSettings());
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
        // The store columns the grid's columns show, for the floor.
        auto* columnsModel = qobject_cast<TGridColumnsModel*>(grid->model());
        QStringList fields;
        for (const TExcelColumn& column : params.Columns)
            fields << (columnsModel ? columnsModel->Column(column.Column).Field : QString());
        for (auto _ : state) {
            qint64 before = StatusValue("VmRSS:");
            ResetPeak();
            QElapsedTimer clock;
            clock.start();
            QString error;
            if (!TExcelOutput::WriteWorkbook(params, docs.filePath(QStringLiteral("Belege.xlsx")), &error))
                state.SkipWithError(qPrintable(error));
            g_list.Seconds = double(clock.nsecsElapsed()) / 1e9;
            extraKB = StatusValue("VmHWM:") - before;
            g_list.ExtraMB = double(extraKB) / 1024.0;

            before = StatusValue("VmRSS:");
            ResetPeak();
            clock.start();
            const qint64 floorRows =
                ScanStoreIntoWorkbook(*dm.OrderTables(), fields, docs.filePath(QStringLiteral("Floor.xlsx")));
            g_floor.Seconds = double(clock.nsecsElapsed()) / 1e9;
            g_floor.ExtraMB = double(StatusValue("VmHWM:") - before) / 1024.0;
            if (floorRows != rows)
                state.SkipWithError("the floor scanned another number of rows");
        }
        FreeSharedConnections();
        DMMain = nullptr;
    }
    state.counters["rows"] = double(rows);
    state.counters["columns"] = double(columns);
    state.counters["extra_MB"] = double(extraKB) / 1024.0;
    state.counters["floor_s"] = g_floor.Seconds;
    state.counters["floor_extra_MB"] = g_floor.ExtraMB;
    GlobalLocal = nullptr;
    TAppEnv::Reset();
}

} // namespace

BENCHMARK(BM_ExcelList)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The ERP is built before anything is measured.
    return BenchSetup::RunBenchmarks<QApplication>(argc, argv, [] { Database(); }, [] {
        std::printf("\n%-40s %9s %9s\n", "Excel list of the main window", "s", "extra MB");
        std::printf("%-40s %9.2f %9.1f\n", "the list (grid columns)", g_list.Seconds, g_list.ExtraMB);
        std::printf("%-40s %9.2f %9.1f\n", "floor: store scanned into libxlsxwriter", g_floor.Seconds, g_floor.ExtraMB);
        std::printf("%-40s %9.2f\n", "ratio", g_floor.Seconds > 0 ? g_list.Seconds / g_floor.Seconds : 0.0);
        return 0;
    });
}
