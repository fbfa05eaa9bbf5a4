/*
 * Edits the default revenue ledgers kept in the global DATEV settings. A standard tab has six rate
 * columns, and there is one tab per foreign country of the country table, up to the number of
 * threshold-value slots. LoadFromSettings copies the settings into the edits and SaveToSettings
 * copies them back; the standard columns go through kEntryOfColumn, and country tabs are matched
 * to threshold slots by ISO code. Init must run before loading, since it sets ShowEUColumns and
 * rebuilds the country tabs that loading and saving index. Without a DATEV settings object,
 * loading and saving do nothing.
 */
#include "app/FRDATEVVK.h"

#include "app/GLAccountsDialog.h"
#include "settings/DATEVVorlauf.h"
#include "settings/GloDATEV.h"
#include "settings/GlobalLocal.h"
#include "base/MemTable.h"
#include "settings/QuantitativeThresholdValues.h"
#include "taxrules/EUCountrys.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Null when the global local settings or their DATEV part are absent; every caller of it checks
// for that before use.
TGloDATEV* DATEV()
{
    return GlobalLocal ? GlobalLocal->DATEV.get() : nullptr;
}

// 10 to the power of the account length (1 to 4), otherwise 1.
qint64 AccountFactor()
{
    // A missing forerun gives length 0 and so factor 1. For length 2 the loop runs twice and
    // yields 100, which turns ledger 8125 into 812500 in SetChartDefaults; a length of 5 or more
    // also leaves 1.
    const int length = DATEV() && DATEV()->Forerun ? DATEV()->Forerun->VersionAttribute : 0;
    qint64 factor = 1;
    for (int i = 0; length >= 1 && length <= 4 && i < length; ++i)
        factor *= 10;
    return factor;
}

int Tenths(double percent)
{
    return int(std::lround(percent * 10.0));
}

// The settings entry behind each column of the standard tab.
const int kEntryOfColumn[6] = {0, 1, 4, 2, 5, 3};

}  // namespace

// Builds only the standard tab, as tab 0; the country tabs come later from Init through
// BuildCountryTabs, which keeps tab 0 when it clears the rest.
TFRDATEVVK::TFRDATEVVK(const TEUCountrys* countries, QWidget* parent)
    : QWidget(parent), m_countries(countries)
{
    setObjectName(QStringLiteral("FRDATEVVK"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PCLedgers = new QTabWidget(this);
    PCLedgers->setObjectName(QStringLiteral("PCLedgers"));
    auto* standard = new QWidget(PCLedgers);
    standard->setObjectName(QStringLiteral("TSDefault"));
    PCLedgers->addTab(standard, QStringLiteral("Standard Konten"));
    layout->addWidget(PCLedgers);

    auto* grid = new QGridLayout(standard);
    const QStringList headings{QStringLiteral("keine USt."), QStringLiteral("ermässigte USt."),
                               QStringLiteral("ermässigte USt."), QStringLiteral("volle USt."),
                               QStringLiteral("volle USt."), QStringLiteral("sonstige USt.")};
    const QStringList suffixes{QStringLiteral("0"),  QStringLiteral("1a"), QStringLiteral("1b"),
                               QStringLiteral("2a"), QStringLiteral("2b"), QStringLiteral("3")};
    grid->addWidget(new QLabel(QStringLiteral("USt."), standard), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Inland steuerpflichtig"), standard), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("EU steuerpflichtig"), standard), 3, 0);
    // The suffix names the edits of column c, e.g. c = 2 gives suffix 1b, the objects EVUSt1b,
    // EVD1b and EVEU1b, and the heading "ermässigte USt. Spalte B".
    for (int c = 0; c < 6; ++c) {
        grid->addWidget(new QLabel(headings.at(c), standard), 0, c + 1);
        // "volle USt. Spalte A": the heading with the column of a rate that has two.
        const QString column = suffixes.at(c).endsWith(QLatin1Char('a'))   ? QStringLiteral(" Spalte A")
                               : suffixes.at(c).endsWith(QLatin1Char('b')) ? QStringLiteral(" Spalte B")
                                                                           : QString();
        const QString heading = headings.at(c) + column;
        StandardRates[c] = NewRateEdit(standard, QStringLiteral("EVUSt") + suffixes.at(c), heading + QStringLiteral(", USt."));
        StandardLedgers[c] = NewLedgerEdit(standard, QStringLiteral("EVD") + suffixes.at(c),
                                           heading + QStringLiteral(", Inland steuerpflichtig"));
        StandardEULedgers[c] = NewLedgerEdit(standard, QStringLiteral("EVEU") + suffixes.at(c),
                                             heading + QStringLiteral(", EU steuerpflichtig"));
        grid->addWidget(StandardRates[c], 1, c + 1);
        grid->addWidget(StandardLedgers[c], 2, c + 1);
        grid->addWidget(StandardEULedgers[c], 3, c + 1);
        // valueChanged also fires when LoadFromSettings or SetChartDefaults set a different rate,
        // so loading can flag the configuration as changed.
        connect(StandardRates[c], &QDoubleSpinBox::valueChanged, this, [this] { MarkChanged(); });
    }
    EVEUStFrei = NewLedgerEdit(standard, QStringLiteral("EVEUStFrei"), QStringLiteral("EU steuerfrei"), true);
    EVEDrittFrei = NewLedgerEdit(standard, QStringLiteral("EVEDrittFrei"), QStringLiteral("Drittland steuerfrei"));
    grid->addWidget(new QLabel(QStringLiteral("EU steuerfrei"), standard), 4, 0);
    grid->addWidget(EVEUStFrei, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Drittland steuerfrei"), standard), 4, 2);
    grid->addWidget(EVEDrittFrei, 4, 3);
    BBSetSKR03 = new QPushButton(QStringLiteral("SKR03"), standard);
    BBSetSKR03->setObjectName(QStringLiteral("BBSetSKR03"));
    BBSetSKR04 = new QPushButton(QStringLiteral("SKR04"), standard);
    BBSetSKR04->setObjectName(QStringLiteral("BBSetSKR04"));
    grid->addWidget(BBSetSKR03, 4, 5);
    grid->addWidget(BBSetSKR04, 4, 6);
    CBCheckUStID = new QCheckBox(QStringLiteral("Status-Flag der USt-ID prüfen"), standard);
    CBCheckUStID->setObjectName(QStringLiteral("CBCheckUStID"));
    CBKontenKumul =
        new QCheckBox(QStringLiteral("Konten mit gleichem Sachkonto und Steuerschlüssel kumulieren"), standard);
    CBKontenKumul->setObjectName(QStringLiteral("CBKontenKumul"));
    grid->addWidget(CBCheckUStID, 5, 0, 1, 3);
    grid->addWidget(CBKontenKumul, 6, 0, 1, 6);
    grid->setRowStretch(7, 1);

    connect(BBSetSKR03, &QPushButton::clicked, this, [this] { SetChartDefaults(0); });
    connect(BBSetSKR04, &QPushButton::clicked, this, [this] { SetChartDefaults(1); });
    // clicked is emitted only by user interaction, not by setChecked, so SetAccumulate does not
    // flag a change.
    connect(CBKontenKumul, &QCheckBox::clicked, this, [this] { MarkChanged(); });
}

void TFRDATEVVK::MarkChanged()
{
    if (GlobalLocal)
        GlobalLocal->ConfigChanged = true;
}

// ShowEUColumns is set before the tabs are rebuilt, because BuildCountryTabs creates the EU and
// tax-free edits only when it is true, and LoadFromSettings and SaveToSettings go by the same flag
// to know whether those edits exist.
void TFRDATEVVK::Init()
{
    ShowEUColumns = true;
    CBCheckUStID->hide();
    CBKontenKumul->show();
    BuildCountryTabs();
    if (m_countries && m_countries->TAForeignCountries() && DATEV() && DATEV()->Thresholds)
        DATEV()->Thresholds->MarkCountriesInData(*m_countries->TAForeignCountries());
}

// Can run repeatedly: it drops every tab after the standard one and all per-country edits, then
// builds one tab per country record, in record order.
void TFRDATEVVK::BuildCountryTabs()
{
    // Removing from the end keeps index 0, the standard tab; removeTab does not delete the page,
    // so it is deleted here.
    while (PCLedgers->count() > 1) {
        QWidget* page = PCLedgers->widget(PCLedgers->count() - 1);
        PCLedgers->removeTab(PCLedgers->count() - 1);
        delete page;
    }
    CountryISO.clear();
    CountryRateEdits.clear();
    CountryLedgerEdits.clear();
    CountryEULedgerEdits.clear();
    CountryEUFreeEdits.clear();
    CountryThirdEdits.clear();
    if (!m_countries || !m_countries->TAForeignCountries())
        return;
    const TMemTable& foreign = *m_countries->TAForeignCountries();
    const QStringList headings{QStringLiteral("keine USt."), QStringLiteral("ermässigte USt."),
                               QStringLiteral("volle USt."), QStringLiteral("sonstige USt.")};
    // At most cCount tabs, since each tab must fit a slot of the threshold values when saved;
    // further country records get no tab.
    for (int n = 0; n < foreign.RecordCount() && n < TQuantitativeThresholdValues::cCount; ++n) {
        const QString code = foreign.RecordAt(n).AsString(QStringLiteral("ISO")).toUpper();
        auto* page = new QWidget(PCLedgers);
        // E.g. the second record with ISO "at" gives code AT and the object name PanelAT2.
        page->setObjectName(QStringLiteral("Panel%1%2").arg(code).arg(n + 1));
        auto* grid = new QGridLayout(page);
        std::array<QDoubleSpinBox*, 4> rates{};
        std::array<QLineEdit*, 4> ledgers{};
        std::array<QLineEdit*, 4> euLedgers{};
        grid->addWidget(new QLabel(QStringLiteral("USt."), page), 1, 0);
        grid->addWidget(new QLabel(QStringLiteral("Inland steuerpflichtig"), page), 2, 0);
        // Without ShowEUColumns the EU edits stay null, and so do euFree and third, yet all are
        // appended below so every per-country vector keeps the index of CountryISO. The flag must
        // not change before Load or Save, which skip those edits only by it.
        if (ShowEUColumns)
            grid->addWidget(new QLabel(QStringLiteral("EU steuerpflichtig"), page), 3, 0);
        for (int k = 0; k < 4; ++k) {
            grid->addWidget(new QLabel(headings.at(k), page), 0, k + 1);
            const QString heading = QStringLiteral("USt-ID %1, %2").arg(code, headings.at(k));
            rates[k] = NewRateEdit(page, QStringLiteral("EVUSt%1_%2").arg(code).arg(k), heading + QStringLiteral(", USt."));
            ledgers[k] = NewLedgerEdit(page, QStringLiteral("EVD%1_%2").arg(code).arg(k),
                                       heading + QStringLiteral(", Inland steuerpflichtig"));
            grid->addWidget(rates[k], 1, k + 1);
            grid->addWidget(ledgers[k], 2, k + 1);
            if (ShowEUColumns) {
                euLedgers[k] = NewLedgerEdit(page, QStringLiteral("EVEU%1_%2").arg(code).arg(k),
                                             heading + QStringLiteral(", EU steuerpflichtig"));
                grid->addWidget(euLedgers[k], 3, k + 1);
            }
            connect(rates[k], &QDoubleSpinBox::valueChanged, this, [this] { MarkChanged(); });
        }
        QLineEdit* euFree = nullptr;
        QLineEdit* third = nullptr;
        if (ShowEUColumns) {
            euFree = NewLedgerEdit(page, QStringLiteral("EVEUStFrei%1").arg(code),
                                   QStringLiteral("USt-ID %1, EU steuerfrei").arg(code));
            third = NewLedgerEdit(page, QStringLiteral("EVEDrittFrei%1").arg(code),
                                  QStringLiteral("USt-ID %1, Drittland steuerfrei").arg(code));
            grid->addWidget(new QLabel(QStringLiteral("EU steuerfrei"), page), 4, 0);
            grid->addWidget(euFree, 4, 1);
            grid->addWidget(new QLabel(QStringLiteral("Drittland steuerfrei"), page), 4, 2);
            grid->addWidget(third, 4, 3);
        }
        grid->setRowStretch(5, 1);
        PCLedgers->addTab(page, QStringLiteral("USt-ID ") + code);
        CountryISO << code;
        CountryRateEdits << rates;
        CountryLedgerEdits << ledgers;
        CountryEULedgerEdits << euLedgers;
        CountryEUFreeEdits << euFree;
        CountryThirdEdits << third;
    }
}

void TFRDATEVVK::SetChartDefaults(int chart)
{
    MarkChanged();
    // The default rates come first, so the ledgers follow the rates shown.
    QDoubleSpinBox* const none = StandardRates[0];
    QDoubleSpinBox* const reducedA = StandardRates[1];
    QDoubleSpinBox* const fullA = StandardRates[3];
    QDoubleSpinBox* const other = StandardRates[5];
    // Column 0 is always reset to 0. The reduced A, full A and other columns get 7, 19 and 16 only
    // while they still show 0, so a rate already entered is kept; the B columns are never touched.
    none->setValue(0.0);
    if (reducedA->value() == 0.0)
        reducedA->setValue(7.0);
    if (fullA->value() == 0.0)
        fullA->setValue(19.0);
    if (other->value() == 0.0)
        other->setValue(16.0);
    const qint64 factor = AccountFactor();
    // Both columns of a rate take the ledgers of the rate of column A.
    QDoubleSpinBox* const rateOf[6] = {none, reducedA, reducedA, fullA, fullA, other};
    for (int c = 0; c < 6; ++c) {
        const double rate = rateOf[c]->value();
        // The second argument is 0 for the domestic and 1 for the EU edit; the result is scaled by
        // AccountFactor, so a returned 1234 with factor 10 is written as 12340.
        StandardLedgers[c]->setText(QString::number(DefaultLedger(chart, 0, rate) * factor));
        StandardEULedgers[c]->setText(QString::number(DefaultLedger(chart, 1, rate) * factor));
    }
    // Chart 1 (SKR04) writes 4125 and 4120, any other chart 8125 and 8120, each times the factor.
    EVEUStFrei->setText(QString::number((chart == 1 ? 4125 : 8125) * factor));
    EVEDrittFrei->setText(QString::number((chart == 1 ? 4120 : 8120) * factor));
}

bool TFRDATEVVK::Accumulate() const
{
    return CBKontenKumul->isChecked();
}

void TFRDATEVVK::SetAccumulate(bool accumulate)
{
    CBKontenKumul->setChecked(accumulate);
}

void TFRDATEVVK::LoadFromSettings()
{
    TGloDATEV* d = DATEV();
    if (!d)
        return;
    for (int c = 0; c < 6; ++c) {
        // Column c reads entry kEntryOfColumn[c]: the two B columns (2 and 4) map to entries 4 and
        // 5, and the other four columns to entries 0 to 3 in order, e.g. column 3 (full rate A)
        // reads entry 2. Rates are stored in tenths, so 190 shows as 19.0.
        const RSachKonto& entry = d->Sales.Rates[kEntryOfColumn[c]];
        StandardRates[c]->setValue(entry.Vat / 10.0);
        StandardLedgers[c]->setText(entry.Ledger);
        StandardEULedgers[c]->setText(entry.LedgerEU);
    }
    EVEUStFrei->setText(d->Sales.TaxFree[0]);
    EVEDrittFrei->setText(d->Sales.ThirdCountryFree);
    // Without threshold values only the standard tab is loaded; the country tabs keep what they
    // showed.
    if (!d->Thresholds)
        return;
    const TQuantitativeThresholdValues& t = *d->Thresholds;
    // Each tab is compared with every slot by ISO code. A tab with no matching slot keeps its
    // current values; when several slots share a code, the last one is what remains shown.
    for (int tab = 0; tab < CountryISO.size(); ++tab) {
        for (int i = 0; i < TQuantitativeThresholdValues::cCount; ++i) {
            if (t.ISO[i] != CountryISO.at(tab))
                continue;
            for (int k = 0; k < 4; ++k) {
                CountryRateEdits[tab][k]->setValue(t.Vat[i][k] / 10.0);
                CountryLedgerEdits[tab][k]->setText(t.Ledger[i][k]);
                if (ShowEUColumns)
                    CountryEULedgerEdits[tab][k]->setText(t.LedgerEU[i][k]);
            }
            if (ShowEUColumns) {
                CountryEUFreeEdits[tab]->setText(t.LedgerEUB2B[i]);
                CountryThirdEdits[tab]->setText(t.Ledgerthirdcountry[i]);
            }
        }
    }
}

void TFRDATEVVK::SaveToSettings()
{
    TGloDATEV* d = DATEV();
    if (!d)
        return;
    for (int c = 0; c < 6; ++c) {
        // Mirrors the load: the same kEntryOfColumn mapping, with rates turned back into tenths,
        // e.g. 7.0 becomes 70.
        RSachKonto& entry = d->Sales.Rates[kEntryOfColumn[c]];
        entry.Vat = Tenths(StandardRates[c]->value());
        entry.Ledger = StandardLedgers[c]->text();
        entry.LedgerEU = StandardEULedgers[c]->text();
    }
    d->Sales.TaxFree[0] = EVEUStFrei->text();
    d->Sales.ThirdCountryFree = EVEDrittFrei->text();
    if (!d->Thresholds)
        return;
    TQuantitativeThresholdValues& t = *d->Thresholds;
    for (int tab = 0; tab < CountryISO.size(); ++tab) {
        const QString code = CountryISO.at(tab);
        // A tab with an empty code is never stored; otherwise it would match, and claim, every
        // free slot, whose ISO is empty too.
        if (code.isEmpty())
            continue;
        auto store = [&](int i) {
            t.ISO[i] = code;
            for (int k = 0; k < 4; ++k) {
                t.Vat[i][k] = Tenths(CountryRateEdits[tab][k]->value());
                t.Ledger[i][k] = CountryLedgerEdits[tab][k]->text();
                if (ShowEUColumns)
                    t.LedgerEU[i][k] = CountryEULedgerEdits[tab][k]->text();
            }
            if (ShowEUColumns) {
                t.LedgerEUB2B[i] = CountryEUFreeEdits[tab]->text();
                t.Ledgerthirdcountry[i] = CountryThirdEdits[tab]->text();
            }
        };
        // Every slot already holding the tab's code is overwritten. Only when none exists is the
        // first slot with an empty ISO taken; when all cCount slots hold other codes, the tab is
        // not saved.
        bool found = false;
        for (int i = 0; i < TQuantitativeThresholdValues::cCount; ++i)
            if (t.ISO[i] == code) {
                store(i);
                found = true;
            }
        if (found)
            continue;
        for (int i = 0; i < TQuantitativeThresholdValues::cCount; ++i)
            if (t.ISO[i].isEmpty()) {
                store(i);
                break;
            }
    }
}
