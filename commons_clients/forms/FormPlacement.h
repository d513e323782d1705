#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where the shared windows open: centred on the window of their owner, or on the work area of the
// primary screen when they have none.
namespace FormPlacement {

// The area a form of this owner is centred on; empty when there is neither owner nor screen.
QRect CentringArea(const QWidget *owner);

// Top-left corner that puts a window of `size` in the middle of `area`.
QPoint CentredPosition(QSize size, const QRect &area);

// Moves the form to the middle of its owner's window (or of the screen); leaves it where it is
// when there is no area to centre on.
void CentreOnOwner(QWidget *form, const QWidget *owner);

} // namespace FormPlacement
