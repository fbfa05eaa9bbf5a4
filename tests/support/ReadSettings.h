#pragma once
// The settings of a sales read in a test: a settings object of the Taxora
// edition whose ERP settings stand at the values a fresh installation loads.
// A test that needs another value sets it itself.
#include "settings/GlobalLocal.h"

#include <memory>

class TReadSettings
{
public:
    TReadSettings();
    ~TReadSettings();
    TReadSettings(const TReadSettings&) = delete;
    TReadSettings& operator=(const TReadSettings&) = delete;

    TGlobalLocal* operator->() { return m_local.get(); }
    TGlobalLocal& operator*() { return *m_local; }

private:
    TGlobalLocal* m_previous;
    std::unique_ptr<TGlobalLocal> m_local;
};
