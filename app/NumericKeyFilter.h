#pragma once
#include <QObject>

class QWidget;

// The key filter of the account and number fields of the setup frames: digits,
// ".", "S" and the editing keys (Backspace, Delete, arrows, Home, End, Tab, Enter,
// shortcuts with Ctrl) pass; any other printable key is dropped with the
// message "Es sind nur Zahlen und der "." erlaubt?".
class TNumericKeyFilter : public QObject
{
    Q_OBJECT
public:
    explicit TNumericKeyFilter(QObject* parent = nullptr) : QObject(parent) {}
    // Installs one filter, owned by the widget, on the widget.
    static void Install(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
