/*
 * Implements the GroupWise host interfaces the add-in uses (menus, toolbar, accounts, selected
 * messages and the manager that lists them) as plain recorded data. Menus keep their entries in
 * order and give each entry a submenu, so tests can walk the tree with Sub and read it back with
 * Dump. The toolbar keeps captions, commands and bitmap references in three parallel lists.
 * Accounts and messages return the fields a test sets, and an account can be made to throw from
 * Owner.
 */
#pragma once

#include "addins/groupwise/Command.h"
#include "platform/office/GroupWiseClientHost.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace gwtest {

// A GroupWise menu: items by caption, each item a menu of its own.
class FakeMenu : public IGWMenu
{
public:
    struct Entry
    {
        QString caption;
        bool separator = false;
        std::shared_ptr<IGWExtensionCommand> command;
        // Every entry owns an empty submenu, separators included, so Item never returns null for a
        // caption that exists.
        std::unique_ptr<FakeMenu> submenu = std::make_unique<FakeMenu>();
    };

    // Starts the menu with plain items of the given captions, none with a command.
    explicit FakeMenu(const QStringList &captions = {})
    {
        for (const QString &caption : captions)
            entries.push_back(Entry{caption, false, nullptr});
    }
    // Separators never match, even with an empty caption. With duplicate captions the first entry
    // wins.
    IGWMenu *Item(const QString &caption) override
    {
        for (Entry &entry : entries)
            if (!entry.separator && entry.caption == caption)
                return entry.submenu.get();
        return nullptr;
    }
    void AddSeparator() override { entries.push_back(Entry{QString(), true, nullptr}); }
    void Add(const QString &caption, std::shared_ptr<IGWExtensionCommand> command) override
    {
        entries.push_back(Entry{caption, false, std::move(command)});
    }
    // Removes only the first matching item; an unknown caption leaves the menu unchanged.
    void Delete(const QString &caption) override
    {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (!it->separator && it->caption == caption) {
                entries.erase(it);
                return;
            }
    }
    // The static cast holds because every submenu is created as a FakeMenu. An unknown caption
    // gives null.
    FakeMenu *Sub(const QString &caption) { return static_cast<FakeMenu *>(Item(caption)); }
    const Command *CommandOf(const QString &caption) const
    {
        for (const Entry &entry : entries)
            if (!entry.separator && entry.caption == caption)
                return dynamic_cast<const Command *>(entry.command.get());
        return nullptr;
    }
    // "-" for a separator, "caption" or "caption=id" for an item with a command.
    QStringList Dump() const
    {
        QStringList out;
        for (const Entry &entry : entries) {
            if (entry.separator)
                out << QStringLiteral("-");
            else if (const auto *command = dynamic_cast<const Command *>(entry.command.get()))
                out << entry.caption + QLatin1Char('=') + QString::number(command->Id());
            else
                out << entry.caption;
        }
        return out;
    }

    std::vector<Entry> entries;
};

class FakeToolbar : public IGWToolbar
{
public:
    void Add(const QString &caption, std::shared_ptr<IGWExtensionCommand> command, const QString &libraryPath,
             const QString &resourceName) override
    {
        captions << caption;
        commands.push_back(std::move(command));
        // Kept as the library path, '#', then the resource name.
        bitmaps << libraryPath + QLatin1Char('#') + resourceName;
    }
    QStringList captions;
    std::vector<std::shared_ptr<IGWExtensionCommand>> commands;
    QStringList bitmaps;
};

class FakeAccount : public IGWMessageAccount
{
public:
    bool Proxied() override { return proxied; }
    TGWAddress Owner() override
    {
        // Lets a test make Owner throw std::runtime_error instead of returning the address.
        if (ownerFails)
            throw std::runtime_error("owner unavailable");
        return owner;
    }
    bool proxied = false;
    bool ownerFails = false;
    TGWAddress owner;
};

class FakeMessage : public IGWSelectedMessage
{
public:
    QString MessageID() override { return id; }
    TGWAddress Sender() override { return sender; }
    std::shared_ptr<IGWMessageAccount> Parent() override { return account; }
    QString id;
    TGWAddress sender;
    std::shared_ptr<FakeAccount> account;
};

class FakeManager : public IC3POManager
{
public:
    int SelectedMessageCount() override { return int(selected.size()); }
    // The index is 1-based, so index 1 returns the first selected message; at() throws
    // std::out_of_range for 0 or past the end.
    std::shared_ptr<IGWSelectedMessage> SelectedMessage(int index) override { return selected.at(index - 1); }
    std::vector<std::shared_ptr<FakeMessage>> selected;
};

} // namespace gwtest
