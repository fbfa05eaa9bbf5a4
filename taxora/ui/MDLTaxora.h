#pragma once
#include <QDate>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QToolButton;
class TOrderTables;
struct TTaxoraExportResult;

// "Taxora Daten Transfer": runs the Taxora CSV export over the documents of the
// last read. Proposes the folder and a file name built from the time, the
// installation and the period, shows the progress and keeps a history of the
// runs. The folder and name the user edits here are not stored.
class TMDLTaxora : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLTaxora(TOrderTables& store, QWidget* parent = nullptr);

    // Fills folder and proposed file name for the period; precision is the
    // number of decimals of the fixed-point amounts handed to the export.
    // After a read that stopped early, incompleteNote says so: the name then
    // gives the dates of the first and the last document the store holds (the
    // file holds no others), and the closing message repeats the note.
    void Init(const QDate& fromDate, const QDate& toDate, qint16 precision,
              const QString& incompleteNote = QString());

    // The dates of the earliest and the latest document of the store; false
    // when it holds none or could not be read.
    static bool StoredDocumentDates(const TOrderTables& store, QDate& first, QDate& last);

    // The proposed base name: "yyyyMMdd-HHmmss_<installation>_<from>_<to>".
    static QString ProposedFileName(const QDateTime& now, const QString& installationId, const QDate& fromDate,
                                    const QDate& toDate);
    // The folder the dialog proposes: the setting Taxora/Directory, else the XML
    // folder; when that folder does not exist, Documents + the application name.
    static QString ProposedFolder();

    // Addresses of the service (knowledge-base page and web application).
    static QString KnowledgeBaseAddress(const QString& page);
    static QString WebApplicationAddress();

    qint16 Precision = 4;

    // True while an export runs.
    bool Running() const { return m_running; }

private:
    void TBCreateDataClick();
    void TBTaxoraHelpClick();
    void TBCloseWindowClick();
    void ExplorerClick();
    void TBWebClick();
    void ChooseFolder();
    void AddHistory(const QString& line);
    // The closing message of a run that wrote its files.
    QString ClosingText(const TTaxoraExportResult& result) const;

    TOrderTables& m_store;
    bool m_running = false;
    QString m_incompleteNote;

    QToolButton* TBCreateData = nullptr;
    QToolButton* TBTaxoraHelp = nullptr;
    QToolButton* TBCloseWindow = nullptr;
    QToolButton* Explorer = nullptr;
    QToolButton* TBWeb = nullptr;
    QLineEdit* DEPath = nullptr;
    QToolButton* DEPathButton = nullptr;
    QLineEdit* EFilename = nullptr;
    QLabel* POutput = nullptr;
    QProgressBar* Progress_Bar = nullptr;
    QPlainTextEdit* MemoResponseReq = nullptr;
};

// The identifier of this installation in the proposed file names: a GUID text,
// the same for every run. Until one is set, it is derived from the machine and
// the configuration folder, so it stays stable without being stored.
QString TaxoraInstallationId();
// Sets the identifier (an empty text returns to the derived one).
void SetTaxoraInstallationId(const QString& id);

// Creates the export dialog over parent for the documents in store, fills it for
// the period, shows it modally and frees it. Returns the modal result.
int ShowTaxoraExport(QWidget* parent, TOrderTables& store, const QDate& fromDate, const QDate& toDate,
                     qint16 precision, const QString& incompleteNote = QString());
