// Plays the GroupWise client for the client extension from the command line: prints the menus,
// context menus and toolbar the extension builds, or opens a fax message of one of the fax
// classes, which sends its pipe command to this user's client.
#include "addins/groupwise/C3POServer.h"
#include "addins/groupwise/ExtensionServices.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <map>

namespace {

int usage()
{
    std::fputs("usage: extension-host-simulator menus\n"
               "       extension-host-simulator open CLASS MESSAGEID [PROXYOWNER]\n"
               "menus: prints what the extension adds to the client's menus and toolbar and to the context\n"
               "menus of a mail (from Ann Example), a sent fax and a received fax.\n"
               "open: opens a message of CLASS (GW.MESSAGE.MAIL.FAX, .INFAX or .SAVEDFAX); PROXYOWNER makes it\n"
               "a message of that user's mailbox opened by proxy.\n",
               stderr);
    return 1;
}

// A menu that prints every change.
class PrintingMenu : public IGWMenu
{
public:
    explicit PrintingMenu(QString path) : m_path(std::move(path)) {}
    IGWMenu *Item(const QString &caption) override
    {
        auto it = m_items.find(caption);
        if (it == m_items.end())
            return nullptr;
        return &it->second;
    }
    void AddSeparator() override { std::printf("%s: separator\n", qPrintable(m_path)); }
    void Add(const QString &caption, std::shared_ptr<IGWExtensionCommand> command) override
    {
        const auto *own = dynamic_cast<Command *>(command.get());
        std::printf("%s: add \"%s\" (command %d)\n", qPrintable(m_path), qPrintable(caption), own ? own->Id() : -1);
    }
    void Delete(const QString &caption) override
    {
        std::printf("%s: delete \"%s\"\n", qPrintable(m_path), qPrintable(caption));
        m_items.erase(caption);
    }
    PrintingMenu &Child(const QString &caption)
    {
        return m_items.try_emplace(caption, m_path + QLatin1Char('/') + caption).first->second;
    }

private:
    QString m_path;
    std::map<QString, PrintingMenu> m_items;
};

class PrintingToolbar : public IGWToolbar
{
public:
    void Add(const QString &caption, std::shared_ptr<IGWExtensionCommand> command, const QString &libraryPath,
             const QString &resourceName) override
    {
        std::printf("toolbar: add \"%s\" tip \"%s\" bitmap %s#%s\n", qPrintable(caption),
                    qPrintable(command ? command->ToolTip() : QString()), qPrintable(libraryPath),
                    qPrintable(resourceName));
    }
};

class OneMessage : public IC3POManager, public IGWSelectedMessage, public IGWMessageAccount
{
public:
    int SelectedMessageCount() override { return 1; }
    std::shared_ptr<IGWSelectedMessage> SelectedMessage(int) override
    {
        return std::shared_ptr<IGWSelectedMessage>(std::shared_ptr<void>(), this);
    }
    QString MessageID() override { return id; }
    TGWAddress Sender() override { return {QStringLiteral("Ann Example"), QStringLiteral("ann@example.test")}; }
    std::shared_ptr<IGWMessageAccount> Parent() override
    {
        return std::shared_ptr<IGWMessageAccount>(std::shared_ptr<void>(), this);
    }
    bool Proxied() override { return !proxyOwner.isEmpty(); }
    TGWAddress Owner() override { return {proxyOwner, proxyOwner}; }
    QString id;
    QString proxyOwner;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString mode = args.takeFirst();
    auto message = std::make_shared<OneMessage>();
    C3POServer server;
    server.Init(message);
    const std::shared_ptr<CommandFactory> factory = server.CommandFactoryObject();

    if (mode == QLatin1String("menus") && args.isEmpty()) {
        message->id = QStringLiteral("MAIL-1");
        PrintingMenu menu(QStringLiteral("menu"));
        menu.Child(GetGWLanguageString(96)).Child(GetGWLanguageString(97));
        menu.Child(GetGWLanguageString(99));
        bool value = false;
        const bool menuDone = factory->CustomizeMenu(GWContext::Client, &menu, value);
        PrintingToolbar toolbar;
        factory->CustomizeToolBar(GWContext::Client, &toolbar, value);
        for (const QString &context : {GWContext::Mail, GWContext::SentFax, GWContext::ReceivedFax}) {
            PrintingMenu contextMenu(context);
            for (int text : {85, 86, 87, 88, 93, 94, 95})
                contextMenu.Child(GetGWLanguageString(text));
            factory->CustomizeContextMenu(context, &contextMenu);
        }
        return menuDone ? 0 : 2;
    }
    if (mode == QLatin1String("open") && (args.size() == 2 || args.size() == 3)) {
        message->id = args.at(1);
        message->proxyOwner = args.value(2);
        std::shared_ptr<Command> command;
        factory->BuildCommand(args.at(0), GWContext::Open, QVariant(), command);
        if (!command) {
            std::fprintf(stderr, "not taken over: %s (is the client set to GroupWise?)\n", qPrintable(args.at(0)));
            return 2;
        }
        command->Execute();
        std::printf("executed command %d\n", command->Id());
        return 0;
    }
    return usage();
}
