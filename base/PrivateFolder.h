#pragma once
#include <QString>
#include <QStringList>

// Creates the folder and every missing folder above it for the owner alone
// (mode 0700); folders that exist keep their mode. True when the folder exists
// afterwards.
bool MakePrivateFolder(const QString& folder);

// Takes every right of the group and of others from each of the files that
// exists (0644 becomes 0600, the owner's rights stay as they were); a name that is a
// symbolic link or no plain file is left alone (no link is followed). For the
// files that hold secrets and were written by an older version with a wider mode.
void MakeFilesPrivate(const QStringList& files);
