#pragma once
#include "export/DATEVCommonCSVExport.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

class IProgress;
class QIODevice;
class TFileSetWriter;
class TOrderTables;

// The EU columns of one booking line (rates in tenths of a percent, -1 none).
struct REUInfo {
    QString DestCountryVATID;
    qint32 DestRate = -1;
    qint32 Rate = -1;
    QString Country;
    QString OriginCountryVATID;
    qint32 OriginRate = -1;
};

// One address prepared for a master-data row.
struct RAdrData {
    QString Salutation;  // "Herrn", "Frau", "Firma" or empty
    QString Name;
    QString FirstName;
    QString ZIP;
    QString City;
    QString Country;
    QString Phone;
    QString Mail;
    QString Fax;
    QString Street;
    QString AddressType; // "1" natural person, "2" company
};

// One stored address of a document (TStoredAddress) as the master-data file reads it.
struct RAddressRow {
    QString Kind;        // "Kunde", "Rechnung", ...
    QString Company;
    QString Salutation;
    QString LastName;
    QString FirstName;
    QString ZIP;
    QString City;
    QString Street;
    QString Country;
    QString Phone;
    QString Mail;
    QString Fax;
    QString CustomerNo;
    QString VATID;
    int TermPay = 0;
};

// The fields of a document's head (TStoredHead) a master-data row reads.
struct RDebKredOrder {
    struct RBank {
        QString Name;
        QString BLZ;
        QString Account;
        QString IBAN;
        QString BIC;
    };
    bool Transfer = false;  // AccountTransfer
    qint64 Account = 0;     // DebtorAccount
    double Discount = 0;
    QString Terms;          // PaymentTerms
    RBank Banks[2];
    QString VATID;          // VatId: the document's VAT id as the read completed it
    QString Key;            // the document's key (OID)
};

// Documents whose "Belegfeld 1" became one text when it was cut to the field's
// length: the text as the files carry it and the documents' own values.
struct TDocumentFieldCollision {
    QString Written;
    QStringList Documents;  // the first few
    int Count = 0;          // all of them
};

// The outcome of one export run.
struct TEXTFExportResult {
    // True when every file the run wrote was saved completely and nothing was left out.
    bool Success = false;
    QStringList Files;          // every file written, bookings first, the master data last
    QString ZipFile;            // the archive, when the zip setting asked for one
    // What the run found, for the caller to show once when the run is over.
    TExportIssues Issues;
    QStringList Errors;         // the errors among them, grouped (one line per fault, naming its documents)
    QStringList SkippedDocuments;
    QSet<QString> WrittenDocuments;  // keys of the documents with bookings in the files
    // With selection by last key: the documents the files lack (by number), the
    // documents written at or above the keys the run hands back (the next read by
    // key takes them again), and why the keys could not be settled.
    QStringList LeftOutDocuments;
    QStringList WrittenPastKeyStop;
    QString LastKeysError;
    // The length "Belegfeld 1" was cut to, and the documents the cut made equal
    // to another document's in the batch, in the order of the batch.
    int DocumentField1Limit = 0;
    QList<TDocumentFieldCollision> DocumentField1Collisions;

    // The folder of the files (native separators); empty when no file was written.
    QString Folder() const;
    // The closing message's lines on the documents of DocumentField1Collisions and
    // the settings that keep their numbers apart; empty when there are none.
    QStringList DocumentField1Lines() const;
};

// Appends the records of one file to its buffer: every field goes in as its
// Windows-1252 bytes straight away, without a text or byte array of its own.
// While a writer lives, only it may change the buffer; the buffer has its final
// size when the writer goes.
class TEXTFRecordWriter
{
public:
    explicit TEXTFRecordWriter(QByteArray& buffer);
    ~TEXTFRecordWriter();
    TEXTFRecordWriter(const TEXTFRecordWriter&) = delete;
    TEXTFRecordWriter& operator=(const TEXTFRecordWriter&) = delete;

    // Bytes as they stand ("\"\";;" and the like); the count is known here, so the copy is a few moves.
    template <qsizetype N>
    void Raw(const char (&text)[N])
    {
        Room(N - 1);
        std::memcpy(m_pos, text, size_t(N - 1));
        m_pos += N - 1;
    }
    void Raw(const char* bytes, qsizetype count)
    {
        Room(count);
        std::memcpy(m_pos, bytes, size_t(count));
        m_pos += count;
    }
    void Char(char c)
    {
        Room(1);
        *m_pos++ = c;
    }
    void Separator() { Char(';'); }
    void LineEnd() { Raw("\r\n"); }
    // Count empty quoted fields, "\"\";" each.
    template <int Count>
    void Empty()
    {
        static constexpr std::array<char, 3 * Count> run = [] {
            std::array<char, 3 * Count> bytes{};
            for (int i = 0; i < 3 * Count; ++i)
                bytes[i] = i % 3 == 2 ? ';' : '"';
            return bytes;
        }();
        Room(3 * Count);
        std::memcpy(m_pos, run.data(), run.size());
        m_pos += 3 * Count;
    }

    // A text field: trimmed, every character below 32 a blank, with a maximum
    // cut to that many characters (blanks at either end dropped first), in
    // quotes with a quote inside doubled when quoted, in Windows-1252 (see
    // ToWindows1252). An empty quoted text gives "\"\"", an empty plain one nothing.
    void Field(QStringView text, int maximum, bool quoted);
    // The quoted field of a document number: the text as NormaliseDocumentField
    // spells it, then as Field(…, maximum, true) writes it.
    void DocumentField(QStringView text, int maximum);
    // A whole number.
    void Integer(qint64 number);
    // A whole number of hundredths (decimals 2) or tenths (decimals 1) with two
    // decimals and a decimal comma: hundredths -123450 -> "-1234,50", tenths (of a
    // percent) 190 -> "19,00".
    void TwoDecimals(qint64 number, int decimals);
    // A number with that many decimals and a decimal comma (TEXTFExport::AmountText).
    void Amount(double number, int decimals);
    // "ddMM" and "ddMMyyyy".
    void DateDM(const QDate& date);
    void DateDMY(const QDate& date);

private:
    void Room(qsizetype count)
    {
        if (m_end - m_pos < count)
            Grow(count);
    }
    void Grow(qsizetype count);
    void Digits(quint64 number, int minimumDigits);

    QByteArray& m_buffer;
    char* m_pos = nullptr;
    char* m_end = nullptr;
};

// The DATEV EXTF writer: booking batches (formats 7, 9 and 12) and the
// debtor/creditor master-data file, in Windows-1252 with CR LF line ends.
// A file is collected in memory and saved in one piece (TFileSetWriter), so a
// failed save leaves no partial file behind.
class TEXTFExport : public TDATEVCommonCSVExport
{
public:
    // BatchName is the descriptor's name ("Belege"); the own VAT id comes from the ERP facts.
    TEXTFExport(const TExportBatch& batch, const TDATEVWriterSettings& settings,
                const QStringList* pdfFiles = nullptr);
    ~TEXTFExport() override;

    QString FileName;
    QByteArray Buffer;
    QString BatchName;
    qint32 LinesInFile = 0;
    // The bytes of lines a booking file of a run collects before they go to its
    // file, so that they leave while still in the cache; its header record, known
    // only at the end, then takes its place before them. 0: each file is written
    // whole at its end.
    qsizetype LinesPerWrite = 256 * 1024;
    QDate FirstBookingDate;
    QDate LastBookingDate;
    qint32 Year = 0;
    qint32 Month = 0;
    // The home country of the EU country tables.
    QString HomeCountry = QStringLiteral("DE");
    // The euro value of one unit of a currency in the month of a date (the
    // configuration database's monthly factor, asked from the user when missing); 0 none.
    std::function<double(const QString& currency, const QDate& date)> CurrencyFactor;

    void SetBatchName(const QString& name) { BatchName = name; }

    // The whole run: booking batches of the batch's months, the master-data file,
    // the zip archive (with options.Zip and the setting ZipPostversand).
    TEXTFExportResult ExportBatch(TOrderTables& store, qint64& highestInvoice, qint64& highestCreditNote,
                                  const TDATEVExportOptions& options);

    // The bytes of one field (see TEXTFRecordWriter::Field).
    static QByteArray QuotedFieldText(const QString& text, int maximum);
    static QByteArray FieldText(const QString& text, int maximum);
    static QString AmountText(double number, int decimals);
    static QString DateYMD(int year, int month, int day);
    // Trims, then every character below 32 becomes a blank.
    static QString ReplaceControlChars(const QString& text);
    // "_", " ", ".", ";", ":" -> "-", "," -> "/", umlauts and "ß" spelled out.
    static QString NormaliseDocumentField(const QString& text);
    // Removes every LF, "^" and double quote.
    static QString CleanAddressText(const QString& text);

    // The header record of 31 fields (kind 0 bookings, 1 master data); appended
    // with CR LF when append is set, returned either way.
    QByteArray WriteHeaderRecord(int kind, int year, int month, bool append);
    // A new buffer with the column-name line of the batch's format.
    void WriteColumnHeader(int year, int month);
    // The 116, 120 or 124 column names of a format, each followed by ";", then CR LF.
    static QByteArray ColumnHeaderLine(int formatKind);

    // One data line of the booking batch.
    bool WriteBookingLine(TBookingValues& values);

    // The master-data file of the customers of the documents; its name, or empty
    // when it could not be named or saved.
    QString WriteDebKredFile(TOrderTables& store, int paymentDaysSwitch, IProgress* progress, bool everyRow,
                             const QString& addressType);
    void WriteDebKredColumnHeader(int year, int month);
    static QByteArray DebKredColumnHeaderLine();
    // The address of one address row and its customer number.
    static RAdrData SplitSalutation(const RAddressRow& address, const TDATEVWriterSettings& settings,
                                    QString& customerNo);

    // The steps of the booking loop.
    void BeginExport() override;
    bool BuildFileName(int kind, int year, int month, int fileNumber, QString& error, QString& fileName) override;
    void BeforeMonths() override {}
    bool FinishFile(int kind, const QString& fileName, QStringList& writtenNames, int fileKind, bool last) override;
    void StartFile(const QString& fileName, int monthIndex, int kind) override;
    void AfterMonth() override {}
    QString GetFieldText(const void*, const QString&) override { return QString(); }
    bool WriteBooking(TBookingValues& values) override { return WriteBookingLine(values); }
    bool AcceptDocument(const QString& oid, const QString& currency, const QDate& documentDate,
                        bool baseCurrencyFromERP, QString& fault) override;
    // A line whose account, contra account, tax key, date, first document field or
    // rate lies outside the pattern of its DATEV field.
    QString BookingFault(const TBookingValues& values) override;

private:
    // The first and last day of the fiscal year of the file being written.
    QDate FiscalYearStart() const;
    // The currency factor of a currency and month, asked once per run.
    double Factor(const QString& currency, const QDate& date);
    // Saves header + Buffer to the file; false (shown, logged, recorded) on failure.
    bool SaveBuffer(const QString& fileName, const QByteArray& header);
    // The device a file of the run is written through: a member of the run's
    // file set, else a file of its own (own) put in place by CloseOutput.
    QIODevice* OpenOutput(const QString& fileName, std::unique_ptr<TFileSetWriter>& own);
    bool CloseOutput(std::unique_ptr<TFileSetWriter>& own);
    // Why a file given by OpenOutput could not be written (file: its device, null when it could not be opened).
    QString OutputFailure(const QIODevice* file, const std::unique_ptr<TFileSetWriter>& own) const;
    // A file that could not be written: shown, logged, recorded; the run's files are dropped.
    void FileFailed(const QString& fileName, const QString& systemText);
    // The lines collected so far to the booking file being written (opened with a
    // stand-in header record of the dates so far); FinishStreamedFile writes the
    // rest and the header record.
    void WriteLinesSoFar();
    bool FinishStreamedFile(const QString& fileName, const QByteArray& header);

    // The booking file of a run whose lines go out while it is written.
    struct RStreamedFile {
        bool Active = false;
        QString FileName;
        QIODevice* Device = nullptr;  // once the first lines went out
        qint64 HeaderSize = 0;        // of the stand-in header record
        bool Failed = false;
    } m_stream;

    // The files of one ExportBatch run: put in place together at its end.
    TFileSetWriter* m_fileSet = nullptr;
    bool m_fileFailed = false;
    // Why the folder of a file of its own could not be made (OpenOutput without a file set).
    QString m_folderError;
    void WriteDebKredRecord(const RDebKredOrder& order, const std::vector<RAddressRow>& addresses,
                            int paymentDaysSwitch, const QString& addressType);

    // The master data's VAT id of an address: an EU VAT id or empty (the document is marked then).
    QString MasterDataVATID(const RDebKredOrder& order, const RAddressRow& row, const QDate& day);

    // The steps of a booking line: its dates, its EU columns, its amount and
    // currency, then the record.
    struct RBookingLine;
    void NoteBookingDate(const QDate& date);
    static bool PerformanceDateOfTemporaryRates(TBookingValues& values, int sepBookingStacks);
    REUInfo EUColumnsByTaxKey(const TBookingValues& values, const QString& euText, const QString& destination,
                              const QString& origin, bool outsideHome) const;
    void KeepEUVATIDsOnly(REUInfo& info, const TBookingValues& values);
    // The currency code of the line (empty in euros); amount becomes the euro amount when booking in euros only.
    QString ConvertCurrency(TBookingValues& values, qint64& amount);
    // The record of a line, column group by column group (the numbers of the format-12 record).
    void WriteBookingRecord(const TBookingValues& values, RBookingLine& line);
    // 1-9: amount, debit or credit, currency, account, contra account, tax key.
    void WriteAmountColumns(TEXTFRecordWriter& w, const TBookingValues& values, const RBookingLine& line) const;
    // 10-20: date, document fields, booking text, document link.
    void WriteDocumentColumns(TEXTFRecordWriter& w, const TBookingValues& values);
    // 21-49: cost centres, the EU country and rate of destination, the country column.
    void WriteCostAndEUColumns(TEXTFRecordWriter& w, const TBookingValues& values, const RBookingLine& line) const;
    // 50-115: assessment year, due date, order number, document id, performance date.
    void WriteFurtherColumns(TEXTFRecordWriter& w, const TBookingValues& values, const RBookingLine& line) const;
    // From 116: the columns formats 9 and 12 add.
    void WriteFormatColumns(TEXTFRecordWriter& w, const TBookingValues& values, const RBookingLine& line) const;

    // "Belegfeld 1" of the documents whose value was cut, as the files carry it:
    // the documents' own values (the first few, the rest counted) in the order
    // of the batch. A value of the field's full length that was not cut may
    // equal one of them; of those only a hash is kept, so the memory stays with
    // the cut values. The lines of one document are noted once.
    struct RWrittenDocumentField {
        QStringList Documents;
        int Count = 0;
    };
    void NoteDocumentField1(const QString& value, int limit);
    void AddDocumentField1(RWrittenDocumentField& field, const QString& value);
    QHash<QByteArray, RWrittenDocumentField> m_documentFields1;
    QList<QByteArray> m_documentFields1Order;
    QSet<size_t> m_fullLengthFields1;
    QString m_lastDocumentField1;
    int m_documentField1Limit = 0;

    QHash<QString, double> m_factors;
    // The fiscal year of the file being written, for the check of each line's date.
    struct RFiscalYear {
        int Year = 0;
        int Month = 0;
        int StartMonth = 0;
        QDate First;
        QDate Last;
    } m_fiscalYear;
};
