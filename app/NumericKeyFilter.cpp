/*
 * Filters key presses on the setup frames' number fields and reads their texts for saving. Install
 * and InstallDigitsOnly create a filter parented to the widget, so it is deleted with it, and
 * eventFilter then sees each event of that widget before the widget does. The two Read…Field
 * helpers parse through the shared German-number readers and, on refusal, tell the user and move
 * the focus back to the field.
 */
#include "app/NumericKeyFilter.h"

#include "settings/GlobalLocal.h"
#include "base/ui/Prompt.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>
#include <limits>

void TNumericKeyFilter::Install(QWidget* widget)
{
    widget->installEventFilter(new TNumericKeyFilter(widget));
}

void TNumericKeyFilter::InstallDigitsOnly(QWidget* widget)
{
    widget->installEventFilter(new TNumericKeyFilter(widget, true));
}

bool TNumericKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are filtered; every other event reaches the widget unchanged.
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Editing and navigation keys carry no printable text (or a control character).
    if (text.isEmpty() || text.at(0).category() == QChar::Other_Control
        || key->modifiers().testFlag(Qt::ControlModifier))
        return false;
    // Every typed key counts as a change of the settings.
    if (GlobalLocal)
        GlobalLocal->ConfigChanged = true;
    // Returning false lets the key through, true swallows it. Example: "7" passes, "." and "S"
    // pass only without digitsOnly, and "a" shows the message and is dropped, although it already
    // marked the settings changed above.
    const QChar c = text.at(0);
    if (c.isDigit() || (!m_digitsOnly && (c == QLatin1Char('.') || c == QLatin1Char('S'))))
        return false;
    MessageDlg(QStringLiteral("Tastatureingabe"),
               m_digitsOnly ? QStringLiteral("Es sind nur Zahlen erlaubt.")
                            : QStringLiteral("Es sind nur Zahlen und der \".\" erlaubt."),
               TMsgDlgType::Information, {Btn::OK});
    return true;
}

std::optional<qint64> ReadWholeNumberField(QLineEdit* edit, const QString& caption, qint64 max)
{
    // The max bound is applied inside ReadGermanWholeNumber; the message quotes the trimmed text.
    const std::optional<qint64> value = ReadGermanWholeNumber(edit->text(), max);
    if (!value) {
        MessageDlg(QStringLiteral("Eingabe prüfen"),
                   QStringLiteral("\"%1\" ist keine ganze Zahl (%2). Bitte eine Zahl ohne Nachkommastellen "
                                  "eingeben, z. B. 10000 oder 10.000.")
                       .arg(edit->text().trimmed(), caption),
                   TMsgDlgType::Error, {Btn::OK});
        edit->setFocus();
    }
    return value;
}

std::optional<QString> ReadAccountOrTemplateField(QLineEdit* edit, const QString& caption)
{
    const std::optional<QString> value = ReadAccountOrTemplate(edit->text());
    if (!value) {
        MessageDlg(QStringLiteral("Eingabe prüfen"),
                   QStringLiteral("\"%1\" ist keine Kontonummer (%2). Bitte eine ganze Zahl ohne Nachkommastellen "
                                  "eingeben, z. B. 70000 oder 70.000, oder eine Vorlage mit %MONAT%, %MAIL% oder %NAME%.")
                       .arg(edit->text().trimmed(), caption),
                   TMsgDlgType::Error, {Btn::OK});
        edit->setFocus();
        // The whole text is selected so the next keystroke replaces it.
        edit->selectAll();
    }
    return value;
}
