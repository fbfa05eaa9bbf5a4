/*
 * Shows an ERP overview grid as a read-only table, its first row as column titles and the rest as
 * cells, and colours the ledger columns by group, with empty account cells in red. Fill copies the
 * grid into the table and sizes it. The cell delegate then asks the dialog for CellColour for each
 * cell and, if that gives no colour, for ColumnColour. Both depend on VersionKey through
 * FirstLedgerColumn and IsPlainColumn, so VersionKey must be set before Fill, which also uses it
 * to place the legend.
 */
#include "app/MDLJTLFibu.h"

#include "erp/reader/COMJTL.h"
#include "settings/ui/ExcelGridOutput.h"
#include "base/ModalResult.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Normal ledgers, intra-EU deliveries without and with VAT id.
QColor LedgerGroupColour(int group)
{
    // Indexed by group 0 to 2 only; every caller here passes one of those, and any other value
    // reads past the array.
    static const QColor colours[] = {QColor(185, 192, 247), QColor(190, 244, 187), QColor(241, 242, 189)};
    return colours[group];
}


QLabel* Legend(QWidget* parent, const QString& text, const QColor& colour)
{
    auto* l = new QLabel(text, parent);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, colour);
    l->setPalette(p);
    l->setMargin(4);
    return l;
}

// Paints the missing ledger accounts red and the ledger columns in the colours of the legend.
class TLedgerCellDelegate : public QStyledItemDelegate
{
public:
    TLedgerCellDelegate(const TMDLJTLFibu* dialog, QObject* parent) : QStyledItemDelegate(parent), m_dialog(dialog) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The table has no title row, but CellColour counts rows as the ERP grid does, with row 0
        // as the titles. Table row 0 is therefore asked for as row 1, and CellColour maps it back.
        QColor colour = m_dialog->CellColour(index.row() + 1, index.column());
        if (!colour.isValid())
            colour = m_dialog->ColumnColour(index.column());
        // The colour is filled before the base paint, so the text is drawn over it.
        if (colour.isValid())
            painter->fillRect(option.rect, colour);
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    // Not owned: the dialog owns the table, and the table owns this delegate.
    const TMDLJTLFibu* m_dialog;
};

}  // namespace

TMDLJTLFibu::TMDLJTLFibu(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLJTLFibu"));
    setWindowTitle(QStringLiteral("JTL Fibu Übersicht"));
    setModal(true);
    resize(1200, 600);
    auto* layout = new QVBoxLayout(this);
    PLegend = new QWidget(this);
    PLegend->setObjectName(QStringLiteral("PLegend"));
    auto* legend = new QHBoxLayout(PLegend);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->addWidget(Legend(PLegend, QStringLiteral("Normales Konto"), LedgerGroupColour(0)));
    legend->addWidget(Legend(PLegend, QStringLiteral("Konto IGL ohne UStID"), LedgerGroupColour(1)));
    legend->addWidget(Legend(PLegend, QStringLiteral("Konto IGL mit UStID"), LedgerGroupColour(2)));
    legend->addStretch(1);
    layout->addWidget(PLegend);
    SGJTLFibu = new QTableWidget(2, 12, this);
    SGJTLFibu->setObjectName(QStringLiteral("SGJTLFibu"));
    SGJTLFibu->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGJTLFibu->verticalHeader()->hide();
    SGJTLFibu->setItemDelegate(new TLedgerCellDelegate(this, SGJTLFibu));
    layout->addWidget(SGJTLFibu, 1);
    auto* bottom = new QHBoxLayout();
    BBClose = new QPushButton(QStringLiteral("&Schließen"), this);
    BBClose->setObjectName(QStringLiteral("BBClose"));
    bottom->addWidget(Legend(this, QStringLiteral("fehlende Sachkonten"), Qt::red));
    SBJTLOverviewExcelExport = new QToolButton(this);
    SBJTLOverviewExcelExport->setObjectName(QStringLiteral("SBJTLOverviewExcelExport"));
    SBJTLOverviewExcelExport->setText(QStringLiteral("Excel Export"));
    SBJTLOverviewExcelExport->hide();
    bottom->addWidget(SBJTLOverviewExcelExport);
    bottom->addStretch(1);
    bottom->addWidget(BBClose);
    layout->addLayout(bottom);
    connect(BBClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(SBJTLOverviewExcelExport, &QToolButton::clicked, this, [this] {
        ExportGridToExcel(SGJTLFibu, true, false, QString(), QString(), QString(), nullptr, 1, 2, false);
    });
}

void TMDLJTLFibu::Fill(const TERPGrid& grid, int offset)
{
    SGJTLFibu->clear();
    SGJTLFibu->setColumnCount(grid.ColCount());
    // Rows holds the title row plus the data rows, so the table gets one row less; an empty grid
    // gives zero rows rather than -1.
    SGJTLFibu->setRowCount(qMax(0, int(grid.Rows.size()) - 1));
    if (!grid.Rows.isEmpty())
        SGJTLFibu->setHorizontalHeaderLabels(grid.Rows.first());
    // A row shorter than ColCount gives empty cells through value(), and those cells are painted
    // red in an account column.
    for (int r = 1; r < grid.Rows.size(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            SGJTLFibu->setItem(r - 1, c, new QTableWidgetItem(grid.Rows.at(r).value(c)));
    // One line per row; no column narrower than its title.
    SGJTLFibu->setWordWrap(false);
    SGJTLFibu->verticalHeader()->setDefaultSectionSize(SGJTLFibu->fontMetrics().height() + 6);
    for (int c = 0; c < grid.ColCount(); ++c)
        if (grid.ColWidths.at(c) > 0)
            SGJTLFibu->setColumnWidth(c, qMax(grid.ColWidths.at(c), SGJTLFibu->horizontalHeader()->sectionSizeHint(c)));
    // The legend stands above the first ledger names, wherever the widened columns put them.
    const int firstName = FirstLedgerColumn() - 1;
    // This is the name column of the first group, e.g. column 7 when FirstLedgerColumn is 8. The
    // legend moves to that column's left edge plus the frame, but never left of the caller's
    // offset; a table too narrow to have that column leaves the offset as passed.
    if (firstName < SGJTLFibu->columnCount())
        offset = qMax(offset, SGJTLFibu->horizontalHeader()->sectionPosition(firstName) + SGJTLFibu->frameWidth());
    PLegend->setContentsMargins(offset, 0, 0, 0);
}

int TMDLJTLFibu::FirstLedgerColumn() const
{
    // Each newer version adds one leading column, so the first account column moves from 7 to 8 to
    // 9.
    if (VersionKey < kERPVersionCompanyTaxZones)
        return 7;
    return VersionKey < kERPVersionShipFromCountry ? 8 : 9;
}

bool TMDLJTLFibu::IsPlainColumn(int column) const
{
    // Non-plain columns are the account columns first, first + 2 and first + 4, plus every column
    // past them: here 7, 9, 11 and 12 onwards.
    if (VersionKey < kERPVersionCompanyTaxZones)
        return !(column == 7 || column == 9 || column == 11 || column >= 12);
    if (VersionKey < kERPVersionShipFromCountry)
        return !(column == 8 || column == 10 || column >= 12);
    return !(column == 9 || column == 11 || column >= 13);
}

QColor TMDLJTLFibu::CellColour(int row, int column) const
{
    // Row 0 is the title row and is never coloured. In an account column, a missing or empty cell
    // is red; for example, row 3 reads table row 2.
    if (row == 0 || IsPlainColumn(column))
        return QColor();
    const QTableWidgetItem* item = SGJTLFibu->item(row - 1, column);
    return item && !item->text().isEmpty() ? QColor() : QColor(Qt::red);
}

QColor TMDLJTLFibu::ColumnColour(int column) const
{
    // The first ledger column; each group is a ledger name and its account.
    const int first = FirstLedgerColumn();
    // Each group pairs its account with the name column before it: with first = 7, the three
    // colours go to columns 6–7, 8–9 and 10–11.
    for (int group = 0; group < 3; ++group) {
        const int account = first + 2 * group;
        if (column == account || column == account - 1)
            return LedgerGroupColour(group);
    }
    return QColor();
}
