#pragma once
#include "erp/issues/ExportIssues.h"
#include "export/DATEVExport.h"
#include "taxrules/EUClass.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class IProgress;
class TBGKonten;
class TOrderTables;
struct TStoredDocument;
struct TStoredHead;

// The values of one booking line as the booking loop hands them to WriteBooking.
struct TBookingValues {
    QString Account;            // personal account, or the line's counter account
    QString Ledger;             // the line's ledger account
    QString Kost1;
    QString Kost2;
    QString TaxKey;             // "-1" when the position had none
    QString FunctionAddition;   // always empty
    QString TaxKey2;            // not written
    bool CreditNote = false;    // not written
    QString TaxTarget;          // BookingTaxTarget without its first "-EU"
    QString OrderNo;            // the order number as GetDocumentNumbers gives it
    qint64 AmountCents = 0;     // hundredths, document currency, signed
    double CashDiscount = 0;
    qint32 Rate = 0;            // tenths of a percent
    QString Currency;
    QDate DocumentDate;
    QDate PerformanceDate;
    QDate DueDate;
    QString DocField1;
    QString DocField2;
    QString BookingText;
    QString EUText;
    QString EUOriginCountry;
    QString ShipFromVATID;
    QString DestinationCountry;
    QString DocumentId;
    qint32 DocumentKind = 0;    // 0 sales
    double ExchangeRate = 0;    // currency units per euro; 0 none
    QString BaseCurrency;
    double BaseAmount = 0;
    QString BillingReference;
    bool BookPositive = false;
    QString DocumentKey;        // the document's key
};

// What the data module passes to one export run; a caller sets only what differs
// from these defaults (those of a new installation). The run takes every option
// as it is given.
struct TDATEVExportOptions {
    bool MasterDataOnly = false;   // only the master-data file, no bookings
    bool Cumulate = true;          // lines of equal account and key summed (DATEV setting LedgerAccumulate)
    int Decimals = 4;              // Precision
    bool SelectByLastKey = false;  // OS/DocSelectType "id"
    bool SuppressCompany = false;  // the ERP setting BelegText
    bool SkipFurtherLevel = false; // pass over the documents of the issue level Further
    int DocumentCount = -1;        // -1: the number of documents in the store
    bool RatesFromERP = false;     // the ERP's rate of a foreign currency (DATEV setting ExchangeRateFromSystem)
    bool BookPositive = false;     // Voucher/BookPositive
    int PaymentDaysSwitch = 0;     // payment terms of the master-data file
    bool Zip = false;              // pack the files into a zip archive (with the setting ZipPostversand)
    IProgress* Progress = nullptr; // the caller's display; nullptr: the run goes silently
};

// The month and booking loop of the DATEV exporters: walks the documents of the
// document store month by month, turns each document's positions into booking
// lines, decides their EU columns and hands each line to WriteBooking. Files are
// started, split and finished through the virtual steps the writer fills.
class TDATEVCommonCSVExport : public TDATEVExport
{
public:
    // Bookings per file before a split (150 with "-TEST"); the split comes after
    // the document that passed the limit.
    static constexpr int BookingsPerFile = 94000;
    static constexpr int BookingsPerTestFile = 150;

    // FormatKind from the EXTF setting Version; format 12 falls back to 9 for a
    // batch that ends before July 2021.
    TDATEVCommonCSVExport(const TExportBatch& batch, const TDATEVWriterSettings& settings,
                          const QStringList* pdfFiles = nullptr);
    ~TDATEVCommonCSVExport() override;

    // The settings the writer works with, as the caller gave them.
    const TDATEVWriterSettings Settings;

    // 0 EXTF format 7 ("510"), 1 format 9 ("700"), 2 format 12 ("700_12").
    qint32 FormatKind = 0;

    // Writes the bookings of every month of the batch; the names of all written files.
    QStringList ExportMonths(TOrderTables& store, qint64& highestInvoice, qint64& highestCreditNote,
                             const TDATEVExportOptions& options);

    // The EU text and the third-country text of a booking line.
    static void EUFieldsForLedger(TEUClass euClass, bool thirdCountry, int rate, const QString& ledger,
                                  const QString& vatId, const QString& country, const QString& taxTarget,
                                  const TDATEVWriterSettings& settings, QString& euText, QString& thirdCountryText);
    // Empty without the ERP edition; else the VAT id, or the country.
    static QString CountryOrVATID(const QString& vatId, const QString& country, bool erpEdition);

    // What the run found for the user, by document where there is one; the run
    // shows nothing itself, the caller shows the list when the run is over.
    TExportIssues Issues;
    // Documents left out because of an error found while exporting (their keys).
    QStringList SkippedDocuments;
    // Documents with at least one booking written (their keys).
    QSet<QString> WrittenDocuments;
    // With SelectByLastKey, after the run: the documents of the store that have no
    // booking in the files although they had something to book (refused, or in a
    // month or part of a month that could not be written), by number in the order
    // of the document list. The highest keys the run hands back stop before the
    // first of them of each kind, so that the next read by key takes them again.
    QStringList LeftOutDocuments;
    // The documents written with a key at or above that stop: the next read by
    // key takes them again, and an export of it writes their bookings once more.
    QStringList WrittenPastKeyStop;
    // Why the documents could not be compared for the keys (the keys then stay).
    QString LastKeysError;
    bool Failed() const { return Issues.HasErrors(); }

protected:
    virtual void BeginExport() = 0;
    virtual bool BuildFileName(int kind, int year, int month, int fileNumber, QString& error, QString& fileName) = 0;
    virtual void BeforeMonths() = 0;
    // Saves the current file when it received bookings; false when saving failed.
    virtual bool FinishFile(int kind, const QString& fileName, QStringList& writtenNames, int fileKind,
                            bool last) = 0;
    virtual void StartFile(const QString& fileName, int monthIndex, int kind) = 0;
    virtual void AfterMonth() = 0;
    virtual QString GetFieldText(const void* field, const QString& text) = 0;
    virtual bool WriteBooking(TBookingValues& values) = 0;
    // Whether the lines of a document in this currency can be written; a writer
    // that cannot convert the amounts refuses the document before any line is written.
    // A refusal with a fault leaves the reporting to the loop (the document is marked
    // and named by its number); one without has been reported by the writer.
    virtual bool AcceptDocument(const QString& oid, const QString& currency, const QDate& documentDate,
                                bool baseCurrencyFromERP, QString& fault);

    // Why a booking line cannot be written as it stands (empty when it can): a
    // document with such a line is refused as a whole, before any of its lines is written.
    virtual QString BookingFault(const TBookingValues& values);

    // An error of the run as a whole (a file, the folder, the read), for the caller to show.
    void AddError(const QString& text) { Issues.Add(TIssueLevel::Error, QString(), text); }
    // Gives a document of the store the error level and appends the text to its
    // errors (at the end of the run), so that the document list and the closing
    // message name it.
    void MarkDocumentError(const QString& key, const QString& text);
    // Writes the marks so far to the store's documents.
    void StoreDocumentErrors(TOrderTables& store);
    // The documents of the period could not be read to their end: what was
    // written of them must not be delivered.
    bool ReadFailed() const { return m_readFailed; }

private:
    bool m_readFailed = false;
    QHash<QString, QStringList> m_documentErrors;
    QStringList m_documentErrorOrder;
    // The numbers of the documents refused for a fault of their lines, by fault.
    QHash<QString, QStringList> m_refused;
    QStringList m_refusedOrder;
    // Documents that were reached and had no booking line to write (nothing to book).
    QSet<QString> m_nothingToBook;

    class TPeriodDocuments;
    struct RRunSettings;
    struct RDocumentHead;

    RRunSettings RunSettings() const;
    // One month; false when the month had to be abandoned.
    bool WriteMonth(TPeriodDocuments& documents, const RRunSettings& settings, const QString& fileName,
                    int monthIndex, qint64& highestInvoice, qint64& highestCreditNote,
                    const TDATEVExportOptions& options);
    // The steps of one document: its head, its positions as booking lines, the lines
    // as the file takes them, and the file (or its refusal).
    static RDocumentHead ReadDocumentHead(const TStoredHead& stored, const RRunSettings& settings,
                                          const TDATEVExportOptions& options);
    static void ReadPositions(const TStoredDocument& document, const RDocumentHead& head,
                              const RRunSettings& settings, TBGKonten& lines);
    static void BuildBookingLines(const RDocumentHead& head, const TBGKonten& lines, const RRunSettings& settings,
                                  const TDATEVExportOptions& options, std::vector<TBookingValues>& bookings);
    // Writes every line of the document, or none when one of them cannot be written
    // (the document is refused then); the number of lines written.
    int WriteDocument(const RDocumentHead& head, std::vector<TBookingValues>& bookings);
    void RefuseDocument(const RDocumentHead& head, const QString& fault);
    // With SelectByLastKey: the highest keys up to the first document of each kind
    // that the files lack, and the lists above.
    void SettleLastKeys(TOrderTables& store, qint64& highestInvoice, qint64& highestCreditNote);
};
