/*
 * Tests TFlags in two ways: how an argument list becomes boolean switches, and how display options
 * load from and save to a TXMLConfig under a key prefix. The first test runs a table of argument
 * lists, then one list of nine further switches. The second loads from an empty config, saves,
 * changes the stored values and loads again.
 */
#include "settings/Flags.h"
#include "base/XMLConfig.h"

#include <gtest/gtest.h>

TEST(Flags, CommandLine)
{
    // Switches match in any letter case, -localconfig also sets LocalIni, and -DEBUGFULL leaves
    // Debug false. A slash, a missing dash, a =1 suffix, extra letters or a plain word like foo
    // set nothing.
    struct Case {
        QStringList args;
        bool localIni, localConfig, debug, debugFull, noSave;
    } cases[] = {
        {{"-localconfig"}, true, true, false, false, false},
        {{"-LocalIni"}, true, false, false, false, false},
        {{"-DEBUGFULL"}, false, false, false, true, false},
        {{"-debug", "-DEBUG"}, false, false, true, false, false},
        {{"/DEBUG", "DEBUG", "-DEBUG=1", "-NOSAVEX"}, false, false, false, false, false},
        {{"foo", "-nosave"}, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        TFlags f(c.args);
        // The joined arguments name the failing case.
        const std::string label = c.args.join(' ').toStdString();
        EXPECT_EQ(f.LocalIni, c.localIni) << label;
        EXPECT_EQ(f.LocalConfig, c.localConfig) << label;
        EXPECT_EQ(f.Debug, c.debug) << label;
        EXPECT_EQ(f.DebugFull, c.debugFull) << label;
        EXPECT_EQ(f.NoSave, c.noSave) << label;
    }
    TFlags all({"-ADMIN", "-TRACE", "-BETA", "-BLIND", "-ENGLISH", "-BATCH", "-TEST", "-UPDATE", "-errorlog"});
    EXPECT_TRUE(all.Admin && all.Trace && all.Beta && all.Blind && all.English && all.Batch && all.Test && all.Update && all.ErrorLog);
    EXPECT_FALSE(all.Debug || all.LocalIni);
}

TEST(Flags, DisplayOptionsLoadAndSave)
{
    TXMLConfig cfg;
    cfg.Open(QString());
    const QString base = "Client01/STAMMDATEN/";
    TFlags f(QStringList{});
    EXPECT_TRUE(f.ShowHelp);
    f.Load(cfg, base);
    // Missing keys give what a new installation has: help on, grids into a file.
    EXPECT_TRUE(f.ShowHelp);
    EXPECT_EQ(f.ExcelOutput, 0);
    f.Save(cfg, base);
    // Save writes ShowHelp as the text 1 and ExcelOutput 0 as File.
    EXPECT_EQ(cfg.GetValue(base + "Showhelp/Value", QString()), "1");
    EXPECT_EQ(cfg.GetValue(base + "ExcelOutPut/Value", QString()), "File");

    cfg.SetValue(base + "ExcelOutPut/Value", QString("excel"));
    cfg.SetValue(base + "ErrorLog/Value", 1);
    cfg.SetValue(base + "Logs/Value", QString("abc"));
    cfg.SetValue(base + "Showhelp/Value", 1);
    f.Load(cfg, base);
    // The stored text excel still loads as 0, so the next Save writes File back.
    EXPECT_EQ(f.ExcelOutput, 0);
    EXPECT_TRUE(f.ErrorLog);
    EXPECT_TRUE(f.ShowHelp);
    EXPECT_EQ(f.Logs, "abc");
    f.Save(cfg, base);
    EXPECT_EQ(cfg.GetValue(base + "ExcelOutPut/Value", QString()), "File");
}
