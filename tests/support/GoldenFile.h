#pragma once
#include <QByteArray>
#include <QString>

// Writes the actual bytes beside the build (BELLWYN_BUILD_DIR) when a golden file
// differs, for a look with a hex viewer; does nothing outside a ctest run.
void KeepActual(const QString& name, const QByteArray& bytes);
