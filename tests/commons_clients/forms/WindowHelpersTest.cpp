/*
 * Checks that ForceForegroundWindow refuses null and restores a minimised window, and that the
 * header helper sets a tree view's header text colour to (0, 136, 204) and accepts null.
 */
#include "commons_clients/forms/WindowHelpers.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

#include <gtest/gtest.h>

TEST(SystemHelpers, WindowsComeToTheFront)
{
    EXPECT_FALSE(ForceForegroundWindow(nullptr));
    QLabel window("fax");
    window.showMinimized();
    ForceForegroundWindow(&window);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());

    QTreeView list;
    ListViewHeaderCustomDrawProc(&list);
    EXPECT_EQ(list.header()->palette().color(QPalette::ButtonText), QColor(0, 136, 204));
    ListViewHeaderCustomDrawProc(nullptr);
}
