#pragma once
#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class TFRAboutBellwyn;
class TMemTable;
class TMemTableModel;

// What the about dialog shows of the ERP and the configuration database.
struct TAboutInfo {
    // The ERP's version text from the ERP probe.
    QString ERPVersionText;
    // The SQL Server's version text kept by the last connection check.
    QString SQLVersionText;
    // The file of the configuration database.
    QString ConfigDBPath;
    // The ERP's active companies (the ERP reader's company list, a table named
    // "TACompanys" with Nr, Name, USTID, WWW, Belege, LastBill). Called once
    // while the dialog is created; may be empty (no ERP reader available) or
    // return null when the ERP cannot be reached.
    std::function<std::unique_ptr<TMemTable>()> GetCompany;
};

// The information dialog "Programm-Infos": the firm behind this edition, the
// ERP version, the configuration database, the operating system, the SQL
// Server and the ERP's companies. It changes nothing.
class TMDLAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLAbout(const TAboutInfo& info, QWidget* parent = nullptr);
    ~TMDLAbout() override;

    // An empty company table with the fields the dialog shows.
    static std::unique_ptr<TMemTable> NewCompanyTable();

    TMemTable* Companies() const { return m_companies.get(); }

private:
    void FormCreate(const TAboutInfo& info);
    std::unique_ptr<TMemTable> m_companies;
    std::unique_ptr<TMemTableModel> m_companyModel;

    TFRAboutBellwyn* FRAboutBellwyn1 = nullptr;
    QTabWidget* PCMain = nullptr;
    QLabel* LJTLText = nullptr;
    QLabel* LConfigDB = nullptr;
    QLabel* LVersion2 = nullptr;
    QLabel* LVersionText = nullptr;
    QLabel* LSQLVersion = nullptr;
    QTableView* DBGCompanys = nullptr;
    QPushButton* BBClose = nullptr;
};
