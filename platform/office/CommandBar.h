#pragma once

#include "platform/office/ConnectionPoint.h"

#include <QMetaType>
#include <QString>

#include <memory>

// A button on an old host's command bar. Its click events come through its connection point. Bars
// and buttons are handed out as owning handles (see ConnectionPoint.h).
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
    virtual std::shared_ptr<ICommandBarButton> FindButtonByTag(const QString &tag) = 0;
    // Adds a temporary button at position `before` (1-based) whose parameter is `tag`.
    virtual std::shared_ptr<ICommandBarButton> AddButton(const QString &tag, int before) = 0;
};

// Event arguments carry buttons as owning handles (see ConnectionPoint.h).
Q_DECLARE_METATYPE(std::shared_ptr<ICommandBarButton>)
