#pragma once
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;
class QPainter;

// One detail line of the OSS report.
struct TOSSReportRow
{
    QString ISO;     // country of consumption (with the origin: "DE->FR")
    QString VatType;
    double Tax = 0;  // rate in percent
    QString StKey;
    qint64 NetCents = 0;
    qint64 TaxCents = 0;
};

// A group the return leaves out: its description and its documents.
struct TOSSReportUnfiled
{
    QString Text;
    QStringList Documents;
};

// The OSS report form: an A4 page of 794 × 1123 pixels at 96 dpi with a header
// on the first page (title, "Seite N von M", company, date and period), a
// shorter header on the following pages ("Page N of M"), column titles on
// every page, one line per OSS sum and the total line after the last one; after
// it the groups that are not filed, each with its documents.
class TRPOSSReport
{
public:
    static constexpr int PageWidth = 794;
    static constexpr int PageHeight = 1123;
    static constexpr int Margin = 38;

    // Texts of the caller; the labels show "-" until they are set.
    QString InvoiceTitle = QStringLiteral("-");
    QString InvoiceTitlePage2 = QStringLiteral("-");
    QString Name, Street, City, Date, Periode;
    QString TotalNet = QStringLiteral("-");
    QString TotalTax = QStringLiteral("-");
    bool ShowStKey = false;
    // The storage band (first page only) prints only with this switch; its two memos stay empty.
    bool StorageBand = false;
    QVector<TOSSReportRow> Rows;
    QVector<TOSSReportUnfiled> Unfiled;

    // Lays the bands out over pages; returns the page count (at least 1).
    int Prepare();
    int PageCount() const { return m_pages.size(); }
    // Draws page n (from 1) in page pixels.
    void PaintPage(QPainter& painter, int page) const;
    // The page as an image (for the preview), scaled by the factor.
    QImage RenderPage(int page, double scale) const;
    // Writes every page as a PDF into the device (a file of a TFileSetWriter,
    // which finds a failed write at its commit); false with the reason in error.
    bool WritePdf(QIODevice& device, const QString& creator, const QString& title, QString* error) const;

    // How a type text fits its field: the rows from the first one wider than
    // 86 pixels on are printed 32 pixels high with a 380-pixel field.
    static bool IsWideType(const QString& text);

private:
    struct TPlacedRow
    {
        int Row = 0;
        int Y = 0;
        bool Wide = false;
    };
    struct TPage
    {
        QVector<TPlacedRow> Rows;
        int SummaryY = -1;
        QVector<TPlacedRow> UnfiledLines; // Row: index into m_unfiledLines
    };
    struct TTextLine
    {
        QString Text;
        bool Bold = false;
        int Indent = 0;
    };
    int HeaderHeight(int page) const;
    void PaintHeader(QPainter& p, int page) const;
    int PaintColumnTitles(QPainter& p, int y) const;

    QVector<TPage> m_pages;
    QVector<TTextLine> m_unfiledLines;
};
