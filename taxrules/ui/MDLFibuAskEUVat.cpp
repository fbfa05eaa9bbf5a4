/*
 * Dialog that collects the ledger accounts and tax keys for building the OSS account mapping. The
 * constructor lays out a matrix of rows (ship-from, destination, ledger, tax key, option) whose
 * row labels are read-only; InitDefaults fills the home country and the chart-0 accounts and hides
 * rows it does not ask for; the two preset buttons refill the ledger fields for chart 0 or 1.
 * Answers reads the fields into a TEUVatAnswers after the dialog has closed with mrOk from
 * "Änderungen durchführen".
 */
#include "taxrules/ui/MDLFibuAskEUVat.h"

#include "settings/DATEVVorlauf.h"
#include "settings/GloDATEV.h"
#include "settings/GlobalLocal.h"
#include "settings/KnowledgeBase.h"
#include "base/ModalResult.h"
#include "base/UrlOpener.h"
#include "taxrules/TaxLedgerMapping.h"

#include <QCheckBox>
#include "base/ui/DateEdit.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Gives each edit an object name so it can be found by name; every field of the matrix is made
// through here.
QLineEdit* Edit(QWidget* parent, const char* name, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// Same naming rule for the push buttons.
QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

}  // namespace

TMDLFibuAskEUVat::TMDLFibuAskEUVat(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLFibuAskEUVat"));
    setWindowTitle(QStringLiteral("Kontenzuordnung für OSS erstellen"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* rates = new QGroupBox(QStringLiteral("Welche EU-Umsatzsteuersätze sollen angelegt werden?"), this);
    auto* ratesLayout = new QVBoxLayout(rates);
    RBNormalVat = new QRadioButton(QStringLiteral("Nur der Normalsatz"), rates);
    RBNormalVat->setObjectName(QStringLiteral("RBNormalVat"));
    // Normal rate only unless the user picks the second option; Answers reports the choice as
    // AllRates.
    RBNormalVat->setChecked(true);
    RBAllVat = new QRadioButton(QStringLiteral("Normalsatz und die ermässigten Steuersätze"), rates);
    RBAllVat->setObjectName(QStringLiteral("RBAllVat"));
    ratesLayout->addWidget(RBNormalVat);
    ratesLayout->addWidget(RBAllVat);
    layout->addWidget(rates);

    auto* matrix = new QGroupBox(QStringLiteral("Matrix"), this);
    auto* grid = new QGridLayout(matrix);
    // Headings cover columns 0 to 3; the option column 4 (checkboxes, memo) has none.
    const QStringList headings{QStringLiteral("Ursprungsland"), QStringLiteral("Lieferland"),
                               QStringLiteral("Sachkonto"), QStringLiteral("Steuerschl.")};
    for (int c = 0; c < headings.size(); ++c)
        grid->addWidget(new QLabel(headings.at(c), matrix), 0, c);

    // One text shown in the first column of four warehouse rows, all of them read-only.
    const QString warehouses = QStringLiteral("PL,CZ,ES,FR,IT");
    EOwn_EU_Shippedfrom = Edit(matrix, "EOwn_EU_Shippedfrom", QStringLiteral("DE"));
    EOwn_EU_Target = Edit(matrix, "EOwn_EU_Target", QStringLiteral("EU"));
    EOwn_EU_Ledger = Edit(matrix, "EOwn_EU_Ledger", QStringLiteral("8320"));
    EOwn_EU_STKey = Edit(matrix, "EOwn_EU_STKey", QStringLiteral("240"));
    EEU_Own_Shippedfrom07 = Edit(matrix, "EEU_Own_Shippedfrom07", QStringLiteral("EU"));
    EEU_Own_Target07 = Edit(matrix, "EEU_Own_Target07", QStringLiteral("DE"));
    EEU_Own_LedgerXX = Edit(matrix, "EEU_Own_LedgerXX", QStringLiteral("8320"));
    EEU_Own_STKeyXX = Edit(matrix, "EEU_Own_STKeyXX", QStringLiteral("285"));
    EEU1_EU2_Shippedfrom = Edit(matrix, "EEU1_EU2_Shippedfrom", QStringLiteral("EU"));
    EEU1_EU2_Target = Edit(matrix, "EEU1_EU2_Target", QStringLiteral("EU"));
    EEU1_EU2_Ledger = Edit(matrix, "EEU1_EU2_Ledger", QStringLiteral("8320"));
    EEU1_EU2_STKey = Edit(matrix, "EEU1_EU2_STKey", QStringLiteral("241"));
    EPL_CZ_ES_FR_IT_1 = Edit(matrix, "EPL_CZ_ES_FR_IT_1", warehouses);
    EEU1_EU2_Target1 = Edit(matrix, "EEU1_EU2_Target1", QStringLiteral("Ins gleiche Land"));
    EEU1_EU1_Ledger = Edit(matrix, "EEU1_EU1_Ledger", QStringLiteral("8321"));
    EEU1_EU1_STKey = Edit(matrix, "EEU1_EU1_STKey", QStringLiteral("242"));
    // Its state reaches Answers as LedgerPlusOne.
    CBAddLedgerPlus1 = new QCheckBox(QStringLiteral("Für jedes Land Konto um 1 erhöhen"), matrix);
    CBAddLedgerPlus1->setObjectName(QStringLiteral("CBAddLedgerPlus1"));
    CBAddLedgerPlus1->setChecked(true);
    EEU1_EU1_LedgerB2B = Edit(matrix, "EEU1_EU1_LedgerB2B", QStringLiteral("8326"));
    EEU1_EU1_STKeyB2B = Edit(matrix, "EEU1_EU1_STKeyB2B", QStringLiteral("242"));
    CBAddLedgerPlusB2B = new QCheckBox(QStringLiteral("Für jedes Land Konto um 1 erhöhen"), matrix);
    CBAddLedgerPlusB2B->setObjectName(QStringLiteral("CBAddLedgerPlusB2B"));
    CBAddLedgerPlusB2B->setChecked(true);
    EPL_CZ_ES_FR_IT_2 = Edit(matrix, "EPL_CZ_ES_FR_IT_2", warehouses);
    EEU1_EU2_Target2 = Edit(matrix, "EEU1_EU2_Target2", QStringLiteral("Drittland"));
    EPLCZESFRIT_Dritt = Edit(matrix, "EPLCZESFRIT_Dritt", QStringLiteral("8120"));
    EPL_CZ_ES_FR_IT_3 = Edit(matrix, "EPL_CZ_ES_FR_IT_3", warehouses);
    EPLCZESFRIT_EU_B2B = Edit(matrix, "EPLCZESFRIT_EU_B2B", QStringLiteral("EU B2B"));
    EPLCZESFRIT_B2B = Edit(matrix, "EPLCZESFRIT_B2B", QStringLiteral("8125"));
    EPL_CZ_ES_FR_IT_4 = Edit(matrix, "EPL_CZ_ES_FR_IT_4", warehouses);
    MemoAmazonStorageB2BTo = new QPlainTextEdit(
        QStringLiteral("In die EU\nB2B ohne Ust-ID\nUst des Versandl."), matrix);
    MemoAmazonStorageB2BTo->setObjectName(QStringLiteral("MemoAmazonStorageB2BTo"));
    MemoAmazonStorageB2BTo->setMaximumHeight(60);
    // The label texts of the rows are not edited.
    for (QLineEdit* label : {EOwn_EU_Target, EEU_Own_Shippedfrom07, EEU1_EU2_Shippedfrom, EEU1_EU2_Target,
                             EEU1_EU2_Target1, EEU1_EU2_Target2, EPLCZESFRIT_EU_B2B, EPL_CZ_ES_FR_IT_1,
                             EPL_CZ_ES_FR_IT_2, EPL_CZ_ES_FR_IT_3, EPL_CZ_ES_FR_IT_4})
        label->setReadOnly(true);

    // row is captured by reference, so each call fills the next grid row; a null d or e leaves
    // that column empty.
    int row = 1;
    auto addRow = [&](QWidget* a, QWidget* b, QWidget* c, QWidget* d, QWidget* e = nullptr) {
        grid->addWidget(a, row, 0);
        grid->addWidget(b, row, 1);
        grid->addWidget(c, row, 2);
        if (d)
            grid->addWidget(d, row, 3);
        if (e)
            grid->addWidget(e, row, 4);
        ++row;
    };
    addRow(EOwn_EU_Shippedfrom, EOwn_EU_Target, EOwn_EU_Ledger, EOwn_EU_STKey);
    addRow(EEU_Own_Shippedfrom07, EEU_Own_Target07, EEU_Own_LedgerXX, EEU_Own_STKeyXX);
    addRow(EEU1_EU2_Shippedfrom, EEU1_EU2_Target, EEU1_EU2_Ledger, EEU1_EU2_STKey);
    addRow(EPL_CZ_ES_FR_IT_1, EEU1_EU2_Target1, EEU1_EU1_Ledger, EEU1_EU1_STKey, CBAddLedgerPlus1);
    // The B2B row has no country columns, so its fields are placed by hand under the first
    // warehouse row and row is advanced here.
    grid->addWidget(EEU1_EU1_LedgerB2B, row, 2);
    grid->addWidget(EEU1_EU1_STKeyB2B, row, 3);
    grid->addWidget(CBAddLedgerPlusB2B, row, 4);
    ++row;
    addRow(EPL_CZ_ES_FR_IT_2, EEU1_EU2_Target2, EPLCZESFRIT_Dritt, nullptr);
    addRow(EPL_CZ_ES_FR_IT_3, EPLCZESFRIT_EU_B2B, EPLCZESFRIT_B2B, nullptr, MemoAmazonStorageB2BTo);
    // Empty placeholder widgets take columns 1 and 2 of the last warehouse row.
    addRow(EPL_CZ_ES_FR_IT_4, new QWidget(matrix), new QWidget(matrix), nullptr);
    layout->addWidget(matrix);

    auto* presets = new QHBoxLayout();
    BBSetSKR03 = Button(this, "BBSetSKR03", QStringLiteral("SKR03"));
    BBSetSKR03->setToolTip(QStringLiteral("Konten vorbelegen SKR03"));
    BBSetSKR04 = Button(this, "BBSetSKR04", QStringLiteral("SKR04"));
    BBSetSKR04->setToolTip(QStringLiteral("Konten vorbelegen SKR04"));
    presets->addWidget(BBSetSKR03);
    presets->addWidget(BBSetSKR04);
    presets->addStretch(1);
    layout->addLayout(presets);

    auto* deadline = new QHBoxLayout();
    deadline->addWidget(new QLabel(QStringLiteral("Stichtag / OSS anmelden ab dem "), this));
    DEEDeadline = new TDateEdit(this);
    DEEDeadline->setObjectName(QStringLiteral("DEEDeadline"));
    DEEDeadline->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DEEDeadline->setCalendarPopup(true);
    deadline->addWidget(DEEDeadline);
    deadline->addStretch(1);
    layout->addLayout(deadline);

    auto* buttons = new QHBoxLayout();
    BBOSSHelp = Button(this, "BBOSSHelp", QStringLiteral("Benötigen Sie Hilfe ?"));
    BBSave = Button(this, "BBSave", QStringLiteral("Änderungen durchführen"));
    BBAbort = Button(this, "BBAbort", QStringLiteral("Änderungen nicht durchführen "));
    buttons->addWidget(BBOSSHelp);
    buttons->addStretch(1);
    buttons->addWidget(BBSave);
    buttons->addWidget(BBAbort);
    layout->addLayout(buttons);

    // Chart index 0 or 1; SetChartDefaults treats every value but 1 as chart 0.
    connect(BBSetSKR03, &QPushButton::clicked, this, [this] { SetChartDefaults(0); });
    connect(BBSetSKR04, &QPushButton::clicked, this, [this] { SetChartDefaults(1); });
    connect(BBSave, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BBAbort, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(BBOSSHelp, &QPushButton::clicked, this, &TMDLFibuAskEUVat::BBOSSHelpClick);
    // Focus starts on the tax key of the first row.
    EOwn_EU_STKey->setFocus();
}

// Fills only ledger fields; tax keys and countries stay as they are. The factor comes from
// AccountLengthFactor of the global settings' forerun attribute, with 0 passed when those settings
// or the forerun are absent. With factor 1 and chart 0: base 8320, warehouse ledger 8321, B2B
// ledger 8325, export 8120, B2B 8125. Offsets are added after scaling, so with a factor of 10 the
// warehouse ledger is 83201, not 83210.
void TMDLFibuAskEUVat::SetChartDefaults(int chart)
{
    const TGloDATEV* datev = GlobalLocal ? GlobalLocal->DATEV.get() : nullptr;
    const qint64 factor = AccountLengthFactor(datev && datev->Forerun ? datev->Forerun->VersionAttribute : 0);
    const qint64 base = (chart == 1 ? 4320 : 8320) * factor;
    const qint64 third = chart == 1 ? 4120 : 8120;
    const qint64 b2b = chart == 1 ? 4125 : 8125;
    EOwn_EU_Ledger->setText(QString::number(base));
    EEU_Own_LedgerXX->setText(QString::number(base));
    EEU1_EU1_Ledger->setText(QString::number(base + 1));
    EEU1_EU1_LedgerB2B->setText(QString::number(base + 5));
    EEU1_EU2_Ledger->setText(QString::number(base));
    EPLCZESFRIT_Dritt->setText(QString::number(third * factor));
    EPLCZESFRIT_B2B->setText(QString::number(b2b * factor));
}

// Meant to run before exec: puts home into the first row, applies chart 0, hides the fourth
// warehouse row and the B2B row with its memo, unchecks the B2B plus-one option and sets the
// deadline to a fixed start date.
void TMDLFibuAskEUVat::InitDefaults(const QString& home)
{
    EOwn_EU_Shippedfrom->setText(home);
    SetChartDefaults(0);
    // Hiding only affects display; the hidden widgets keep their texts and stay in the grid.
    for (QWidget* w : std::initializer_list<QWidget*>{EPL_CZ_ES_FR_IT_4, MemoAmazonStorageB2BTo, EEU1_EU1_LedgerB2B,
                                                      EEU1_EU1_STKeyB2B, CBAddLedgerPlusB2B})
        w->hide();
    CBAddLedgerPlusB2B->setChecked(false);
    DEEDeadline->setDate(QDate(2021, 7, 1));
}

// Opens the help page of the assistant under the service's base address.
void TMDLFibuAskEUVat::BBOSSHelpClick()
{
    OpenWebPage(ServiceBaseAddress() + QStringLiteral("/doku.php?id=fibu:oss:glledgerassistant"));
}

// Only the two country fields are trimmed; ledger and key texts are passed exactly as typed,
// blanks included. The read-only row labels are not read; the warehouse ledger comes from the
// same-country row and the EU-to-EU ledger from the third row.
TEUVatAnswers TMDLFibuAskEUVat::Answers() const
{
    TEUVatAnswers a;
    a.Start = DEEDeadline->date();
    a.AllRates = RBAllVat->isChecked();
    a.HomeCountry = EOwn_EU_Shippedfrom->text().trimmed();
    a.HomeLedger = EOwn_EU_Ledger->text();
    a.HomeKey = EOwn_EU_STKey->text();
    a.HomeTarget = EEU_Own_Target07->text().trimmed();
    a.ToHomeLedger = EEU_Own_LedgerXX->text();
    a.ToHomeKey = EEU_Own_STKeyXX->text();
    a.WarehouseLedger = EEU1_EU1_Ledger->text();
    a.WarehouseKey = EEU1_EU1_STKey->text();
    a.LedgerPlusOne = CBAddLedgerPlus1->isChecked();
    a.EUToEULedger = EEU1_EU2_Ledger->text();
    a.EUToEUKey = EEU1_EU2_STKey->text();
    a.ExportLedger = EPLCZESFRIT_Dritt->text();
    a.B2BLedger = EPLCZESFRIT_B2B->text();
    return a;
}
