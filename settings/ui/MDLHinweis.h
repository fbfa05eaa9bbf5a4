#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// A hint with a headline, a text and a link to further help in the browser. The
// caller fills LHeadline, LText and HelpAddress and shows it modally.
class TMDLHinweis : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLHinweis(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* LHeadline = nullptr;
    QLabel* LText = nullptr;
    QPushButton* BBOK = nullptr;
    QPushButton* BBHelp = nullptr;
    // Address that "weitere Hilfe" opens.
    QString HelpAddress;

private:
    void BBHelpClick();
};
