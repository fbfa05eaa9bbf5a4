#pragma once
#include <QString>
#include <functional>

// Lets the user correct a missing folder (the folder-check dialog); returns mrYes
// when the user chose "Pfad anlegen oder speichern", the folder then being the path
// chosen, otherwise mrNo.
int AskPath(QString& folder, const QString& purpose);

// The user interface installs the dialog behind AskPath. Without one nobody is
// asked and the answer is mrNo. Returns the previous handler.
using TAskPathHandler = std::function<int(QString& folder, const QString& purpose)>;
TAskPathHandler SetAskPathHandler(TAskPathHandler handler);
