#pragma once
#include "base/Formats.h"
#include "settings/Personenkonto.h"

#include <QObject>
#include <QString>
#include <optional>

class QLineEdit;
class QWidget;

// The key filter of the account and number fields of the setup frames: digits,
// ".", "S" and the editing keys (Backspace, Delete, arrows, Home, End, Tab, Enter,
// shortcuts with Ctrl) pass; any other printable key is dropped with the
// message "Es sind nur Zahlen und der "." erlaubt.".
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
    // with the message "Es sind nur Zahlen erlaubt.".
    static void InstallDigitsOnly(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_digitsOnly = false;
};

// The value of a whole-number field for saving. When the text is not a whole
// number, the user is told so (with the field's caption), the field gets the
// focus and there is no value.
std::optional<qint64> ReadWholeNumberField(QLineEdit* edit, const QString& caption, qint64 max);

// A personal account or account template for saving: a German whole number
// ("70.000" gives "70000"), a template of digits around one of "%MONAT%",
// "%MAIL%", "%NAME%" (as typed), or an empty text. Any other text is refused
// like a whole-number field's: the user is told (with the field's caption), the
// field gets the focus and there is no value.
std::optional<QString> ReadAccountOrTemplateField(QLineEdit* edit, const QString& caption);
