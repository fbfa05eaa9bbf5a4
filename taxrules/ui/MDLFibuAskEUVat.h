#pragma once
#include <QDate>
#include <QDialog>
#include <QString>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// What the user answered in the OSS assistant: the start of the new rules, the
// countries and the ledger/tax-key pairs of each kind of delivery.
struct TEUVatAnswers
{
    QDate Start;
    bool AllRates = false;
    // Own country -> other EU countries.
    QString HomeCountry;
    QString HomeLedger;
    QString HomeKey;
    // Other EU countries -> own country.
    QString HomeTarget;
    QString ToHomeLedger;
    QString ToHomeKey;
    // Inside one warehouse country; with LedgerPlusOne each country counts one up.
    QString WarehouseLedger;
    QString WarehouseKey;
    bool LedgerPlusOne = false;
    // Warehouse country -> another EU country.
    QString EUToEULedger;
    QString EUToEUKey;
    // Out of the warehouse countries: exports and B2B sales.
    QString ExportLedger;
    QString B2BLedger;
};

// "Kontenzuordnung für OSS erstellen": the questions of the OSS assistant.
// The dialog only collects and presets values; the opener takes Answers()
// after the user confirmed.
class TMDLFibuAskEUVat : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLFibuAskEUVat(QWidget* parent = nullptr);

    // Presets before the dialog is shown; home is the home country.
    void InitDefaults(const QString& home);
    // Account presets: 0 SKR03, 1 SKR04, scaled by the account-length setting.
    void SetChartDefaults(int chart);
    TEUVatAnswers Answers() const;

private:
    void BBOSSHelpClick();

    QRadioButton* RBNormalVat = nullptr;
    QRadioButton* RBAllVat = nullptr;
    QLineEdit* EOwn_EU_Shippedfrom = nullptr;
    QLineEdit* EOwn_EU_Target = nullptr;
    QLineEdit* EOwn_EU_Ledger = nullptr;
    QLineEdit* EOwn_EU_STKey = nullptr;
    QLineEdit* EEU_Own_Shippedfrom07 = nullptr;
    QLineEdit* EEU_Own_Target07 = nullptr;
    QLineEdit* EEU_Own_LedgerXX = nullptr;
    QLineEdit* EEU_Own_STKeyXX = nullptr;
    QLineEdit* EEU1_EU1_Ledger = nullptr;
    QLineEdit* EEU1_EU1_STKey = nullptr;
    QLineEdit* EEU1_EU1_LedgerB2B = nullptr;
    QLineEdit* EEU1_EU1_STKeyB2B = nullptr;
    QLineEdit* EEU1_EU2_Shippedfrom = nullptr;
    QLineEdit* EEU1_EU2_Target = nullptr;
    QLineEdit* EEU1_EU2_Target1 = nullptr;
    QLineEdit* EEU1_EU2_Target2 = nullptr;
    QLineEdit* EEU1_EU2_Ledger = nullptr;
    QLineEdit* EEU1_EU2_STKey = nullptr;
    QLineEdit* EPL_CZ_ES_FR_IT_1 = nullptr;
    QLineEdit* EPL_CZ_ES_FR_IT_2 = nullptr;
    QLineEdit* EPL_CZ_ES_FR_IT_3 = nullptr;
    QLineEdit* EPL_CZ_ES_FR_IT_4 = nullptr;
    QLineEdit* EPLCZESFRIT_EU_B2B = nullptr;
    QLineEdit* EPLCZESFRIT_B2B = nullptr;
    QLineEdit* EPLCZESFRIT_Dritt = nullptr;
    QPlainTextEdit* MemoAmazonStorageB2BTo = nullptr;
    QCheckBox* CBAddLedgerPlus1 = nullptr;
    QCheckBox* CBAddLedgerPlusB2B = nullptr;
    QPushButton* BBSetSKR03 = nullptr;
    QPushButton* BBSetSKR04 = nullptr;
    QDateEdit* DEEDeadline = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;
    QPushButton* BBOSSHelp = nullptr;
};
