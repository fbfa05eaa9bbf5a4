/*
 * Checks that TWaitCursor shows the wait cursor as the application's override cursor for its
 * lifetime and removes it at scope end, and that an early Restore, even called twice, takes away
 * only its own cursor and leaves one set before it.
 */
#include "base/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

bool WaitCursorShown()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

TEST(WaitCursorTest, ShowsTheHourglassForItsLifetimeAndGivesOnlyItsOwnCursorBack)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        TWaitCursor wait;
        EXPECT_TRUE(WaitCursorShown());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A cursor set by someone else stays when the hourglass is given back
    // early and then goes out of scope.
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    {
        TWaitCursor wait;
        EXPECT_TRUE(WaitCursorShown());
        // The second call must not remove the cross cursor pushed before this object.
        wait.Restore();
        wait.Restore();
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    }
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
}

}
