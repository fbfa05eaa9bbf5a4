#include "app/GLAccountsDialog.h"

#include "app/FRDATEVLedger.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/NumericKeyFilter.h"
#include "base/ModalResult.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/QuantitativeThresholdValues.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/DBConfig.h"
#include "taxrules/TaxLedger.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// The settings the general-ledger dialogs copy their controls into, and the way
// back to them.
std::function<void()> LedgerSettingsRestore()
{
    if (!GlobalLocal || !GlobalLocal->DATEV || !GlobalLocal->JTL)
        return [] {};
    const TGloDATEV& d = *GlobalLocal->DATEV;
    const TGloJTL& j = *GlobalLocal->JTL;
    std::optional<TQuantitativeThresholdValues> thresholds;
    if (d.Thresholds)
        thresholds = *d.Thresholds;
    return [sales = d.Sales, purchase = d.Purchase, deposits = d.Deposits, accumulate = d.LedgerAccumulate,
            thresholds, checkPrio = j.LedgerCheckPrio, orderLedger = j.OrderLedger,
            fromArticle = j.OrderLedgerFromArt, fromOrder = j.OrderLedgerFromOrder, taxKey = j.TaxKeyOutOfJTL] {
        if (!GlobalLocal || !GlobalLocal->DATEV || !GlobalLocal->JTL)
            return;
        TGloDATEV& d = *GlobalLocal->DATEV;
        d.Sales = sales;
        d.Purchase = purchase;
        d.Deposits = deposits;
        d.LedgerAccumulate = accumulate;
        if (thresholds && d.Thresholds)
            *d.Thresholds = *thresholds;
        TGloJTL& j = *GlobalLocal->JTL;
        j.LedgerCheckPrio = checkPrio;
        j.OrderLedger = orderLedger;
        j.OrderLedgerFromArt = fromArticle;
        j.OrderLedgerFromOrder = fromOrder;
        j.TaxKeyOutOfJTL = taxKey;
    };
}

}  // namespace

TGLAccountsDialog::TGLAccountsDialog(TConfigDBTaxLedger* module, TEUCountrys* countries, const QString& name,
                                     const QString& title, const QString& pagesName, QWidget* parent)
    : QDialog(parent), m_module(module), m_countries(countries)
{
    setObjectName(name);
    setWindowTitle(title);
    setModal(true);
    auto* main = new QVBoxLayout(this);
    auto* body = new QHBoxLayout();
    ECGLLedgerImageMenu = new QListWidget(this);
    ECGLLedgerImageMenu->setObjectName(QStringLiteral("ECGLLedgerImageMenu"));
    ECGLLedgerImageMenu->setFixedWidth(190);
    body->addWidget(ECGLLedgerImageMenu);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(pagesName);
    body->addWidget(m_pages, 1);
    main->addLayout(body, 1);
    connect(ECGLLedgerImageMenu, &QListWidget::currentRowChanged, this,
            [this](int row) { ECGLLedgerImageMenuClick(row); });
}

TGLAccountsDialog::~TGLAccountsDialog()
{
    ReleaseLedgerFrame();
}

QWidget* TGLAccountsDialog::AddPage(const QString& name)
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(name);
    m_pages->addWidget(page);
    return page;
}

QToolButton* TGLAccountsDialog::NewLedgerMappingButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("SBNewLedgerMapping"));
    button->setText(QStringLiteral("zur neuen Kontenzuordnung wechseln"));
    return button;
}

void TGLAccountsDialog::AddFootButtons()
{
    AddSaveAbortButtons(this, BBSave, BBAbort);
}

void TGLAccountsDialog::ECGLLedgerImageMenuClick(int item)
{
    m_pages->setCurrentIndex(item >= 0 && item < m_pages->count() ? item : 0);
}

bool TGLAccountsDialog::SwitchToLedgerMapping(bool hasSimpleCostRows, const std::function<void()>& build)
{
    if (!ConfirmNewLedgerMapping(hasSimpleCostRows, m_module->DBConfig))
        return false;
    build();
    ApplyRules();
    return true;
}

bool TGLAccountsDialog::ApplyRules(const QList<TCachedTable*>& further)
{
    if (m_module->ApplyTables(further))
        return true;
    m_module->DBConfig->ShowWriteFailure(m_module->LastError());
    return false;
}

bool TGLAccountsDialog::SaveSettings(const std::function<void()>& store)
{
    if (!GlobalLocal) {
        store();
        return true;
    }
    m_save.Keep(LedgerSettingsRestore());
    store();
    return m_save.Save(true, true);
}

void TGLAccountsDialog::AcceptSaved()
{
    m_saved = true;
    done(mrOk);
}

void TGLAccountsDialog::LeaveUnsaved()
{
    DiscardPendingChanges({m_module->TaxLedger ? m_module->TaxLedger->QUTaxLedger.get() : nullptr,
                           m_module->QUTaxLedgerSimple.get(), m_module->QUTaxLedgerPur.get(),
                           m_module->QUArtPrice.get(), m_module->QUTaxCurrency.get(), m_module->QUVatIds.get(),
                           m_module->QUTaxAddLedger.get(), m_module->QUTaxCommingling.get()});
}

void TGLAccountsDialog::done(int result)
{
    // Whatever was applied is committed, also after "Änderungen verwerfen";
    // what was not (a refused save) is dropped.
    if (result != mrOk && !m_saved) {
        LeaveUnsaved();
        m_save.Undo();
    }
    ReleaseLedgerFrame();
    m_module->DBConfig->Close();
    QDialog::done(result);
}

void TGLAccountsDialog::ReleaseLedgerFrame()
{
    if (m_ledgerFrame)
        m_ledgerFrame->Release();
    m_ledgerFrame = nullptr;
}

QDoubleSpinBox* NewRateEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QDoubleSpinBox(parent);
    edit->setObjectName(name);
    edit->setDecimals(1);
    edit->setRange(0.0, 100.0);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setLocale(QLocale(QLocale::German, QLocale::Germany));
    return edit;
}

QLineEdit* NewLedgerEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    TNumericKeyFilter::Install(edit);
    return edit;
}
