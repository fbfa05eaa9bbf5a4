#pragma once
#include "oss/OSSSettings.h"
#include "base/Progress.h"
#include "service/UserMessages.h"
#include "base/MemTable.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class IProgress;
class QSqlQuery;
class QSqlQueryModel;
class QTemporaryFile;
class QTextStream;
class TEUCheck;
class TFileSetWriter;
class TEUCountrys;
class TOrderTables;
class TOSSDatabase;
class TRPOSSReport;

// One TAOSS row as the return file and the report declare it.
struct TOSSFiledRow
{
    int Record = 3;       // 3 shipped from Germany, 5 from another country
    bool Written = false; // false: no record (a total of 0, or a negative total from abroad)
    QString Source;
    QString Country;
    QString Shown;        // the country as the report shows it
    QString VatType;
    QString VatId;
    QString StKey;
    double Tax = 0;
    qint64 NetCents = 0;  // gross less the tax computed from it
    qint64 TaxCents = 0;
};

// Amounts of the OSS sum tables: fixed point with six decimals, so that sums of
// converted foreign-currency amounts stay exact to far below a cent.
inline constexpr int OSSAmountDecimals = 6;

// What a group of the sums declares, in cents: its gross rounded to the cent,
// the tax computed from the group's gross (not the documents' taxes added up)
// and the net as the difference. The return file, the report, the dialog and
// the archive evaluation all show these.
struct TOSSFiledAmounts
{
    qint64 GrossCents = 0;
    qint64 TaxCents = 0;
    qint64 NetCents = 0;
};

// One taxable person of a read: a company of the OSS sales and its own VAT id in
// the home country (empty when it has none there).
struct TOSSTaxablePerson
{
    qint32 CompanyId = 0;
    QString Name;
    QString VatId;
};

// How AddDocument treats a document.
enum class TOSSMode {
    OSS = 0,      // into TAOSS or TAOSSVoucher, one row per group in the temporary database
    Local = 1,    // into TANoOSS
    Austrian = 2, // one declaration per group into the Austrian file, no table changed
};

// The two bill lists of a read: a row per group of a document, for sales inside
// one country (Local) and for credit notes of earlier quarters (Corrections).
enum class TOSSBillList { Local = 0, Corrections = 1 };

// One row of a bill list.
struct TOSSBillRow
{
    QString BillNo;
    QDate Date;
    QString GroupKey;     // the group key (ISOTAX of the sum row)
    double Tax = 0;       // rate in percent
    qint64 ValueCents = 0; // gross, in the document's currency
    QString Currency;

    bool operator==(const TOSSBillRow&) const = default;
};

// One cache entry of the company's own VAT ids.
struct RVATIDCountry
{
    QString ISO;
    QString CompanyId;
    QString VatId;
};

// One position of a document as the OSS engine sums it.
struct TOSSPosition
{
    double Steuer = 0;  // VAT rate in percent
    double Menge = 0;
    double PriceBrt = 0;
    QString Steuersatz; // tax key
};

// One routed document.
struct TOSSDocument
{
    QString ShipFrom;
    QString ShipTo;
    QString Currency;
    double Rate = 0; // currency units per euro
    QString DocNo;
    QString SecondNo;
    QDate Date;
    QString ErpKey;
    QString OwnVatId;
    qint32 CompanyId = 0;
    QVector<TOSSPosition> Positions;
};

// A group whose rate does not fit its country (rate type "ERROR"): it is not
// filed, and the user is told with its documents before any file is written.
struct TOSSUnfiledGroup
{
    QString Shown;       // the group's countries as the report shows them ("DE->FR")
    double Tax = 0;      // rate in percent
    QString StKey;
    int Quarter = 0;     // for credit notes of an earlier quarter: that quarter
    int Year = 0;
    qint64 GrossCents = 0;
    QStringList Documents;
    // "DE->FR 19,00 % Brutto 119,00 EUR" (with the quarter of a correction).
    QString Text() const;
};

// A foreign-currency document for which no exchange rate was found.
struct TOSSMissingRate
{
    QString DocNo;
    QString Currency;
    QDate Date;
};

// The OSS engine: a quarter's documents sorted into OSS sales, local sales and
// credit notes of earlier quarters, summed per country, rate and rate type,
// written into a temporary database per read and archived in "OSS.db".
// It knows nothing of the ERP: it reaches it through the virtual operations,
// nor of the program's settings: it works with those it is given.
class TOSS
{
public:
    TOSS(const TOSSSettings& settings, bool withStKey, bool isoSource, bool showErrors);
    virtual ~TOSS();
    TOSS(const TOSS&) = delete;
    TOSS& operator=(const TOSS&) = delete;

    // The check that decides, at the next start, a return whose files were
    // prepared when the program was killed: the files are put in place when
    // the archive holds their run, and taken back when it does not. Registered
    // by every TOSS and by the program's start.
    static void RegisterArchiveCheck();
    static inline const QString kArchiveCheckKind = QStringLiteral("OSS-Archiv");
    // What the check is given: the archive file and the run's GUID, one a line.
    static QString ArchiveCheckArgument(const QString& archiveFile, const QString& runGuid)
    {
        return archiveFile + QLatin1Char('\n') + runGuid;
    }

    // The sum tables.
    TMemTable* TAOSS = nullptr;
    TMemTable* TAOSSVoucher = nullptr;
    TMemTable* TANoOSS = nullptr;
    // Corrections of earlier quarters; created by the first PrepareCorrections.
    TMemTable* TACorrections = nullptr;

    // The settings the engine works with (the caller's, see TOSSSettings).
    TOSSSettings Settings;
    QString ArchiveFolder;
    // Hints of a run: text and whether it is about local sales.
    std::function<void(const QString& text, bool local)> OnMessage;
    QString BillFilterKey;
    // Shows the bill lists' rows of BillFilterKey (all when it is empty).
    void ApplyBillFilter();
    // The bill lists hold a row per document: they are kept in a scratch database
    // (see OpenLists), not in memory, from the read until the next one.
    // The rows of a list in the order of the read; with a key only those of its group.
    QVector<TOSSBillRow> BillRows(TOSSBillList list, const QString& key = QString()) const;
    // The list for a grid (columns DATE, BILLNO, TAX, VALUE in euros or the
    // document's currency, ISOTAX, CUR), filtered by BillFilterKey. It hands out
    // its rows as they are fetched, follows every read and stays the same object
    // for the engine's life.
    QSqlQueryModel* BillModel(TOSSBillList list);
    qint32 Year = 0;
    qint32 Quarter = 0;
    QString RunGuid;
    QString TempFileName;
    bool WithStKey = false;
    bool ISOSource = false;
    bool ShowErrors = false;

    // The documents of the read that went into the OSS sums (their keys), kept
    // outside memory with the bill lists: whether a document is one of them, and
    // all of them in key order.
    bool IsReported(const QString& key) const;
    QStringList ReportedDocuments() const;

    // The document store the read fills and the client's country tables (set by the creator).
    TOrderTables* Store = nullptr;
    const TEUCountrys* Countries = nullptr;

    // The temporary database of the current run (invalid when there is none).
    QSqlDatabase TempConnection() const;
    bool HasTempDatabase() const { return !m_tempConnectionName.isEmpty(); }
    QString TempFilePath() const;
    QString ArchiveFile() const;

    // Documents of the last read in a foreign currency without an exchange rate;
    // no file is written while there are any.
    const QVector<TOSSMissingRate>& MissingRates() const { return m_missingRates; }
    // The groups of the last read with rate type "ERROR", in the order of the
    // sum tables (sales of the quarter first, then credit notes of earlier quarters).
    QVector<TOSSUnfiledGroup> UnfiledGroups() const;

    // --- ERP side
    virtual QString GetOwnVatId(const QString& iso, const QString& companyId) = 0;
    virtual qint32 GetDocumentCount() = 0;
    virtual bool ReadDocuments(const QDate& firstDay, const QDate& lastDay) = 0;
    // The monthly factor (euros per currency unit) of the configuration database, 0 when none.
    virtual double GetCurrencyFactor(const QString& currency, int monthIndex) = 0;

    // --- The read of a quarter ("Belege verarbeiten")
    // Bounds of a quarter (1..4) of a year.
    static QDate QuarterFirstDay(int year, int quarter);
    static QDate QuarterLastDay(int year, int quarter);
    // Reads and routes the quarter. progress (may be null) gets the document
    // count and a step per document. False when the read failed or the user
    // declined to read an exported quarter again (the tables are then empty).
    bool ReadQuarter(int year, int quarter, IProgress* progress);
    // Routes one document of the store by the rules of the OSS return.
    void RouteDocument(const TOSSDocument& doc, const QString& type, const QDate& bill2Date, qint64 amountCents,
                       bool hasVatId, const QDate& quarterStart, const TEUCheck& euCheck,
                       const QString& home, const QString& orderNo);
    void FillSourceVatIds();
    // Every document of the store with its positions, its type, the date of the
    // invoice it credits, its amount in cents and whether the buyer has a VAT id.
    // False, with the reason logged and in error, when the store could not be read
    // to its end: the documents visited are then not all there are.
    bool ForEachStoredDocument(
        const std::function<void(const TOSSDocument&, const QString&, const QDate&, qint64, bool)>& visit,
        QString* error) const;

    // --- Groups and sums
    void AddDocument(TOSSMode mode, TMemTable* target, TOSSDocument doc, QTextStream* textFile = nullptr);
    void AddDocumentGroup(TOSSMode mode, TMemTable* target, const TOSSDocument& doc, const QString& taxKey,
                          qint64 amountCents, qint32 rateTenths, QTextStream* textFile = nullptr);
    // STANDARD, REDUCED or ERROR by the country's rates in force on the day; a country
    // the EU rate table lacks gives its code, "_" and the rate ("CH_0077").
    static QString ClassifyVatRate(const QString& country, qint32 rateTenths, const QDate& date);
    QString BuildGroupKey(const QString& shipTo, const QString& shipFrom, qint32 rateTenths, const QString& currency,
                          const QString& taxKey, qint32 companyId, int corrQuarter, int corrYear);
    static void QuarterOfDate(const QDate& date, int& quarter, int& year);

    // --- Files, corrections and the report
    // The export folder of the accounting settings.
    QString ExportFolder() const { return Settings.ExportFolder; }
    // Country codes as the tax office expects them (GR -> EL, ...).
    QString ReturnCountry(const QString& iso) const;
    // The rows the return declares. `refused` gets the negative sales from abroad,
    // `withoutVatId` those from a country where the company has no VAT id of its
    // own; neither is written.
    QVector<TOSSFiledRow> FiledRows(QStringList* refused, QStringList* withoutVatId = nullptr) const;
    // The return file "<year>_<Q>.CSV" in the export folder; its name, empty when none was written.
    QString CreateOSSReportFile(int year, const QString& quarterText);
    // The Austrian file "<year>_<Q>_AT.TXT".
    QString CreateAustrianReportFile(int year, const QString& quarterText, IProgress* progress);
    // The report as a PDF in the folder (toPdf), as a preview, or printed; then the archive copy.
    bool CreatePdfReport(QString& fileName, const QString& folder, const QString& yearText, const QString& quarterText,
                         bool preview, bool toPdf);
    // Builds TACorrections; true when there are rows and the user confirmed them.
    bool PrepareCorrections();
    void ComputeCorrections(const QString& country, int quarter, int year, qint64& reported, qint64& earlier,
                            QString& remark);
    // The company lines of the report.
    virtual void ReportCompany(QString& name, QString& street, QString& city) const {}

    // Warnings, errors and questions of a run for the user, in the order they arise
    // (the message boxes of the OSS window). Without them nobody is told and a
    // question counts as answered "Nein".
    TUserMessenger Messages;
    // The user's confirmation of the corrections (the corrections dialog); none: not confirmed.
    std::function<bool(TMemTable& corrections)> ConfirmCorrections;
    // The report on screen and on the printer (the preview window).
    std::function<void(TRPOSSReport& report)> ShowReportPreview;
    std::function<void(TRPOSSReport& report)> PrintReport;
    // The progress window of the run's copy into the archive; empty: silent.
    TNewProgress NewProgress;

    // --- Temporary database and archive
    // Starts a new read: an empty temporary database (created when there is
    // none) and empty tables. Without a temporary database afterwards (it could
    // not be created or emptied; the user was told) the read cannot go on.
    void ResetTempDatabase();
    QString CheckAlreadyExported(int quarter, int year);
    // Copies the run into the archive; true when this call archived it. A run
    // already archived is left alone (false, nothing said); a run that cannot
    // be archived is reported to the user (false).
    bool ArchiveExport();
    // The run of the last read is in the archive, or had nothing to archive.
    bool RunArchived() const { return m_runArchived; }
    int GetModuleVersion(QSqlDatabase& db, const QString& module);
    // False when the archive did not take the version.
    bool SetModuleVersion(QSqlDatabase& db, const QString& module, int version);
    bool UpgradeArchiveSchema(QSqlDatabase& db, QString* error);

    // Amount of a sum-table field in cents (half away from zero).
    static qint64 Cents(const TMemRecord& record, const QString& field);
    static qint64 Cents(TMemTable& table, const QString& field);
    // A value in the tables' fixed point from a number of cents divided by a divisor.
    static qint64 ScaledFromCents(qint64 cents, double divisor);
    static qint64 Cents2(double value);
    // The declared amounts of a group with this gross (in the tables' fixed point) and rate.
    static TOSSFiledAmounts FiledAmounts(qint64 grossScaled, qint32 rateTenths);

    // --- One return per taxable person
    // The companies whose sales went into the OSS sums of the last read, by
    // company id, each with its own VAT id in the home country.
    QVector<TOSSTaxablePerson> TaxablePersons();
    // The read holds the sales of more than one own VAT id in the home country
    // (or of a company without one beside another): such a read is no return.
    bool MixesTaxablePersons();
    // The own VAT id of exactly this company in a country (no other company's
    // number in its place); empty when it has none there.
    virtual QString CompanyVatId(const QString& iso, qint32 companyId);
    // The company's name as the ERP keeps it (empty when unknown).
    virtual QString CompanyName(qint32 companyId) { return QString(); }

protected:
    // One group of a document on its way into the tables: its key, its rate and
    // its amounts.
    struct TGroupEntry
    {
        QString Key;          // the group key (BuildGroupKey)
        QString RateType;     // ClassifyVatRate
        QString TaxKey;
        qint32 RateTenths = 0;
        qint64 AmountCents = 0; // gross, in the document's currency
        qint64 TaxCents = 0;
        QString Currency;     // of the sum row
        double Rate = 1;      // currency units per euro of the sum row
        bool Correction = false; // a credit note of an earlier quarter
        int CorrQuarter = 0;  // that quarter
        int CorrYear = 0;
    };
    // The steps of AddDocumentGroup.
    void WriteAustrianDeclaration(QTextStream& out, const TOSSDocument& doc, const TGroupEntry& entry);
    // The group's row of the temporary database; a refused row is logged and kept as the run's failure.
    void StoreTempRow(const TOSSDocument& doc, const TGroupEntry& entry);
    // Notes a document of the OSS sums (IsReported); a refused row is logged and kept as the run's failure.
    void NoteReported(const TOSSDocument& doc);
    // The row of the local or the credit-note bill list, if the group belongs to
    // one; a refused row is logged and kept as the run's failure.
    void AddBillRow(const TOSSDocument& doc, const TGroupEntry& entry);
    // Adds the group to its sum row (made when there is none); the row's rate type.
    QString AddToSumRow(TMemTable& target, const TOSSDocument& doc, const TGroupEntry& entry);
    // Notes the document of a group with a faulty rate (and hints it with ShowErrors).
    void NoteFaultyRate(const TOSSDocument& doc, const TGroupEntry& entry);
    void Hint(const QString& text, bool local);
    // The number a hint names a document by: its own (a credit note's, not its invoice's).
    static QString OwnNumber(const TOSSDocument& doc);
    // The companies of the read's OSS sums, in ascending order.
    QList<qint32> RunCompanies() const;
    // The companies the return is for: those of the sums, or, when the read
    // found none, the one company the client reads (none when it reads more).
    QList<qint32> ReturnCompanies() const;
    // The one company key of the client's company filter; 0 when it has none or several.
    virtual qint32 FilteredCompany() const { return 0; }
    // The text that names the taxable persons of a mixed read and how to separate them.
    QString MixedTaxablePersonsText();
    // No file, report or archive entry for a read of more than one taxable person (told to the user).
    bool CheckOneTaxablePerson();
    // After a file is written: names the documents with errors among those in it
    // (a hint and a log line each).
    void HintErrorDocuments(const std::function<bool(const QString& key)>& inFile);
    bool CreateTempDatabase();
    void DropTempDatabase();
    void EmptyTables();
    void CommitTemp();
    bool CheckMissingRates(const QString& caption);
    // No file while documents lack a rate; groups with a faulty rate are listed
    // and filed without only when the user agrees (once per read).
    bool CheckBeforeFiles();
    // The question before an existing file is replaced (it stays as it is
    // until its successor is complete).
    bool PrepareFile(const QString& fileName);
    // Writes a file of the run whole or not at all; with archive, only
    // together with the run's archive entry (CommitFiles).
    bool WriteTextFile(const QString& fileName, const QByteArray& bytes, bool archive);
    // Puts the files written into `files` in place. With archive the run is
    // archived first (unless it already is): no file without its archive
    // entry, and a file that fails takes the entry it got back out. Every
    // failure is told to the user with path and reason; the folder then holds
    // what it held before.
    bool CommitFiles(TFileSetWriter& files, bool archive);
    // Archives the run unless it already is; false (reported) when it cannot be.
    bool EnsureArchived();
    // The message and log line of a file that was not written.
    void ShowFileError(const TFileSetWriter& files, const QString& addition = QString());

    // The archive entry of a run, as much as is needed to take it back out.
    struct TArchivedRun
    {
        qint64 ExportId = 0;
        bool NewArchive = false;        // the archive file was created for it
        QHash<QString, QVariant> Sequences; // AUTOINCREMENT counters before it (null: none)
    };
    enum class TArchiveStep { Archived, Nothing, Failed };
    // Copies the temporary database's rows into the archive in one
    // transaction; the temporary database stays. Failures are reported.
    TArchiveStep CopyRunToArchive(TArchivedRun& run);
    // Removes an entry CopyRunToArchive made; false with the reason in error.
    bool RemoveArchivedRun(const TArchivedRun& run, QString* error);
    // The steps of CopyRunToArchive.
    // Opens the archive, sets up a new one and brings its tables to the current
    // version; failures are reported, and a new archive that failed is removed.
    bool OpenArchive(TOSSDatabase& archive, const QString& path, bool isNew);
    void DropNewArchive(TOSSDatabase& archive, const QString& path, bool isNew);
    // Reports a run that could not be taken over into the archive.
    TArchiveStep RunNotArchived(TOSSDatabase& archive, const QString& path, bool isNew, const QString& text);
    // The AUTOINCREMENT counters of the archive's tables (null: none yet).
    bool ReadKeyCounters(QSqlDatabase& db, QHash<QString, QVariant>& sequences, QString* error);
    // The rows of the run in the temporary database; false when they cannot be
    // counted or a row was refused during the read.
    bool CountRunRows(int& count, QString* error);
    // The run's entry and rows into the archive, committed together; on failure
    // the archive's transaction is rolled back.
    bool CopyRunRows(QSqlDatabase& db, int count, qint64& exportId, QString* error);

    QVector<TOSSMissingRate> m_missingRates;
    // The run of the last read is archived (or had nothing to archive).
    bool m_runArchived = false;
    // Documents of each group with a faulty rate, by group key.
    QHash<QString, QStringList> m_errorDocuments;
    bool m_unfiledConfirmed = false;
    // The companies of the documents in the OSS sums of the read.
    QSet<qint32> m_runCompanies;

private:
    static TMemTable* CreateSumTable(const QString& name);
    // Runs the grids' queries of the bill lists again (empties them without a
    // temporary database); ReleaseBillModels lets go of the temporary database.
    void RefreshBillModels();
    void ReleaseBillModels();
    // The query of a bill list's rows (bound: the list, and the key when withKey).
    static QString BillQueryText(bool withKey);

    QString m_tempConnectionName;
    std::unique_ptr<QSqlQuery> m_tempInsert;
    // The scratch database of the bill lists and the documents of the sums: a
    // file of its own in the temporary folder. The temporary database of a read
    // goes with its archive entry; the lists stay until the next read.
    bool OpenLists();
    bool HasLists() const { return !m_listsConnectionName.isEmpty(); }
    QSqlDatabase ListsConnection() const;
    void EmptyLists();
    void CommitLists();
    // The lists are open for a row of `doc`; otherwise the read's failure names the document.
    bool ListsOpenFor(const TOSSDocument& doc);
    // A row of `doc` that a scratch database refused: logged ("OSS: Beleg <no><what><error>"),
    // and the first of the read kept as its failure.
    void RowRefused(const TOSSDocument& doc, const QString& what, const QString& error);
    void DropLists();
    std::unique_ptr<QTemporaryFile> m_listsFile;
    QString m_listsConnectionName;
    QString m_listsError; // why the file could not be set up (for this read)
    std::unique_ptr<QSqlQuery> m_billInsert;
    std::unique_ptr<QSqlQuery> m_reportedInsert;
    mutable std::unique_ptr<QSqlQuery> m_reportedLookup;
    std::unique_ptr<QSqlQueryModel> m_billModels[2];
    // The first row of the read the temporary database refused (document and reason).
    QString m_tempFailure;
};

// A folder with a trailing "/" (empty stays empty).
QString IncludeFolder(const QString& folder);

// Text of a rate for hints and logs: the process's decimal comma.
QString OSSFormatComma(double value, int decimals);
