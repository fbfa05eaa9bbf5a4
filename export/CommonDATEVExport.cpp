/*
 * Static helpers for the exporters. They check a rate against a country's rates at a date, pull
 * the number out of a document key and classify the key as invoice or credit note, compose a
 * booking text, and format time stamps. TrackHighestDocumentKey builds on DocumentKeyNumber, which
 * uses DigitsOnly.
 */
#include "export/CommonDATEVExport.h"

#include "base/AppEnv.h"
#include "settings/ConstTables.h"
#include "taxrules/TaxFunctions.h"

bool TCommonDATEVExport::IsStandardVatRate(const QString& country, int rate, const QDate& date)
{
    // Zero and negative rates are never standard, even where a country's rate lookup would also
    // give 0.
    if (rate <= 0)
        return false;
    // The rates are looked up for the start of that day.
    const QDateTime moment = date.startOfDay();
    return rate == GetEUVatRate(country, EUVatStandard, moment) || rate == GetEUVatRate(country, EUVatReduced, moment)
           || rate == GetEUVatRate(country, EUVatSpecial, moment);
}

QString TCommonDATEVExport::DigitsOnly(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

qint64 TCommonDATEVExport::DocumentKeyNumber(const QString& keyText, const QString& type, bool& creditNote)
{
    bool ok = false;
    // Example: "RE-1045" gives "1045" and key 1045. A key with no digits, or with too many digits
    // to fit, fails the conversion and yields 0.
    const qint64 key = DigitsOnly(keyText).toLongLong(&ok);
    const QString trimmed = keyText.trimmed();
    const QChar first = trimmed.isEmpty() ? QChar() : trimmed.at(0).toUpper();
    // The type sets the default; a leading G, R or S overrides it. The letter is uppercased, so
    // "g12" also counts as a credit note.
    creditNote = type == QLatin1String("V");
    if (first == QLatin1Char('G'))
        creditNote = true;
    else if (first == QLatin1Char('R') || first == QLatin1Char('S'))
        creditNote = false;
    return ok ? key : 0;
}

void TCommonDATEVExport::TrackHighestDocumentKey(const QString& keyText, const QString& type,
                                                 qint64& highestInvoice, qint64& highestCreditNote)
{
    bool creditNote = false;
    const qint64 value = DocumentKeyNumber(keyText, type, creditNote);
    // The reference picks the counter to raise. A result of 0 never raises a counter that is 0 or
    // more.
    qint64& highest = creditNote ? highestCreditNote : highestInvoice;
    if (value > highest)
        highest = value;
}

QString TCommonDATEVExport::BuildBookingText(const QString& type, const QString& orderNo, const QString& invoiceNo,
                                             const QString& voucherId, const QString& customerNo,
                                             const QString& company, const QString& payment,
                                             const QString& externalOrderNo, const QString& shipFromCountry,
                                             const QString& platform, int kind, bool suppressCompany,
                                             const TDATEVWriterSettings& settings)
{
    // Blind replaces the company even when suppressCompany is set.
    QString companyText = suppressCompany ? QString() : company;
    if (settings.Blind)
        companyText = QStringLiteral("Kunde ") + customerNo;
    QString text;
    // Source selection gets the original company, not companyText.
    SelectBookingTextSource(text, type, orderNo, invoiceNo, voucherId, customerNo, company, externalOrderNo,
                            shipFromCountry, platform, kind, settings.BookingTextSources);
    // The company is appended with no separator; only the outer spaces are trimmed at the end.
    text += companyText;
    if (settings.BelegTextPaymentInfo)
        text += QLatin1Char('(') + payment + QLatin1Char(')');
    return text.trimmed();
}

QString TCommonDATEVExport::FormatTimestamp(int kind)
{
    const QDateTime now = TAppEnv::Now();
    const QDate d = now.date();
    const QTime t = now.time();
    switch (kind) {
    // 4+2+2+2+2+2+3 digits, 17 in all, each zero-padded.
    case 1:
        return QString::asprintf("%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d%3.3d", d.year(), d.month(), d.day(), t.hour(),
                                 t.minute(), t.second(), t.msec());
    case 2:
        return QString::asprintf("%4.4d%2.2d%2.2d_%2.2d%2.2d%2.2d", d.year(), d.month(), d.day(), t.hour(),
                                 t.minute(), t.second());
    default:
        return QString::asprintf("%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", d.year(), d.month(), d.day(), t.hour(),
                                 t.minute(), t.second());
    }
}
