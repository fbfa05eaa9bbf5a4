#pragma once
// A settings sandbox with its configuration database made and saved once, and
// the scripted prompt cleared: the ground for the configuration backup's tests.
#include "service/ChangeLog.h"
#include "service/ConfigBackup.h"
#include "service/ui/ServiceDialogs.h"
#include "settings/GlobalLocal.h"
#include "base/ui/Prompt.h"
#include "taxrules/ConfigDatabase.h"

#include "ServiceTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

class TConfigBackupFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = std::make_unique<TConfigDatabase>(GlobalLocal->DefaultConfigFolder(), "MarrowbyConfig.db", "Corrant");
        ASSERT_TRUE(m_db->InitModules());
        GlobalLocal->ConfigChanged = true;
        ASSERT_TRUE(GlobalLocal->SaveConfig());
        m_prompt->Clear();
        m_files = InstallationFromSettings().Files;
    }

    TServiceSandbox m_env;
    TScopedScriptedPrompt m_prompt;
    std::unique_ptr<TConfigDatabase> m_db;
    // The sandbox's configuration files as the program's settings name them.
    TConfigFiles m_files;
};
