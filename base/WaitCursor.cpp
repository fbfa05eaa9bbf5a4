/*
 * Only a QGuiApplication instance gets the override cursor. m_set records that it was pushed, so
 * Restore pops it at most once per object.
 */
#include "base/WaitCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

TWaitCursor::TWaitCursor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_set = true;
    }
}

TWaitCursor::~TWaitCursor()
{
    Restore();
}

void TWaitCursor::Restore()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
    m_set = false;
}
