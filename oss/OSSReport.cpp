// The report data of the OSS return and its PDF.
#include "oss/OSS.h"
#include "oss/RPOSSReport.h"

#include "settings/AppEnv.h"
#include "settings/Flags.h"
#include "settings/GlobalLocal.h"
#include "settings/Log.h"
#include "settings/Prompt.h"

bool TOSS::CreatePdfReport(QString& fileName, const QString& folder, const QString& yearText,
                           const QString& quarterText, bool preview, bool toPdf)
{
    fileName.clear();
    TRPOSSReport report;
    report.StorageBand = true;
    report.ShowStKey = WithStKey;
    report.InvoiceTitle = QStringLiteral("OSS Report");
    report.InvoiceTitlePage2 = QStringLiteral("OSS Report");
    report.Periode = yearText + QStringLiteral(" / ") + quarterText;
    report.Date = TAppEnv::Today().toString(QStringLiteral("dd.MM.yyyy"));
    ReportCompany(report.Name, report.Street, report.City);

    // The lines and totals are the values the return file declares.
    qint64 net = 0;
    qint64 tax = 0;
    for (const TOSSFiledRow& r : FiledRows(nullptr)) {
        if (!r.Written)
            continue;
        report.Rows.append({r.Shown, r.VatType, r.Tax, r.StKey, r.NetCents, r.TaxCents});
        net += r.NetCents;
        tax += r.TaxCents;
    }
    report.TotalNet = OSSFormatComma(double(net) / 100.0, 2);
    report.TotalTax = OSSFormatComma(double(tax) / 100.0, 2);
    report.Prepare();

    const bool debug = GlobalLocal && GlobalLocal->Flags->Debug;
    if (toPdf && !folder.isEmpty()) {
        const QString name = IncludeFolder(folder) + QStringLiteral("OSS-Report-") + quarterText + QLatin1Char('-')
                             + yearText + QStringLiteral(".pdf");
        QString error;
        const QString creator = GlobalLocal ? GlobalLocal->UserName.toUpper() : QString();
        if (!report.WritePdf(name, creator, QStringLiteral("OSS Report "), &error)) {
            WriteLog(QStringLiteral("OSS: ") + name + QStringLiteral(": ") + error);
            MessageDlg(QStringLiteral("OSS"), error, TMsgDlgType::Error, {Btn::OK});
            return false;
        }
        fileName = name;
    } else if ((preview || debug) && ShowReportPreview) {
        ShowReportPreview(report);
    } else if (PrintReport) {
        PrintReport(report);
    }
    if (!(GlobalLocal && GlobalLocal->Flags->DebugFull))
        ArchiveExport();
    return true;
}
