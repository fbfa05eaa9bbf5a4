#pragma once
// The read settings of the running program, taken from its settings object:
// for the shell and the windows, which fill every reader's settings with it.
#include "settings/SalesReadSettings.h"

// Empty settings (no accounting options) while the program has no settings object.
TSalesReadSettings ProgramReadSettings();
