/*
 * Two widget helpers. ForceForegroundWindow restores, shows, raises and activates a window and
 * reports whether it became active. ListViewHeaderCustomDrawProc colours the header text of a tree
 * or table view.
 */
#include "commons_clients/forms/WindowHelpers.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

bool ForceForegroundWindow(QWidget *window)
{
    if (!window)
        return false;
    // A window that is already visible and active needs nothing.
    if (window->isVisible() && window->isActiveWindow())
        return true;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // Activation completes through events, so they are handled once before the check. The result
    // can still be false when the window system does not hand over focus.
    QCoreApplication::processEvents();
    return window->isActiveWindow();
}

void ListViewHeaderCustomDrawProc(QAbstractItemView *view)
{
    QHeaderView *header = nullptr;
    if (auto *tree = qobject_cast<QTreeView *>(view))
        header = tree->header();
    else if (auto *table = qobject_cast<QTableView *>(view))
        header = table->horizontalHeader();
    // Item views other than trees and tables get no header here and are left unchanged.
    if (!header)
        return;
    QPalette palette = header->palette();
    // All three text roles get the colour, so it holds whichever role the style uses for header
    // text.
    palette.setColor(QPalette::ButtonText, QColor(0, 136, 204));
    palette.setColor(QPalette::WindowText, QColor(0, 136, 204));
    palette.setColor(QPalette::Text, QColor(0, 136, 204));
    header->setPalette(palette);
}
