/*
 * Lists the single documents behind one OSS sum row in a read-only grid, with Excel and CSV
 * export. The constructor builds the widgets and joins an empty query model to a TOSSGridModel
 * whose columns name the query's fields. Init must run afterwards to give the query its database
 * and the row's source country, target country and rate type. Running the query resets the query
 * model, which resets the grid model and so refits the grid's columns. Both exports read the grid,
 * so they contain what Init loaded.
 */
#include "oss/ui/MDLShowOSSDocs.h"

#include "base/CommonFunc.h"
#include "base/ui/DMImages.h"
#include "settings/ui/ExcelGridOutput.h"
#include "oss/ui/OSSGridModel.h"
#include "base/ui/GridExport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TMDLShowOSSDocs::TMDLShowOSSDocs(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLShowOSSDocs"));
    setWindowTitle(QStringLiteral("OSS Belege"));
    auto* layout = new QVBoxLayout(this);
    PHeader = new QLabel(this);
    PHeader->setObjectName(QStringLiteral("PHeader"));
    QFont bold = PHeader->font();
    bold.setBold(true);
    PHeader->setFont(bold);
    layout->addWidget(PHeader);
    auto* middle = new QHBoxLayout;
    m_query = new QSqlQueryModel(this);
    // The grid model finds each column in the query's record by field name, so the order here sets
    // the grid's order and need not follow the select list, where DOCDATE comes first. The format
    // "dd.mm.yyyy" turns the database's ISO date text into dd.MM.yyyy.
    Model = new TOSSGridModel({{"Beleg-Nr.", "DOCNO", ""},
                               {"Datum", "DOCDATE", "dd.mm.yyyy"},
                               {"Nettobetrag", "VALUE", "0.00"},
                               {"Steuerbetrag", "TAXVALUE", "0.00"},
                               {"Steuer", "TAX", "0.0 %"},
                               {"Währung", "CUR", ""},
                               {"Kurs", "EXCHRATE", "0.000000"}},
                              this);
    // Attached while the query is still empty, so the grid shows no rows until Init runs.
    Model->SetQuery(m_query);
    DBGOSS = NewOSSGrid(QStringLiteral("DBGOSS"), Model, this);
    middle->addWidget(DBGOSS, 1);
    auto* tools = new QVBoxLayout;
    TBOSSExcelExport = NewOSSToolButton(QStringLiteral("TBOSSExcelExport"), QStringLiteral("Excel"),
                                        DMImages::Image(DMImages::TImageList::Buttons, 0), QSize(38, 38), this);
    TBOSSCSVExport = NewOSSToolButton(QStringLiteral("TBOSSCSVExport"), QStringLiteral("CSV"),
                                      DMImages::Image(DMImages::TImageList::Buttons, 1), QSize(38, 38), this);
    for (QToolButton* b : {TBOSSExcelExport, TBOSSCSVExport}) {
        b->setToolTip(QStringLiteral("OSS Daten als CSV exportieren"));
        tools->addWidget(b);
    }
    tools->addStretch();
    middle->addLayout(tools);
    layout->addLayout(middle, 1);
    BBAbort = new QPushButton(DMImages::Image(DMImages::TImageList::Buttons, 14), QStringLiteral("Schließen"), this);
    BBAbort->setObjectName(QStringLiteral("BBAbort"));
    layout->addWidget(BBAbort, 0, Qt::AlignRight);
    // Closing rejects, so exec() returns Rejected; the dialog has no accept path.
    connect(BBAbort, &QPushButton::clicked, this, &QDialog::reject);
    connect(TBOSSCSVExport, &QToolButton::clicked, this, &TMDLShowOSSDocs::TBOSSCSVExportClick);
    connect(TBOSSExcelExport, &QToolButton::clicked, this, &TMDLShowOSSDocs::TBOSSExcelExportClick);
    resize(760, 480);
}

// Sets the header to "source -> target (rate type)", e.g. "A -> B (T)", and reads that pair's
// documents of that rate type from ORDERDETAIL, by date and by document number within a day. db
// must be open, and the query runs at once. FetchAllModelRows is then run on the query model
// before the grid or an export reads it.
void TMDLShowOSSDocs::Init(const QSqlDatabase& db, const QString& source, const QString& target,
                           const QString& rateType)
{
    m_source = source;
    m_target = target;
    PHeader->setText(source + QStringLiteral(" -> ") + target + QStringLiteral(" (") + rateType + QLatin1Char(')'));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select DOCDATE, DOCNO, VALUE, TAXVALUE, TAX, CUR, EXCHRATE from ORDERDETAIL\n"
                             "where (ISOTARGET = :TARGET)\nand (ISOSOURCE = :SOURCE)\nand (TAXTYPE = :TYPE)\n"
                             "order by DOCDATE, DOCNO"));
    q.bindValue(QStringLiteral(":TARGET"), target);
    q.bindValue(QStringLiteral(":SOURCE"), source);
    q.bindValue(QStringLiteral(":TYPE"), rateType);
    q.exec();
    // Handing over the executed query resets the query model, and through SetQuery's connection
    // the grid model resets too.
    m_query->setQuery(std::move(q));
    FetchAllModelRows(*m_query);
}

// Source "A" and target "B" give "OSSCSVReport_A_B.csv".
QString TMDLShowOSSDocs::CsvFileName() const
{
    return QStringLiteral("OSSCSVReport_") + m_source + QLatin1Char('_') + m_target + QStringLiteral(".csv");
}

void TMDLShowOSSDocs::TBOSSCSVExportClick()
{
    // The grid is written with ";" between the fields, under the name from CsvFileName.
    SaveGridAsCsv(DBGOSS, CsvFileName(), false, QStringLiteral(";"), 0);
}

void TMDLShowOSSDocs::TBOSSExcelExportClick()
{
    // The grid goes to the Excel output with "#.##0,00" as its number format.
    ExportGridToExcel(DBGOSS, true, false, QString(), QStringLiteral("#.##0,00"), QString(), nullptr, 1, 2, false);
}
