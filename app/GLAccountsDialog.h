#pragma once
#include "app/SetupSave.h"

#include <QDialog>
#include <QList>

#include <functional>

class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TCachedTable;
class TConfigDBTaxLedger;
class TEUCountrys;
class TFRDATEVLedger;
class TMemTable;

// What the two general-ledger dialogs, "Sachkonten Einstellungen" (sales) and
// "Sachkonten EK" (purchases), share: the page menu on the left over a stack of
// pages, the one-way switch to the ledger-mapping rules, the buttons at the foot,
// the save of the rule tables and the settings, and a close that drops what was
// not saved and lets the ledger-rule frame go.
class TGLAccountsDialog : public QDialog
{
    Q_OBJECT
public:
    ~TGLAccountsDialog() override;

    // Shows the page of a menu item: the pages in the order they were added;
    // an item without a page of its own shows the first page.
    void ECGLLedgerImageMenuClick(int item);

protected:
    // pagesName: the object name of the page stack.
    TGLAccountsDialog(TConfigDBTaxLedger* module, TEUCountrys* countries, const QString& name, const QString& title,
                      const QString& pagesName, QWidget* parent);

    // A new page at the end of the stack.
    QWidget* AddPage(const QString& name);
    // The button "zur neuen Kontenzuordnung wechseln".
    static QToolButton* NewLedgerMappingButton(QWidget* parent);
    // "Änderungen speichern" and "Änderungen verwerfen" at the foot; called once
    // the pages are built, so that they come last in the tab order.
    void AddFootButtons();
    // The ledger-rule frame of the dialog: released when the dialog closes or
    // goes, whichever comes first.
    void SetLedgerFrame(TFRDATEVLedger* frame) { m_ledgerFrame = frame; }

    // The one-way switch to the ledger-mapping rules: asked first (refused while
    // simple additional-cost rows exist); then build makes the default rules,
    // which are applied at once (a refusal is told) and stay, also when the
    // dialog is left without saving. False when not switched.
    bool SwitchToLedgerMapping(bool hasSimpleCostRows, const std::function<void()>& build);
    // Applies the rule tables and the further ones together. When the
    // configuration database refuses them, the user is told and false comes back;
    // every dataset keeps its edits.
    bool ApplyRules(const QList<TCachedTable*>& further = {});
    // After the rules were applied: store copies the controls into the settings,
    // and both settings files are written. When a file refuses the write (the
    // user was told), false comes back and the dialog stays open with its edits;
    // a close without a successful save then puts the settings back as they were
    // before the first attempt.
    bool SaveSettings(const std::function<void()>& store);
    // Closes the dialog as saved.
    void AcceptSaved();
    // At the opening, before the rules are read: the rules in the configuration
    // database and the memory tables the dialog edits in place are noted, and a
    // close without a save puts them back as they are now.
    void KeepForUndo(const QList<TMemTable*>& tables);
    // A close without a save: what the rules' datasets did not write is
    // dropped. Called by done before the database is closed.
    virtual void LeaveUnsaved();
    // The rules' datasets of the module.
    QList<TCachedTable*> RuleDatasets() const;

    void done(int result) override;

    TConfigDBTaxLedger* m_module;
    TEUCountrys* m_countries;
    QListWidget* ECGLLedgerImageMenu = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;

private:
    void ReleaseLedgerFrame();

    TFRDATEVLedger* m_ledgerFrame = nullptr;
    TSetupSave m_save;
    bool m_saved = false;
};

// A VAT rate edit of the ledger pages: one decimal, German format. It keeps
// what is typed ("70.000" is 70000); CheckLedgerFields refuses a rate above
// 100 or text that is no German number. caption names the field in a message.
QDoubleSpinBox* NewRateEdit(QWidget* parent, const QString& name, const QString& caption = QString());
// A ledger account edit of the ledger pages: digits and "." only. A required
// account may not stay empty.
QLineEdit* NewLedgerEdit(QWidget* parent, const QString& name, const QString& caption = QString(),
                         bool required = false);
// Before anything is saved: every rate and account edit below root is read as
// the German number it shows. An account becomes its digits ("70.000" is
// 70000); a rate must lie between 0 and 100. The first field that holds no
// value is named in a message, shown and focused, and false comes back.
bool CheckLedgerFields(QWidget* root);
