#pragma once
#include "base/ShownText.h"

#include <QString>

#include <memory>

class QObject;
class QTranslator;

// The language of the user interface. The program's texts are German. With
// "-ENGLISH" the embedded English translation (":/translations/<name>.qm",
// built from resources/corrant.en.po) is installed; otherwise Qt's own texts
// (standard buttons, error texts of the controls) are made German.
class TGloLanguage
{
public:
    // englishName names the English translation ("Corrant.en"; letter case is ignored).
    TGloLanguage(const QString& englishName, bool english);
    ~TGloLanguage();

    QString EnglishName;
    bool English = false;
    // The English translation is loaded and active.
    bool Loaded = false;

    // Translates a window created before the translation was installed (windows
    // created later are translated as they build their texts).
    void TranslateForm(QObject* form) const;
    // Qt's own texts in German.
    void LoadLibraryTranslation();

    // Resource path of the English translation.
    static QString TranslationResource(const QString& englishName);

private:
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<QTranslator> m_libraryTranslator;
};
