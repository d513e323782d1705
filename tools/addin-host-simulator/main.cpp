// Plays an add-in's host from the command line: sends one pipe command the way the add-ins do
// (running test, client start, readiness polling, completion wait), or prints the Word add-in's
// ribbon.
#include "addins/common/PipeChannel.h"
#include "addins/word/Quorvane_WordAddin_Class.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

enum ExitCode { Completed = 0, Usage = 1, NotSent = 2, NoCompletion = 3 };

int usage()
{
    std::fputs("usage: addin-host-simulator [--variant groupwise|outlook] pipe COMMAND [NAME=VALUE ...]\n"
               "       addin-host-simulator ribbon\n"
               "pipe: makes the client of this user ready (starting it from QuorvaneClientPath when it does\n"
               "not run), sends COMMAND with its parameters and waits for its completion.\n"
               "Exit status: 0 completed, 1 usage, 2 not sent, 3 sent without completion.\n",
               stderr);
    return Usage;
}

// Boxes go to the terminal; the mail-merge window is not played here.
class TerminalUi : public IWordAddinUi
{
public:
    void ShowMessage(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void ShowMessageBox(const QString &text, const QString &caption) override
    {
        std::fprintf(stderr, "box %s: %s\n", qPrintable(caption), qPrintable(text));
    }
    void OpenMailMergeForm(IWordHost &, const QStringList &fieldNames) override
    {
        std::printf("mail merge over %s\n", qPrintable(fieldNames.join(QLatin1String(", "))));
    }
    void CloseMailMergeForm() override {}
};

// A current host with an empty document: enough for the add-in to load its texts.
class RibbonHost : public IWordHost
{
public:
    QString Version() const override { return QStringLiteral("16.0.0.0"); }
    QString ActivePrinter() const override { return QString(); }
    void SetActivePrinter(const QString &) override {}
    void PrintActiveDocument() override {}
    std::shared_ptr<IMailMergeDataSource> MailMergeDataSource() override { return nullptr; }
    std::shared_ptr<ICommandBar> CommandBar(const QString &) override { return nullptr; }
};

int sendPipeCommand(QStringList args, const TPipeChannelTiming &timing)
{
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    TAddinPipeChannel::Parameters parameters;
    for (const QString &argument : std::as_const(args)) {
        const qsizetype at = argument.indexOf(QLatin1Char('='));
        if (at <= 0)
            return usage();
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
    if (!channel.WaitForResponse()) {
        std::fputs("no completion answer\n", stderr);
        return NoCompletion;
    }
    std::puts("complete");
    return Completed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    TPipeChannelTiming timing = TPipeChannelTiming::GroupWiseExtension();
    if (args.size() >= 2 && args.first() == QLatin1String("--variant")) {
        args.takeFirst();
        const QString variant = args.takeFirst();
        if (variant == QLatin1String("outlook"))
            timing = TPipeChannelTiming::OutlookAddin();
        else if (variant != QLatin1String("groupwise"))
            return usage();
    }
    if (args.isEmpty())
        return usage();
    const QString mode = args.takeFirst();
    if (mode == QLatin1String("pipe"))
        return sendPipeCommand(args, timing);
    if (mode == QLatin1String("ribbon") && args.isEmpty()) {
        TClientProcesses processes;
        TerminalUi ui;
        TQuorvane_WordAddin_Class addin(processes, ui);
        RibbonHost host;
        addin.OnConnection(&host);
        std::puts(qPrintable(addin.GetCustomUI()));
        return Completed;
    }
    return usage();
}
