#pragma once
#include <QMainWindow>

// The main window of the program.
class TFOMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFOMain(QWidget* parent = nullptr);
};
