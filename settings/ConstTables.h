#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

// Small vocabularies shared by the settings, the ERP reader and the export writers:
// the document-field sources with their stored keys, the booking-text choice, the
// ERP's special position types and the country table (vehicle code <-> ISO code).

// Where a document field (or a booking text) takes its value from. The number is
// what the settings hold; the key text is what the settings files store.
enum TDocFieldSource : int {
    dfsOrderNo = 0,
    dfsBillNo = 1,
    dfsCustNo = 2,
    dfsAfterbuyCustNo = 3,
    dfsReasonForPayment = 4,
    dfsVoucherNo = 5,
    dfsText = 6,
    dfsNoEntry = 7,
    dfsAmaOrderId = 8,
    dfsPaymentTarget = 9,
    dfsExtOrderNo = 10,
    dfsConfirmationNumber = 11,
    dfsSourceISO = 12,
    // What an unknown key reads as; written back as "noentry".
    dfsUnknown = 13
};

// The stored key of a source; 7 and every number outside 0..12 give "noentry".
QString DocFieldSourceKey(int source);
// The source of a stored key (exact, letter case included); an unknown key gives 13.
int DocFieldSourceFromKey(const QString& key);

// The sales document-field choices that an unrecognised stored key (13) can leave
// unsettled: invoice field 1 of the accounting settings and the credit-note fields
// 1 and 2 of the ERP settings ("Voucher/Belegfeld1", "Voucher/Belegfeld2").
struct TDocFieldChoices {
    int InvoiceField1 = dfsBillNo;
    int CreditNoteField1 = dfsVoucherNo;
    int CreditNoteField2 = dfsNoEntry;
};

// Settles unrecognised choices as the document-field dialog shows them: an invoice
// field 1 becomes the invoice number. An unrecognised credit-note field 1 follows
// the older credit-note options: with "credit note as invoice number" field 1
// becomes the invoice number and field 2 the credit-note number (no entry when the
// older "Belegfeld2" option is set); without it field 1 becomes the credit-note
// number and field 2 no entry. True when a choice changed.
bool SettleUnknownDocFieldChoices(TDocFieldChoices& choices, bool creditBillAsBillNo, bool olderField2);

// The configured booking-text sources: the ERP setting "Voucher/BelegText" for
// credit notes and cancellations, the accounting settings "EK/BelegText" for
// purchase documents and "BelegText" for sales documents.
struct TBookingTextSources {
    int VoucherBelegText = dfsNoEntry;
    int EKBelegText = dfsNoEntry;
    int BelegText = dfsNoEntry;

    bool operator==(const TBookingTextSources&) const = default;
};

// Picks the document value named by the configured source and returns it followed
// by one blank; a source without a value here, or an empty value, gives an empty
// text. docType "V" is a credit note or cancellation; kind 2 a purchase document.
void SelectBookingTextSource(QString& result, const QString& docType, const QString& orderNo,
                             const QString& invoiceNo, const QString& creditNoteNo,
                             const QString& customerNo, const QString& customerName,
                             const QString& inetOrderNo, const QString& originCountry,
                             const QString& platform, int kind, const TBookingTextSources& sources);

// ERP position types with a special article code. The caption is "Ware" unless an
// empty code is filled from the type's row; a code already set is never changed.
void PositionTypeCode(int positionType, QString& code, QString& caption);

// The article codes of additional positions (shipping, coupons, fees, ...) of the
// ERP this program reads (source system 0); other source systems have none.
void GetAdditionalPositionCodes(QStringList& codes, int sourceSystem, int& count);

// One row of the country table.
struct TCountryRow {
    QString Name;        // German country name
    QString ISO;         // ISO 3166 code
    QString VehicleCode; // international vehicle registration code
    QString Class;       // "1" Germany, "2" further European countries, "0" others
};

// The 110 rows of the country table in their fixed order.
const QVector<TCountryRow>& CountryTable();

// The ISO code of the first row whose vehicle code equals the trimmed code exactly;
// the trimmed code itself when no row matches.
QString VehicleCodeToISO(const QString& code);
