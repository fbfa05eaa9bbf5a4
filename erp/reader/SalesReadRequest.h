#pragma once
#include "settings/AbrechZeitraum.h"
#include "base/UserMessage.h"

#include <QDate>
#include <QString>
#include <QStringList>

// How a read selects its documents (stored as "OS/DocSelectType": 0 by last key, 1 by period).
enum class TSelectionMode {
    ByPeriod,
    ByLastKey,
};

// Which document kinds a read takes.
enum class TReadKinds {
    All,
    Invoices,
    CreditNotes, // credit notes and cancellation invoices
};

// One sales read: what the caller asks for, and what the reader adds from the
// configuration database before its statements are built.
struct TSalesReadRequest {
    TSelectionMode SelectionMode = TSelectionMode::ByPeriod;
    // The period (by period); the end is read as a whole day: documents created
    // before the next day's midnight.
    QDate FromDate;
    QDate ToDate;
    // Keys above which documents are read (by last key).
    qint64 LastInvoiceID = 0;
    qint64 LastVoucherID = 0;
    TReadKinds Kinds = TReadKinds::All;
    // Only this customer's documents when not empty.
    QString CustomerNo;
    // Platform numbers separated by "," (the client's excluded platforms); the
    // reader sets them from the configuration database.
    QString ExcludedPlatforms;
};

// What one sales read did.
struct TSalesReadResult {
    // False when a statement of the read failed, the connection was lost, the
    // user stopped the read or the configuration database could not be read: the
    // store then holds what was read, and it is not complete.
    bool Success = false;
    // Documents read, dropped ones included.
    qint32 Invoices = 0;
    qint32 CreditNotes = 0;
    // Documents with an error or a warning.
    qint32 Errors = 0;
    qint32 Warnings = 0;
    // Documents read but not stored (no positions, "Error/IgnoreDocsWithoutPos");
    // they are counted above as well.
    qint32 Dropped = 0;
    // Sum of the stored documents' amounts in euro, in units of 10^Precision.
    qint64 Total = 0;
    // How the read selected its documents: the last keys an export of them may
    // store follow this, not the setting as it stands at the export.
    TSelectionMode SelectionMode = TSelectionMode::ByPeriod;
    // The period the read was asked for (by period; by last key the dates are
    // handed on unread).
    QDate FromDate;
    QDate ToDate;
    // The months of the stored documents as month indexes (year * 12 + month - 1);
    // both 0 when none was stored. A document dated outside the asked period
    // widens them: the exports walk these months.
    int FirstMonthIndex = 0;
    int LastMonthIndex = 0;
    // Widens the months so that they hold the index.
    void AddMonth(int monthIndex)
    {
        if (FirstMonthIndex == 0 || monthIndex < FirstMonthIndex)
            FirstMonthIndex = monthIndex;
        if (monthIndex > LastMonthIndex)
            LastMonthIndex = monthIndex;
    }
    // The months as the accounting period of an export batch (a reset period
    // when no document was stored).
    TAbrechZeitraum Months() const
    {
        TAbrechZeitraum period;
        if (FirstMonthIndex > 0) {
            period.AddMonth(FirstMonthIndex);
            period.AddMonth(LastMonthIndex);
        }
        return period;
    }
    // Statements of positions that failed (each document concerned carries the error).
    qint32 FailedPositionReads = 0;
    // What went wrong, for the log and the user.
    QStringList Messages;
    // The messages for the user that the read met on its way, in their order;
    // the window shows them once the read is done.
    TUserMessages Notices;
    // The user stopped the read ("Abbrechen").
    bool Cancelled = false;
    // The read stopped before it touched the store (the configuration database
    // could not be read, the store's folder has too little room): the store still
    // holds the read before it.
    bool StoreUntouched = false;
    // Why the read stopped before its end (a statement that failed, the lost
    // connection, the user's stop) in one text for the user; empty when it ran to its end.
    QString StopReason;
};
