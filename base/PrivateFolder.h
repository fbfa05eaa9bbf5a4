#pragma once
#include <QString>

// Creates the folder and every missing folder above it for the owner alone
// (mode 0700); folders that exist keep their mode. True when the folder exists
// afterwards.
bool MakePrivateFolder(const QString& folder);
