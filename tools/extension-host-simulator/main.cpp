// Plays the GroupWise client for the client extension from the command line, calling the
// extension as the host does: prints the menus, context menus and toolbar the extension builds,
// or plays a session in which one fax message is opened (client ready, icons, the open command,
// shutdown), which sends its pipe command to this user's client.
#include "addins/common/ClientProcesses.h"
#include "addins/groupwise/C3POServer.h"
#include "addins/groupwise/ExtensionServices.h"
#include "addins/groupwise/gui/ExtensionWaitUi.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <map>

namespace {

// Exit statuses: printMenus returns Completed or MenusFailed, openMessage returns Completed,
// NotSent, NoCompletion or NotTakenOver, and usage returns Usage.
enum ExitCode { Completed = 0, Usage = 1, NotSent = 2, NoCompletion = 3, NotTakenOver = 4, MenusFailed = 5 };

// Validate's answer for an enabled command.
constexpr qint32 kEnabled = 1;
constexpr qint32 kEnglishLcid = 1033;

int usage()
{
    // The help goes to stderr, and the caller returns Usage, so every malformed command line ends
    // with status 1.
    std::fputs("usage: extension-host-simulator menus\n"
               "       extension-host-simulator open CLASS MESSAGEID [PROXYOWNER]\n"
               "menus: prints what the extension adds to the client's menus and toolbar and to the context\n"
               "menus of a mail (from Ann Example), a sent fax and a received fax.\n"
               "open: plays a session that opens a message of CLASS (GW.MESSAGE.MAIL.FAX, .INFAX or .SAVEDFAX);\n"
               "PROXYOWNER makes it a message of that user's mailbox opened by proxy.\n"
               "Exit status of open: 0 completed, 1 usage, 2 not sent, 3 sent without completion,\n"
               "4 not taken over by the extension.\n",
               stderr);
    return Usage;
}

QString validateText(const std::shared_ptr<IGWExtensionCommand> &command)
{
    // Shows the command's Validate answer beside each added item (1 means enabled, as kEnabled
    // says); a null command prints "no command" and is not called.
    return command ? QStringLiteral("validate %1").arg(command->Validate()) : QStringLiteral("no command");
}

// A menu that prints every change.
class PrintingMenu : public IGWMenu
{
public:
    // m_path is the chain of captions joined by slashes from the root, such as
    // "menu/<caption>/<caption>", and prefixes every line this menu prints.
    explicit PrintingMenu(QString path) : m_path(std::move(path)) {}
    IGWMenu *Item(const QString &caption) override
    {
        // Only direct children are searched; an unknown caption yields nullptr, so the extension
        // can tell which host items exist, and the pointer to a std::map node stays valid until
        // Delete erases it.
        auto it = m_items.find(caption);
        if (it == m_items.end())
            return nullptr;
        return &it->second;
    }
    void AddSeparator() override { std::printf("%s: separator\n", qPrintable(m_path)); }
    void Add(const QString &caption, std::shared_ptr<IGWExtensionCommand> command) override
    {
        // The id is printed only for the extension's own Command type; any other command prints
        // -1.
        const auto *own = dynamic_cast<Command *>(command.get());
        std::printf("%s: add \"%s\" (command %d, %s)\n", qPrintable(m_path), qPrintable(caption), own ? own->Id() : -1,
                    qPrintable(validateText(command)));
        // try_emplace keeps an existing child of that caption, so adding the same caption twice
        // prints twice but keeps the submenu built so far.
        m_items.try_emplace(caption, m_path + QLatin1Char('/') + caption);
    }
    void Delete(const QString &caption) override
    {
        std::printf("%s: delete \"%s\"\n", qPrintable(m_path), qPrintable(caption));
        // Erasing a caption that is not there changes nothing, but the delete line is still
        // printed.
        m_items.erase(caption);
    }
    PrintingMenu &Child(const QString &caption)
    {
        // Returns the existing child or creates it, which lets printMenus lay out the host's own
        // items before the extension looks for them.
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
        // A null command prints an empty tip; the bitmap is shown as library path and resource
        // name joined by '#'.
        std::printf("toolbar: add \"%s\" tip \"%s\" bitmap %s#%s (%s)\n", qPrintable(caption),
                    qPrintable(command ? command->ToolTip() : QString()), qPrintable(libraryPath),
                    qPrintable(resourceName), qPrintable(validateText(command)));
    }
};

// One object plays three host roles at once: the manager, the single selected message and that
// message's mailbox account; main fills id and proxyOwner before any command runs.
class OneMessage : public IC3POManager, public IGWSelectedMessage, public IGWMessageAccount
{
public:
    int SelectedMessageCount() override { return 1; }
    std::shared_ptr<IGWSelectedMessage> SelectedMessage(int) override
    {
        // The aliasing constructor with an empty owner points at this object but owns nothing, so
        // dropping the pointer never deletes the message; the index is ignored and every index
        // gives the same message.
        return std::shared_ptr<IGWSelectedMessage>(std::shared_ptr<void>(), this);
    }
    QString MessageID() override { return id; }
    TGWAddress Sender() override { return {QStringLiteral("Ann Example"), QStringLiteral("ann@example.test")}; }
    std::shared_ptr<IGWMessageAccount> Parent() override
    {
        return std::shared_ptr<IGWMessageAccount>(std::shared_ptr<void>(), this);
    }
    // Proxy access is decided by proxyOwner alone: an empty owner means the user's own mailbox,
    // and Owner then returns that owner as both name and address.
    bool Proxied() override { return !proxyOwner.isEmpty(); }
    TGWAddress Owner() override { return {proxyOwner, proxyOwner}; }
    QString id;
    QString proxyOwner;
};

int printMenus(CommandFactory &factory)
{
    PrintingMenu menu(QStringLiteral("menu"));
    // The host's own main menu items are built first so that the extension's Item lookups find
    // them.
    menu.Child(GetGWLanguageString(96)).Child(GetGWLanguageString(97));
    menu.Child(GetGWLanguageString(99));
    bool value = false;
    // Only this result decides the exit status; the toolbar and context menu calls below are not
    // checked.
    const bool menuDone = factory.CustomizeMenu(GWContext::Client, &menu, value);
    PrintingToolbar toolbar;
    factory.CustomizeToolBar(GWContext::Client, &toolbar, value);
    // The host's own items of each context menu (reply, forward and the like); the extension adds
    // its items beside them.
    const std::pair<QString, QList<int>> contextMenus[] = {{GWContext::Mail, {87, 88, 89, 91}},
                                                           {GWContext::SentFax, {87, 88, 89, 90, 91, 92}},
                                                           {GWContext::ReceivedFax, {94, 95, 88, 89}}};
    // Each context menu is rooted at its context name, so its lines print as
    // "<context>/<caption>".
    for (const auto &[context, hostItems] : contextMenus) {
        PrintingMenu contextMenu(context);
        for (int text : hostItems)
            contextMenu.Child(GetGWLanguageString(text));
        factory.CustomizeContextMenu(context, &contextMenu);
    }
    return menuDone ? Completed : MenusFailed;
}

// Why a command was not sent, as far as can be seen from here.
QString notSentReason()
{
    TClientProcesses processes;
    // Only two causes are told apart: no client process runs for this user, or one runs but did
    // not report its mail connection open.
    if (!processes.IsClientRunningForCurrentUser())
        return QStringLiteral("no client of this user runs, and none could be started from %1")
            .arg(TClientProcesses::ClientProgramPath());
    return QStringLiteral("the client of this user did not report its mail connection open");
}

int openMessage(C3POServer &server, OneMessage &message, const QString &objectClass)
{
    const std::shared_ptr<EventMonitor> monitor = server.EventMonitorObject();
    // Each event is echoed to stdout before the monitor gets it under the Client context.
    const auto notify = [&monitor](const QString &event) {
        std::printf("notify %s\n", qPrintable(event));
        monitor->Notify(GWContext::Client, TGWEvent{event});
    };
    // The host's call order is followed: client ready, factory Init, icon query, WantCommand,
    // BuildCommand, Validate, Execute, then shutdown and DeInit, which run on every path so even a
    // failed open ends the session.
    notify(EventMonitor::kClientReady);
    const std::shared_ptr<CommandFactory> factory = server.CommandFactoryObject();
    qint32 version = 0;
    factory->Init(kEnglishLcid, version);

    QString iconFile;
    // -1 is printed if GetIcons leaves a number unset.
    qint32 unopened = -1;
    qint32 opened = -1;
    server.IconFactoryObject()->GetIcons(objectClass, iconFile, unopened, opened);
    std::printf("icons %s: %s #%d/#%d\n", qPrintable(objectClass), qPrintable(iconFile), unopened, opened);

    bool wanted = false;
    factory->WantCommand(objectClass, GWContext::Open, wanted);
    std::printf("want %s on %s: %s\n", qPrintable(GWContext::Open), qPrintable(objectClass), wanted ? "yes" : "no");
    // NotTakenOver stays the result for all three early outs: not wanted, no command built, or
    // command not enabled.
    int result = NotTakenOver;
    QString reason;
    std::shared_ptr<Command> command;
    if (wanted)
        factory->BuildCommand(objectClass, GWContext::Open, QVariant(), command);
    if (!wanted) {
        reason = QStringLiteral("%1 is opened by GroupWise itself (is the client set to GroupWise?)").arg(objectClass);
    } else if (!command) {
        reason = QStringLiteral("the extension claimed the opening but built no command");
    } else if (const qint32 state = command->Validate(); state != kEnabled) {
        reason = QStringLiteral("command %1 is not enabled (validate %2)").arg(command->Id()).arg(state);
    } else {
        std::printf("execute command %d\n", command->Id());
        // Flushing first puts the execute line ahead of anything written while the command runs.
        std::fflush(stdout);
        command->Execute();
        // Completed and NoCompletion map directly; any other outcome counts as NotSent, and
        // notSentReason then inspects the client processes.
        switch (command->LastOutcome()) {
        case TCommandOutcome::Completed:
            result = Completed;
            break;
        case TCommandOutcome::NoCompletion:
            result = NoCompletion;
            reason = QStringLiteral("the client did not report the command complete");
            break;
        default:
            result = NotSent;
            reason = notSentReason();
        }
    }
    notify(EventMonitor::kClientShutdown);
    server.DeInit();
    if (result == Completed)
        std::puts("complete");
    else
        std::fprintf(stderr, "not done: %s\n", qPrintable(reason));
    return result;
}

} // namespace

// The offscreen platform is chosen only when none of QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY
// is set.
int main(int argc, char *argv[])
{
    // The wait window needs a screen; without one it is drawn off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // mid(1) drops the program name, so args starts with the mode.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString mode = args.takeFirst();
    // The wait window is installed before the server is created and before any command can run.
    TExtensionWaitUi::Install();
    auto message = std::make_shared<OneMessage>();
    // message is declared before server, so the server is destroyed first while the message it was
    // given still exists.
    C3POServer server;
    server.Init(message);

    // menus takes no further arguments; "MAIL-1" is the id the selected message reports while the
    // menus are built.
    if (mode == QLatin1String("menus") && args.isEmpty()) {
        message->id = QStringLiteral("MAIL-1");
        return printMenus(*server.CommandFactoryObject());
    }
    if (mode == QLatin1String("open") && (args.size() == 2 || args.size() == 3)) {
        message->id = args.at(1);
        // value(2) is an empty string when PROXYOWNER is absent, which makes Proxied false.
        message->proxyOwner = args.value(2);
        return openMessage(server, *message, args.at(0));
    }
    return usage();
}
