#pragma once
#include <QVariant>

// Whether a value holds a whole number of any width (chars included).
bool IsIntegralVariant(const QVariant& v);
// Whether a value holds a float or double.
bool IsFloatVariant(const QVariant& v);
