#include "app/NumericKeyFilter.h"

#include "settings/Prompt.h"

#include <QKeyEvent>
#include <QWidget>

void TNumericKeyFilter::Install(QWidget* widget)
{
    widget->installEventFilter(new TNumericKeyFilter(widget));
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
    const QChar c = text.at(0);
    if (c.isDigit() || c == QLatin1Char('.'))
        return false;
    MessageDlg(QStringLiteral("Tastatureingabe"), QStringLiteral("Es sind nur Zahlen und der \".\" erlaubt?"),
               TMsgDlgType::Error, {Btn::OK});
    return true;
}
