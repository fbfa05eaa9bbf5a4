#pragma once
// The main window over its data module in a settings sandbox: what the window
// tests set up before each case and take down after it. Header only: the test
// executables that use it link the windows.
#include "app/DMMain.h"
#include "app/FOMain.h"
#include "erp/reader/COMJTL.h"
#include "erp/sql/SQLCont.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/SettingsTestSupport.h"
#include "settings/ui/ProgramReadSettings.h"

#include <QTest>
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
        CloseWindow();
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
    // The ERP settings name that database, and the connection check of the
    // running program has learnt its facts (the ERP's version) from it.
    void ConnectERP(const TMSSQLParam& param)
    {
        GlobalLocal->JTL->SQLServer = param;
        TCOMJTL erp(ProgramReadSettings(), &ProcessWawiInfo());
        erp.SetConnectionParams(param);
        ASSERT_TRUE(erp.ReadWawiInfo(ProcessWawiInfo()));
    }
    void OpenDataModule()
    {
        dm = std::make_unique<TDMMain>();
        DMMain = dm.get();
    }
    void OpenWindow() { window = std::make_unique<TFOMain>(dm.get()); }
    void ShowWindow()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window and its data module go, and with them the ERP's connections
    // and the facts learnt from it.
    void CloseWindow()
    {
        TDMMain::SetSalesReaderFactory(nullptr);
        window.reset();
        dm.reset();
        DMMain = nullptr;
        FreeSharedConnections();
        ProcessWawiInfo() = TJTLWawiInfo();
    }

    std::unique_ptr<TSettingsSandbox> sandbox;
    std::unique_ptr<TDMMain> dm;
    std::unique_ptr<TFOMain> window;
};
