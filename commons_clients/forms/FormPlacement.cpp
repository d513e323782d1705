/*
 * Centres a form on its owner's top-level frame, or on the primary screen's available geometry, by
 * moving its top-left corner so the form's middle meets the area's centre.
 */
#include "commons_clients/forms/FormPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace FormPlacement {

QRect CentringArea(const QWidget *owner)
{
    if (owner)
        return owner->window()->frameGeometry();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return QRect();
}

QPoint CentredPosition(QSize size, const QRect &area)
{
    // For an area at 0,0 of 800×600 (centre 399,299) and a size of 200×100, this gives 299,249.
    return area.center() - QPoint(size.width() / 2, size.height() / 2);
}

void CentreOnOwner(QWidget *form, const QWidget *owner)
{
    const QRect area = CentringArea(owner);
    if (form && area.isValid())
        form->move(CentredPosition(form->size(), area));
}

} // namespace FormPlacement
