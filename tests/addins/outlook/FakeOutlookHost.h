/*
 * Test doubles for the Outlook host interfaces the add-in uses: command bars, buttons, items, the
 * selection, inspectors and three event sources. Each fake stores what the add-in sets in public
 * fields and offers methods that raise host events. FakeEventSource keeps the argument list as the
 * sinks left it, so a test can read back a value a sink changed, such as a cancel flag.
 * FakeOutlookHost holds its objects through shared handles and exposes plain references to the
 * same objects, so the add-in works on exactly what the test inspects.
 */
#pragma once

#include "platform/office/EventSource.h"
#include "platform/office/OutlookHost.h"

#include <QMap>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace outlooktest {

// An event source that keeps the arguments of its last event as the sinks left them.
class FakeEventSource : public TEventSource
{
public:
    // Raise hands back the arguments after the sinks ran; keeping them in last is what lets
    // FakeItem::open read a cancel flag back.
    void raise(qint32 dispId, QList<QVariant> arguments) { last = Raise(dispId, std::move(arguments)); }
    QList<QVariant> last;
};

// Uses enable_shared_from_this so click can pass the button itself as a shared ICommandBarButton;
// the button must already be owned by a shared_ptr, as AddButton does, before click is called.
class FakeButton : public IOutlookButton, public FakeEventSource, public std::enable_shared_from_this<FakeButton>
{
public:
    explicit FakeButton(QString parameter) : tag(std::move(parameter)) {}
    IConnectionPoint *FindConnectionPoint(const QUuid &id) override { return FakeEventSource::FindConnectionPoint(id); }
    QString Tag() const override { return tag; }
    void SetTag(const QString &value) override { tag = value; }
    void SetTooltipText(const QString &text) override { tooltip = text; }
    void SetStyle(int value) override { style = value; }
    void SetPicture(const QString &imageName) override { picture = imageName; }
    void Delete() override { deleted = true; }
    void SetCaption(const QString &value) override { caption = value; }
    void SetVisible(bool value) override { visible = value; }
    void click()
    {
        // Raises dispatch id 1 with two arguments: the button itself and false.
        raise(1, {QVariant::fromValue(std::shared_ptr<ICommandBarButton>(shared_from_this())), QVariant(false)});
    }
    QString tag, tooltip, picture, caption;
    int style = 0;
    bool visible = false;
    bool deleted = false;
};

class FakeCommandBar : public IOutlookCommandBar
{
public:
    explicit FakeCommandBar(QString barName) : name(std::move(barName)) {}
    QString Name() const override { return name; }
    int Protection() const override { return protection; }
    void SetProtection(int value) override
    {
        protection = value;
        // Every write is appended to protections, so a test can check the order of values set, not
        // only the final one.
        protections << value;
    }
    void SetVisible(bool value) override { visible = value; }
    // Reports five controls more than the buttons added, so a bar with two added buttons returns
    // 7.
    int ControlCount() const override { return 5 + int(buttons.size()); }
    std::shared_ptr<IOutlookButton> FindButtonByTag(const QString &tag) override
    {
        for (const auto &button : buttons)
            if (button->tag == tag && !button->deleted)
                return button;
        return nullptr;
    }
    std::shared_ptr<IOutlookButton> AddButton(const QString &tag, int before) override
    {
        // With addFails set, nothing is recorded and no button is added; the throw reaches the
        // add-in while it is adding its buttons.
        if (addFails)
            throw THostError("menu is locked");
        positions << before;
        buttons.push_back(std::make_shared<FakeButton>(tag));
        return buttons.back();
    }
    // Captions of the buttons not deleted.
    QStringList captions() const
    {
        QStringList out;
        for (const auto &button : buttons)
            if (!button->deleted)
                out << button->caption;
        return out;
    }
    // Looks buttons up by caption among the ones not deleted; the first match wins, and null means
    // none.
    FakeButton *button(const QString &caption)
    {
        for (const auto &b : buttons)
            if (!b->deleted && b->caption == caption)
                return b.get();
        return nullptr;
    }

    QString name;
    // Starts at 3; the add-in tests expect it to be 3 again after each context menu.
    int protection = 3;
    QList<int> protections;
    bool visible = false;
    bool addFails = false;
    QList<int> positions;
    std::vector<std::shared_ptr<FakeButton>> buttons;
};

class FakeItem : public IOutlookItem, public FakeEventSource
{
public:
    IConnectionPoint *FindConnectionPoint(const QUuid &id) override { return FakeEventSource::FindConnectionPoint(id); }
    int Class() override { return itemClass; }
    QString MessageClass() override { return messageClass; }
    QString EntryID() override { return entryId; }
    QString SenderName() override { return senderName; }
    QString SenderEmailType() override { return emailType; }
    QString SenderEmailAddress() override { return emailAddress; }
    QString SenderProperty(const QString &schemaName) override
    {
        // Any schema name other than the one accepted throws THostError; the accepted one returns
        // smtpAddress.
        if (schemaName != QLatin1String("http://schemas.microsoft.com/mapi/proptag/0x39FE001E"))
            throw THostError("unknown property");
        return smtpAddress;
    }
    // The host opens the item: true when a sink cancelled it.
    bool open()
    {
        // Raises dispatch id 61443 with false as its only argument; if a sink sets that argument
        // to true, open returns true.
        raise(61443, {QVariant(false)});
        return last.value(0).toBool();
    }

    int itemClass = IOutlookItem::kMailClass;
    QString messageClass = "IPM.Note";
    QString entryId = "ENTRY-1";
    QString senderName = "Ann Example";
    QString emailType = "SMTP";
    QString emailAddress = "ann@example.test";
    QString smtpAddress = "ann@example.test";
};

class FakeSelection : public IOutlookSelection
{
public:
    int Count() override { return int(items.size()); }
    std::shared_ptr<IOutlookItem> Item(int index) override
    {
        // Indexes run from 1 to Count, so index 0 or Count+1 throws. For example, with two items,
        // Item(2) returns items[1].
        if (index < 1 || index > int(items.size()))
            throw THostError("index out of range");
        return items[index - 1];
    }
    std::vector<std::shared_ptr<IOutlookItem>> items;
};

class FakeInspector : public IOutlookInspector
{
public:
    std::shared_ptr<IOutlookItem> CurrentItem() override { return item; }
    std::shared_ptr<IOutlookItem> item;
};

// The host keeps its objects in handles; the references name them for the tests.
class FakeOutlookHost : public IOutlookHost
{
public:
    QString Version() const override { return version; }
    std::shared_ptr<IOutlookCommandBar> CommandBar(const QString &name) override
    {
        // Only the two command bars are searched; an unknown name gives null.
        for (const auto &bar : {standardHandle, contextMenuHandle})
            if (bar->name == name)
                return bar;
        return nullptr;
    }
    int CommandBarCount() override { return 2; }
    std::shared_ptr<IOutlookCommandBar> CommandBarAt(int index) override
    {
        // Index 1 gives the standard bar; any other index, 2 included, gives the context menu.
        return index == 1 ? standardHandle : contextMenuHandle;
    }
    std::shared_ptr<IOutlookSelection> Selection() override { return selectionHandle; }
    // events[0], events[1] and events[2] back the command-bar, inspector and application sources,
    // matching the references declared below.
    std::shared_ptr<IConnectionPointContainer> CommandBarsEvents() override { return events[0]; }
    std::shared_ptr<IConnectionPointContainer> InspectorsEvents() override { return events[1]; }
    std::shared_ptr<IConnectionPointContainer> ApplicationEvents() override { return events[2]; }

    // What the host raises.
    void showContextMenu()
    {
        // Dispatch id 64321 passes the context-menu bar and the current selection as shared
        // pointers, so sinks add their buttons to the same FakeCommandBar the test reads.
        applicationEvents.raise(64321, {QVariant::fromValue(std::shared_ptr<IOutlookCommandBar>(contextMenuHandle)),
                                        QVariant::fromValue(std::shared_ptr<IOutlookSelection>(selectionHandle))});
    }
    void closeContextMenu() { applicationEvents.raise(64422, {QVariant(0)}); }
    void updateCommandBars() { commandBarsEvents.raise(1, {}); }
    // A new inspector window on the item; the host lets go of the inspector afterwards.
    void openInspector(std::shared_ptr<IOutlookItem> item)
    {
        // The inspector is held only by this local and the event argument; once raise returns it
        // is released unless a sink kept its own reference.
        auto inspector = std::make_shared<FakeInspector>();
        inspector->item = std::move(item);
        inspectorsEvents.raise(61441, {QVariant::fromValue(std::shared_ptr<IOutlookInspector>(inspector))});
    }

    QString version = "16.0.0.0";
    std::shared_ptr<FakeCommandBar> standardHandle = std::make_shared<FakeCommandBar>("Standard");
    std::shared_ptr<FakeCommandBar> contextMenuHandle = std::make_shared<FakeCommandBar>("Context Menu");
    std::shared_ptr<FakeSelection> selectionHandle = std::make_shared<FakeSelection>();
    std::shared_ptr<FakeEventSource> events[3] = {
        std::make_shared<FakeEventSource>(), std::make_shared<FakeEventSource>(), std::make_shared<FakeEventSource>()};
    // These references are declared after the handles they dereference, so the handles are already
    // initialised when the references are bound.
    FakeCommandBar &standard = *standardHandle;
    FakeCommandBar &contextMenu = *contextMenuHandle;
    FakeSelection &selection = *selectionHandle;
    FakeEventSource &commandBarsEvents = *events[0];
    FakeEventSource &inspectorsEvents = *events[1];
    FakeEventSource &applicationEvents = *events[2];
};

} // namespace outlooktest
