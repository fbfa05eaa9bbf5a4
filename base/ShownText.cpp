/*
 * Uses the installed translator when one is set, else Qt's table under the shared context, which
 * gives back the text itself when it has no entry.
 */
#include "base/ShownText.h"

#include <QCoreApplication>

namespace {
TShownTextTranslator ShownTextTranslator = nullptr;
}

void SetShownTextTranslator(TShownTextTranslator translator)
{
    ShownTextTranslator = translator;
}

QString TranslateShown(const QString& text, const QObject* owner)
{
    if (ShownTextTranslator)
        return ShownTextTranslator(owner, text);
    return QCoreApplication::translate(SharedTranslationContext, text.toUtf8().constData());
}
