#pragma once

// Installs the form translator, the fitting of every window into its screen and the progress window.
// The dialog for a missing folder (ShowCheckPathDialog) and the file dialog shown when the desktop
// cannot open a file (ShowOpenFallbackDialog) are passed in by the windows that need them.
void InstallSharedDialogs();
