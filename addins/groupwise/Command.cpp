/*
 * A GroupWise command of the extension. It acts only when the account type check passes, and sends
 * its pipe word through its own channel, with the selected message's id and proxy owner as
 * parameters. It then waits for the client's completion while a wait window is shown. Execute
 * records the outcome in m_lastOutcome and ignores calls while one is already running.
 */
#include "addins/groupwise/Command.h"

#include "addins/groupwise/CommandIds.h"
#include "addins/groupwise/ExtensionLog.h"
#include "addins/groupwise/ExtensionServices.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <exception>

namespace {

constexpr int kWaitTimeoutSeconds = 300;
constexpr int kTextPleaseWait = 307;

bool groupWiseAccount()
{
    try {
        // Only account type 0 counts. A failing read counts as false, so no channel is made and
        // Execute returns at once.
        return GetAccountType() == 0;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

std::shared_ptr<Command> Command::CreateWithID(int id) { return std::shared_ptr<Command>(new Command(id)); }

Command::Command(int id) : m_nCmd(id)
{
    // Without processes or a clock in the services, m_channel stays null and send returns false.
    if (groupWiseAccount()) {
        TExtensionServices &services = Extension();
        if (services.processes && services.clock)
            m_channel = std::make_unique<TAddinPipeChannel>(*services.processes, *services.clock, services.pipeFactory,
                                                            TPipeChannelTiming::GroupWiseExtension());
    }
    ExtensionLog::Line(QStringLiteral("Command"), QStringLiteral("Create"), QStringLiteral("id: %1").arg(id));
}

Command::~Command() = default;

qint32 Command::Validate()
{
    // Commands that need no server connection always give 1; the others give 4 when GetIsIP is
    // false or throws.
    if (!CommandIds::NeedsServerConnection(m_nCmd))
        return 1;
    try {
        return GetIsIP() ? 1 : 4;
    } catch (const std::exception &) {
        return 4;
    }
}

bool Command::messageParameters(const QString &word, TAddinPipeChannel::Parameters &parameters) const
{
    if (!CommandIds::NeedsMessage(m_nCmd))
        return true;
    const std::shared_ptr<IC3POManager> manager = Extension().C3POManager;
    if (!manager)
        return false;
    std::shared_ptr<IGWSelectedMessage> message;
    try {
        // Requires exactly one selected message; none or several gives false, and nothing is sent.
        if (manager->SelectedMessageCount() != 1)
            return false;
        message = manager->SelectedMessage(1);
    } catch (const std::exception &) {
        return false;
    }
    if (!message)
        return false;
    try {
        // The fax-to-sender command sends the sender's address and name instead of the message id
        // and proxy owner.
        if (m_nCmd == GWCOMMAND_NEW_FAX_TO_SENDER) {
            const TGWAddress sender = message->Sender();
            parameters.append({QStringLiteral("NewFaxToSender_Email"), sender.EmailAddress});
            parameters.append({QStringLiteral("NewFaxToSender_SenderName"), sender.DisplayName});
            return true;
        }
        parameters.append({word + QStringLiteral("_MessageID"), message->MessageID()});
    } catch (const std::exception &) {
        return false;
    }
    // The owner of a proxied mailbox; empty for the own one and on any error.
    QString proxy;
    try {
        if (const std::shared_ptr<IGWMessageAccount> account = message->Parent(); account && account->Proxied())
            proxy = account->Owner().EmailAddress;
    } catch (const std::exception &) {
        proxy.clear();
    }
    parameters.append({word + QStringLiteral("_ProxyAccountID"), proxy});
    return true;
}

bool Command::send()
{
    const QString word = CommandIds::PipeWord(m_nCmd);
    if (word.isEmpty() || !m_channel)
        return false;
    // The channel runs this lambda only after the readiness check, so the selection is read once
    // the client is ready. word is captured by reference and outlives the call.
    return m_channel->SendPipeCommand(word, true, [this, &word](TAddinPipeChannel::Parameters &parameters) {
        if (messageParameters(word, parameters))
            return true;
        ExtensionLog::Line(QStringLiteral("Command"), QStringLiteral("Execute"), QStringLiteral("no single message"));
        return false;
    });
}

void Command::Execute()
{
    if (!groupWiseAccount() || _blockAction)
        return;
    _blockAction = true;
    m_lastOutcome = TCommandOutcome::NotSent;
    const std::shared_ptr<IExtensionUi> ui = Extension().ui;
    bool sent = false;
    try {
        if (ui)
            ui->ShowWaitWindow(GetGWLanguageString(kTextPleaseWait), kWaitTimeoutSeconds);
        sent = send();
    } catch (const std::exception &error) {
        ExtensionLog::Line(QStringLiteral("Command"), QStringLiteral("Execute"), QString::fromLocal8Bit(error.what()));
    }
    // If send failed or threw, the outcome stays NotSent. Otherwise the wait's result makes it
    // Completed or NoCompletion.
    const bool completed = m_channel && m_channel->WaitForResponse();
    if (sent)
        m_lastOutcome = completed ? TCommandOutcome::Completed : TCommandOutcome::NoCompletion;
    if (ui)
        ui->CloseWaitWindow();
    _blockAction = false;
}
