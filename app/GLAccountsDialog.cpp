/*
 * Builds the shared frame of the general-ledger dialogs: a fixed-width list beside a page stack,
 * where each list row shows the page added at that position. An undo record (m_save) collects the
 * memory tables, the configuration rules and a snapshot of the DATEV/JTL settings. done() plays
 * that record back unless AcceptSaved ran first. The expected order is KeepForUndo at opening,
 * then SwitchToLedgerMapping or ApplyRules, then SaveSettings, then AcceptSaved. The free helpers
 * create rate and account edits tagged with caption and required properties, and CheckLedgerFields
 * validates them all before a save, showing the first field it refuses.
 */
#include "app/GLAccountsDialog.h"

#include "app/FRDATEVLedger.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/NumericKeyFilter.h"
#include "base/Formats.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/QuantitativeThresholdValues.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/DBConfig.h"
#include "taxrules/TaxLedger.h"

#include <QDoubleSpinBox>
#include <QTabWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>
#include <memory>
#include <optional>

namespace {

// The settings the general-ledger dialogs copy their controls into, and the way
// back to them.
std::function<void()> LedgerSettingsRestore()
{
    // If the global settings or either of their DATEV or JTL parts are absent, a no-op restore
    // comes back, so an undo leaves the settings alone.
    if (!GlobalLocal || !GlobalLocal->DATEV || !GlobalLocal->JTL)
        return [] {};
    const TGloDATEV& d = *GlobalLocal->DATEV;
    const TGloJTL& j = *GlobalLocal->JTL;
    // The thresholds are copied only when present; the restore writes them back only if the target
    // still has a Thresholds object at that time.
    std::optional<TQuantitativeThresholdValues> thresholds;
    if (d.Thresholds)
        thresholds = *d.Thresholds;
    // The lambda captures copies taken now, before store changes anything, so running it later
    // puts these values back. It checks the globals again when it runs, since they may be gone by
    // then.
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
    // The list keeps 190 pixels; the page stack gets stretch 1 and takes the rest of the width.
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
    // Releasing here covers a dialog destroyed without done(); ReleaseLedgerFrame clears the
    // pointer, so a second call does nothing.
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
    // Rows outside the stack, including -1 when the list has no current row, fall back to page 0.
    m_pages->setCurrentIndex(item >= 0 && item < m_pages->count() ? item : 0);
}

bool TGLAccountsDialog::SwitchToLedgerMapping(bool hasSimpleCostRows, const std::function<void()>& build)
{
    // When the user declines or the switch is refused, nothing is built and the tables stay as
    // they were.
    if (!ConfirmNewLedgerMapping(hasSimpleCostRows, m_module->DBConfig))
        return false;
    build();
    // ApplyRules reports a refusal to the user itself; the kept tables below are noted either way.
    ApplyRules();
    // Confirmed on its own as a step that cannot be undone: the new rules are
    // what a close without saving goes back to.
    m_save.KeepConfigTable(QStringLiteral("TAXLEDGER"));
    m_save.KeepConfigTable(QStringLiteral("TAXLEDGERPURCHASE"));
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
    // Without global settings there is nothing to snapshot or write: store runs and the save
    // counts as done.
    if (!GlobalLocal) {
        store();
        return true;
    }
    // The restore is taken before store copies the controls in. Save(true, true) then writes the
    // files and returns their result.
    m_save.Keep(LedgerSettingsRestore());
    store();
    return m_save.Save(true, true);
}

void TGLAccountsDialog::AcceptSaved()
{
    // m_saved must be set before done(), which otherwise rolls everything back.
    m_saved = true;
    done(mrOk);
}

QList<TCachedTable*> TGLAccountsDialog::RuleDatasets() const
{
    // The list always has eight entries; the first is nullptr when the module has no TaxLedger.
    return {m_module->TaxLedger ? m_module->TaxLedger->QUTaxLedger.get() : nullptr,
            m_module->QUTaxLedgerSimple.get(), m_module->QUTaxLedgerPur.get(),
            m_module->QUArtPrice.get(), m_module->QUTaxCurrency.get(), m_module->QUVatIds.get(),
            m_module->QUTaxAddLedger.get(), m_module->QUTaxCommingling.get()};
}

void TGLAccountsDialog::KeepForUndo(const QList<TMemTable*>& tables)
{
    m_save.KeepTables(tables);
    // The configuration database is noted together with the rule datasets, so that an undo can
    // restore both.
    m_save.KeepConfigDatabase(m_module->DBConfig, RuleDatasets());
}

void TGLAccountsDialog::LeaveUnsaved()
{
    DiscardPendingChanges(RuleDatasets());
}

void TGLAccountsDialog::done(int result)
{
    // Without a successful save nothing of the dialog stays: the rules applied
    // while it was open, the tables it edited and the settings go back.
    if (!m_saved) {
        // Pending dataset edits are dropped before the undo runs and before DBConfig is closed.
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

namespace {

// Names of the dynamic properties that carry a field's caption and its required flag.
// CheckLedgerFields treats a line edit as an account edit only when the required property exists,
// which NewLedgerEdit always sets.
const char* const cCaptionProperty = "FieldCaption";
const char* const cRequiredProperty = "FieldRequired";

// The rate as typed: any text of digits, points and commas stays as it is,
// and its value is the German number it reads as ("70.000" is 70000). Text
// that is no number has the value -1, which no rate has, and keeps its text,
// so that the save can name it.
class TRateEdit : public QDoubleSpinBox
{
public:
    explicit TRateEdit(QWidget* parent)
        : QDoubleSpinBox(parent)
    {
        setDecimals(1);
        // The lower bound -1 lets the marker for unreadable text fit; the upper bound keeps large
        // typed numbers such as 70000 instead of clamping them to 100.
        setRange(-1.0, 1.0e9);
        setButtonSymbols(QAbstractSpinBox::NoButtons);
        setLocale(QLocale(QLocale::German, QLocale::Germany));
    }

    // Any mix of digits, points, commas and spaces is Acceptable, so the spin box never rejects or
    // rewrites such text. The empty fixup keeps Qt from changing it either.
    QValidator::State validate(QString& input, int& pos) const override
    {
        Q_UNUSED(pos);
        for (const QChar c : input)
            if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char(' '))
                return QValidator::Invalid;
        return QValidator::Acceptable;
    }
    void fixup(QString&) const override {}
    // For "7,5", StrToFloatDE gives 7.5 and m_unreadable is cleared. When StrToFloatDE reports
    // failure, the trimmed text is remembered and -1 comes back, which CheckLedgerFields then
    // refuses.
    double valueFromText(const QString& text) const override
    {
        bool ok = false;
        const double value = StrToFloatDE(text, &ok);
        m_unreadable = ok && !text.trimmed().isEmpty() ? QString() : text.trimmed();
        return m_unreadable.isEmpty() ? value : -1.0;
    }
    // The -1 marker with remembered text shows that text again, so the user sees what was typed;
    // otherwise one decimal in German format.
    QString textFromValue(double value) const override
    {
        if (value < 0 && !m_unreadable.isEmpty())
            return m_unreadable;
        return FormatFloatDE(value, 1, false);
    }

    // As wide as an edit of rates up to 100 (the range itself takes any number).
    QSize sizeHint() const override { return Sample()->sizeHint(); }
    QSize minimumSizeHint() const override { return Sample()->minimumSizeHint(); }

private:
    // A throwaway spin box with range 0 to 100 and the same locale, font and style. Its size hint
    // sizes this edit like an ordinary rate edit instead of one wide enough for 1e9. It is created
    // anew on each call.
    std::unique_ptr<QDoubleSpinBox> Sample() const
    {
        auto sample = std::make_unique<QDoubleSpinBox>();
        sample->setDecimals(1);
        sample->setRange(0.0, 100.0);
        sample->setButtonSymbols(QAbstractSpinBox::NoButtons);
        sample->setLocale(locale());
        sample->setFont(font());
        sample->setStyle(style());
        return sample;
    }

    // Mutable because the const valueFromText records it.
    mutable QString m_unreadable;
};

QString FieldCaption(const QWidget* field)
{
    const QString caption = field->property(cCaptionProperty).toString();
    // Falls back to the object name when no caption was given.
    return caption.isEmpty() ? field->objectName() : caption;
}

// Brings the page or tab that holds the field to the front and focuses the field.
void ShowField(QWidget* field)
{
    // Walks from the field up through its ancestors. A tab page sits inside the tab widget's
    // internal stack, so the tab widget is the grandparent of w. Otherwise w may be a page of a
    // direct QStackedWidget. Each enclosing page is raised, the outermost included.
    for (QWidget* w = field; w && w->parentWidget(); w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        if (auto* tabs = qobject_cast<QTabWidget*>(parent ? parent->parentWidget() : nullptr);
            tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
        else if (auto* stack = qobject_cast<QStackedWidget*>(parent); stack && stack->indexOf(w) >= 0)
            stack->setCurrentWidget(w);
    }
    field->setFocus();
}

bool RefuseField(QWidget* field, const QString& text)
{
    ShowField(field);
    // Always returns false, so callers can return its result directly.
    MessageDlg(QStringLiteral("Eingabe prüfen"), text, TMsgDlgType::Error, {Btn::OK});
    return false;
}

}  // namespace

QDoubleSpinBox* NewRateEdit(QWidget* parent, const QString& name, const QString& caption)
{
    auto* edit = new TRateEdit(parent);
    edit->setObjectName(name);
    edit->setProperty(cCaptionProperty, caption);
    return edit;
}

QLineEdit* NewLedgerEdit(QWidget* parent, const QString& name, const QString& caption, bool required)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setProperty(cCaptionProperty, caption);
    edit->setProperty(cRequiredProperty, required);
    TNumericKeyFilter::Install(edit);
    return edit;
}

bool CheckLedgerFields(QWidget* root)
{
    if (!root)
        return true;
    // Only TRateEdit instances are checked; other spin boxes below root are skipped. The
    // unreadable marker -1 fails the lower bound.
    for (QDoubleSpinBox* rate : root->findChildren<QDoubleSpinBox*>()) {
        if (!dynamic_cast<TRateEdit*>(rate))
            continue;
        const double value = rate->value();
        if (value < 0.0 || value > 100.0)
            return RefuseField(rate, QStringLiteral("\"%1\" ist kein Steuersatz (%2). Bitte einen Satz von 0 bis 100 "
                                                    "Prozent eingeben, z. B. 19 oder 7,5.")
                                         .arg(rate->cleanText().trimmed(), FieldCaption(rate)));
    }
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // Only edits made by NewLedgerEdit carry the property; an empty optional account passes.
        if (!edit->property(cRequiredProperty).isValid())
            continue;
        const QString text = edit->text().trimmed();
        if (text.isEmpty()) {
            if (edit->property(cRequiredProperty).toBool())
                return RefuseField(edit, QStringLiteral("Das Sachkonto \"%1\" darf nicht leer sein.")
                                             .arg(FieldCaption(edit)));
            continue;
        }
        // The text must read as a German whole number within a tenth of the qint64 maximum;
        // "70.000" gives 70000.
        const std::optional<qint64> account = ReadGermanWholeNumber(text, std::numeric_limits<qint64>::max() / 10);
        if (!account)
            return RefuseField(edit, QStringLiteral("\"%1\" ist keine Kontonummer (%2). Bitte eine ganze Zahl "
                                                    "ohne Nachkommastellen eingeben, z. B. 8400 oder 70.000.")
                                         .arg(text, FieldCaption(edit)));
        // The edit is rewritten to plain digits ("70.000" becomes "70000") before anything is
        // saved. The check stops at the first refused field, so edits before it have already been
        // rewritten.
        edit->setText(QString::number(*account));
    }
    return true;
}
