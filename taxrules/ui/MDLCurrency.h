#pragma once
#include "taxrules/ConfigDBTaxLedgerServices.h"

#include <QDialog>
#include <QString>
#include <functional>

class QButtonGroup;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// "Währungsrechner": asks for the monthly exchange rate of a foreign currency.
// The user enters the rate in either direction; GetRate gives the factor for one
// unit of the foreign currency in the base currency. OK closes with mrOk,
// "Abbruch" with mrAbort.
class TMDLCurrency : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLCurrency(QWidget* parent = nullptr);

    // Month of the rate, foreign currency, direction last chosen (0 or 1), base currency.
    void Init(int monthIndex, const QString& foreignCurrency, int direction, const QString& baseCurrency);
    // The factor for one unit of the foreign currency: item 0 the value as
    // entered, item 1 its reciprocal to five decimals, no item 0.
    double GetRate() const;

    // The chosen item of RGCurrency (-1 none): the direction to store.
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ItemCount() const;
    QString ItemCaption(int index) const;

    // The ERP's default currency (from the ERP probe); "CHF" links to the Swiss rates.
    QString DefaultCurrency;

    // Pages of the monthly rates; the addresses before the paths are settings of ours.
    static QString GermanRatesAddress();
    static QString SwissRatesAddress();

private:
    void RGCurrencyClick();
    void BBBundesFinanzClick();
    void BBOKClick();
    void BBAbortClick();

    QButtonGroup* m_items = nullptr;
    QVBoxLayout* m_itemLayout = nullptr;
    QString m_foreign;    // A
    QString m_base;       // B
    QString m_separator;  // decimal separator shown in the items

    QFrame* PMain = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* LZeitraum = nullptr;
    QDoubleSpinBox* EVKurs = nullptr;
    QLabel* LWaehrung = nullptr;
    QLabel* LWaehrung2 = nullptr;
    QGroupBox* RGCurrency = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* BBBundesFinanz = nullptr;
    QPushButton* BBOK = nullptr;
    QPushButton* BBAbort = nullptr;
};

// The rate question answered with this dialog, for the exchange-rate services
// of a window (TConfigDBTaxLedgerServices::RateQuestion). defaultCurrency gives
// the ERP's default currency when the dialog is shown.
class TCurrencyDialogQuestion : public ICurrencyRateQuestion
{
public:
    explicit TCurrencyDialogQuestion(std::function<QString()> defaultCurrency = {});
    bool Ask(int monthIndex, const QString& currency, const QString& baseCurrency, int& direction,
             double& rate) override;

private:
    std::function<QString()> m_defaultCurrency;
};
