#pragma once
// A sales read by period in the Taxora edition on a clock the case sets: the
// stand-in file in a folder of its own, a Documents folder, a folder for what
// the case writes, the log, fresh ERP settings, a scripted prompt and the run
// with its store. Header only: the test executables that use it link GoogleTest.
#include "tests/support/SalesReadRun.h"
#include "tests/support/StandIn.h"

#include "erp/OrderTables.h"
#include "settings/AppEnv.h"
#include "settings/GloJTL.h"
#include "settings/Prompt.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TPeriodReadFixture : public ::testing::Test
{
protected:
    // now: the clock of the case (the export files carry it in their names).
    explicit TPeriodReadFixture(const QDateTime& now) : m_now(now) {}

    void SetUp() override
    {
        TAppEnv::SetNow(m_now);
        TAppEnv::SetDocumentsFolder(m_docs.path());
        m_local->EditionSwitches.SetTaxoraEdition();
        // The ERP settings a fresh installation starts with.
        m_local->JTL->SetDefaults();
        m_local->JTL->DocSelectType = 1;
        m_file = m_erp.filePath(QStringLiteral("eazybusiness.sqlite"));
    }
    void TearDown() override
    {
        FreeSharedConnections();
        TAppEnv::Reset();
    }

    const QDateTime m_now;
    QTemporaryDir m_docs;
    QTemporaryDir m_erp;
    QTemporaryDir m_out;
    QString m_file;
    TScopedLog m_log;
    TScopedGlobalLocal m_local;
    TScopedScriptedPrompt m_prompt;
    TSalesReadRun m_run;
    TOrderTables& m_store = m_run.Store();
};
