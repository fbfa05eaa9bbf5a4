#pragma once
// A sales read on a clock the case sets: a Documents folder, the stand-in file
// in a folder of its own (written by the case), the log, the settings of a
// fresh installation of the Taxora edition (selecting by period), a scripted
// prompt and the run with its store. Header only: the test executables that
// use it link GoogleTest.
#include "tests/support/ReadSettings.h"
#include "tests/support/SalesReadRun.h"
#include "tests/support/StandIn.h"

#include "erp/store/OrderTables.h"
#include "base/AppEnv.h"
#include "base/ui/Prompt.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TPeriodReadFixture : public ::testing::Test
{
protected:
    // now: the clock of the case (export files carry it in their names).
    explicit TPeriodReadFixture(const QDateTime& now) : m_now(now) {}

    void SetUp() override
    {
        TAppEnv::SetNow(m_now);
        TAppEnv::SetDocumentsFolder(m_docs.path());
    }
    void TearDown() override
    {
        FreeSharedConnections();
        TAppEnv::Reset();
    }

    const QDateTime m_now;
    QTemporaryDir m_docs;
    QTemporaryDir m_erp;
    // The file the case reads: the stand-in in its own folder unless the case names another.
    QString m_file = m_erp.filePath(QStringLiteral("eazybusiness.sqlite"));
    TScopedLog m_log;
    // The settings of the case's reads.
    TReadSettings m_local;
    TScopedScriptedPrompt m_prompt;
    TSalesReadRun m_run{m_local};
    TOrderTables& m_store = m_run.Store();
};
