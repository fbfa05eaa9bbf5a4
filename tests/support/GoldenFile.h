#pragma once
#include <QByteArray>
#include <QString>

// The bytes of a file; "<missing>" when it cannot be read, so that a missing
// file never equals an expected empty one.
QByteArray ReadAll(const QString& fileName);

// Writes the actual bytes beside the build (BELLWYN_BUILD_DIR) when a golden file
// differs, for a look with a hex viewer; does nothing outside a ctest run.
void KeepActual(const QString& name, const QByteArray& bytes);
