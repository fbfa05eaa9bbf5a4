#pragma once
#include <QString>

class QObject;

// The translation context of the texts every window shares.
inline constexpr const char* SharedTranslationContext = "Bellwyn";

// A text shown to the user (a column title, a country name of the country table)
// in the interface's language: through the translator the windows installed
// (which picks the entry of the owner's window), else from the shared table, else
// the text itself. Only for what is shown: files and settings keep the German text.
QString TranslateShown(const QString& text, const QObject* owner = nullptr);
using TShownTextTranslator = QString (*)(const QObject* owner, const QString& text);
void SetShownTextTranslator(TShownTextTranslator translator);
