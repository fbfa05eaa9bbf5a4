#include "app/NumericKeyFilter.h"

#include "settings/GlobalLocal.h"
#include "settings/Prompt.h"

#include <QKeyEvent>
#include <QWidget>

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
    const QChar c = text.at(0);
    if (c.isDigit() || (!m_digitsOnly && (c == QLatin1Char('.') || c == QLatin1Char('S'))))
        return false;
    MessageDlg(QStringLiteral("Tastatureingabe"),
               m_digitsOnly ? QStringLiteral("Es sind nur Zahlen erlaubt?")
                            : QStringLiteral("Es sind nur Zahlen und der \".\" erlaubt?"),
               TMsgDlgType::Information, {Btn::OK});
    return true;
}
