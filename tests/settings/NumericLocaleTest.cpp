/*
 * Checks that TCNumericScope makes C formatting print a decimal point while it lives and gives the
 * process its numeric locale back when it ends. The test skips itself when no German locale can be
 * set.
 */
#include "base/NumericLocale.h"

#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {
std::string Printed(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}
}

TEST(NumericLocale, LibrariesPrintAPointInsideTheScopeOnly)
{
    // Copied into a std::string because the next setlocale call may overwrite the text the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    bool german = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            german = true;
            break;
        }
    }
    if (!german)
        GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(Printed(1.5), "1,5");
    {
        TCNumericScope scope;
        EXPECT_EQ(Printed(1.5), "1.5");
    }
    EXPECT_EQ(Printed(1.5), "1,5") << "the process's locale is left as it was";
    std::setlocale(LC_NUMERIC, previous.c_str());
}
