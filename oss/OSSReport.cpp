// The report data of the OSS return and its PDF.
#include "oss/OSS.h"
#include "oss/RPOSSReport.h"

#include "base/AppEnv.h"
#include "base/Log.h"
#include "base/FileSetWriter.h"

#include <QDir>

bool TOSS::CreatePdfReport(QString& fileName, const QString& folder, const QString& yearText,
                           const QString& quarterText, bool preview, bool toPdf)
{
    fileName.clear();
    // A PDF of its own is a file like the return: the same checks come first.
    if (toPdf && !CheckBeforeFiles())
        return false;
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
    // Groups that are not filed are listed after the total, so that the report
    // shows everything the return leaves out.
    for (const TOSSUnfiledGroup& g : UnfiledGroups())
        report.Unfiled.append({g.Text(), g.Documents});
    report.TotalNet = OSSFormatComma(double(net) / 100.0, 2);
    report.TotalTax = OSSFormatComma(double(tax) / 100.0, 2);
    report.Prepare();

    const bool debug = Settings.PreviewReport;
    const bool archive = Settings.ArchiveRuns;
    if (toPdf && !folder.isEmpty()) {
        const QString name = IncludeFolder(folder) + QStringLiteral("OSS-Report-") + quarterText + QLatin1Char('-')
                             + yearText + QStringLiteral(".pdf");
        const QString creator = Settings.UserName.toUpper();
        TFileSetWriter files;
        QIODevice* out = files.Open(name);
        if (!out) {
            ShowFileError(files);
            return false;
        }
        QString error;
        if (!report.WritePdf(*out, creator, QStringLiteral("OSS Report "), &error)) {
            files.Discard();
            WriteLog(QStringLiteral("OSS: ") + name + QStringLiteral(": ") + error);
            Messages.Show(QStringLiteral("OSS"),
                          QStringLiteral("Die PDF-Datei\n%1\nkann nicht geschrieben werden:\n%2")
                              .arg(QDir::toNativeSeparators(name), error),
                          TMsgDlgType::Error);
            return false;
        }
        // Archived with the file, as every report is.
        if (!CommitFiles(files, archive))
            return false;
        fileName = name;
        return true;
    }
    if ((preview || debug) && ShowReportPreview)
        ShowReportPreview(report);
    else if (PrintReport)
        PrintReport(report);
    return !archive || Archive.EnsureArchived();
}
