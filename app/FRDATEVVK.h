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
    void SaveToSettings();
    // The box "Konten mit gleichem Sachkonto und Steuerschlüssel kumulieren"; the
    // dialog keeps it with the setting, which the ledger-rule frame shows too.
    bool Accumulate() const;
    void SetAccumulate(bool accumulate);
    // Chart 0 SKR03, 1 SKR04.
    void SetChartDefaults(int chart);

private:
    void BuildCountryTabs();
    void MarkChanged();

    const TEUCountrys* m_countries;

    // Standard tab, columns 1 to 6: "keine USt.", two "ermässigte USt." (A and B),
    // two "volle USt." (A and B), "sonstige USt."; per column the rate
    // (EVUSt0 ... EVUSt3), the domestic ledger (EVD...) and the EU ledger (EVEU...).
    std::array<QDoubleSpinBox*, 6> StandardRates{};
    std::array<QLineEdit*, 6> StandardLedgers{};
    std::array<QLineEdit*, 6> StandardEULedgers{};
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
