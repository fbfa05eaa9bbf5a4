#pragma once
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <array>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TEUCountrys;

// The default revenue ledgers: per VAT rate the ledger of domestic taxable and
// of EU taxable sales, the ledgers of tax-free EU and third-country sales, and
// one tab with the same matrix per foreign country with a VAT registration.
class TFRDATEVVK : public QWidget
{
    Q_OBJECT
public:
    explicit TFRDATEVVK(const TEUCountrys* countries, QWidget* parent = nullptr);

    bool ShowEUColumns = false;
    // Per country tab (index 0 the first country).
    QStringList CountryISO;

    void Init();
    void LoadFromSettings();
    void SaveToSettings(bool storeAccumulate);
    // Chart 0 SKR03, 1 SKR04.
    void SetChartDefaults(int chart);

private:
    void BuildCountryTabs();
    void MarkChanged();

    const TEUCountrys* m_countries;

    // Standard tab, columns 1 to 6: "keine USt.", two "ermässigte USt.", two
    // "volle USt.", "sonstige USt.".
    QDoubleSpinBox *EVUSt0, *EVUSt1a, *EVUSt1b, *EVUSt2a, *EVUSt2b, *EVUSt3;
    QLineEdit *EVD0, *EVD1a, *EVD1b, *EVD2a, *EVD2b, *EVD3;
    QLineEdit *EVEU0, *EVEU1a, *EVEU1b, *EVEU2a, *EVEU2b, *EVEU3;
    // Per country tab, in the order of CountryISO.
    QVector<std::array<QDoubleSpinBox*, 4>> CountryRateEdits;
    QVector<std::array<QLineEdit*, 4>> CountryLedgerEdits;
    QVector<std::array<QLineEdit*, 4>> CountryEULedgerEdits;
    QVector<QLineEdit*> CountryEUFreeEdits;
    QVector<QLineEdit*> CountryThirdEdits;

    QTabWidget* PCLedgers = nullptr;
    QLineEdit* EVEUStFrei = nullptr;
    QLineEdit* EVEDrittFrei = nullptr;
    QPushButton* BBSetSKR03 = nullptr;
    QPushButton* BBSetSKR04 = nullptr;
    QCheckBox* CBCheckUStID = nullptr;
    QCheckBox* CBKontenKumul = nullptr;
};
