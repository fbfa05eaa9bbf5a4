#pragma once
#include "app/SetupSave.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;
class TCachedTable;
class TOwnPosition;

// "Einstellungen zu den JTL Zahlungen": the general-ledger account for payments.
class TMDLJTLPaymentSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLJTLPaymentSetup(QWidget* parent = nullptr);
    void Init(const TOwnPosition& position);

protected:
    // Every close but a successful save puts the settings back.
    void done(int result) override;

private:
    void BBSaveClick();

    TSetupSave m_save;
    QLineEdit* ESachKontoZahlung = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;
};

// "Personenkonten EK": how suppliers become creditor accounts.
class TMDLSetupFibuPAPurchase : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLSetupFibuPAPurchase(QWidget* parent = nullptr);
    void Init(const TOwnPosition& position);

protected:
    void done(int result) override;

private:
    void RGDATEVPKEKTypClick();
    void BBSaveClick();

    TSetupSave m_save;

    QRadioButton* RGDATEVPKEKTypItem0 = nullptr;
    QRadioButton* RGDATEVPKEKTypItem1 = nullptr;
    QWidget* PKreditorPlus = nullptr;
    QWidget* PKreditorDefault = nullptr;
    QLineEdit* EKontoKreditorPlus = nullptr;
    QLineEdit* EKontoKreditorDefault = nullptr;
    QCheckBox* CBJTLKrediTakeOver = nullptr;
    QWidget* PDueDate = nullptr;
    QCheckBox* CBSetDueDate = nullptr;
    QSpinBox* SEDueDate = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;
};

// The two buttons at the foot of the setup dialogs.
void AddSaveAbortButtons(QDialog* dialog, QPushButton*& save, QPushButton*& abort);
// Leaving a set-up dialog without saving: the datasets' changes that were not
// written (a refused save keeps them) are dropped, so that the next opening
// shows, and writes, only what is stored.
void DiscardPendingChanges(const QList<TCachedTable*>& datasets);
