/*
 * Implements the exchange-rate dialog and the rate question that shows it. Ask builds a
 * TMDLCurrency, hands it the default currency, calls Init to set the month and fill the two
 * direction items, runs it modally and, on OK, reads GetRate and ItemIndex back into the caller's
 * variables. Choosing an item relabels the currencies around the rate field through the button
 * group's toggled signal, so the captions follow the chosen direction. An edition switch makes
 * Init show a decimal point instead of a comma in the items and the rate field.
 */
#include "taxrules/ui/MDLCurrency.h"

#include "settings/AbrechZeitraum.h"
#include "settings/GlobalLocal.h"
#include "base/ModalResult.h"
#include "base/UrlOpener.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// False when the global settings object is not set, so the comma form is the default.
bool SageEdition()
{
    return GlobalLocal && GlobalLocal->EditionSwitches.Sage;
}

} // namespace

TCurrencyDialogQuestion::TCurrencyDialogQuestion(std::function<QString()> defaultCurrency)
    : m_defaultCurrency(std::move(defaultCurrency))
{
}

// On cancel returns false and leaves direction and rate as passed in; on OK direction becomes the
// checked item, or -1 if none is checked, in which case rate is 0.
bool TCurrencyDialogQuestion::Ask(int monthIndex, const QString& currency, const QString& baseCurrency,
                                  int& direction, double& rate)
{
    // The dialog lives on the stack and is destroyed when Ask returns; with no active window it
    // has no parent.
    TMDLCurrency dialog(QApplication::activeWindow());
    // Fetched before exec, so the rates link already knows the currency when the user clicks it.
    if (m_defaultCurrency)
        dialog.DefaultCurrency = m_defaultCurrency();
    dialog.Init(monthIndex, currency, direction, baseCurrency);
    if (dialog.exec() != mrOk)
        return false;
    rate = dialog.GetRate();
    direction = dialog.ItemIndex();
    return true;
}

TMDLCurrency::TMDLCurrency(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLCurrency"));
    setWindowTitle(QStringLiteral("Währungsrechner"));
    setModal(true);

    auto* top = new QVBoxLayout(this);
    PMain = new QFrame(this);
    PMain->setObjectName(QStringLiteral("PMain"));
    top->addWidget(PMain);
    auto* main = new QVBoxLayout(PMain);

    Label1 = new QLabel(QStringLiteral("Es wurde ein Betrag in Fremdwährung gefunden.\nBitte tragen Sie hier  den "
                                       "Umrechungskurs ein:"),
                        PMain);
    Label1->setObjectName(QStringLiteral("Label1"));
    main->addWidget(Label1);

    auto* period = new QHBoxLayout;
    Label3 = new QLabel(QStringLiteral("Zeitraum"), PMain);
    Label3->setObjectName(QStringLiteral("Label3"));
    LZeitraum = new QLabel(QStringLiteral("-"), PMain);
    LZeitraum->setObjectName(QStringLiteral("LZeitraum"));
    period->addWidget(Label3);
    period->addWidget(LZeitraum, 1);
    main->addLayout(period);

    auto* rateRow = new QHBoxLayout;
    LWaehrung = new QLabel(QStringLiteral("LWaehrung"), PMain);
    LWaehrung->setObjectName(QStringLiteral("LWaehrung"));
    EVKurs = new QDoubleSpinBox(PMain);
    EVKurs->setObjectName(QStringLiteral("EVKurs"));
    // Five decimals match the precision GetRate rounds a reciprocal to; the German locale makes
    // the field accept a comma as decimal separator, and Init may swap it for the C locale.
    EVKurs->setDecimals(5);
    EVKurs->setRange(0.0, 999999.99999);
    EVKurs->setButtonSymbols(QAbstractSpinBox::NoButtons);
    EVKurs->setLocale(QLocale(QLocale::German, QLocale::Germany));
    EVKurs->setGroupSeparatorShown(false);
    LWaehrung2 = new QLabel(QStringLiteral("-"), PMain);
    LWaehrung2->setObjectName(QStringLiteral("LWaehrung2"));
    rateRow->addWidget(LWaehrung);
    rateRow->addWidget(EVKurs, 1);
    rateRow->addWidget(LWaehrung2);
    main->addLayout(rateRow);

    RGCurrency = new QGroupBox(QStringLiteral("Umrechnungs-Art"), PMain);
    RGCurrency->setObjectName(QStringLiteral("RGCurrency"));
    m_itemLayout = new QVBoxLayout(RGCurrency);
    m_items = new QButtonGroup(this);
    m_items->setExclusive(true);
    // idToggled fires for the item being unchecked as well as the one being checked; reacting only
    // to checked relabels once per change.
    connect(m_items, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            RGCurrencyClick();
    });
    main->addWidget(RGCurrency);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* buttons = new QHBoxLayout(Panel1);
    BBBundesFinanz = new QPushButton(QStringLiteral("Link zu den Wechselkursen"), Panel1);
    BBBundesFinanz->setObjectName(QStringLiteral("BBBundesFinanz"));
    BBOK = new QPushButton(QStringLiteral("&Ok"), Panel1);
    BBOK->setObjectName(QStringLiteral("BBOK"));
    BBOK->setDefault(true);
    BBAbort = new QPushButton(QStringLiteral("Abbruch"), Panel1);
    BBAbort->setObjectName(QStringLiteral("BBAbort"));
    buttons->addWidget(BBBundesFinanz);
    buttons->addStretch(1);
    buttons->addWidget(BBOK);
    buttons->addWidget(BBAbort);
    top->addWidget(Panel1);

    connect(BBBundesFinanz, &QPushButton::clicked, this, &TMDLCurrency::BBBundesFinanzClick);
    connect(BBOK, &QPushButton::clicked, this, &TMDLCurrency::BBOKClick);
    connect(BBAbort, &QPushButton::clicked, this, &TMDLCurrency::BBAbortClick);
}

QString TMDLCurrency::GermanRatesAddress()
{
    return QStringLiteral("https://www.bundesfinanzministerium.de/Web/DE/Themen/Steuern/Steuerarten/Umsatzsteuer/"
                          "Umsatzsteuer_Umrechnungskurse/umsatzsteuer_umrechnungskurse.html");
}

QString TMDLCurrency::SwissRatesAddress()
{
    return QStringLiteral("https://www.estv.admin.ch/estv/de/home/mehrwertsteuer/dienstleistungen/"
                          "fremdwaehrungskurse/monatsmittelkurse/aktueller-monatsmittelkurs.html");
}

// May be called more than once on the same dialog: earlier items are deleted and rebuilt each
// time. Only the captions use m_separator; the field's locale decides what the user can type.
void TMDLCurrency::Init(int monthIndex, const QString& foreignCurrency, int direction, const QString& baseCurrency)
{
    // The Sage edition writes numbers with a decimal point; the rate field and the
    // items follow it. The process's own formats stay as they are.
    m_separator = QStringLiteral(",");
    if (SageEdition()) {
        m_separator = QStringLiteral(".");
        EVKurs->setLocale(QLocale::c());
    }
    m_foreign = foreignCurrency;
    m_base = baseCurrency;
    LZeitraum->setText(MonthIndexToText(monthIndex, false));

    // The loop walks a copy of the button list, so removing buttons from the group does not
    // disturb it.
    for (QAbstractButton* b : m_items->buttons()) {
        m_items->removeButton(b);
        delete b;
    }
    // For foreign USD and base EUR in the comma form: "1 USD = x,xx EUR" becomes id 0 and "1 EUR =
    // x,xx USD" id 1.
    const QString items[] = {
        QStringLiteral("1 ") + m_foreign + QStringLiteral(" = x") + m_separator + QStringLiteral("xx ") + m_base,
        QStringLiteral("1 ") + m_base + QStringLiteral(" = x") + m_separator + QStringLiteral("xx ") + m_foreign,
    };
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(items[i], RGCurrency);
        radio->setObjectName(QStringLiteral("RGCurrencyItem%1").arg(i));
        m_items->addButton(radio, i);
        m_itemLayout->addWidget(radio);
    }
    // Checking the new button emits the toggled signal, which sets the currency labels; an
    // out-of-range direction leaves both items unchecked and the labels unchanged.
    SetItemIndex(direction);
}

int TMDLCurrency::ItemIndex() const
{
    return m_items->checkedId();
}

// An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the
// moment of clearing.
void TMDLCurrency::SetItemIndex(int index)
{
    if (QAbstractButton* b = m_items->button(index)) {
        b->setChecked(true);
        return;
    }
    if (QAbstractButton* checked = m_items->checkedButton()) {
        m_items->setExclusive(false);
        checked->setChecked(false);
        m_items->setExclusive(true);
    }
}

int TMDLCurrency::ItemCount() const
{
    return int(m_items->buttons().size());
}

QString TMDLCurrency::ItemCaption(int index) const
{
    QAbstractButton* b = m_items->button(index);
    return b ? b->text() : QString();
}

double TMDLCurrency::GetRate() const
{
    const double value = EVKurs->value();
    // Example for item 1: an entry of 1,1 gives 100000 / 1,1 = 90909,09…, rounded to 90909 and
    // returned as 0,90909. A zero entry yields 0 instead of a division by zero.
    switch (ItemIndex()) {
    case 0:
        return value;
    case 1:
        // Five decimals; an exact half goes to the even neighbour.
        return value == 0.0 ? 0.0 : std::nearbyint(100000.0 / value) / 100000.0;
    default:
        return 0.0;
    }
}

// Labels read "1 A =" left of the field and B right of it, A and B swapping with the direction.
void TMDLCurrency::RGCurrencyClick()
{
    switch (ItemIndex()) {
    case 0:
        LWaehrung->setText(QStringLiteral("1 ") + m_foreign + QStringLiteral(" ="));
        LWaehrung2->setText(m_base);
        break;
    case 1:
        LWaehrung->setText(QStringLiteral("1 ") + m_base + QStringLiteral(" ="));
        LWaehrung2->setText(m_foreign);
        break;
    default:
        break;
    }
}

// Only an exact "CHF" selects the Swiss page; an empty or any other currency opens the German one.
void TMDLCurrency::BBBundesFinanzClick()
{
    OpenWebPage(DefaultCurrency == QLatin1String("CHF") ? SwissRatesAddress() : GermanRatesAddress());
}

// Ask treats only this result as acceptance.
void TMDLCurrency::BBOKClick()
{
    done(mrOk);
}

void TMDLCurrency::BBAbortClick()
{
    done(mrAbort);
}
