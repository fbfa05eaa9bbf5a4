/*
 * Records the files an export or backup wrote, in order, and turns them into zip archive entries.
 * AddFile names each file in two steps: KindCode turns the writer's kind into a code, then
 * KindName turns that code into text. When the file has a valid period date, AddFile appends the
 * month and year through PeriodText. ZipEntries keeps the order of AddFile and gives a flag only
 * to document PDFs.
 */
#include "export/FibuFiles.h"
#include "base/ZipFileList.h"

#include <QHash>

namespace {

// Writer kind to kind code; a kind missing here gets 1000 from KindCode. Kind 0 maps to code 0,
// which KindNames lacks, so a backup's name is "unbekannt". For example, kind 58 gives code 200,
// which gives "Verkaufsbuchungen".
const QHash<qint32, qint32>& KindCodes()
{
    static const QHash<qint32, qint32> codes = {
        {0, 0},   {1, 20},  {2, 10},  {5, 21},  {10, 22}, {11, 23}, {12, 24},  {13, 25},
        {15, 11}, {16, 26}, {19, 27}, {38, 12}, {59, 201}, {20, 28}, {21, 29}, {24, 30},
        {25, 31}, {27, 32}, {29, 33}, {31, 34}, {32, 35}, {35, 36}, {36, 37},  {37, 38},
        {39, 39}, {60, 210}, {40, 40}, {42, 41}, {44, 42}, {45, 100}, {46, 43}, {47, 44},
        {48, 45}, {49, 46}, {52, 47}, {53, 48}, {54, 49}, {58, 200}, {61, 300},
    };
    return codes;
}

// Code to display name; only codes that KindCodes produces are listed, so a name is found only for
// kinds mapped above.
const QHash<qint32, QString>& KindNames()
{
    static const QHash<qint32, QString> names = {
        {10, QStringLiteral("Amazon")},
        {11, QStringLiteral("EBay Payment")},
        {12, QStringLiteral("PayPal")},
        {20, QStringLiteral("Adyen")},
        {21, QStringLiteral("BillSafe")},
        {22, QStringLiteral("CDiscount")},
        {23, QStringLiteral("Check24")},
        {24, QStringLiteral("Concardis")},
        {25, QStringLiteral("CreFo")},
        {26, QStringLiteral("Etsy")},
        {27, QStringLiteral("Idealo")},
        {28, QStringLiteral("Ingenico")},
        {29, QStringLiteral("iPayment")},
        {30, QStringLiteral("Kaufland")},
        {31, QStringLiteral("Klarna")},
        {32, QStringLiteral("ManoMano")},
        {33, QStringLiteral("Metro")},
        {34, QStringLiteral("Mollie")},
        {35, QStringLiteral("MT940")},
        {36, QStringLiteral("NovalNet")},
        {37, QStringLiteral("OTTO")},
        {38, QStringLiteral("PayDirect")},
        {39, QStringLiteral("Kasse")},
        {40, QStringLiteral("PayOne")},
        {41, QStringLiteral("Rakuten")},
        {42, QStringLiteral("ReWe")},
        {43, QStringLiteral("SecuPay")},
        {44, QStringLiteral("Shopify")},
        {45, QStringLiteral("Skrill")},
        {46, QStringLiteral("Stripes")},
        {47, QStringLiteral("Unzer")},
        {48, QStringLiteral("Zalando")},
        {49, QStringLiteral("eigene Zahlungen")},
        {100, QStringLiteral("Sage")},
        {200, QStringLiteral("Verkaufsbuchungen")},
        {201, QStringLiteral("Einkaufsbuchungen")},
        {210, QStringLiteral("Stammdaten")},
        {300, QStringLiteral("PDFs")},
    };
    return names;
}

}

qint32 TFibuFiles::KindCode(qint32 kind)
{
    return KindCodes().value(kind, 1000);
}

QString TFibuFiles::KindName(qint32 code)
{
    return KindNames().value(code, QStringLiteral("unbekannt"));
}

// The month index counts months from year 0 (year * 12 + month - 1). For example, 12005 gives year
// 1000 and month 6, so "1000_06" with yearFirst, otherwise "06_1000".
QString TFibuFiles::PeriodText(qint32 monthIndex, bool yearFirst)
{
    const int year = monthIndex / 12;
    const int month = monthIndex % 12 + 1;
    const QString y = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    const QString m = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    return yearFirst ? y + QLatin1Char('_') + m : m + QLatin1Char('_') + y;
}

void TFibuFiles::AddFile(const QString& fileName, qint32 kind, const QDate& periodDate)
{
    TFibuFile entry;
    entry.FileName = fileName;
    entry.Kind = kind;
    entry.DisplayName = KindName(KindCode(kind));
    if (periodDate.isValid()) {
        entry.PeriodDate = periodDate;
        // Encodes the date the way PeriodText decodes it; PeriodText is called without yearFirst,
        // so the suffix is "_MM_YYYY".
        const qint32 monthIndex = periodDate.year() * 12 + periodDate.month() - 1;
        entry.DisplayName += QLatin1Char('_') + PeriodText(monthIndex, false);
    }
    m_files.append(entry);
}

QVector<TZipEntry> TFibuFiles::ZipEntries() const
{
    QVector<TZipEntry> entries;
    entries.reserve(m_files.size());
    for (const TFibuFile& file : m_files)
        entries.append({file.FileName, file.Kind == FibuFileKind::DocumentPDF});
    return entries;
}
