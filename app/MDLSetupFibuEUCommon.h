#pragma once
#include "app/SetupSave.h"
#include <QDialog>
#include <memory>

class QCheckBox;
class QPushButton;
class QTableView;
class QToolBar;
class QWidget;
class TConfigDBTaxLedger;
class TDBNavigator;
class TEUCountrys;
class TOwnPosition;

// The countries with a VAT registration, the EU countries with their delivery
// thresholds, the exchange rates of foreign currencies and the options of
// currency conversion and VAT identification numbers.
class TFRDATEVEU : public QWidget
{
    Q_OBJECT
public:
    TFRDATEVEU(TConfigDBTaxLedger* module, TEUCountrys* countries, QWidget* parent = nullptr);
    ~TFRDATEVEU() override;

    void InitFrame(const QString& defaultCurrency);
    void LoadFromSettings();
    void SaveToSettings();

private:
    TConfigDBTaxLedger* m_module;
    TEUCountrys* m_countries;

    QWidget* GBWriteVatID = nullptr;
    QCheckBox* CBEUCountryCodes = nullptr;
    QWidget* GBOwnVatIDs = nullptr;
    TDBNavigator* DBNOwnCountries = nullptr;
    QTableView* DBGOwnCountries = nullptr;
    // The countries with an own VAT id: navigator, legend, grid and note.
    QWidget* PForeignCountries = nullptr;
    TDBNavigator* DBNForeignCountries = nullptr;
    QTableView* DBGForeignCountries = nullptr;
    QWidget* GBEUCountries = nullptr;
    TDBNavigator* DBNEUCountries = nullptr;
    QTableView* DBGEUCountries = nullptr;
    QWidget* GBWaehrungen = nullptr;
    QToolBar* DBNCurrency = nullptr;
    QCheckBox* CBDATEVFremdwaehrung = nullptr;
    QCheckBox* CBOrderCurValue = nullptr;
    QTableView* DBGCurrency = nullptr;
};

// "EU-Länder / Fremdwährungen".
class TMDLSetupFibuEUCommon : public QDialog
{
    Q_OBJECT
public:
    TMDLSetupFibuEUCommon(TConfigDBTaxLedger* module, TEUCountrys* countries, QWidget* parent = nullptr);

    void Init(const TOwnPosition& position);

protected:
    void done(int result) override;

private:
    void BBSaveClick();
    QList<TCachedTable*> Datasets() const;

    TConfigDBTaxLedger* m_module;
    TEUCountrys* m_countries;
    TSetupSave m_save;
    bool m_saved = false;

    TFRDATEVEU* FRDATEVEU1 = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;
    QPushButton* BBBelegExportHelp4 = nullptr;
    QPushButton* BBEUCheck = nullptr;
};
