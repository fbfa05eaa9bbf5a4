#pragma once
// The ERP reader's tests over a stand-in database that holds the rows of the
// test: the ERP settings name it, version 1.6.32 is known, and the case has a
// log and settings of its own (those of a new installation).
#include "tests/support/ReadSettings.h"
#include "tests/support/StandIn.h"
#include "tests/support/TdsRoad.h"

#include "erp/reader/COMJTL.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"
#include "tools/DemoERPSchema.h"

#include <gtest/gtest.h>

class TERPStandInFixture : public ::testing::Test
{
protected:
    // rows: the insert statements of the stand-in, one a line, each ending in ";".
    explicit TERPStandInFixture(const char* rows) : m_rows(rows) {}

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(CreateStandInSchema(m_db.File(), &error)) << error.toStdString();
        m_db.Exec(QString::fromUtf8(m_rows));
        UseERP(m_db.Param());
        m_info.VersionKey = QStringLiteral("01-0006-0032-0000");
    }
    void TearDown() override { FreeSharedConnections(); }
    // The ERP settings name these connection parameters.
    virtual void UseERP(const TMSSQLParam& param) { m_local->JTL.SQLServer = param; }

    const char* m_rows;
    TStandIn m_db;
    TScopedLog m_log;
    // The settings of the case's readers.
    TReadSettings m_local;
    TJTLWawiInfo m_info;
};

// A reader of the ERP's lists and lookups over the stand-in, for the orders of
// the current client only, with the prompt scripted.
class TCOMJTLFixture : public TERPStandInFixture
{
protected:
    explicit TCOMJTLFixture(const char* rows) : TERPStandInFixture(rows) {}

    void SetUp() override
    {
        m_local->JTL.ExportAllOrdersAllClients = false;
        TERPStandInFixture::SetUp();
        // The reader tells its failures through the (scripted) prompt, as the program's windows have it.
        m_reader.Tell = &AskByPrompt;
    }
    void UseERP(const TMSSQLParam& param) override
    {
        TERPStandInFixture::UseERP(param);
        m_reader.Settings() = m_local;
    }
    // The reader's settings, which a case changes before it asks.
    TSalesReadSettings& Settings() { return m_reader.Settings(); }

    TScopedScriptedPrompt m_prompt;
    TCOMJTL m_reader{TSalesReadSettings(), &m_info};
};

// A fixture's cases over a road to its stand-in that the case takes as its
// parameter: the ERP settings name the road (the stand-in, or the TDS test
// server over FreeTDS by host and port or by a data source).
template <class TFixture>
class TOverRoads : public TFixture, public ::testing::WithParamInterface<TERPRoad>
{
protected:
    void SetUp() override
    {
        TFixture::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        QString error;
        ASSERT_TRUE(m_road.Open(this->GetParam(), this->m_db.File(), this->m_db.Param(), &error)) << error.toStdString();
        this->UseERP(m_road.Param());
    }
    void TearDown() override
    {
        TFixture::TearDown();
        if (m_road.Server())
            EXPECT_GT(m_road.Server()->ConnectionCount(), 0) << "the case never reached the server";
    }

    TTdsRoad m_road;
};
