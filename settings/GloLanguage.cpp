/*
 * Installs up to two translators into the running application: the embedded English translation
 * when English is chosen, otherwise Qt's German base texts from Qt's translations folder. Both are
 * owned by the object and installed only while an application object exists. The destructor
 * removes them again. TranslateForm resends a LanguageChange to windows built earlier, and does so
 * only once the English translation is active.
 */
#include "settings/GloLanguage.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

// The translations are compiled into the core library; naming their resource
// here makes every program that uses the language settings link them in.
static void InitTranslationResources()
{
    Q_INIT_RESOURCE(translations);
}

TGloLanguage::TGloLanguage(const QString& englishName, bool english)
    : EnglishName(englishName)
    , English(english)
{
    InitTranslationResources();
    // Without an application object nothing can be installed, and Loaded stays false, so
    // TranslateForm does nothing.
    if (!QCoreApplication::instance())
        return;
    if (!english) {
        LoadLibraryTranslation();
        return;
    }
    const QString resource = TranslationResource(englishName);
    if (!QFileInfo::exists(resource))
        return;  // the interface stays German
    auto translator = std::make_unique<QTranslator>();
    // The translator is kept only when loading and installing both succeed; otherwise the
    // unique_ptr deletes it on return and Loaded stays false.
    if (!translator->load(resource) || !QCoreApplication::installTranslator(translator.get())) {
        WriteLog(QStringLiteral("Die Übersetzung <%1> kann nicht geladen werden.").arg(resource));
        return;
    }
    m_translator = std::move(translator);
    Loaded = true;
}

TGloLanguage::~TGloLanguage()
{
    // Removal needs the application object; if it is gone, the unique_ptrs just delete the
    // translators.
    if (!QCoreApplication::instance())
        return;
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
    if (m_libraryTranslator)
        QCoreApplication::removeTranslator(m_libraryTranslator.get());
}

QString TGloLanguage::TranslationResource(const QString& englishName)
{
    // Example: "Corrant.en" gives ":/translations/corrant.en.qm".
    return QStringLiteral(":/translations/") + englishName.toLower() + QStringLiteral(".qm");
}

void TGloLanguage::TranslateForm(QObject* form) const
{
    if (!Loaded || !form)
        return;
    QEvent event(QEvent::LanguageChange);
    // sendEvent delivers the event at once, to the given object only.
    QCoreApplication::sendEvent(form, &event);
}

void TGloLanguage::LoadLibraryTranslation()
{
    // A second call does not install a second German translator.
    if (m_libraryTranslator || !QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator.get()))
        return;
    m_libraryTranslator = std::move(translator);
}
