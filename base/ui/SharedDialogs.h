#pragma once

// Installs the form translator, the fitting of every window into its screen and the windows behind the
// core's seams: the progress window, the dialog for a missing folder and the file dialog shown when the
// desktop cannot open a file.
void InstallSharedDialogs();
