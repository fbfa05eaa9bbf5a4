/*
 * Dialog for testing a country code and postal code by hand: a click on "Prüfen" classifies the
 * pair as a special territory outside the EU VAT area, an EU member today, or neither, and
 * "Schließen" ends the dialog with mrClose.
 */
#include "taxrules/ui/MDLEUZipCheck.h"

#include "base/AppEnv.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxFunctions.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// countries may be null; the two fields start prefilled with a sample pair.
TMDLEUZipCheck::TMDLEUZipCheck(const TEUCountrys* countries, QWidget* parent)
    : QDialog(parent), m_countries(countries)
{
    setObjectName(QStringLiteral("MDLEUZipCheck"));
    setWindowTitle(QStringLiteral("EU PLZ Check"));
    setModal(true);

    auto* grid = new QGridLayout(this);
    EISO = new QLineEdit(QStringLiteral("ES"), this);
    EISO->setObjectName(QStringLiteral("EISO"));
    EZip = new QLineEdit(QStringLiteral("35110"), this);
    EZip->setObjectName(QStringLiteral("EZip"));
    SBCheck = new QToolButton(this);
    SBCheck->setObjectName(QStringLiteral("SBCheck"));
    SBCheck->setText(QStringLiteral("Prüfen"));
    LOutPut = new QLabel(QStringLiteral("-"), this);
    LOutPut->setObjectName(QStringLiteral("LOutPut"));
    BitBtn1 = new QPushButton(QStringLiteral("Schließen"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    grid->addWidget(new QLabel(QStringLiteral("Land (ISO)"), this), 0, 0);
    grid->addWidget(EISO, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("PLZ"), this), 1, 0);
    grid->addWidget(EZip, 1, 1);
    grid->addWidget(SBCheck, 1, 2);
    grid->addWidget(LOutPut, 2, 0, 1, 3);
    grid->addWidget(BitBtn1, 3, 2);

    connect(SBCheck, &QToolButton::clicked, this, &TMDLEUZipCheck::SBCheckClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TMDLEUZipCheck::BitBtn1Click);
}

// Comparisons are case-sensitive after trimming, so "es" skips the territory tests. Those tests
// run before the membership test, so a special postal code reports as special even though its
// country is a member; every code that is not a member today, non-EU or unknown, gets the fallback
// text.
void TMDLEUZipCheck::SBCheckClick()
{
    const QString iso = EISO->text().trimmed();
    const QString zip = EZip->text().trimmed();
    // Without country tables a default-built TEUCheck decides membership.
    const TEUCheck check = m_countries ? TEUCheck(*m_countries) : TEUCheck();
    if ((iso == QLatin1String("ES") && IsCanaryIslandsZip(zip)) || (iso == QLatin1String("IT") && zip == QLatin1String("23030"))
        || (iso == QLatin1String("GB") && (zip.startsWith(QLatin1String("GY")) || zip.startsWith(QLatin1String("JE")))))
        LOutPut->setText(QStringLiteral("EU Drittland Sondergebiet"));
    else if (check.IsEUMember(iso, QDateTime(TAppEnv::Today(), QTime(0, 0))))
        LOutPut->setText(QStringLiteral("in der EU"));
    else
        LOutPut->setText(QStringLiteral("noch nicht in der Funktion definiert"));
}

void TMDLEUZipCheck::BitBtn1Click()
{
    done(mrClose);
}
