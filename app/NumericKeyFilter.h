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
    explicit TNumericKeyFilter(QObject* parent = nullptr, bool digitsOnly = false)
        : QObject(parent), m_digitsOnly(digitsOnly)
    {
    }
    // Installs one filter, owned by the widget, on the widget.
    static void Install(QWidget* widget);
    // The same for whole numbers: only digits and the editing keys, refused keys
    // with the message "Es sind nur Zahlen erlaubt?".
    static void InstallDigitsOnly(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_digitsOnly = false;
};
