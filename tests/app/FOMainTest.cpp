#include "app/FOMain.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(MainWindow, ShowsTheProgramTitle)
{
    TFOMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), "JTL - Taxora - Schnittstelle");
    EXPECT_EQ(w.objectName(), "FOMain");
}
