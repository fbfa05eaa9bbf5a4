#pragma once
// The settings of a sales read in a test: those of a new installation of the
// Taxora edition (the ERP settings at the values a fresh installation loads,
// the accounting settings of a new client, no start switches). A test that
// needs another value changes it (Settings(), DATEV()) before the read.
#include "settings/SalesReadSettings.h"

#include <memory>

class TGloDATEV;

class TReadSettings
{
public:
    TReadSettings();
    ~TReadSettings();
    TReadSettings(const TReadSettings&) = delete;
    TReadSettings& operator=(const TReadSettings&) = delete;

    TSalesReadSettings& Settings() { return m_settings; }
    const TSalesReadSettings& Settings() const { return m_settings; }
    TSalesReadSettings* operator->() { return &m_settings; }
    operator const TSalesReadSettings&() const { return m_settings; }
    // The accounting settings the read settings point to.
    TGloDATEV& DATEV() { return *m_datev; }

private:
    std::unique_ptr<TGloDATEV> m_datev;
    TSalesReadSettings m_settings;
};
