#pragma once
#include <QDialog>
#include <QSqlDatabase>

class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class QToolButton;
class TOSSGridModel;

// "OSS Belege": the single documents behind one OSS sum row, read from the
// engine's temporary database.
class TMDLShowOSSDocs : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLShowOSSDocs(QWidget* parent = nullptr);

    // The run's temporary database and the row's countries and rate type.
    void Init(const QSqlDatabase& db, const QString& source, const QString& target, const QString& rateType);
    void TBOSSCSVExportClick();
    void TBOSSExcelExportClick();
    // The proposed name of the CSV file.
    QString CsvFileName() const;

    TOSSGridModel* Model = nullptr;

private:
    QSqlQueryModel* m_query = nullptr;
    QString m_source;
    QString m_target;

    QLabel* PHeader = nullptr;
    QTableView* DBGOSS = nullptr;
    QToolButton* TBOSSExcelExport = nullptr;
    QToolButton* TBOSSCSVExport = nullptr;
    QPushButton* BBAbort = nullptr;
};
