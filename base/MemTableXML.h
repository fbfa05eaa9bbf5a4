#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "base/UserMessage.h"

class TMemTable;
class TXMLConfig;

// Gathers the tables SaveTableToXml saves while it lives (the program's end,
// where many tables go into the same settings file): each file is read once,
// takes every table, and is written once, by Commit or by the batch's end.
// One batch at a time, on the thread that saves the tables.
class TXmlTableBatch
{
public:
    TXmlTableBatch();
    ~TXmlTableBatch();
    TXmlTableBatch(const TXmlTableBatch&) = delete;
    TXmlTableBatch& operator=(const TXmlTableBatch&) = delete;

    // Writes every file that took a table. False when one could not be
    // written: its old file stays, its tables get their change mark back, and
    // errors receives "Die Datei <name> konnte nicht geschrieben werden: <cause>"
    // (also logged).
    bool Commit(QStringList* errors = nullptr);
    // The files written so far (for tests and the log).
    int Writes() const { return m_writes; }

    struct TFile;

private:
    std::vector<std::unique_ptr<TFile>> m_files;
    int m_writes = 0;
    friend struct TXmlTableBatchAccess;
};

// Memory tables stored in the XML settings files. A table named N lies below a
// group (or path) as the element N with the attribute "count" and one child
// "row1", "row2", ... per row whose attributes are the data fields with
// non-empty text.
//
// Routines report failures by their result and a log line; they never end the
// program. A file that cannot be parsed is left as it is and nothing of it is
// applied.

// The switch "-DEBUG": with it every written table value is logged. Set by the
// settings object from the command line.
void SetXmlTablesDebug(bool on);
bool XmlTablesDebug();

// Writes the table below group when its change mark (Tag) is 1 and sets the
// mark to 0. False when the file could not be read or written; then the file
// stays as it was and the mark stays 1.
//
// While a TXmlTableBatch lives, the rows go into the batch's copy of the file
// instead, and the file is written once with every table by the batch.
bool SaveTableToXml(const QString& fileName, TMemTable& dataset, const QString& group, bool backup = false,
                    bool processMessages = true, bool createFile = false, const QString& skipField = QString(),
                    QString* error = nullptr);

// The same into a configuration that is written later (with the file it belongs
// to): when the change mark is 1, the rows go below group and true comes back;
// the mark stays as it is, the caller clears it once the file is written. An
// open edit is posted first and a filter is switched off, as above.
bool PutTableIntoConfig(TXMLConfig& config, TMemTable& dataset, const QString& group);

// Appends every row stored below group to the table and returns their number;
// -1 (with the reason in error) when the file cannot be parsed, and then no row
// is added. The change mark is 0 afterwards in every case. A stored date in a
// wrong form is a notice for the user, added to notices (to the log without):
// the caller shows them.
int LoadTableFromXml(const QString& fileName, TMemTable& dataset, const QString& group, QString* error = nullptr,
                     TUserMessages* notices = nullptr);

// Appends the rows stored below path + "/" + table name by their count and
// returns the highest value of the fields whose name contains "NKEY"; the
// change mark becomes 1 so that the next save writes the rows. A value that does
// not fit its field is a notice for the user, added to notices (to the log without).
qint64 ReadXmlTableRows(const QString& fileName, TMemTable& dataset, const QString& path, QString* error = nullptr,
                        TUserMessages* notices = nullptr);

struct TXmlRowsResult {
    qint64 MaxKey = 0;
    bool Error = false; // the file could not be parsed or a value was rejected
    QString ErrorText;
};

// Replaces the table's rows by those stored below path + "/" + table name (the
// file name without folder when the table has no name); with deleteAfter the
// stored rows are removed from the file.
TXmlRowsResult LoadXmlRowsWithKey(const QString& fileName, TMemTable& dataset, const QString& path, bool deleteAfter);

// Writes all rows below path + "/" + table name when the change mark is 1.
bool WriteXmlRows(const QString& fileName, TMemTable& dataset, const QString& path, QString* error = nullptr);

// Switches the filter off, deletes every row and closes an open table.
void ClearDataset(TMemTable* dataset);

struct TXmlTableRowCounts {
    int PKTranslate = 0; // "TAPKTranslate"
    int PPLedger = 0;    // "TAPPLedger"
    int BillFilter = 0;  // "TABillFilter"
};
TXmlTableRowCounts ReadTableRowCounts(const QString& fileName, const QString& path);

// "dd-MM-yyyy_hh-mm-ss-zz" (milliseconds with at least two digits).
QString BackupTimestamp(const QDateTime& moment);

// A stored date: "dd.MM.yyyy" or "MM/dd/yyyy"; shorter text gives no date
// silently, any other form (or an impossible day or month) gives no date and a
// notice for the user (to the log without notices). No date is the invalid QDate.
QDate ParseStoredDate(const QString& fileName, const QString& tableName, const QString& text,
                      TUserMessages* notices = nullptr);
