/*
 * Lays the OSS report out over A4 pages and paints them onto a painter, for a preview image or a
 * PDF. Prepare must run first, and again after Rows, Unfiled or StorageBand change. PaintPage,
 * RenderPage and WritePdf only draw what Prepare placed in m_pages: the rows, the total line and
 * the unfiled lines, each with its y position. All sizes are page pixels at 96 dpi. The header
 * height depends on the page number, so each new page recomputes where its content starts.
 */
#include "oss/RPOSSReport.h"

#include "oss/OSS.h"

#include <QFont>
#include <QFontMetrics>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

// Arial's metrics; Liberation Sans is installed with the program's packages.
QFont ReportFont(int pixels, bool bold)
{
    // Both measuring and painting use this font, so IsWideType measures texts exactly as they are
    // drawn.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

constexpr int kTop = TRPOSSReport::Margin;
constexpr int kLeft = TRPOSSReport::Margin;
constexpr int kRight = TRPOSSReport::PageWidth - TRPOSSReport::Margin;
constexpr int kBottom = TRPOSSReport::PageHeight - TRPOSSReport::Margin;
// Band heights in page pixels: the first-page header, the storage band added to it, the header of
// later pages, the column titles, a normal and a wide detail row, and the total line.
constexpr int kFirstHeader = 140;
constexpr int kStorageBand = 20;
constexpr int kNextHeader = 100;
constexpr int kColumnTitles = 34;
constexpr int kRow = 16;
constexpr int kWideRow = 32;
constexpr int kSummary = 26;
constexpr int kTypeWidth = 86;
constexpr int kWideTypeWidth = 380;
constexpr int kUnfiledIndent = 20;

// Columns: left edges of the texts, right edges of the numbers.
constexpr int kIsoX = kLeft;
constexpr int kTypeX = kLeft + 110;
constexpr int kRateRight = kLeft + 330;
constexpr int kKeyRight = kLeft + 420;
constexpr int kNetRight = kLeft + 560;
constexpr int kTaxRight = kRight;

QString Comma2(double value)
{
    return OSSFormatComma(value, 2);
}

} // namespace

bool TRPOSSReport::IsWideType(const QString& text)
{
    return QFontMetrics(ReportFont(13, false)).horizontalAdvance(text) > kTypeWidth;
}

int TRPOSSReport::HeaderHeight(int page) const
{
    // The first page takes 140, or 160 with the storage band; every later page takes 100.
    if (page == 1)
        return kFirstHeader + (StorageBand ? kStorageBand : 0);
    return kNextHeader;
}

int TRPOSSReport::Prepare()
{
    m_pages.clear();
    m_pages.append(TPage());
    // Detail rows start under the header and column titles: 38 + 140 + 34 = 212 on the first page
    // without a storage band.
    int y = kTop + HeaderHeight(1) + kColumnTitles;
    bool wide = false;
    for (int i = 0; i < Rows.size(); ++i) {
        // Once a wide type appears, that row and every later one are 32 pixels high, including
        // rows with short types.
        wide = wide || IsWideType(Rows[i].VatType);
        const int h = wide ? kWideRow : kRow;
        // A row moves to a new page when its bottom would pass 1085 (1123 − 38). Page 1 takes 54
        // normal rows: 212 + 54 × 16 = 1076, and the 55th would end at 1092. Later pages start at
        // 172 and take 57.
        if (y + h > kBottom) {
            m_pages.append(TPage());
            y = kTop + HeaderHeight(m_pages.size()) + kColumnTitles;
        }
        m_pages.last().Rows.append({i, y, wide});
        y += h;
    }
    // The 26-pixel total line follows the last row, or opens a page of its own when it does not
    // fit.
    if (y + kSummary > kBottom) {
        m_pages.append(TPage());
        y = kTop + HeaderHeight(m_pages.size()) + kColumnTitles;
    }
    m_pages.last().SummaryY = y;
    y += kSummary;

    m_unfiledLines.clear();
    if (!Unfiled.isEmpty()) {
        // The heading and the group texts are bold lines with no indent; the document lists become
        // plain lines indented by 20 pixels.
        m_unfiledLines.append({QStringLiteral("Nicht gemeldet (Steuersatz passt nicht zum Land) / Not filed:"), true, 0});
        const QFontMetrics metrics(ReportFont(13, false));
        for (const TOSSReportUnfiled& group : Unfiled) {
            m_unfiledLines.append({group.Text, true, 0});
            // The document numbers wrapped to the width of the page.
            QString line;
            for (int i = 0; i < group.Documents.size(); ++i) {
                // Every number but the last carries its ", ", so a wrapped line ends in a comma
                // and trimming removes the trailing space.
                const QString item = group.Documents[i] + (i + 1 < group.Documents.size() ? QStringLiteral(", ") : QString());
                // A line is flushed when the next item would pass 698 pixels (page width less
                // margins and indent); a single item wider than that still stands alone on its
                // line.
                if (!line.isEmpty() && metrics.horizontalAdvance(line + item) > kRight - kLeft - kUnfiledIndent) {
                    m_unfiledLines.append({line.trimmed(), false, kUnfiledIndent});
                    line.clear();
                }
                line += item;
            }
            if (!line.isEmpty())
                m_unfiledLines.append({line.trimmed(), false, kUnfiledIndent});
        }
        y += kRow;
        for (int i = 0; i < m_unfiledLines.size(); ++i) {
            // Unfiled lines break over pages one at a time, and PaintPage repeats the header and
            // column titles on each of these pages.
            if (y + kRow > kBottom) {
                m_pages.append(TPage());
                y = kTop + HeaderHeight(m_pages.size()) + kColumnTitles;
            }
            m_pages.last().UnfiledLines.append({i, y, false});
            y += kRow;
        }
    }
    return m_pages.size();
}

void TRPOSSReport::PaintHeader(QPainter& p, int page) const
{
    const int count = m_pages.size();
    p.setPen(Qt::black);
    p.setFont(ReportFont(21, true));
    p.drawText(QRect(kLeft, kTop, 500, 28), Qt::AlignLeft | Qt::AlignVCenter, page == 1 ? InvoiceTitle : InvoiceTitlePage2);
    p.setFont(ReportFont(13, false));
    // The first page is numbered in German, later ones in English; the total M is the page count
    // from Prepare.
    const QString pageText = page == 1 ? QStringLiteral("Seite %1 von %2").arg(page).arg(count)
                                       : QStringLiteral("Page %1 of %2").arg(page).arg(count);
    p.drawText(QRect(kRight - 200, kTop, 200, 20), Qt::AlignRight | Qt::AlignVCenter, pageText);
    int y = kTop + 40;
    const auto line = [&](const QString& label, const QString& value) {
        p.setFont(ReportFont(13, false));
        p.drawText(QRect(kLeft, y, 160, 16), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.drawText(QRect(kLeft + 170, y, 300, 16), Qt::AlignLeft | Qt::AlignVCenter, value);
        y += 18;
    };
    if (page == 1) {
        p.setFont(ReportFont(13, true));
        for (const QString& text : {Name, Street, City}) {
            p.drawText(QRect(kLeft, y, 500, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += 16;
        }
        y += 4;
        line(QStringLiteral("Datum / Date:"), Date);
        line(QStringLiteral("Periode / Period:"), Periode);
    } else {
        line(QStringLiteral("Rechnungs-Nr. / Invoice no."), QString());
        line(QStringLiteral("Datum / Date:"), QString());
        line(QStringLiteral("Periode / Period:"), QString());
    }
}

int TRPOSSReport::PaintColumnTitles(QPainter& p, int y) const
{
    const QFont bold = ReportFont(13, true);
    const QFont plain = ReportFont(13, false);
    const auto title = [&](int x, int w, Qt::Alignment align, const QString& text, bool isBold) {
        p.setFont(isBold ? bold : plain);
        // Titles sit at the bottom of a 32-pixel box, so one-line titles line up with the second
        // line of the two-line ones.
        p.drawText(QRect(x, y, w, 32), align | Qt::AlignBottom, text);
    };
    title(kIsoX, 100, Qt::AlignLeft, QStringLiteral("Land des\nVerbrauchs"), true);
    title(kTypeX, 120, Qt::AlignLeft, QStringLiteral("USt-Typ"), true);
    title(kRateRight - 100, 100, Qt::AlignRight, QStringLiteral("USt-Satz"), true);
    if (ShowStKey)
        title(kKeyRight - 90, 90, Qt::AlignRight, QStringLiteral("USt-Schlüssel"), true);
    title(kNetRight - 120, 120, Qt::AlignRight, QStringLiteral("Nettobetrag"), false);
    title(kTaxRight - 120, 120, Qt::AlignRight, QStringLiteral("Umsatzsteuer-\nbetrag"), false);
    // The rule lies on the last pixel of the 34-pixel band, just above the first row.
    p.drawLine(kLeft, y + kColumnTitles - 1, kRight, y + kColumnTitles - 1);
    return y + kColumnTitles;
}

void TRPOSSReport::PaintPage(QPainter& p, int page) const
{
    // Pages outside 1 to PageCount() draw nothing, and so does every page before Prepare has run.
    if (page < 1 || page > m_pages.size())
        return;
    // Saving and restoring leaves the caller's pen, font and transform as they were.
    p.save();
    p.fillRect(QRect(0, 0, PageWidth, PageHeight), Qt::white);
    PaintHeader(p, page);
    PaintColumnTitles(p, kTop + HeaderHeight(page));
    const TPage& pg = m_pages[page - 1];
    p.setFont(ReportFont(13, false));
    for (const TPlacedRow& placed : pg.Rows) {
        const TOSSReportRow& r = Rows[placed.Row];
        const int y = placed.Y;
        p.drawText(QRect(kIsoX, y, 105, kRow), Qt::AlignLeft | Qt::AlignVCenter, r.ISO);
        // A wide type goes on a second 16-pixel line under the row, 380 pixels wide, while the
        // other columns stay on the first line; this is why Prepare gives wide rows 32 pixels.
        if (placed.Wide)
            p.drawText(QRect(kTypeX, y + kRow, kWideTypeWidth, kRow), Qt::AlignLeft | Qt::AlignVCenter, r.VatType);
        else
            p.drawText(QRect(kTypeX, y, kTypeWidth, kRow), Qt::AlignLeft | Qt::AlignVCenter, r.VatType);
        p.drawText(QRect(kRateRight - 100, y, 100, kRow), Qt::AlignRight | Qt::AlignVCenter, Comma2(r.Tax));
        if (ShowStKey)
            p.drawText(QRect(kKeyRight - 90, y, 90, kRow), Qt::AlignRight | Qt::AlignVCenter, r.StKey);
        // Amounts are kept in cents; for example, 123456 cents are passed to the formatter as
        // 1234.56.
        p.drawText(QRect(kNetRight - 120, y, 120, kRow), Qt::AlignRight | Qt::AlignVCenter, Comma2(r.NetCents / 100.0));
        p.drawText(QRect(kTaxRight - 120, y, 120, kRow), Qt::AlignRight | Qt::AlignVCenter, Comma2(r.TaxCents / 100.0));
    }
    // Only the page Prepare put the total on has SummaryY set; on every other page it stays −1.
    if (pg.SummaryY >= 0) {
        const int y = pg.SummaryY;
        p.drawLine(kLeft, y + 2, kRight, y + 2);
        p.setFont(ReportFont(13, true));
        p.drawText(QRect(kNetRight - 320, y + 6, 180, kRow), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Summe / Total"));
        // The totals are printed as the caller formatted them, not summed from the rows.
        p.drawText(QRect(kNetRight - 130, y + 6, 130, kRow), Qt::AlignRight | Qt::AlignVCenter, TotalNet);
        p.drawText(QRect(kTaxRight - 130, y + 6, 130, kRow), Qt::AlignRight | Qt::AlignVCenter, TotalTax);
    }
    for (const TPlacedRow& placed : pg.UnfiledLines) {
        const TTextLine& line = m_unfiledLines[placed.Row];
        p.setFont(ReportFont(13, line.Bold));
        p.drawText(QRect(kLeft + line.Indent, placed.Y, kRight - kLeft - line.Indent, kRow),
                   Qt::AlignLeft | Qt::AlignVCenter, line.Text);
    }
    p.restore();
}

QImage TRPOSSReport::RenderPage(int page, double scale) const
{
    // A scale of 1.5 gives a 1191 × 1684 image (1684.5 truncated); the painter is scaled by the
    // same factor, so PaintPage still draws in page pixels.
    QImage image(QSize(int(PageWidth * scale), int(PageHeight * scale)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    PaintPage(p, page);
    return image;
}

bool TRPOSSReport::WritePdf(QIODevice& device, const QString& creator, const QString& title, QString* error) const
{
    if (!device.isWritable()) {
        if (error)
            *error = device.errorString();
        return false;
    }
    QPdfWriter writer(&device);
    // At 96 dpi with zero margins, the 794 × 1123 layout covers the A4 sheet starting from its
    // edge.
    writer.setResolution(96);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setCreator(creator);
    writer.setTitle(title);
    QPainter p;
    if (!p.begin(&writer)) {
        if (error)
            *error = QStringLiteral("Die PDF-Ausgabe konnte nicht begonnen werden.");
        return false;
    }
    for (int page = 1; page <= m_pages.size(); ++page) {
        // The writer starts with its first page open; each further page is opened before it is
        // painted.
        if (page > 1)
            writer.newPage();
        PaintPage(p, page);
    }
    if (!p.end()) {
        if (error)
            *error = QStringLiteral("Die PDF-Ausgabe konnte nicht abgeschlossen werden.");
        return false;
    }
    return true;
}
