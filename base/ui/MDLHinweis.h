#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// A hint with a headline, a text and a link to further help in the browser. The
// caller sets the hint and shows it modally.
class TMDLHinweis : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLHinweis(QWidget* parent = nullptr);

    // Headline and text; "weitere Hilfe" is offered only with an address to open.
    void SetHint(const QString& headline, const QString& text, const QString& helpAddress = QString());
    // Both buttons this wide (for a longer hint).
    void SetButtonWidth(int width);

    // Address that "weitere Hilfe" opens.
    QString HelpAddress;

private:
    void BBHelpClick();

    QLabel* Image1 = nullptr;
    QLabel* LHeadline = nullptr;
    QLabel* LText = nullptr;
    QPushButton* BBOK = nullptr;
    QPushButton* BBHelp = nullptr;
};
