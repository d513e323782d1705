#pragma once

#include "platform/office/CommandBar.h"
#include "platform/office/ConnectionPoint.h"

#include <QMetaType>
#include <QString>

#include <memory>

// The members of the mail program's object model that the Outlook add-in uses, as a seam: the host
// does not exist on Linux, so tests and the simulator play it. Calls the host could fail throw
// THostError. Every object comes as an owning handle (see platform/office/ConnectionPoint.h): the
// add-in keeps the item of a running command across its waits, and a host that drops the item
// meanwhile leaves the handle valid.

// A button with a caption, as context menus have.
class IOutlookButton : public ICommandBarButton
{
public:
    virtual void SetCaption(const QString &caption) = 0;
    virtual void SetVisible(bool visible) = 0;
};

class IOutlookCommandBar
{
public:
    virtual ~IOutlookCommandBar() = default;
    virtual QString Name() const = 0;
    virtual int Protection() const = 0;
    virtual void SetProtection(int protection) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual int ControlCount() const = 0;
    // The button with this tag (also in sub-bars, also invisible ones); null when there is none.
    virtual std::shared_ptr<IOutlookButton> FindButtonByTag(const QString &tag) = 0;
    // Adds a temporary button at position `before` (1-based) whose parameter is `tag`.
    virtual std::shared_ptr<IOutlookButton> AddButton(const QString &tag, int before) = 0;
};

// A mail item (or another item: Class tells). Raises the item events (Open).
class IOutlookItem : public IConnectionPointContainer
{
public:
    static constexpr int kMailClass = 43;

    virtual int Class() = 0;
    virtual QString MessageClass() = 0;
    virtual QString EntryID() = 0;
    virtual QString SenderName() = 0;
    virtual QString SenderEmailType() = 0;
    virtual QString SenderEmailAddress() = 0;
    // PropertyAccessor.GetProperty of the item's Sender address entry, by proptag schema name.
    virtual QString SenderProperty(const QString &schemaName) = 0;
};

class IOutlookSelection
{
public:
    virtual ~IOutlookSelection() = default;
    virtual int Count() = 0;
    // 1-based.
    virtual std::shared_ptr<IOutlookItem> Item(int index) = 0;
};

class IOutlookInspector
{
public:
    virtual ~IOutlookInspector() = default;
    virtual std::shared_ptr<IOutlookItem> CurrentItem() = 0;
};

class IOutlookHost
{
public:
    virtual ~IOutlookHost() = default;
    virtual QString Version() const = 0;
    // The explorer's command bars: by name (null when missing), and by 1-based index.
    virtual std::shared_ptr<IOutlookCommandBar> CommandBar(const QString &name) = 0;
    virtual int CommandBarCount() = 0;
    virtual std::shared_ptr<IOutlookCommandBar> CommandBarAt(int index) = 0;
    virtual std::shared_ptr<IOutlookSelection> Selection() = 0;
    // Event sources: the command bars (update), the inspectors (new inspector) and the
    // application (context menus).
    virtual std::shared_ptr<IConnectionPointContainer> CommandBarsEvents() = 0;
    virtual std::shared_ptr<IConnectionPointContainer> InspectorsEvents() = 0;
    virtual std::shared_ptr<IConnectionPointContainer> ApplicationEvents() = 0;
};

// Event arguments carry these owning handles.
Q_DECLARE_METATYPE(std::shared_ptr<IOutlookCommandBar>)
Q_DECLARE_METATYPE(std::shared_ptr<IOutlookSelection>)
Q_DECLARE_METATYPE(std::shared_ptr<IOutlookInspector>)
