/*
 * Builds the read settings of a fresh Taxora-edition installation, owning the DATEV settings they
 * point to.
 */
#include "tests/support/ReadSettings.h"

#include "settings/GloDATEV.h"

TReadSettings::TReadSettings()
    : m_datev(std::make_unique<TGloDATEV>())
{
    m_settings.JTL.SetDefaults();
    m_settings.DATEV = m_datev.get();
    m_settings.Edition.SetTaxoraEdition();
}

TReadSettings::~TReadSettings() = default;
