#pragma once

#include "platform/groupwise/GroupWiseObjects.h"

#include <QString>

#include <memory>

// The GroupWise client's extension model as the client extension calls it: menus, the toolbar,
// the client state with its selected messages. The host does not exist on Linux, so tests and the
// simulator play it. Members may throw THostError (platform/office/ConnectionPoint.h), as the
// host's objects raise.

class IGWExtensionCommand;

// One menu, or the items of one: items are found by caption (nullptr when there is none).
class IGWMenu
{
public:
    virtual ~IGWMenu() = default;
    virtual IGWMenu *Item(const QString &caption) = 0;
    virtual void AddSeparator() = 0;
    virtual void Add(const QString &caption, std::shared_ptr<IGWExtensionCommand> command) = 0;
    // Removes the item of that caption from this menu.
    virtual void Delete(const QString &caption) = 0;
};

class IGWToolbar
{
public:
    virtual ~IGWToolbar() = default;
    // Adds a button and sets its bitmap from resource `resourceName` of the library `libraryPath`.
    virtual void Add(const QString &caption, std::shared_ptr<IGWExtensionCommand> command, const QString &libraryPath,
                     const QString &resourceName) = 0;
};

// The account a selected message lies in.
class IGWMessageAccount
{
public:
    virtual ~IGWMessageAccount() = default;
    // The account is another user's mailbox opened by proxy.
    virtual bool Proxied() = 0;
    virtual TGWAddress Owner() = 0;
};

class IGWSelectedMessage
{
public:
    virtual ~IGWSelectedMessage() = default;
    virtual QString MessageID() = 0;
    virtual TGWAddress Sender() = 0;
    // nullptr when the message has no account set.
    virtual std::shared_ptr<IGWMessageAccount> Parent() = 0;
};

// The C3PO manager's client state.
class IC3POManager
{
public:
    virtual ~IC3POManager() = default;
    virtual int SelectedMessageCount() = 0;
    // 1-based.
    virtual std::shared_ptr<IGWSelectedMessage> SelectedMessage(int index) = 0;
};

// An event the host reports to the event monitor.
struct TGWEvent
{
    QString PersistentID;
};

// A command object the host keeps in a menu item, button or opened-command binding.
class IGWExtensionCommand
{
public:
    virtual ~IGWExtensionCommand() = default;
    virtual QString LongPrompt() const = 0;
    virtual QString ToolTip() const = 0;
    virtual qint32 Validate() = 0;
    virtual void Execute() = 0;
};
