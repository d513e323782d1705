#include "client/gui/tray/WidgetFormCollection.h"

#include <QPointer>
#include <QWidget>

// Forms that are not widgets go to the base class. A widget is raised and activated first when
// asked, then closed, and its own closeEvent decides whether it really closes.
void TWidgetFormCollection::CloseForm(QObject *form, bool bringToFront)
{
    QPointer<QWidget> widget = qobject_cast<QWidget *>(form);
    if (!widget) {
        TFaxFormCollection::CloseForm(form, bringToFront);
        return;
    }
    if (bringToFront) {
        widget->raise();
        widget->activateWindow();
    }
    widget->close();
}
