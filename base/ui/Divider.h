#pragma once
#include <QString>

class QLabel;
class QWidget;

// A bold caption over a group of fields; name, when given, becomes its objectName.
QLabel* Divider(const QString& caption, QWidget* parent, const QString& name = QString());
