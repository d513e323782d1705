/*
 * Sets the wait override cursor only under a QGuiApplication and records that in m_set, so the
 * destructor restores only a cursor it pushed.
 */
#include "commons_clients/system/WaitCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

TWaitCursor::TWaitCursor()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_set = true;
    }
}

TWaitCursor::~TWaitCursor()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}
