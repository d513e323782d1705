/*
 * Plays the mail program's side for the add-in: bars hand out buttons and find them by tag, and
 * the host raises its events. ShowContextMenu stores the selected item, which Selection wraps as a
 * one-item selection, and raises an event chosen by host version. CloseContextMenu raises the
 * close event and clears the selection, so the two calls pair up. OpenItem raises the
 * new-inspector event and then the item's Open event, whose argument the add-in may set to cancel.
 */
#include "tools/addin-host-simulator/SimulatedOutlookHost.h"

#include "addins/common/AddinHost.h"

#include <cstdio>

namespace {

class OneItemSelection : public IOutlookSelection
{
public:
    explicit OneItemSelection(std::shared_ptr<IOutlookItem> item) : m_item(std::move(item)) {}
    int Count() override { return m_item ? 1 : 0; }
    std::shared_ptr<IOutlookItem> Item(int index) override
    {
        // Indexes are 1-based: only index 1 of a non-empty selection exists.
        if (index != 1 || !m_item)
            throw THostError("The selection has no such item");
        return m_item;
    }

private:
    std::shared_ptr<IOutlookItem> m_item;
};

class ItemInspector : public IOutlookInspector
{
public:
    explicit ItemInspector(std::shared_ptr<IOutlookItem> item) : m_item(std::move(item)) {}
    std::shared_ptr<IOutlookItem> CurrentItem() override { return m_item; }

private:
    std::shared_ptr<IOutlookItem> m_item;
};

// Event ids of the host's event interfaces.
constexpr qint32 kCommandBarsUpdate = 1;
constexpr qint32 kNewInspector = 61441;
constexpr qint32 kItemOpen = 61443;
constexpr qint32 kItemContextMenuDisplay = 64321;
constexpr qint32 kContextMenuClose = 64422;

} // namespace

std::shared_ptr<IOutlookButton> TSimulatedOutlookBar::AddButton(const QString &tag, int before)
{
    std::printf("%s: add button %s at %d\n", qPrintable(m_name), qPrintable(tag), before);
    m_buttons.push_back(std::make_shared<TSimulatedButton>(m_name, tag));
    return m_buttons.back();
}

std::shared_ptr<TSimulatedButton> TSimulatedOutlookBar::Button(const QString &tag) const
{
    for (const auto &button : m_buttons)
        if (button->Tag() == tag && !button->Deleted())
            return button;
    return nullptr;
}

std::shared_ptr<IOutlookCommandBar> TSimulatedOutlookHost::CommandBar(const QString &name)
{
    // Only the two fixed bars are searched; an unknown name yields null.
    for (const auto &bar : {m_standard, m_contextMenu})
        if (bar->Name() == name)
            return bar;
    return nullptr;
}

std::shared_ptr<IOutlookCommandBar> TSimulatedOutlookHost::CommandBarAt(int index)
{
    // Any index other than 1, even an out-of-range one, yields the context menu.
    return index == 1 ? m_standard : m_contextMenu;
}

std::shared_ptr<IOutlookSelection> TSimulatedOutlookHost::Selection()
{
    return std::make_shared<OneItemSelection>(m_selected);
}

bool TSimulatedOutlookHost::oldHost() const { return IsOlderThanRibbonVersion(m_version); }

void TSimulatedOutlookHost::ShowContextMenu(const std::shared_ptr<TSimulatedItem> &item)
{
    m_selected = item;
    std::printf("context menu of %s\n", qPrintable(item->EntryID()));
    // Versions older than the ribbon one get the bars' update event with no arguments; newer ones
    // get the context menu and the selection.
    if (oldHost())
        m_commandBarsEvents->Raise(kCommandBarsUpdate, {});
    else
        m_applicationEvents->Raise(kItemContextMenuDisplay,
                                   {QVariant::fromValue(std::shared_ptr<IOutlookCommandBar>(m_contextMenu)),
                                    QVariant::fromValue(Selection())});
}

void TSimulatedOutlookHost::CloseContextMenu()
{
    if (!oldHost())
        m_applicationEvents->Raise(kContextMenuClose, {0});
    m_selected.reset();
}

bool TSimulatedOutlookHost::OpenItem(const std::shared_ptr<TSimulatedItem> &item)
{
    std::printf("open %s (%s)\n", qPrintable(item->EntryID()), qPrintable(item->MessageClass()));
    std::fflush(stdout);
    m_inspectorsEvents->Raise(
        kNewInspector,
        {QVariant::fromValue(std::shared_ptr<IOutlookInspector>(std::make_shared<ItemInspector>(item)))});
    // Open's argument starts false; a handler that sets it true cancels, read back as the first
    // returned value.
    const bool cancelled = item->Raise(kItemOpen, {false}).value(0).toBool();
    std::printf(cancelled ? "the host's window for it was cancelled\n" : "the host shows it\n");
    return !cancelled;
}
