#pragma once
// A reader of the ERP's lists and lookups over a stand-in database that holds
// the rows of the test: version 1.6.32 known, the orders of the current client
// only, the log, the settings and the prompt of the case.
#include "tests/support/StandIn.h"

#include "erp/COMJTL.h"
#include "settings/GloJTL.h"
#include "settings/Prompt.h"
#include "tools/DemoERPSchema.h"

#include <gtest/gtest.h>

class TCOMJTLFixture : public ::testing::Test
{
protected:
    // rows: the insert statements of the stand-in, one a line, each ending in ";".
    explicit TCOMJTLFixture(const char* rows) : m_rows(rows) {}

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(CreateStandInSchema(m_db.File(), &error)) << error.toStdString();
        m_db.Exec(QString::fromUtf8(m_rows));
        m_local->JTL->SQLServer = m_db.Param();
        m_local->JTL->ExportAllOrdersAllClients = false;
        m_info.VersionKey = QStringLiteral("01-0006-0032-0000");
    }
    void TearDown() override { FreeSharedConnections(); }

    const char* m_rows;
    TStandIn m_db;
    TScopedLog m_log;
    TScopedGlobalLocal m_local;
    TScopedScriptedPrompt m_prompt;
    TJTLWawiInfo m_info;
    TCOMJTL m_reader{&m_info};
};
