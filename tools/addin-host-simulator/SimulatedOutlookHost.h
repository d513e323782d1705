#pragma once

#include "platform/office/EventSource.h"
#include "platform/office/OutlookHost.h"
#include "tools/addin-host-simulator/SimulatedButton.h"

#include <QString>

#include <memory>
#include <vector>

// A mail item of the played mail program; its Open event tells whether an add-in cancelled it.
class TSimulatedItem : public IOutlookItem, public TEventSource
{
public:
    TSimulatedItem(QString messageClass, QString entryId)
        : m_messageClass(std::move(messageClass)), m_entryId(std::move(entryId))
    {
    }
    IConnectionPoint *FindConnectionPoint(const QUuid &id) override { return TEventSource::FindConnectionPoint(id); }
    int Class() override { return kMailClass; }
    QString MessageClass() override { return m_messageClass; }
    QString EntryID() override { return m_entryId; }
    QString SenderName() override { return QStringLiteral("Ann Example"); }
    QString SenderEmailType() override { return QStringLiteral("SMTP"); }
    QString SenderEmailAddress() override { return QStringLiteral("ann@example.test"); }
    QString SenderProperty(const QString &) override { return SenderEmailAddress(); }

private:
    QString m_messageClass;
    QString m_entryId;
};

class TSimulatedOutlookBar : public IOutlookCommandBar
{
public:
    explicit TSimulatedOutlookBar(QString name) : m_name(std::move(name)) {}
    QString Name() const override { return m_name; }
    int Protection() const override { return m_protection; }
    void SetProtection(int protection) override { m_protection = protection; }
    void SetVisible(bool) override {}
    int ControlCount() const override { return int(m_buttons.size()); }
    std::shared_ptr<IOutlookButton> FindButtonByTag(const QString &tag) override { return Button(tag); }
    std::shared_ptr<IOutlookButton> AddButton(const QString &tag, int before) override;
    std::shared_ptr<TSimulatedButton> Button(const QString &tag) const;

private:
    QString m_name;
    int m_protection = 0;
    std::vector<std::shared_ptr<TSimulatedButton>> m_buttons;
};

// The mail program with one explorer: its "Standard" bar and context menu, the selection, and the
// events an add-in listens to. Prints what the add-in does.
class TSimulatedOutlookHost : public IOutlookHost
{
public:
    explicit TSimulatedOutlookHost(QString version) : m_version(std::move(version)) {}
    QString Version() const override { return m_version; }
    std::shared_ptr<IOutlookCommandBar> CommandBar(const QString &name) override;
    int CommandBarCount() override { return 2; }
    std::shared_ptr<IOutlookCommandBar> CommandBarAt(int index) override;
    std::shared_ptr<IOutlookSelection> Selection() override;
    std::shared_ptr<IConnectionPointContainer> CommandBarsEvents() override { return m_commandBarsEvents; }
    std::shared_ptr<IConnectionPointContainer> InspectorsEvents() override { return m_inspectorsEvents; }
    std::shared_ptr<IConnectionPointContainer> ApplicationEvents() override { return m_applicationEvents; }

    TSimulatedOutlookBar &StandardBar() { return *m_standard; }
    TSimulatedOutlookBar &ContextMenu() { return *m_contextMenu; }
    // The user selects one item and opens its context menu; old hosts update their bars instead.
    void ShowContextMenu(const std::shared_ptr<TSimulatedItem> &item);
    void CloseContextMenu();
    // The user opens the item in a window of its own; true when the host shows it.
    bool OpenItem(const std::shared_ptr<TSimulatedItem> &item);

private:
    bool oldHost() const;

    QString m_version;
    std::shared_ptr<TSimulatedOutlookBar> m_standard = std::make_shared<TSimulatedOutlookBar>("Standard");
    std::shared_ptr<TSimulatedOutlookBar> m_contextMenu = std::make_shared<TSimulatedOutlookBar>("Context Menu");
    std::shared_ptr<TSimulatedItem> m_selected;
    std::shared_ptr<TEventSource> m_commandBarsEvents = std::make_shared<TEventSource>();
    std::shared_ptr<TEventSource> m_inspectorsEvents = std::make_shared<TEventSource>();
    std::shared_ptr<TEventSource> m_applicationEvents = std::make_shared<TEventSource>();
};
