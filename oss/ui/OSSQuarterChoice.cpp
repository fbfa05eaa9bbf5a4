/*
 * Builds and presets the year and quarter choice that the OSS dialogs share. MakeOSSQuarterBox
 * creates the widgets and hands them back through its reference parameters. PresetOSSQuarter then
 * sets the spin box's range before its value, so the proposed year is never clamped by the default
 * range.
 */
#include "oss/ui/OSSQuarterChoice.h"

#include "base/AppEnv.h"

#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

void PresetOSSQuarter(QSpinBox* year, QRadioButton* q1, QRadioButton* q2, QRadioButton* q3, QRadioButton* q4)
{
    const QDate today = TAppEnv::Today();
    // QSpinBox clamps values to its range. If the previous year lies below the lowest allowed
    // year, the first quarter's proposal moves up to that lowest year.
    const int lowest = qMax(2021, today.year() - 2);
    year->setRange(lowest, lowest + 5);
    const int month = today.month();
    if (month <= 3) {
        year->setValue(today.year() - 1);
        q4->setChecked(true);
    } else {
        year->setValue(today.year());
        (month <= 6 ? q1 : month <= 9 ? q2 : q3)->setChecked(true);
    }
}

QGroupBox* MakeOSSQuarterBox(QWidget* parent, QSpinBox*& year, QRadioButton*& q1, QRadioButton*& q2,
                             QRadioButton*& q3, QRadioButton*& q4)
{
    auto* period = new QGroupBox(QStringLiteral("Zeitraum"), parent);
    auto* periodLayout = new QHBoxLayout(period);
    periodLayout->addWidget(new QLabel(QStringLiteral("Jahr"), period));
    year = new QSpinBox(period);
    year->setObjectName(QStringLiteral("SEYear"));
    periodLayout->addWidget(year);
    q1 = new QRadioButton(QStringLiteral("Q. I"), period);
    q2 = new QRadioButton(QStringLiteral("Q. II"), period);
    q3 = new QRadioButton(QStringLiteral("Q. III"), period);
    q4 = new QRadioButton(QStringLiteral("Q. IV"), period);
    int n = 1;
    // Names the buttons RBQ1 to RBQ4 in order.
    for (QRadioButton* rb : {q1, q2, q3, q4}) {
        rb->setObjectName(QStringLiteral("RBQ%1").arg(n++));
        periodLayout->addWidget(rb);
    }
    return period;
}
