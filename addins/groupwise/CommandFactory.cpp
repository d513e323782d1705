/*
 * Answers the GroupWise client's command-factory calls by first checking the account type through
 * the settings, then acting on the context string the host passes. It claims and builds open
 * commands for the three fax message classes, and adds the extension's entries to the client menu,
 * the tools menu, the toolbar and the message context menus, each entry bound to a Command made by
 * id. Captions come from the GroupWise language texts by number, and the same texts are used to
 * find existing items to test for or delete. A failing customization is logged under the class
 * name and answered false, except context-menu customization, which answers true.
 */
#include "addins/groupwise/CommandFactory.h"

#include "addins/groupwise/CommandIds.h"
#include "addins/groupwise/ExtensionLog.h"
#include "addins/groupwise/ExtensionServices.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/office/ConnectionPoint.h"

#include <exception>

namespace {

const QString kClassName = QStringLiteral("CommandFactory");

// Only account type 0 counts as GroupWise. A settings read that throws is taken as not GroupWise,
// so every member then does nothing and answers true.
bool groupWiseAccount()
{
    try {
        return GetAccountType() == 0;
    } catch (const std::exception &) {
        return false;
    }
}

bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString gw(int number) { return GetGWLanguageString(number); }

// The menu item of that caption; a missing one fails as the host's next call on it would.
IGWMenu &item(IGWMenu &menu, const QString &caption)
{
    // Throwing here lets the caller's catch log the missing caption and answer false instead of
    // using a null item.
    IGWMenu *found = menu.Item(caption);
    if (!found)
        throw THostError(QStringLiteral("Menu item \"%1\" not found").arg(caption).toStdString());
    return *found;
}

std::shared_ptr<Command> commandWithPrompt(int id, const QString &prompt)
{
    std::shared_ptr<Command> command = Command::CreateWithID(id);
    command->LongPrmt = prompt;
    return command;
}

} // namespace

CommandFactory::CommandFactory()
{
    ExtensionLog::RaiseForCommandFactory();
    ExtensionLog::Line(kClassName, QStringLiteral("Create"), QStringLiteral("done"));
}

bool CommandFactory::Init(qint32, qint32 &value)
{
    // Answers the fixed value 21 whatever locale id is passed.
    value = 21;
    return true;
}

bool CommandFactory::WantCommand(const QString &context, const QString &persistentId, bool &value)
{
    value = false;
    if (!groupWiseAccount())
        return true;
    // Only what BuildCommand builds: claiming "forward" of a received fax without a command would
    // leave GroupWise's forward doing nothing.
    value = same(persistentId, GWContext::Open) &&
            (same(context, GWContext::SentFax) || same(context, GWContext::ReceivedFax) ||
             same(context, GWContext::SavedFax));
    return true;
}

bool CommandFactory::BuildCommand(const QString &context, const QString &persistentId, const QVariant &baseCommand,
                                  std::shared_ptr<Command> &value)
{
    // The value is cleared first so every early return hands back an empty pointer.
    value.reset();
    if (!groupWiseAccount() || !same(persistentId, GWContext::Open))
        return true;
    // Example: context "gw.message.mail.infax" with persistentId "GW#C#OPEN" matches ignoring case
    // and yields GWCOMMAND_VIEW_INCOMING_FAX. Plain mail leaves id at -1 and returns true with no
    // command.
    int id = -1;
    if (same(context, GWContext::SentFax))
        id = GWCOMMAND_VIEW_FAX;
    else if (same(context, GWContext::ReceivedFax))
        id = GWCOMMAND_VIEW_INCOMING_FAX;
    else if (same(context, GWContext::SavedFax))
        id = GWCOMMAND_VIEW_SAVED_FAX;
    if (id < 0)
        return true;
    try {
        value = Command::CreateWithID(id);
        // The host's base command is stored on the new command so BaseCmd returns it.
        value->BaseCommand = baseCommand;
    } catch (const std::exception &) {
        value.reset();
        return false;
    }
    return true;
}

bool CommandFactory::CustomizeMenu(const QString &context, IGWMenu *menu, bool &value)
{
    value = false;
    if (!groupWiseAccount() || !same(context, GWContext::Client))
        return true;
    try {
        if (!menu)
            throw THostError("No menu");
        // Finds the submenu captioned by text 97 inside the menu captioned by text 96. If either
        // caption is missing, item throws and no new-fax entry is added.
        IGWMenu &newMenu = item(item(*menu, gw(96)), gw(97));
        newMenu.AddSeparator();
        newMenu.Add(gw(98), commandWithPrompt(GWCOMMAND_NEW_FAX, gw(98)));

        IGWMenu &tools = item(*menu, gw(99));
        tools.AddSeparator();
        // Each tools entry pairs a language-text number, used both as caption and long prompt,
        // with the command id it runs.
        const struct
        {
            int text;
            int id;
        } toolItems[] = {{100, GWCOMMAND_SHOW_CONFIG}, {168, GWCOMMAND_SHOW_JOURNAL}, {431, GWCOMMAND_PENDING_DIALOG}};
        for (const auto &entry : toolItems)
            tools.Add(gw(entry.text), commandWithPrompt(entry.id, gw(entry.text)));
    } catch (const std::exception &error) {
        ExtensionLog::Line(kClassName, QStringLiteral("CustomizeMenu"), QString::fromLocal8Bit(error.what()));
        return false;
    }
    return true;
}

void CommandFactory::customizeContextMenu(const QString &context, IGWMenu &menu)
{
    // Each text is looked up before deleting, so a caption absent from this menu is skipped rather
    // than passed to Delete.
    const auto deleteWherePresent = [&menu](std::initializer_list<int> texts) {
        for (int text : texts)
            if (menu.Item(gw(text)))
                menu.Delete(gw(text));
    };
    if (same(context, GWContext::SentFax)) {
        // Texts 85 and 86 are removed with the others and then added back, after a separator,
        // bound to the resend and status commands.
        deleteWherePresent({87, 88, 89, 90, 91, 92, 85, 86, 93});
        menu.AddSeparator();
        menu.Add(gw(85), Command::CreateWithID(GWCOMMAND_RESEND_FAX));
        menu.Add(gw(86), Command::CreateWithID(GWCOMMAND_FAX_STATUS));
    } else if (same(context, GWContext::ReceivedFax)) {
        deleteWherePresent({93, 94, 95});
    } else if (same(context, GWContext::Mail)) {
        const std::shared_ptr<IC3POManager> manager = Extension().C3POManager;
        // Both entries work on exactly one selected message. With none or several, or no manager
        // set, the menu stays unchanged.
        if (!manager || manager->SelectedMessageCount() != 1)
            return;
        const bool hasSendAsFax = menu.Item(gw(93)) != nullptr;
        if (!hasSendAsFax) {
            menu.AddSeparator();
            menu.Add(gw(93), Command::CreateWithID(GWCOMMAND_SEND_AS_FAX));
        }
        // Text 176 marks an existing sender entry. The separator below is added only when no
        // text-93 item is found here; the block above adds one when it was missing.
        if (!menu.Item(gw(176))) {
            if (!menu.Item(gw(93)))
                menu.AddSeparator();
            const std::shared_ptr<IGWSelectedMessage> message = manager->SelectedMessage(1);
            // The sender name comes from the first selected message (index 1). A null message
            // leaves the caption as text 185 followed by a space.
            const QString name = message ? message->Sender().DisplayName : QString();
            menu.Add(gw(185) + QLatin1Char(' ') + name, Command::CreateWithID(GWCOMMAND_NEW_FAX_TO_SENDER));
        }
    }
}

bool CommandFactory::CustomizeContextMenu(const QString &context, IGWMenu *menu)
{
    if (!groupWiseAccount() || !menu)
        return true;
    try {
        customizeContextMenu(context, *menu);
    } catch (const std::exception &error) {
        ExtensionLog::Line(kClassName, QStringLiteral("CustomizeContextMenu"), QString::fromLocal8Bit(error.what()));
    }
    return true;
}

bool CommandFactory::CustomizeToolBar(const QString &context, IGWToolbar *toolbar, bool &value)
{
    value = false;
    if (!groupWiseAccount() || !same(context, GWContext::Client))
        return true;
    try {
        if (!toolbar)
            throw THostError("No toolbar");
        std::shared_ptr<Command> command = Command::CreateWithID(GWCOMMAND_NEW_FAX);
        command->ToolTp = gw(160);
        // The button uses caption 84, tooltip 160 and the "newfax" image from the extension
        // library.
        toolbar->Add(gw(84), command, Extension().libraryPath, QStringLiteral("newfax"));
    } catch (const std::exception &error) {
        ExtensionLog::Line(kClassName, QStringLiteral("CustomizeToolBar"), QString::fromLocal8Bit(error.what()));
        return false;
    }
    return true;
}
