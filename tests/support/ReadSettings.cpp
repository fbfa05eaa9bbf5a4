#include "tests/support/ReadSettings.h"

#include "settings/GloJTL.h"
#include "base/Log.h"

TReadSettings::TReadSettings()
    : m_previous(GlobalLocal)
{
    // The settings object opens its own log; the test's log folder stays.
    const QString logFolder = CurrentLogFolder();
    m_local = std::make_unique<TGlobalLocal>(QStringLiteral("Bellwyn"));
    SetLogFolder(logFolder);
    m_local->EditionSwitches.SetTaxoraEdition();
    m_local->JTL->SetDefaults();
    GlobalLocal = m_local.get();
}

TReadSettings::~TReadSettings()
{
    GlobalLocal = m_previous;
}
