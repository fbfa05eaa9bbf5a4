/*
 * Shows a report one page at a time as an image in a scroll area, and prints all its pages. The
 * dialog keeps only a reference to the report, so the report must outlive it. Rendering and
 * painting are left to the report's RenderPage and PaintPage. The constructor shows page 1, and
 * the page buttons step through ShowPage, which keeps the page in range.
 */
#include "oss/ui/OSSReportPreview.h"

#include "oss/RPOSSReport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TOSSReportPreview::TOSSReportPreview(const TRPOSSReport& report, QWidget* parent)
    : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("OSSReportPreview"));
    setWindowTitle(QStringLiteral("OSS Report"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    BBPrior = new QPushButton(QStringLiteral("Vorherige Seite"), this);
    BBPrior->setObjectName(QStringLiteral("BBPrior"));
    BBNext = new QPushButton(QStringLiteral("Nächste Seite"), this);
    BBNext->setObjectName(QStringLiteral("BBNext"));
    LPage = new QLabel(this);
    LPage->setObjectName(QStringLiteral("LPage"));
    BBPrint = new QPushButton(QStringLiteral("Drucken"), this);
    BBPrint->setObjectName(QStringLiteral("BBPrint"));
    BBClose = new QPushButton(QStringLiteral("Schließen"), this);
    BBClose->setObjectName(QStringLiteral("BBClose"));
    bar->addWidget(BBPrior);
    bar->addWidget(BBNext);
    bar->addWidget(LPage);
    bar->addStretch();
    bar->addWidget(BBPrint);
    bar->addWidget(BBClose);
    layout->addLayout(bar);
    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    PageImage = new QLabel;
    PageImage->setObjectName(QStringLiteral("PageImage"));
    m_scroll->setWidget(PageImage);
    m_scroll->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_scroll);
    connect(BBPrior, &QPushButton::clicked, this, [this] { ShowPage(m_page - 1); });
    connect(BBNext, &QPushButton::clicked, this, [this] { ShowPage(m_page + 1); });
    connect(BBPrint, &QPushButton::clicked, this, &TOSSReportPreview::Print);
    connect(BBClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(900, 800);
    ShowPage(1);
}

void TOSSReportPreview::ShowPage(int page)
{
    const int count = qMax(1, m_report.PageCount());
    // The page is clamped to 1 through count, and count is at least 1. A request for page 5 of 3
    // shows page 3 and disables "Nächste Seite", and a report without pages is still asked for
    // page 1.
    m_page = qBound(1, page, count);
    const QImage image = m_report.RenderPage(m_page, 1.0);
    PageImage->setPixmap(QPixmap::fromImage(image));
    // The label takes the image's size so the scroll area can scroll over the whole page.
    PageImage->resize(image.size());
    LPage->setText(QStringLiteral("Seite %1 von %2").arg(m_page).arg(count));
    BBPrior->setEnabled(m_page > 1);
    BBNext->setEnabled(m_page < count);
}

// Cancelling the print dialog prints nothing. One painter draws every page, with newPage before
// each page but the first, and the job ends when the painter goes out of scope. Unlike ShowPage, a
// report with no pages prints none.
void TOSSReportPreview::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter p(&printer);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Scales the report's PageWidth to the printable width of A4 at the printer's resolution; the
    // same factor applies vertically.
    const double scale = double(page.width()) / TRPOSSReport::PageWidth;
    p.scale(scale, scale);
    for (int n = 1; n <= m_report.PageCount(); ++n) {
        if (n > 1)
            printer.newPage();
        m_report.PaintPage(p, n);
    }
}
