/*
 * Fills the whole form rectangle with the picture scaled to fit, or with the caption bar colour
 * when the picture is null.
 */
#include "commons_clients/forms/FormBackground.h"

#include "commons_clients/forms/FormStyle.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace FormBackground {

void Paint(QWidget *form, const QPixmap &picture)
{
    QPainter painter(form);
    if (picture.isNull())
        painter.fillRect(form->rect(), TFormStyle::BarColor());
    else
        painter.drawPixmap(form->rect(), picture);
}

} // namespace FormBackground
