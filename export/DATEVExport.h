#pragma once
#include "export/CommonDATEVExport.h"
#include "export/FibuFiles.h"
#include "settings/Personenkonto.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TExportBatch;

// The DATEV exporter with its batch: the period of the batch descriptor, the list of
// the files it wrote and the batch's source kind.
class TDATEVExport : public TCommonDATEVExport
{
public:
    // Copies the lowest and highest month index of the descriptor's period and its
    // source kind; every name of pdfFiles is recorded as a written file of kind 61
    // without a period.
    explicit TDATEVExport(const TExportBatch& batch, const QStringList* pdfFiles = nullptr);
    virtual ~TDATEVExport();
    TDATEVExport(const TDATEVExport&) = delete;
    TDATEVExport& operator=(const TDATEVExport&) = delete;

    qint32 FirstMonthIndex = 0; // 0: no period
    qint32 LastMonthIndex = 0;
    TFibuFiles Files;
    qint32 BatchKind = 0;

    // A document of type "V" is a credit note or a cancellation invoice ("O" an invoice).
    static bool IsCreditNote(const QString& type) { return type == QLatin1String("V"); }
    // Order number (AuftragNo), invoice number (RechNo) and third number: OrderNo for
    // kind 2, otherwise the external order number (cInetOrder).
    static void GetDocumentNumbers(const QString& auftragNo, const QString& rechNo, const QString& orderNo,
                                   const QString& inetOrderNo, int kind, QString& order, QString& invoice,
                                   QString& third);
};

// Country codes in the EU text of a booking: "GR" -> "EL", "SL" -> "SI", "IR" -> "IE",
// "ML" -> "NL" (with ConvertMLtoNL); a two-character text that is no EU code, and
// every two-character text when the setting EUCountryCodes is off, becomes empty.
// Longer texts (VAT ids) pass unchanged.
void FixVATIDCountryPrefix(QString& text, const TDATEVWriterSettings& settings);

