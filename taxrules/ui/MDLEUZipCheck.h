#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TEUCountrys;

// "EU PLZ Check": tests a country code and postal code against the special VAT
// territories (Canary Islands, Livigno, Channel Islands) and EU membership today.
class TMDLEUZipCheck : public QDialog
{
    Q_OBJECT
public:
    // countries: the client's country tables (EU membership).
    explicit TMDLEUZipCheck(const TEUCountrys* countries, QWidget* parent = nullptr);

    // The modal result of "Schließen".
    static constexpr int mrClose = 11;

private:
    void SBCheckClick();
    void BitBtn1Click();

    const TEUCountrys* m_countries;

    QLineEdit* EISO = nullptr;
    QLineEdit* EZip = nullptr;
    QToolButton* SBCheck = nullptr;
    QLabel* LOutPut = nullptr;
    QPushButton* BitBtn1 = nullptr;
};
