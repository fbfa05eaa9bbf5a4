#include "oss/ui/OSSQuarterChoice.h"

#include "settings/AppEnv.h"

#include <QDate>
#include <QRadioButton>
#include <QSpinBox>

void PresetOSSQuarter(QSpinBox* year, QRadioButton* q1, QRadioButton* q2, QRadioButton* q3, QRadioButton* q4)
{
    const QDate today = TAppEnv::Today();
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
