#pragma once

#include "platform/office/ConnectionPoint.h"

#include <QMetaType>
#include <QString>

// A button on an old host's command bar. Its click events come through its connection point.
class ICommandBarButton : public IConnectionPointContainer
{
public:
    enum TButtonStyle { IconOnly = 1 };

    virtual QString Tag() const = 0;
    virtual void SetTag(const QString &tag) = 0;
    virtual void SetTooltipText(const QString &text) = 0;
    virtual void SetStyle(int style) = 0;
    // The picture by the add-in's image name; empty removes it.
    virtual void SetPicture(const QString &imageName) = 0;
    virtual void Delete() = 0;
};

class ICommandBar
{
public:
    virtual ~ICommandBar() = default;
    virtual int ControlCount() const = 0;
    // The button with this tag (also in sub-bars, also invisible ones); null when there is none.
    virtual ICommandBarButton *FindButtonByTag(const QString &tag) = 0;
    // Adds a temporary button at position `before` (1-based) whose parameter is `tag`.
    virtual ICommandBarButton *AddButton(const QString &tag, int before) = 0;
};

// Event arguments carry buttons as this pointer type.
Q_DECLARE_METATYPE(ICommandBarButton *)
