#pragma once
#include <QDialog>
#include <QSqlDatabase>
#include <memory>

class QComboBox;
class QSqlQueryModel;
class QTabWidget;
class QTableView;
class QToolButton;
class TMemTable;
class TOSSDatabase;
class TOSSGridModel;
class TOwnPosition;

// "OSS Auswertung": what earlier OSS runs stored in the archive for the current
// client: the runs of a quarter, their countries, the countries of dispatch of
// a country and the single documents. It only reads the archive.
class TMDLOSSEvaluation : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLOSSEvaluation(QWidget* parent = nullptr);
    ~TMDLOSSEvaluation() override;

    void Init(const TOwnPosition& position, const QString& archive, int client);
    void TBReadOSSExportsClick();
    void TBExcelFileExportClick();
    void TBExplorerClick();
    void TBHMHelpClick();

    TOSSGridModel* ExportsModel = nullptr;
    TOSSGridModel* CountriesModel = nullptr;
    TOSSGridModel* SourcesModel = nullptr;
    TOSSGridModel* DetailsModel = nullptr;

private:
    bool Period(int& year, int& quarter, QString& from, QString& to) const;
    void ReadCountries();
    void ReadSources();
    void ReadDetails();
    void Run(QSqlQueryModel* model, const QString& sql, const QVariantMap& values);

    QString m_archive;
    int m_client = 0;
    std::unique_ptr<TOSSDatabase> m_own;
    std::unique_ptr<TOSSDatabase> m_conn; // OSSDBConn of the lists
    // The run's groups as the return declares them: per country of dispatch,
    // country of consumption and rate, in euros (FiledAmounts).
    struct TFiledGroup
    {
        QString Source, Target, TaxType;
        qint32 RateTenths = 0;
        qint64 GrossScaled = 0;
    };
    QVector<TFiledGroup> m_groups;
    void ReadGroups(const QVariant& exportId);
    QSqlQueryModel* QueryExportsYQ = nullptr;
    std::unique_ptr<TMemTable> m_countries; // the countries of consumption of the run
    std::unique_ptr<TMemTable> m_sources;   // the groups of a country
    QSqlQueryModel* QueryOrderDetails = nullptr;
    QString m_from, m_to;

    QComboBox* CBYear = nullptr;
    QComboBox* CBQuarter = nullptr;
    QToolButton* TBReadOSSExports = nullptr;
    QToolButton* TBExcelFileExport = nullptr;
    QToolButton* TBExplorer = nullptr;
    QToolButton* TBHMHelp = nullptr;
    QTabWidget* PCMain = nullptr;
    QTableView* DGExports = nullptr;
    QTableView* DGAllCountries = nullptr;
    QTableView* DGOrdersFromCountrie = nullptr;
    QTableView* DGOrderDetails = nullptr;
};
