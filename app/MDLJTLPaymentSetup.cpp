/*
 * Builds two modal set-up dialogs that edit the global JTL and DATEV settings in place, plus the
 * button row and dataset discard shared by the set-up dialogs. Init places each dialog and loads
 * its fields from GlobalLocal. A save first validates the input, then hands m_save a lambda that
 * restores the old values, writes the new values and asks m_save to store them. Only a successful
 * save closes with mrOk. Every other close goes through done, which calls m_save.Undo so that
 * whatever was kept is put back.
 */
#include "app/MDLJTLPaymentSetup.h"

#include "app/NumericKeyFilter.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/ModalResult.h"
#include "settings/Personenkonto.h"
#include "base/ui/ModalFormTypes.h"
#include "taxrules/CachedTable.h"
#include "base/ui/Divider.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

// The row is added only when the dialog already has a box layout, so call this after the dialog's
// layout and fields are built. Abort closes with mrCancel, which the dialogs' done overrides turn
// into an undo.
void AddSaveAbortButtons(QDialog* dialog, QPushButton*& save, QPushButton*& abort)
{
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    save = new QPushButton(QStringLiteral("Änderungen speichern"), dialog);
    save->setObjectName(QStringLiteral("BBSave"));
    abort = new QPushButton(QStringLiteral("Änderungen verwerfen"), dialog);
    abort->setObjectName(QStringLiteral("BBAbort"));
    row->addWidget(save);
    row->addWidget(abort);
    if (auto* box = qobject_cast<QBoxLayout*>(dialog->layout()))
        box->addLayout(row);
    QObject::connect(abort, &QPushButton::clicked, dialog, [dialog] { dialog->done(mrCancel); });
}

void DiscardPendingChanges(const QList<TCachedTable*>& datasets)
{
    // Null entries, inactive datasets and datasets with nothing pending are skipped.
    for (TCachedTable* dataset : datasets)
        if (dataset && dataset->Active() && dataset->HasPendingChanges())
            dataset->Close();
}


TMDLJTLPaymentSetup::TMDLJTLPaymentSetup(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLJTLPaymentSetup"));
    setWindowTitle(QStringLiteral("Einstellungen zu den JTL Zahlungen"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Divider(QStringLiteral("Sachkonten"), this));
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Zahlung"), this));
    ESachKontoZahlung = new QLineEdit(this);
    ESachKontoZahlung->setObjectName(QStringLiteral("ESachKontoZahlung"));
    TNumericKeyFilter::Install(ESachKontoZahlung);
    row->addWidget(ESachKontoZahlung);
    row->addStretch(1);
    layout->addLayout(row);
    // The stretch keeps the buttons at the foot of the dialog when it grows.
    layout->addStretch(1);
    AddSaveAbortButtons(this, BBSave, BBAbort);
    connect(BBSave, &QPushButton::clicked, this, &TMDLJTLPaymentSetup::BBSaveClick);
}

void TMDLJTLPaymentSetup::Init(const TOwnPosition& position)
{
    position.PlaceDialog(this);
    // Without JTL settings the field stays empty; a save then skips validation and simply closes
    // with mrOk.
    if (GlobalLocal && GlobalLocal->JTL)
        ESachKontoZahlung->setText(QString::number(GlobalLocal->JTL->PaymentLedger));
}

void TMDLJTLPaymentSetup::BBSaveClick()
{
    if (GlobalLocal && GlobalLocal->JTL) {
        const std::optional<qint64> ledger =
            ReadWholeNumberField(ESachKontoZahlung, QStringLiteral("Zahlung"), std::numeric_limits<qint32>::max());
        if (!ledger)
            return;
        const qint32 before = GlobalLocal->JTL->PaymentLedger;
        // Registered before the change, so an Undo from done restores the ledger read just now.
        m_save.Keep([before] {
            if (GlobalLocal && GlobalLocal->JTL)
                GlobalLocal->JTL->PaymentLedger = before;
        });
        GlobalLocal->JTL->PaymentLedger = qint32(*ledger);
        // A refused write was told by the settings object; the dialog stays open.
        if (!m_save.Save(true, true))
            return;
    }
    // Also reached when there are no JTL settings; nothing is stored in that case.
    done(mrOk);
}

void TMDLJTLPaymentSetup::done(int result)
{
    // Any result other than mrOk, such as the abort button's mrCancel, undoes what m_save kept.
    if (result != mrOk)
        m_save.Undo();
    QDialog::done(result);
}

TMDLSetupFibuPAPurchase::TMDLSetupFibuPAPurchase(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLSetupFibuPAPurchase"));
    setWindowTitle(QStringLiteral("Personenkonten EK"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Divider(QStringLiteral("Kreditorenkonto"), this));
    auto* group = new QGroupBox(QStringLiteral("JTL - DATEV Personenkonten Übersetzung"), this);
    group->setObjectName(QStringLiteral("RGDATEVPKEKTyp"));
    auto* rg = new QVBoxLayout(group);
    RGDATEVPKEKTypItem0 = new QRadioButton(QStringLiteral("auf 10000er Konten auffüllen"), group);
    RGDATEVPKEKTypItem0->setObjectName(QStringLiteral("RGDATEVPKEKTypItem0"));
    RGDATEVPKEKTypItem1 = new QRadioButton(QStringLiteral("Default Konto benutzen"), group);
    RGDATEVPKEKTypItem1->setObjectName(QStringLiteral("RGDATEVPKEKTypItem1"));
    rg->addWidget(RGDATEVPKEKTypItem0);
    rg->addWidget(RGDATEVPKEKTypItem1);
    layout->addWidget(group);

    PKreditorPlus = new QWidget(this);
    PKreditorPlus->setObjectName(QStringLiteral("PKreditorPlus"));
    auto* plus = new QHBoxLayout(PKreditorPlus);
    plus->addWidget(Divider(QStringLiteral("Personenkonto (Kreditoren-Nr)"), PKreditorPlus));
    plus->addWidget(new QLabel(QStringLiteral("JTL Kd-Nr +"), PKreditorPlus));
    EKontoKreditorPlus = new QLineEdit(PKreditorPlus);
    EKontoKreditorPlus->setObjectName(QStringLiteral("EKontoKreditorPlus"));
    TNumericKeyFilter::Install(EKontoKreditorPlus);
    plus->addWidget(EKontoKreditorPlus);
    plus->addWidget(new QLabel(QStringLiteral("= DATEV Konto Nr"), PKreditorPlus));
    layout->addWidget(PKreditorPlus);

    PKreditorDefault = new QWidget(this);
    PKreditorDefault->setObjectName(QStringLiteral("PKreditorDefault"));
    auto* def = new QHBoxLayout(PKreditorDefault);
    def->addWidget(Divider(QStringLiteral("Default Personenkonto (Kreditoren-Nr)"), PKreditorDefault));
    def->addWidget(new QLabel(QStringLiteral("DATEV Konto Nr"), PKreditorDefault));
    // Starts as "-" until Init fills it from the creditor settings.
    EKontoKreditorDefault = new QLineEdit(QStringLiteral("-"), PKreditorDefault);
    EKontoKreditorDefault->setObjectName(QStringLiteral("EKontoKreditorDefault"));
    def->addWidget(EKontoKreditorDefault);
    layout->addWidget(PKreditorDefault);

    CBJTLKrediTakeOver = new QCheckBox(QStringLiteral("Kreditorenkonten aus dem JTL-Kundenstamm übernehmen"), this);
    CBJTLKrediTakeOver->setObjectName(QStringLiteral("CBJTLKrediTakeOver"));
    layout->addWidget(CBJTLKrediTakeOver);
    PDueDate = new QGroupBox(QStringLiteral("Fälligkeit"), this);
    PDueDate->setObjectName(QStringLiteral("PDueDate"));
    auto* due = new QHBoxLayout(PDueDate);
    CBSetDueDate = new QCheckBox(QStringLiteral("Fälligkeit der Eingangsrechnung im Belegfeld2 setzen"), PDueDate);
    CBSetDueDate->setObjectName(QStringLiteral("CBSetDueDate"));
    SEDueDate = new QSpinBox(PDueDate);
    SEDueDate->setObjectName(QStringLiteral("SEDueDate"));
    // Due days range from 0 to 999.
    SEDueDate->setRange(0, 999);
    due->addWidget(CBSetDueDate);
    due->addWidget(new QLabel(QStringLiteral("Rechnungsdatum plus "), PDueDate));
    due->addWidget(SEDueDate);
    due->addWidget(new QLabel(QStringLiteral("Tage"), PDueDate));
    layout->addWidget(PDueDate);
    layout->addStretch(1);
    AddSaveAbortButtons(this, BBSave, BBAbort);
    // Connected to clicked, not toggled, so only user clicks and the explicit call in Init switch
    // the panels.
    connect(RGDATEVPKEKTypItem0, &QRadioButton::clicked, this, &TMDLSetupFibuPAPurchase::RGDATEVPKEKTypClick);
    connect(RGDATEVPKEKTypItem1, &QRadioButton::clicked, this, &TMDLSetupFibuPAPurchase::RGDATEVPKEKTypClick);
    connect(BBSave, &QPushButton::clicked, this, &TMDLSetupFibuPAPurchase::BBSaveClick);
}

void TMDLSetupFibuPAPurchase::Init(const TOwnPosition& position)
{
    position.PlaceDialog(this);
    // The due-date box is hidden on every Init, whatever the settings hold.
    PDueDate->hide();
    // Without creditor settings, no radio button is checked and both account panels stay visible.
    if (!GlobalLocal || !GlobalLocal->DATEV || !GlobalLocal->DATEV->Creditor)
        return;
    const TPersonenkonto& c = *GlobalLocal->DATEV->Creditor;
    (c.sub_ledger_account_type == 1 ? RGDATEVPKEKTypItem1 : RGDATEVPKEKTypItem0)->setChecked(true);
    EKontoKreditorPlus->setText(QString::number(c.customer_account_plus));
    EKontoKreditorDefault->setText(c.customer_account_default);
    CBJTLKrediTakeOver->setChecked(GlobalLocal->JTL && GlobalLocal->JTL->CrediTakeOver);
    CBSetDueDate->setChecked(c.due);
    SEDueDate->setValue(c.duedays);
    // RGDATEVPKEKTypClick marks the configuration as changed. The flag is put back afterwards so
    // that opening the dialog alone leaves ConfigChanged as it was.
    const bool changed = GlobalLocal->ConfigChanged;
    RGDATEVPKEKTypClick();
    GlobalLocal->ConfigChanged = changed;
}

void TMDLSetupFibuPAPurchase::RGDATEVPKEKTypClick()
{
    // With neither button checked, the panels keep their visibility, but the configuration is
    // still marked as changed.
    if (RGDATEVPKEKTypItem0->isChecked()) {
        PKreditorPlus->show();
        PKreditorDefault->hide();
    } else if (RGDATEVPKEKTypItem1->isChecked()) {
        PKreditorPlus->hide();
        PKreditorDefault->show();
    }
    if (GlobalLocal)
        GlobalLocal->ConfigChanged = true;
}

void TMDLSetupFibuPAPurchase::BBSaveClick()
{
    if (GlobalLocal && GlobalLocal->DATEV && GlobalLocal->DATEV->Creditor) {
        TPersonenkonto& c = *GlobalLocal->DATEV->Creditor;
        // Both fields are read before anything is changed, so an invalid entry in either one
        // leaves the settings untouched.
        const std::optional<qint64> plus = ReadWholeNumberField(EKontoKreditorPlus, QStringLiteral("JTL Kd-Nr +"),
                                                                std::numeric_limits<qint32>::max());
        if (!plus)
            return;
        const std::optional<QString> account = ReadAccountOrTemplateField(EKontoKreditorDefault, QStringLiteral("DATEV Konto Nr"));
        if (!account)
            return;
        // The whole creditor record and the take-over flag are copied by value into the undo
        // lambda.
        const TPersonenkonto creditor = c;
        const bool crediTakeOver = GlobalLocal->JTL && GlobalLocal->JTL->CrediTakeOver;
        m_save.Keep([creditor, crediTakeOver] {
            if (!GlobalLocal || !GlobalLocal->DATEV || !GlobalLocal->DATEV->Creditor)
                return;
            *GlobalLocal->DATEV->Creditor = creditor;
            if (GlobalLocal->JTL)
                GlobalLocal->JTL->CrediTakeOver = crediTakeOver;
        });
        // The type is written only when a button is checked; otherwise the stored type stays.
        if (RGDATEVPKEKTypItem0->isChecked() || RGDATEVPKEKTypItem1->isChecked())
            c.sub_ledger_account_type = RGDATEVPKEKTypItem1->isChecked() ? 1 : 0;
        c.customer_account_plus = *plus;
        c.customer_account_default = *account;
        // The field shows the account as the reader returned it.
        EKontoKreditorDefault->setText(*account);
        c.due = CBSetDueDate->isChecked();
        c.duedays = SEDueDate->value();
        if (GlobalLocal->JTL)
            GlobalLocal->JTL->CrediTakeOver = CBJTLKrediTakeOver->isChecked();
        // A refused store keeps the dialog open, and a later abort still restores the values
        // through the kept lambda.
        if (!m_save.Save(true, false))
            return;
    }
    done(mrOk);
}

void TMDLSetupFibuPAPurchase::done(int result)
{
    if (result != mrOk)
        m_save.Undo();
    QDialog::done(result);
}
