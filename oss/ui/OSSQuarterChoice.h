#pragma once

class QGroupBox;
class QRadioButton;
class QSpinBox;
class QWidget;

// The year range and the proposed quarter of the OSS dialogs: the lowest year is
// two years back but not before 2021, the highest five above it; the quarter
// proposed is the one before today's.
void PresetOSSQuarter(QSpinBox* year, QRadioButton* q1, QRadioButton* q2, QRadioButton* q3, QRadioButton* q4);

// The "Zeitraum" box of the OSS dialogs: a year field and the four quarter
// buttons (object names SEYear, RBQ1 … RBQ4), handed back through the pointers.
QGroupBox* MakeOSSQuarterBox(QWidget* parent, QSpinBox*& year, QRadioButton*& q1, QRadioButton*& q2,
                             QRadioButton*& q3, QRadioButton*& q4);
