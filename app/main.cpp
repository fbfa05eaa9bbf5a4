#include "app/FOMain.h"
#include "settings/ui/UNQtPrompt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("JTL - Taxora - Schnittstelle"));
    SetPrompt(std::make_unique<TQtPrompt>());

    TFOMain mainWindow;
    mainWindow.show();
    return app.exec();
}
