/*
 * Browses what earlier OSS runs stored in an archive database, drilling down from the runs of one
 * client and quarter to the countries of consumption, then to the groups per country of dispatch
 * and rate, and finally to the single documents. Init opens one connection to list the years. Each
 * read opens a second connection and fills the runs grid; ReadCountries, ReadSources and
 * ReadDetails then refresh one tab after another, and each also runs when the current row of the
 * tab above it changes. Country and group sums are rebuilt in memory in euro cents, while
 * documents are queried straight from the archive, bounded by the period kept in m_from and m_to.
 */
#include "oss/ui/MDLOSSEvaluation.h"

#include "base/CommonFunc.h"
#include "base/ui/DMImages.h"
#include "settings/ui/ExcelGridOutput.h"
#include "base/MemTable.h"
#include "oss/OSS.h"
#include "oss/OSSDatabase.h"
#include "oss/ui/OSSGridModel.h"
#include "settings/KnowledgeBase.h"
#include "base/ui/Prompt.h"
#include "base/UrlOpener.h"
#include "base/ui/ModalFormTypes.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

const QString kAbort = QStringLiteral("Abbruch");

// Every toolbar button gets the same 130 by 70 size; image is an index into the Buttons image
// list.
QToolButton* Button(const QString& name, const QString& caption, int image, QWidget* parent)
{
    return NewOSSToolButton(name, caption, DMImages::Image(DMImages::TImageList::Buttons, image), QSize(130, 70), parent);
}

// Export dates are kept in UTC and shown in local time.
class TExportsModel : public TOSSGridModel
{
public:
    using TOSSGridModel::TOSSGridModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Column 2 is EXPORTDATE in the column list the constructor passes in; only its display
        // text is replaced, and every other role or column goes to the base model.
        if (role == Qt::DisplayRole && index.column() == 2)
            return OSSExportDateText(Value(index.row(), QStringLiteral("EXPORTDATE")));
        return TOSSGridModel::data(index, role);
    }
};

} // namespace

TMDLOSSEvaluation::TMDLOSSEvaluation(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLOSSEvaluation"));
    setWindowTitle(QStringLiteral("OSS Auswertung"));
    auto* layout = new QVBoxLayout(this);
    auto* period = new QGroupBox(QStringLiteral("Zeitraum"), this);
    auto* periodLayout = new QHBoxLayout(period);
    periodLayout->addWidget(new QLabel(QStringLiteral("Jahr:"), period));
    CBYear = new QComboBox(period);
    CBYear->setObjectName(QStringLiteral("CBYear"));
    CBYear->setEditable(true);
    periodLayout->addWidget(CBYear);
    periodLayout->addWidget(new QLabel(QStringLiteral("Quartal:"), period));
    CBQuarter = new QComboBox(period);
    CBQuarter->setObjectName(QStringLiteral("CBQuarter"));
    CBQuarter->setEditable(true);
    CBQuarter->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    periodLayout->addWidget(CBQuarter);
    periodLayout->addStretch();
    layout->addWidget(period);
    auto* bar = new QHBoxLayout;
    TBReadOSSExports = Button(QStringLiteral("TBReadOSSExports"), QStringLiteral("Einlesen"), 13, this);
    TBExcelFileExport = Button(QStringLiteral("TBExcelFileExport"), QStringLiteral("Excel-Export"), 0, this);
    TBExcelFileExport->setEnabled(false);
    TBExplorer = Button(QStringLiteral("TBExplorer"), OpenFolderCaption(), 23, this);
    TBHMHelp = Button(QStringLiteral("TBHMHelp"), QStringLiteral("Hilfe"), 15, this);
    for (QToolButton* b : {TBReadOSSExports, TBExcelFileExport, TBExplorer, TBHMHelp})
        bar->addWidget(b);
    bar->addStretch();
    layout->addLayout(bar);

    PCMain = new QTabWidget(this);
    PCMain->setObjectName(QStringLiteral("PCMain"));
    const QString money = QStringLiteral("#,###.#0");
    // Runs and documents come from SQL query models, while the country and group tabs show
    // in-memory tables that ReadCountries and ReadSources fill with sums computed in code.
    ExportsModel = new TExportsModel({{"ID", "GUID", ""}, {"Benutzer", "USER", ""}, {"Exportiert am:", "EXPORTDATE", ""}}, this);
    CountriesModel = new TOSSGridModel({{"Exportiert nach", "ISOTARGET", ""}, {"Summe Netto", "SUMNETTO", money},
                                        {"Summe Steuer", "SUMTAXVAL", money}, {"Summe Brutto", "SUMBRUTTO", money},
                                        {"Währung", "CUR", ""}},
                                       this);
    SourcesModel = new TOSSGridModel({{"Exportiert aus", "ISOSOURCE", ""}, {"Steuer Typ", "TAXTYPE", ""},
                                      {"Steuersatz", "TAX", "0'%'"}, {"Summe Netto", "SUMNETTO", money},
                                      {"Summe Steuer", "SUMTAXVAL", money}, {"Summe Brutto", "SUMBRUTTO", money},
                                      {"Währung", "CUR", ""}},
                                     this);
    DetailsModel = new TOSSGridModel({{"Dokument-Nr.", "DOCNO", ""}, {"Datum", "DOCDATE", "dd.mm.yyyy"},
                                      {"Steuer Typ", "TAXTYPE", ""}, {"Steuersatz", "TAX", "0'%'"},
                                      {"Steuer", "TAXVALUE", money}, {"Netto", "VALUE", money},
                                      {"Brutto", "BRUTTO", money}, {"Währung", "CUR", ""},
                                      {"Wechselkurs", "EXCHRATE", money}},
                                     this);
    QueryExportsYQ = new QSqlQueryModel(this);
    QueryOrderDetails = new QSqlQueryModel(this);
    // The sums of a run are the ones its return declares, in euros: computed
    // from the archived documents by the rule of the return file.
    const auto sumTable = [](const QString& name, bool withGroup) {
        // With withGroup set, the table also gets dispatch country, tax type and rate, which key a
        // group row; the country table leaves them out. The table is returned open and empty, and
        // the dialog owns it through the pointer.
        auto table = std::make_unique<TMemTable>(name);
        table->AddField(QStringLiteral("EXPORT"), TFieldType::LargeInt);
        table->AddField(QStringLiteral("ISOTARGET"), TFieldType::String, 5);
        if (withGroup) {
            table->AddField(QStringLiteral("ISOSOURCE"), TFieldType::String, 5);
            table->AddField(QStringLiteral("TAXTYPE"), TFieldType::String, 20);
            table->AddField(QStringLiteral("TAX"), TFieldType::Float);
        }
        table->AddField(QStringLiteral("SUMNETTO"), TFieldType::Float);
        table->AddField(QStringLiteral("SUMTAXVAL"), TFieldType::Float);
        table->AddField(QStringLiteral("SUMBRUTTO"), TFieldType::Float);
        table->AddField(QStringLiteral("CUR"), TFieldType::String, 5);
        table->CreateTable();
        table->Open();
        return table;
    };
    m_countries = sumTable(QStringLiteral("QueryAllCountries"), false);
    m_sources = sumTable(QStringLiteral("QueryOrdersFromCountrie"), true);
    ExportsModel->SetQuery(QueryExportsYQ);
    CountriesModel->SetTable(m_countries.get());
    SourcesModel->SetTable(m_sources.get());
    DetailsModel->SetQuery(QueryOrderDetails);
    DGExports = NewOSSGrid(QStringLiteral("DGExports"), ExportsModel, PCMain);
    DGAllCountries = NewOSSGrid(QStringLiteral("DGAllCountries"), CountriesModel, PCMain);
    DGOrdersFromCountrie = NewOSSGrid(QStringLiteral("DGOrdersFromCountrie"), SourcesModel, PCMain);
    DGOrderDetails = NewOSSGrid(QStringLiteral("DGOrderDetails"), DetailsModel, PCMain);
    PCMain->addTab(DGExports, QStringLiteral("Alle Exporte"));
    PCMain->addTab(DGAllCountries, QStringLiteral("Enthaltene Länder"));
    PCMain->addTab(DGOrdersFromCountrie, QStringLiteral("Alle von dem Land"));
    PCMain->addTab(DGOrderDetails, QStringLiteral("Details"));
    layout->addWidget(PCMain, 1);

    connect(TBReadOSSExports, &QToolButton::clicked, this, &TMDLOSSEvaluation::TBReadOSSExportsClick);
    connect(TBExcelFileExport, &QToolButton::clicked, this, &TMDLOSSEvaluation::TBExcelFileExportClick);
    connect(TBExplorer, &QToolButton::clicked, this, &TMDLOSSEvaluation::TBExplorerClick);
    connect(TBHMHelp, &QToolButton::clicked, this, &TMDLOSSEvaluation::TBHMHelpClick);
    // Moving the current row in one grid refreshes the next tab; the lambdas ignore the signal's
    // indexes and read the current row themselves.
    connect(DGExports->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ReadCountries(); });
    connect(DGAllCountries->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ReadSources(); });
    connect(DGOrdersFromCountrie->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ReadDetails(); });
    resize(1000, 640);
}

TMDLOSSEvaluation::~TMDLOSSEvaluation()
{
    // This body runs before the members are destroyed. The query models release their queries
    // while m_conn still exists. The grid models, which QObject deletes only later as children of
    // the dialog, stop pointing at the tables that m_countries and m_sources free.
    for (QSqlQueryModel* m : {QueryExportsYQ, QueryOrderDetails})
        m->clear();
    CountriesModel->SetTable(nullptr);
    SourcesModel->SetTable(nullptr);
}

void TMDLOSSEvaluation::Init(const TOwnPosition& position, const QString& archive, int client)
{
    position.PlaceDialog(this);
    m_archive = archive;
    m_client = client;
    // m_own is a separate connection kept for the dialog's life and serves the year list here and
    // the run count in TBReadOSSExportsClick, whereas m_conn is recreated on every read.
    m_own = std::make_unique<TOSSDatabase>(archive, QStringLiteral("oss_evaluation"));
    bool data = false;
    if (m_own->Open()) {
        QSqlQuery q(m_own->Db());
        data = q.exec(QStringLiteral("SELECT count(*) as ANZAHL FROM OSSEXPORT")) && q.next() && q.value(0).toInt() > 0;
        if (data && q.exec(QStringLiteral("SELECT DISTINCT YEAR FROM OSSEXPORT\nORDER BY YEAR"))) {
            CBYear->clear();
            while (q.next())
                CBYear->addItem(q.value(0).toString());
            // Years arrive in ascending order, so the last item is the latest year with a run.
            CBYear->setCurrentIndex(CBYear->count() - 1);
            PCMain->setCurrentIndex(0);
        }
    }
    if (!data)
        MessageDlg(kAbort,
                   QStringLiteral("Datenbank-Verbindung wurde erfolgreich hergestellt,\nallerdings sind keine Daten zur "
                                  "Auswertung vorhanden!"),
                   TMsgDlgType::Error, {QStringLiteral("Schließen")});
}

bool TMDLOSSEvaluation::Period(int& year, int& quarter, QString& from, QString& to) const
{
    bool okYear = false, okQuarter = false;
    year = CBYear->currentText().trimmed().toInt(&okYear);
    quarter = CBQuarter->currentText().trimmed().toInt(&okQuarter);
    // Both boxes are editable text, so anything that is not a whole number, a year outside 1900 to
    // 9999, or a quarter outside 1 to 4 is refused before a date is built.
    if (!okYear || year < 1900 || year > 9999 || !okQuarter || quarter < 1 || quarter > 4)
        return false;
    // The first month is 3(q-1)+1, and the end is the day before the first of the month three
    // later; quarter 3 gives the first of July through the 30th of September, as yyyy-MM-dd text
    // bound to the BETWEEN bounds of the document queries.
    const QDate first(year, 3 * (quarter - 1) + 1, 1);
    from = first.toString(QStringLiteral("yyyy-MM-dd"));
    to = first.addMonths(3).addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    return true;
}

void TMDLOSSEvaluation::Run(QSqlQueryModel* model, const QString& sql, const QVariantMap& values)
{
    // Every key of values is bound with a leading colon, so each key must match a placeholder in
    // sql; all rows are fetched before callers such as TBReadOSSExportsClick read rowCount.
    QSqlQuery q(m_conn->Db());
    q.prepare(sql);
    for (auto it = values.begin(); it != values.end(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
    q.exec();
    model->setQuery(std::move(q));
    FetchAllModelRows(*model);
}

void TMDLOSSEvaluation::TBReadOSSExportsClick()
{
    const QString missing = QStringLiteral("Datenbank nicht vorhanden! Bitte zuerst die Datenbank bereitstellen.");
    int year = 0, quarter = 0;
    // The period is checked first, so a bad entry leaves the previous lists and connection
    // untouched.
    if (!Period(year, quarter, m_from, m_to)) {
        MessageDlg(kAbort, QStringLiteral("Bitte wählen Sie ein Jahr und ein Quartal von 1 bis 4."), TMsgDlgType::Error,
                   {QStringLiteral("Schließen")});
        return;
    }
    // Everything showing the previous run is emptied before m_conn is dropped, so no model keeps a
    // query on the closed connection, and an early return below leaves empty tabs rather than
    // stale ones.
    for (QSqlQueryModel* m : {QueryExportsYQ, QueryOrderDetails})
        m->clear();
    m_groups.clear();
    for (TMemTable* t : {m_countries.get(), m_sources.get()}) {
        t->EmptyTable();
        t->Open();
    }
    m_conn.reset();
    if (!QFileInfo::exists(m_archive)) {
        MessageDlg(kAbort, missing, TMsgDlgType::Error, {QStringLiteral("Schließen")});
        return;
    }
    m_conn = std::make_unique<TOSSDatabase>(m_archive, QStringLiteral("oss_evaluation_lists"));
    if (!m_conn->Open()) {
        MessageDlg(kAbort, missing, TMsgDlgType::Error, {QStringLiteral("Schließen")});
        return;
    }
    const QString condition = QStringLiteral("WHERE (CLIENT = :CLIENT) AND (YEAR = :YEAR) AND (QUARTER = :QUARTER)");
    const QVariantMap values{{QStringLiteral("CLIENT"), m_client}, {QStringLiteral("YEAR"), year},
                             {QStringLiteral("QUARTER"), quarter}};
    // The count uses m_own from Init, so Init must have run before this button; the read stops
    // here when the client has no run in the quarter.
    QSqlQuery check(m_own->Db());
    check.prepare(QStringLiteral("SELECT count(*) as ANZAHL FROM OSSEXPORT\n") + condition);
    for (auto it = values.begin(); it != values.end(); ++it)
        check.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!check.exec() || !check.next() || check.value(0).toInt() == 0) {
        MessageDlg(kAbort, QStringLiteral("Für diesen Mandanten, in dem Zeitraum, gibt es keine Exporte."),
                   TMsgDlgType::Error, {QStringLiteral("Schließen")});
        return;
    }
    Run(QueryExportsYQ, QStringLiteral("SELECT ID, GUID, USER, EXPORTDATE\nFROM OSSEXPORT\n") + condition, values);
    // Excel export becomes possible only once a quarter with runs has been read.
    TBExcelFileExport->setEnabled(true);
    if (QueryExportsYQ->rowCount() > 0)
        DGExports->selectRow(0);
    // Called directly because selectRow signals only when the current row changes, which covers a
    // grid already at row 0.
    ReadCountries();
}

void TMDLOSSEvaluation::ReadGroups(const QVariant& exportId)
{
    // m_groups is emptied first, so a failed query leaves no groups and the country and group tabs
    // come out empty.
    m_groups.clear();
    QSqlQuery q(m_conn->Db());
    q.setForwardOnly(true);
    // Documents are read in ID order, so groups appear in the order of their first document.
    q.prepare(QStringLiteral("SELECT ISOSOURCE, ISOTARGET, TAXTYPE, TAX, VALUE, TAXVALUE, EXCHRATE\nFROM ORDERDETAIL\n"
                             "WHERE (CLIENT = :CLIENT) AND (EXPORT = :ID)\nAND (DOCDATE BETWEEN :FROM AND :TO)\n"
                             "ORDER BY ID"));
    q.bindValue(QStringLiteral(":CLIENT"), m_client);
    q.bindValue(QStringLiteral(":ID"), exportId);
    q.bindValue(QStringLiteral(":FROM"), m_from);
    q.bindValue(QStringLiteral(":TO"), m_to);
    if (!q.exec())
        return;
    QHash<QString, int> index;
    while (q.next()) {
        TFiledGroup g;
        g.Source = q.value(0).toString();
        g.Target = q.value(1).toString();
        g.TaxType = q.value(2).toString();
        // The rate is kept as a whole number of tenths of a percent so it can be part of a key: 19
        // gives 190 and 5.5 gives 55.
        g.RateTenths = qint32(std::llround(q.value(3).toDouble() * 10.0));
        // The document group's gross in euros, as the engine added it to its sum row.
        const qint64 cents = Cents2(q.value(4).toDouble()) + Cents2(q.value(5).toDouble());
        // A rate that rounds to 0 or 1 at three decimals counts as 1, so 0.9996 becomes 1.000 and
        // leaves the amount unscaled; any other rate, such as 7.4, is used unrounded as the
        // divisor.
        const double rate = q.value(6).toDouble();
        const double rounded = std::round(rate * 1000.0) / 1000.0;
        const double divisor = (rounded == 0 || rounded == 1) ? 1.0 : rate;
        const qint64 gross = ScaledFromCents(cents, divisor);
        // Groups are keyed by dispatch country, consumption country and rate only; the tax type of
        // a group's first document stays, and later documents with another type are added to the
        // same group.
        const QString key = g.Source + QLatin1Char('|') + g.Target + QLatin1Char('|') + QString::number(g.RateTenths);
        const auto found = index.constFind(key);
        if (found != index.constEnd()) {
            m_groups[found.value()].GrossScaled += gross;
        } else {
            g.GrossScaled = gross;
            index.insert(key, int(m_groups.size()));
            m_groups.append(g);
        }
    }
}

void TMDLOSSEvaluation::ReadCountries()
{
    if (!m_conn)
        return;
    // With no current row the index is -1, and qMax falls back to the first row.
    const int row = qMax(0, DGExports->currentIndex().row());
    const QVariant exportId = ExportsModel->Value(row, QStringLiteral("ID"));
    ReadGroups(exportId);
    // The countries with what the return declares for them; groups whose rate
    // does not fit their country are not declared.
    QMap<QString, TOSSFiledAmounts> countries;
    for (const TFiledGroup& g : m_groups) {
        // ERROR groups are left out of the country sums, so a country with only such groups gets
        // no row.
        if (g.TaxType == QLatin1String("ERROR"))
            continue;
        // Each group is converted on its own and the country adds up the group results in cents,
        // so its totals equal the non-ERROR rows ReadSources shows for it.
        const TOSSFiledAmounts a = FiledAmounts(g.GrossScaled, g.RateTenths);
        // QMap keeps the countries ordered by code, which sets the row order of the tab.
        TOSSFiledAmounts& sum = countries[g.Target];
        sum.GrossCents += a.GrossCents;
        sum.TaxCents += a.TaxCents;
        sum.NetCents += a.NetCents;
    }
    TMemTable& t = *m_countries;
    t.DisableControls();
    t.EmptyTable();
    t.Open();
    for (auto it = countries.cbegin(); it != countries.cend(); ++it) {
        t.Append();
        t.SetValue(QStringLiteral("EXPORT"), exportId);
        t.SetValue(QStringLiteral("ISOTARGET"), it.key());
        // Cents become euros by dividing by 100, e.g. 123456 cents is 1234.56.
        t.SetValue(QStringLiteral("SUMNETTO"), double(it->NetCents) / 100.0);
        t.SetValue(QStringLiteral("SUMTAXVAL"), double(it->TaxCents) / 100.0);
        t.SetValue(QStringLiteral("SUMBRUTTO"), double(it->GrossCents) / 100.0);
        t.SetValue(QStringLiteral("CUR"), QStringLiteral("EUR"));
        t.Post();
    }
    t.First();
    t.EnableControls();
    if (t.RecordCount() > 0)
        DGAllCountries->selectRow(0);
    // Called directly for the same reason as in TBReadOSSExportsClick.
    ReadSources();
}

void TMDLOSSEvaluation::ReadSources()
{
    if (!m_conn)
        return;
    const int row = qMax(0, DGAllCountries->currentIndex().row());
    const QString target = CountriesModel->Value(row, QStringLiteral("ISOTARGET")).toString();
    const QVariant exportId = CountriesModel->Value(row, QStringLiteral("EXPORT"));
    // The groups of the country, each as the return declares it.
    QVector<TFiledGroup> groups;
    // Unlike ReadCountries, ERROR groups are kept here, so they appear in the group tab of their
    // country.
    for (const TFiledGroup& g : m_groups)
        if (g.Target == target)
            groups << g;
    std::sort(groups.begin(), groups.end(), [](const TFiledGroup& a, const TFiledGroup& b) {
        return std::tie(a.Source, a.TaxType, a.RateTenths) < std::tie(b.Source, b.TaxType, b.RateTenths);
    });
    TMemTable& t = *m_sources;
    t.DisableControls();
    t.EmptyTable();
    t.Open();
    for (const TFiledGroup& g : groups) {
        const TOSSFiledAmounts a = FiledAmounts(g.GrossScaled, g.RateTenths);
        t.Append();
        t.SetValue(QStringLiteral("EXPORT"), exportId);
        t.SetValue(QStringLiteral("ISOTARGET"), g.Target);
        t.SetValue(QStringLiteral("ISOSOURCE"), g.Source);
        t.SetValue(QStringLiteral("TAXTYPE"), g.TaxType);
        // The rate goes back to percent, so 55 tenths becomes 5.5.
        t.SetValue(QStringLiteral("TAX"), g.RateTenths / 10.0);
        t.SetValue(QStringLiteral("SUMNETTO"), double(a.NetCents) / 100.0);
        t.SetValue(QStringLiteral("SUMTAXVAL"), double(a.TaxCents) / 100.0);
        t.SetValue(QStringLiteral("SUMBRUTTO"), double(a.GrossCents) / 100.0);
        t.SetValue(QStringLiteral("CUR"), QStringLiteral("EUR"));
        t.Post();
    }
    t.First();
    t.EnableControls();
    if (t.RecordCount() > 0)
        DGOrdersFromCountrie->selectRow(0);
    ReadDetails();
}

void TMDLOSSEvaluation::ReadDetails()
{
    if (!m_conn)
        return;
    // Details follow the selected group's run, target and dispatch country within the period, but
    // not its rate or tax type, so every document from that country to that target is listed.
    const int row = qMax(0, DGOrdersFromCountrie->currentIndex().row());
    // BRUTTO is added up in SQL in the document's own currency CUR, while the group tabs show
    // euros.
    Run(QueryOrderDetails,
        QStringLiteral("SELECT DOCNO, DOCDATE, TAXTYPE, TAX, TAXVALUE, VALUE, (VALUE + TAXVALUE) AS BRUTTO, CUR, "
                       "EXCHRATE\nFROM ORDERDETAIL\nWHERE (CLIENT = :CLIENT) AND (EXPORT = :EXPORT) AND "
                       "(ISOTARGET = :ISOTARGET) AND (ISOSOURCE = :ISOSOURCE)\nAND (DOCDATE BETWEEN :FROM AND :TO)\n"
                       "ORDER BY DOCNO"),
        {{QStringLiteral("CLIENT"), m_client},
         {QStringLiteral("EXPORT"), SourcesModel->Value(row, QStringLiteral("EXPORT"))},
         {QStringLiteral("ISOTARGET"), SourcesModel->Value(row, QStringLiteral("ISOTARGET"))},
         {QStringLiteral("ISOSOURCE"), SourcesModel->Value(row, QStringLiteral("ISOSOURCE"))},
         {QStringLiteral("FROM"), m_from},
         {QStringLiteral("TO"), m_to}});
}

void TMDLOSSEvaluation::TBExcelFileExportClick()
{
    // Exports whichever tab is current; the cast yields null for any page that is not a grid, and
    // nothing is exported then.
    auto* grid = qobject_cast<QTableView*>(PCMain->currentWidget());
    if (grid)
        ExportGridToExcel(grid, true, false, QString(), QString(), QString(), nullptr, 1, 2, false);
}

void TMDLOSSEvaluation::TBExplorerClick()
{
    // Opens the folder holding the archive file, not the file itself.
    OpenLocalPath(QFileInfo(m_archive).absolutePath());
}

void TMDLOSSEvaluation::TBHMHelpClick()
{
    OpenWebPage(ServiceBaseAddress() + QStringLiteral("/doku.php?id=fibu:oss:createreport"));
    MessageDlg(QStringLiteral("Erfolgreich"), QStringLiteral("Die Hilfe wird direkt von unsere Wiki Seite in ihrem Browser geöffnet."),
               TMsgDlgType::Confirmation, {Btn::OK});
}
