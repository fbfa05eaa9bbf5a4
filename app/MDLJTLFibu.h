#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;
struct TERPGrid;

// "JTL Fibu Übersicht": how the ERP's tax zones, classes and rates map to
// ledger accounts; missing ledger accounts are red.
class TMDLJTLFibu : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLJTLFibu(QWidget* parent = nullptr);

    // The ERP version key that decides which columns hold ledger accounts.
    QString VersionKey;

    // Fills the grid from the ERP reader's overview and moves the legend by the
    // width of the leading columns.
    void Fill(const TERPGrid& grid, int offset);
    // Whether a column holds no ledger accounts.
    bool IsPlainColumn(int column) const;
    // The colour a cell is drawn with; invalid: the default.
    QColor CellColour(int row, int column) const;
    // The legend colour of a column of ledger names and accounts; invalid for the others.
    QColor ColumnColour(int column) const;
    // The first column of ledger accounts, by the ERP version.
    int FirstLedgerColumn() const;

private:
    QWidget* PLegend = nullptr;
    QTableWidget* SGJTLFibu = nullptr;
    QPushButton* BBClose = nullptr;
    QToolButton* SBJTLOverviewExcelExport = nullptr;
};
