// Plays an add-in's host from the command line. With --variant word or outlook it loads that
// add-in against a played word processor or mail program and raises the host's events (buttons,
// ribbon callbacks, context menus, opened items), so the add-in runs as in its host and talks to
// this user's client. "pipe" sends one pipe command the way the add-ins do.
#include "addins/common/PipeChannel.h"
#include "addins/outlook/Quorvane_OutlookAddin_Class.h"
#include "addins/outlook/gui/OutlookAddinWindows.h"
#include "addins/word/Quorvane_WordAddin_Class.h"
#include "addins/word/gui/MailMergeForm.h"
#include "addins/word/gui/WordAddinWindows.h"
#include "tools/addin-host-simulator/SimulatedOutlookHost.h"
#include "tools/addin-host-simulator/SimulatedWordHost.h"

#include <QApplication>

#include <cstdio>

namespace {

// The process exit status, as listed in the usage text.
enum ExitCode { Completed = 0, Usage = 1, NotSent = 2, NoCompletion = 3, NotRun = 4 };

int usage()
{
    std::fputs(
        "usage: addin-host-simulator [--variant groupwise|outlook] pipe COMMAND [NAME=VALUE ...]\n"
        "       addin-host-simulator --variant word [--host-version V] ribbon|send-as-fax|mass-fax [FILE]\n"
        "       addin-host-simulator --variant outlook [--host-version V] new-fax\n"
        "       addin-host-simulator --variant outlook [--host-version V] send-as-fax|fax-to-sender|resend ENTRYID\n"
        "       addin-host-simulator --variant outlook [--host-version V] open CLASS ENTRYID\n"
        "pipe: makes the client of this user ready (starting it from QuorvaneClientPath when it does\n"
        "not run), sends COMMAND with its parameters and waits for its completion.\n"
        "word: the add-in in a word processor (default version 16.0.0.0; before 12 it uses buttons).\n"
        "mass-fax opens the mail-merge window over FILE (first line the field names, then one record\n"
        "per line, fields separated by ';') and runs until the window is closed.\n"
        "outlook: the add-in in a mail program; the commands click the add-in's buttons on a mail's\n"
        "context menu, or open an item of CLASS (e.g. IPM.Note.QuorvaneMessageSaved).\n"
        "Exit status: 0 completed, 1 usage, 2 not sent, 3 sent without completion, 4 not run.\n",
        stderr);
    return Usage;
}

// Turns the add-in's last outcome into the exit status and its message; NotRun leaves the switch
// for the shared message after it.
int outcomeExit(TCommandOutcome outcome)
{
    // Flushes the add-in's earlier printf output so it appears before this outcome's line.
    std::fflush(stdout);
    switch (outcome) {
    case TCommandOutcome::Completed:
        std::puts("complete");
        return Completed;
    case TCommandOutcome::NoCompletion:
        std::fputs("not done: the client did not report the command complete\n", stderr);
        return NoCompletion;
    case TCommandOutcome::NotSent:
        std::fprintf(stderr, "not done: the client of this user is not ready (%s)\n",
                     qPrintable(TClientProcesses::ClientProgramPath()));
        return NotSent;
    case TCommandOutcome::NotRun:
        break;
    }
    std::fputs("not done: the add-in ran no command (is the client set to Exchange?)\n", stderr);
    return NotRun;
}

// Sends one command through the add-in pipe as an add-in would; each later argument must be
// NAME=VALUE. The timing is chosen by main from the variant.
int sendPipeCommand(QStringList args, const TPipeChannelTiming &timing)
{
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    TAddinPipeChannel::Parameters parameters;
    for (const QString &argument : std::as_const(args)) {
        const qsizetype at = argument.indexOf(QLatin1Char('='));
        // Rejects a missing '=' (-1) and an empty name such as "=x" (0); a value may be empty,
        // e.g. "A=" gives A and "".
        if (at <= 0)
            return usage();
        // Only the first '=' splits, so "A=b=c" gives name A and value "b=c".
        parameters.append({argument.left(at), argument.mid(at + 1)});
    }
    TClientProcesses processes;
    TRealWaitClock clock;
    TAddinPipeChannel channel(
        processes, clock, [] { return std::make_unique<TLocalAddinPipe>(); }, timing);
    channel._blockAction = true;
    const bool sent = channel.SendPipeCommand(command, true, parameters);
    if (!sent) {
        std::fprintf(stderr, "not sent: the client of this user is not ready (%s)\n",
                     qPrintable(TClientProcesses::ClientProgramPath()));
        return NotSent;
    }
    std::printf("sent %s\n", qPrintable(command));
    std::fflush(stdout);
    // A sent command counts as done only when the client answers its completion; without that
    // answer the exit is NoCompletion.
    if (!channel.WaitForResponse()) {
        std::fputs("no completion answer\n", stderr);
        return NoCompletion;
    }
    std::puts("complete");
    return Completed;
}

// Boxes go to the terminal, the mail-merge window to the screen.
class WordWindows : public TWordAddinWindows
{
public:
    void ShowMessage(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void ShowMessageBox(const QString &text, const QString &caption) override
    {
        std::fprintf(stderr, "box %s: %s\n", qPrintable(caption), qPrintable(text));
    }
};

// Boxes go to the terminal, the wait window to the screen.
class OutlookWindows : public TOutlookAddinWindows
{
public:
    void ShowMessage(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

// Connects the word add-in to a played word processor, plays one command on it and reports the
// result as an exit status.
int playWord(QApplication &app, const QString &version, QStringList args)
{
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    TSimulatedWordHost host(version);
    TClientProcesses processes;
    WordWindows windows;
    TQuorvane_WordAddin_Class addin(processes, windows);
    if (!addin.OnConnection(&host)) {
        std::fputs("not done: the add-in refused the connection\n", stderr);
        return NotRun;
    }
    // Newer hosts call the ribbon callback directly; old ones click the add-in's button on the
    // Standard bar, and nothing happens when it is missing.
    const auto click = [&](const QString &tag, void (TQuorvane_WordAddin_Class::*ribbonCallback)()) {
        if (!addin.IsOldWord()) {
            (addin.*ribbonCallback)();
        } else if (const auto button = host.StandardBar().Button(tag)) {
            button->Click();
        }
    };
    // Stays Usage only for branches that return early; each played command sets its own status.
    int result = Usage;
    if (command == QLatin1String("ribbon") && args.isEmpty()) {
        std::puts(qPrintable(addin.GetCustomUI()));
        result = Completed;
    } else if (command == QLatin1String("send-as-fax") && args.isEmpty()) {
        click(TQuorvane_WordAddin_Class::kSendAsFaxTag, &TQuorvane_WordAddin_Class::SendAsFaxRibbonClick);
        // The send counts as done only if the add-in printed the document, which the host counts.
        result = host.PrintCount() > 0 ? Completed : NotRun;
    } else if (command == QLatin1String("mass-fax") && args.size() <= 1) {
        // Without FILE the host has no data source and MailMergeDataSource yields null.
        if (!args.isEmpty()) {
            auto source = std::make_shared<TSimulatedDataSource>();
            if (!source->Load(args.first())) {
                std::fprintf(stderr, "not done: cannot read %s\n", qPrintable(args.first()));
                return Usage;
            }
            host.SetDataSource(source);
        }
        click(TQuorvane_WordAddin_Class::kMassFaxTag, &TQuorvane_WordAddin_Class::SendMassFaxRibbonClick);
        // Only a mail-merge window makes the run wait: the event loop runs until the window is
        // closed, which deletes it and quits through its destroyed signal.
        if (TMailMergeForm *form = windows.MailMergeForm()) {
            std::puts("mail-merge window open");
            std::fflush(stdout);
            QObject::connect(form, &QObject::destroyed, &app, &QCoreApplication::quit);
            // Deleting on close is what emits destroyed; without it closing would only hide the
            // window and app.exec would not return.
            form->setAttribute(Qt::WA_DeleteOnClose);
            app.exec();
            result = Completed;
        } else {
            result = NotRun;
        }
    } else {
        return usage();
    }
    addin.OnDisconnection();
    return result;
}

// Connects the mail add-in to a played mail program, plays one user action on it and exits with
// the add-in's last outcome.
int playOutlook(const QString &version, QStringList args)
{
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    TSimulatedOutlookHost host(version);
    TClientProcesses processes;
    TRealWaitClock clock;
    OutlookWindows windows;
    TQuorvane_OutlookAddin_Class addin(
        processes, clock, [] { return std::make_unique<TLocalAddinPipe>(); }, windows);
    if (!addin.OnConnection(&host)) {
        std::fputs("not done: the add-in refused the connection\n", stderr);
        return NotRun;
    }
    const QString sentFaxClass = TQuorvane_OutlookAddin_Class::kSentFaxClass;
    // Each context-menu command names the add-in's button and the message class of the item the
    // menu is shown for; resend needs a sent fax.
    const struct
    {
        const char *command;
        QString tag;
        QString itemClass;
    } contextCommands[] = {
        {"send-as-fax", TQuorvane_OutlookAddin_Class::kSendAsFaxTag, QStringLiteral("IPM.Note")},
        {"fax-to-sender", TQuorvane_OutlookAddin_Class::kSendFaxToSenderTag, QStringLiteral("IPM.Note")},
        {"resend", TQuorvane_OutlookAddin_Class::kResendFaxTag, sentFaxClass},
    };
    if (command == QLatin1String("new-fax") && args.isEmpty()) {
        // Newer hosts use the ribbon callback, older ones the New Fax button on the Standard bar.
        if (!addin.IsOldOutlook())
            addin.NewFaxRibbonClick();
        else if (const auto button = host.StandardBar().Button(TQuorvane_OutlookAddin_Class::kNewFaxTag))
            button->Click();
    } else if (command == QLatin1String("open") && args.size() == 2) {
        // OpenItem prints whether the host shows the item; the exit status still comes from
        // LastOutcome.
        host.OpenItem(std::make_shared<TSimulatedItem>(args.at(0), args.at(1)));
    } else {
        bool known = false;
        for (const auto &entry : contextCommands) {
            // A command matches only with exactly one argument, the entry id; otherwise known
            // stays false and usage is shown.
            if (command != QLatin1String(entry.command) || args.size() != 1)
                continue;
            known = true;
            host.ShowContextMenu(std::make_shared<TSimulatedItem>(entry.itemClass, args.at(0)));
            // The button is found only when the add-in has added it to the context menu and not
            // deleted it; otherwise nothing is clicked.
            if (const auto button = host.ContextMenu().Button(entry.tag))
                button->Click();
            // Closing clears the selection, so each command starts without one.
            host.CloseContextMenu();
        }
        if (!known)
            return usage();
    }
    const TCommandOutcome outcome = addin.LastOutcome();
    addin.OnDisconnection();
    return outcomeExit(outcome);
}

} // namespace

int main(int argc, char *argv[])
{
    // The add-ins' windows need a screen; without one they are drawn off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString variant = QStringLiteral("groupwise");
    QString version = QStringLiteral("16.0.0.0");
    // Options come before the command, each with one value; needing two arguments left keeps an
    // option from being read without its value.
    while (args.size() >= 2 && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--variant"))
            variant = args.takeFirst();
        else if (option == QLatin1String("--host-version"))
            version = args.takeFirst();
        else
            return usage();
    }
    const QStringList variants{QStringLiteral("groupwise"), QStringLiteral("outlook"), QStringLiteral("word")};
    if (args.isEmpty() || !variants.contains(variant))
        return usage();
    // The word variant has no pipe command; groupwise and outlook differ only in the pipe timing.
    if (args.first() == QLatin1String("pipe") && variant != QLatin1String("word")) {
        args.takeFirst();
        return sendPipeCommand(args, variant == QLatin1String("outlook") ? TPipeChannelTiming::OutlookAddin()
                                                                         : TPipeChannelTiming::GroupWiseExtension());
    }
    if (variant == QLatin1String("word"))
        return playWord(app, version, args);
    if (variant == QLatin1String("outlook"))
        return playOutlook(version, args);
    // groupwise supports only pipe, so any other command ends here.
    return usage();
}
