#pragma once
#include <QString>

// The one diagnostic channel: appends "dd.MM.yyyy / hh:mm:ss: message" to log.txt.
// Folder empty: the log folder of the settings object (see SetLogFolder).
void WriteLog(const QString& message, const QString& folder = QString());

// The folder of log.txt when the caller names none; set by the settings object.
void SetLogFolder(const QString& folder);
QString CurrentLogFolder();
