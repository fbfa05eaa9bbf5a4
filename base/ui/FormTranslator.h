#pragma once
#include "base/ShownText.h"

#include <QObject>
#include <QString>

class QWidget;

// Translates the texts of windows built in code. The program's captions are
// German; when the English translation is installed, every widget's own texts
// (label, button and group-box captions, tab titles, list entries, hints,
// window title, the column titles of a table widget) are looked up in it the
// first time the widget is polished, that is before it is shown, and once more
// when its window is first shown. A text is
// looked up under the class of the window or frame that holds it (for example
// "TMDLSetupProxy") and then under the shared context "Bellwyn", so one entry
// serves every window unless a window needs a different English text. Texts
// that change while a window is open are translated when they are next painted.
// The entries of a combo box are translated where they are drawn: the box keeps
// its German entries, which is what its callers read, compare and store.
class TFormTranslator : public QObject
{
public:
    static constexpr const char* SharedContext = SharedTranslationContext;

    // The English text of a caption of the widget (or of the shared table); the
    // text itself when neither has an entry. An accelerator "&" and a trailing
    // ":" are kept; a text built from an entry with placeholders is recognised;
    // a text of several lines without an entry of its own is translated line by line.
    static QString Translate(const QObject* owner, const QString& text);
    // The English text of a message, from the shared table.
    static QString TranslateMessage(const QString& text);
    // Translates one widget's own texts (not its children's).
    static void TranslateWidget(QWidget* widget);
    // Translates a widget and every widget inside it.
    static void TranslateTree(QWidget* widget);
    // The text a combo box shows for one of its entries: the English caption of a
    // fixed entry ("nein", "CSV-Dateien (*.csv)"). The entries of a box the user
    // types into are shown as they are.
    static QString ShownItemText(const QWidget* combo, const QString& text);
    // Marks a widget whose texts are data (names read from the ERP): never translated.
    static void KeepAsData(QWidget* widget);
    static bool IsData(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Translates every widget of the program as it is polished (once per program).
void InstallFormTranslator();
