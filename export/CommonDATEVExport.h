#pragma once
#include "export/CommonFibuFuncs.h"
#include "export/DATEVWriterSettings.h"

#include <QDate>

// Standard-rate test, document-key tracking, booking text and time stamps of the
// DATEV exporters.
class TCommonDATEVExport : public TCommonFibuFuncs
{
public:
    // True when the rate (tenths of a percent) is above 0 and is the standard, the
    // reduced or the special rate of the country at that date.
    static bool IsStandardVatRate(const QString& country, int rate, const QDate& date);
    // The digits "0" to "9" of the text in their order.
    static QString DigitsOnly(const QString& text);
    // Raises the highest invoice or credit-note key with the number in a document
    // key. What the document is decides, read from the key's first letter: "G"
    // (credit note) raises the credit-note key, "R" (invoice) and "S" (cancellation
    // invoice) the invoice key; a key without one of these letters goes by its type
    // ("V" credit note, anything else invoice). A key only ever rises.
    static void TrackHighestDocumentKey(const QString& keyText, const QString& type, qint64& highestInvoice,
                                        qint64& highestCreditNote);
    // The number in a document key and whether it counts as a credit-note key
    // (by the rules above); 0 when the key holds no number.
    static qint64 DocumentKeyNumber(const QString& keyText, const QString& type, bool& creditNote);
    // The booking text of a document: the number the booking-text sources of the
    // settings choose, the customer's company (empty with suppressCompany; "Kunde " +
    // customer number with Blind) and, with BelegTextPaymentInfo, "(" payment ")".
    static QString BuildBookingText(const QString& type, const QString& orderNo, const QString& invoiceNo,
                                    const QString& voucherId, const QString& customerNo, const QString& company,
                                    const QString& payment, const QString& externalOrderNo,
                                    const QString& shipFromCountry, const QString& platform, int kind,
                                    bool suppressCompany, const TDATEVWriterSettings& settings);
    // The current local date and time (TAppEnv): kind 1 17 digits to the
    // millisecond, kind 2 "yyyyMMdd_hhmmss", any other kind 14 digits.
    static QString FormatTimestamp(int kind);
};
