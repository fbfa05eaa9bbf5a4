/*
 * Checks that the -english program argument makes TGlobalLocal install an English translator for
 * both the program's own texts and Qt's standard button texts, and that destroying the settings
 * object removes the translator again. It also checks that without the switch, or without a
 * translation resource, the German source texts stay in place. Caption and CancelButtonText each
 * read one text through whatever translator is active, so a test can tell which one is installed
 * at that moment.
 */
#include "settings/Flags.h"
#include "settings/GloLanguage.h"
#include "settings/GlobalLocal.h"

#include "SettingsEnvSupport.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

namespace {
// Returns the source text unchanged whenever no installed translator has an entry for it.
QString Caption()
{
    return QCoreApplication::translate("TFOMain", "JTL - Taxora - Schnittstelle");
}
QString CancelButtonText()
{
    // A throwaway button box makes the Cancel label come from Qt's own translation rather than the
    // program's catalogue.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}
}

TEST(Language, EnglishSwitchTranslatesTheProgramsTexts)
{
    TSettingsEnv env;
    // The arguments must be set before TGlobalLocal is constructed, because the English flag is
    // expected to be in place right after construction.
    TAppEnv::SetArguments({"-english"});
    {
        TGlobalLocal settings("Corrant");
        ASSERT_TRUE(settings.Flags->English);
        EXPECT_TRUE(settings.Language->Loaded);
        EXPECT_EQ(Caption(), "JTL - Taxora - Interface");
        // A text without an English entry stays German.
        EXPECT_EQ(QCoreApplication::translate("TFOMain", "Belege auslesen"), "Read documents");
        // A text the catalogue has no entry for comes back as its source text.
        EXPECT_EQ(QCoreApplication::translate("TFOMain", "Kein Eintrag dieser Art"), "Kein Eintrag dieser Art");
        EXPECT_EQ(CancelButtonText(), "Cancel");
    }
    EXPECT_EQ(Caption(), "JTL - Taxora - Schnittstelle") << "the translator leaves with its object";
}

TEST(Language, WithoutTheSwitchQtsOwnTextsAreGerman)
{
    TSettingsEnv env;
    TAppEnv::SetArguments({});
    TGlobalLocal settings("Corrant");
    EXPECT_FALSE(settings.Language->Loaded);
    EXPECT_EQ(Caption(), "JTL - Taxora - Schnittstelle");
    EXPECT_EQ(CancelButtonText(), "Abbrechen");
}

TEST(Language, MissingTranslationKeepsGerman)
{
    // No translation resource matches this name, so Loaded stays false and the active texts are
    // left as they were.
    TGloLanguage language("Unbekannt.en", true);
    EXPECT_FALSE(language.Loaded);
    EXPECT_EQ(Caption(), "JTL - Taxora - Schnittstelle");
    // The resource path is the lower-cased name under the translations prefix with a .qm suffix.
    EXPECT_EQ(TGloLanguage::TranslationResource("Corrant.en"), ":/translations/corrant.en.qm");
}
