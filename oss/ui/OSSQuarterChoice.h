#pragma once

class QRadioButton;
class QSpinBox;

// The year range and the proposed quarter of the OSS dialogs: the lowest year is
// two years back but not before 2021, the highest five above it; the quarter
// proposed is the one before today's.
void PresetOSSQuarter(QSpinBox* year, QRadioButton* q1, QRadioButton* q2, QRadioButton* q3, QRadioButton* q4);
