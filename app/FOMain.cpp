#include "app/FOMain.h"

TFOMain::TFOMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FOMain"));
    setWindowTitle(QStringLiteral("JTL - Taxora - Schnittstelle"));
    resize(1200, 800);
}
