#pragma once
// The checks of the sales read: every issue a document of the read can get,
// with its text and level, and the decisions the issues go with.
#include "erp/reader/COMDATEV.h"
#include "erp/store/IssueLevel.h"
#include "taxrules/TaxFunctions.h"

#include <QDateTime>
#include <QString>

#include <functional>

class TColumnPositions;
class TSQLCont;
class TSQLFailureGate;
class T_TaxData;
class TOrderHeadData;
struct TPositionResult;
struct TSalesDocument;
struct TSalesDocumentHead;
struct TSalesReadSettings;
struct TStoredHead;

// Checks the document being read and notes its issues on its head (text and level).
class TSalesChecks
{
public:
    // settings: those of the read (the reader's, which outlive the checks).
    TSalesChecks(TSalesDocument& document, const TSalesReadSettings& settings);

    // The store's width of the issue text.
    static int IssueTextLength();

    // The issue level of a document's head; SetIssueLevel is the one place that sets it.
    static TIssueLevel IssueLevelOf(const TStoredHead& head);
    static void SetIssueLevel(TStoredHead& head, TIssueLevel level);

    // Adds an issue to the document (a text it has already is not added again);
    // the document's level rises to the issue's.
    void AddIssue(const QString& text, TIssueLevel level);
    // A text cut to at most maxLength UTF-16 units: after the last whole issue
    // line that fits, else at the last whole character.
    static QString CutIssueText(const QString& text, int maxLength);

    // A VAT id without its country code completed by the invoice's (else the
    // delivery's) country where the number allows it; both are issues.
    QString CheckVatId(const QString& vatId, const QString& invoiceCountry, const QString& deliveryCountry);
    // The VAT id of the document's addresses: one that begins with a digit is checked as above.
    QString CheckedVatId(const QString& vatId, const QString& invoiceCountry, const QString& deliveryCountry);
    // The positions' total against the ERP's amount (both in cents).
    void CheckAmount(qint64 computed, qint64 erp);

    // A number of a row: a text that is no number, and NULL where the value is
    // `required`, make the document an error naming the field and the value (0 is used).
    double Number(TSQLCont& cont, const QString& field, const QString& caption, bool required);
    // The same of a column read by position.
    double Number(TSQLCont& cont, const TColumnPositions& columns, int column, const QString& caption, bool required);
    // Values the read could not use, as issues of the document: a statement of the
    // document that failed (`failedStatement`: the label of the read's failed one),
    // a text too long for its store column.
    void CheckDocumentValues(bool statementFailed, const QString& failedStatement);

    // --- The head ---
    // The document's date as the ERP gave it.
    void CheckBillDate(TSQLCont& doc, const QDateTime& billDate);
    // The debtor's issue joins those the document already has; it never replaces
    // their text nor lowers their level.
    // What the customer number gave to note when the debtor account was made of it.
    void AddDebtorIssue(TCustomerNoFault fault, const QString& customerNo, TIssueLevel level);
    static QString CustomerNoFaultText(TCustomerNoFault fault, const QString& customerNo);
    // The note a position's VAT case gives (empty: none).
    static QString TaxCaseNoteText(TTaxCaseNote note);
    void CheckCurrency(const QString& currency);
    // The seller's VAT id names another ship-from country than the ERP's: the
    // country was corrected to `code`, or the difference is told.
    void CheckSellerVatId(const QString& sellerVatId, const QString& shipFrom, const QString& code, bool corrected);
    // The VAT id's country code against the target country.
    void CheckTargetCountry(const QString& target, const QString& vatId);
    // Whether the document is taken as a sale to a holder of a VAT id: it has one,
    // unless the document, shipped to another country than its target, was charged
    // with VAT (`taxCents`: its VAT in cents), or it is a sale within one of the
    // countries that tax such sales and `taxedPositions` finds positions with VAT
    // (each asked only where it decides).
    bool DecideHasVatId(const TSalesDocumentHead& head, const std::function<qint64()>& taxCents,
                        const std::function<bool()>& taxedPositions);

    // --- The positions ---
    // The positions could not be read.
    void PositionsUnreadable();
    // Mixed rates and 0 % VAT as pending issues of the document, where the client asks for them.
    static void AddPositionIssues(const TSalesReadSettings& settings, const TOrderHeadData& head, bool mixed,
                                  TPositionResult& result);
    // A position no ledger rule gives an account for (`rate` in tenths of a percent).
    void MissingLedgerRule(const T_TaxData& taxCase, int rate);
    void MissingSageCode();

    // --- The end of the document ---
    // The positions' total against the ERP's amount, the positions' pending issues,
    // a position at 0 % beside positions with VAT, the invoice's post code.
    void CheckPositions(const TPositionResult& positions, qint64 totalCents, qint64 erpCents,
                        const QString& invoicePostCode);

private:
    // A value that is no number: the issue for it (when required, also for NULL); 0.
    double NotANumber(TSQLCont& cont, const QString& field, const QString& caption, bool required);

    TSalesDocument& m_doc;
    const TSalesReadSettings& m_settings;
};
