#pragma once

class QAbstractItemView;
class QWidget;

// Window helpers of the client and its add-ins that need widgets.

// Brings the window to the front (restoring it when minimised); true when it is active afterwards.
bool ForceForegroundWindow(QWidget *window);

// Draws the column titles of a list's header in the product colour (red 0, green 136, blue 204).
void ListViewHeaderCustomDrawProc(QAbstractItemView *view);
