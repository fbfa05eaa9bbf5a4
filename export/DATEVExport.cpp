/*
 * Builds the exporter's batch state from a batch descriptor, picks the three document numbers of a
 * booking and normalises the country prefix of an EU text before it reaches a record. The
 * constructor runs once for each exporter; the two functions keep no state of their own.
 */
#include "export/DATEVExport.h"

#include "settings/ExportBatch.h"

TDATEVExport::TDATEVExport(const TExportBatch& batch, const QStringList* pdfFiles)
{
    // Without a period, both month indexes keep their default of 0, which the header calls no
    // period.
    if (batch.Period) {
        FirstMonthIndex = batch.Period->LowMonth;
        LastMonthIndex = batch.Period->HighMonth;
    }
    BatchKind = batch.SourceKind;
    if (pdfFiles)
        for (const QString& name : *pdfFiles)
            Files.AddFile(name, FibuFileKind::DocumentPDF);
}

TDATEVExport::~TDATEVExport() = default;

void TDATEVExport::GetDocumentNumbers(const QString& auftragNo, const QString& rechNo, const QString& orderNo,
                                      const QString& inetOrderNo, int kind, QString& order, QString& invoice,
                                      QString& third)
{
    order = auftragNo;
    invoice = rechNo;
    // Only kind 2 takes OrderNo as the third number; every other kind, 0 included, gets the
    // external order number.
    third = kind == 2 ? orderNo : inetOrderNo;
}

void FixVATIDCountryPrefix(QString& text, const TDATEVWriterSettings& settings)
{
    const bool mlToNl = settings.ConvertMLtoNL;
    if (text == QLatin1String("GR"))
        text = QStringLiteral("EL");
    else if (text == QLatin1String("SL"))
        text = QStringLiteral("SI");
    else if (text == QLatin1String("IR"))
        text = QStringLiteral("IE");
    else if (text == QLatin1String("ML") && mlToNl)
        text = QStringLiteral("NL");
    // The mapping runs before this length test, so an "ML" turned into "NL" is then checked as an
    // EU code like any other two-character text.
    if (text.size() == 2) {
        if (!TCommonFibuFuncs::IsEUCountry(text) || !settings.EUCountryCodes)
            text.clear();
    }
}
