#pragma once
// The main window over its data module in a settings sandbox: what the window
// tests set up before each case and take down after it. Header only: the test
// executables that use it link the windows.
#include "app/DMMain.h"
#include "app/FOMain.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

class TMainWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenSandbox();
        OpenDataModule();
        OpenWindow();
    }
    void TearDown() override
    {
        TDMMain::SetSalesReaderFactory(nullptr);
        window.reset();
        dm.reset();
        DMMain = nullptr;
        sandbox.reset();
    }

    // Default ERP settings without an ERP user: the window starts without a
    // connection check.
    void OpenSandbox()
    {
        sandbox = std::make_unique<TSettingsSandbox>();
        GlobalLocal->JTL->SetDefaults();
        GlobalLocal->JTL->SQLServer.User.clear();
    }
    void OpenDataModule()
    {
        dm = std::make_unique<TDMMain>();
        DMMain = dm.get();
    }
    void OpenWindow() { window = std::make_unique<TFOMain>(dm.get()); }

    std::unique_ptr<TSettingsSandbox> sandbox;
    std::unique_ptr<TDMMain> dm;
    std::unique_ptr<TFOMain> window;
};
