#pragma once
#include <QString>
#include <functional>

// The question for a missing folder (the folder-check dialog): the window passes it
// in. It returns mrYes when the user chose "Pfad anlegen oder speichern", the folder
// then being the path chosen, otherwise mrNo.
using TAskPathHandler = std::function<int(QString& folder, const QString& purpose)>;

// Asks through the handler given; without one nobody is asked and the answer is mrNo.
int AskPath(const TAskPathHandler& ask, QString& folder, const QString& purpose);
