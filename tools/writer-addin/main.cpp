// The fax add-in's commands for a LibreOffice Writer document. The Writer extension's menu and
// tool bar entries start this program with the socket of the bridge module that serves the
// document; the add-in runs here against Writer as its host.
#include "addins/common/AddinHost.h"
#include "addins/common/ClientProcesses.h"
#include "addins/word/MassFaxRunFiles.h"
#include "addins/word/Quorvane_WordAddin_Class.h"
#include "addins/word/gui/MailMergeForm.h"
#include "addins/word/gui/WordAddinWindows.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "platform/office/writer/WriterHost.h"
#include "platform/system/SessionBus.h"
#include "platform/system/TerminationSignals.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

enum ExitCode { Completed = 0, Usage = 1, Refused = 4 };

// The bridge lost Writer or its document during a command.
constexpr int kTextWriterFailed = 90700;

int usage()
{
    std::fputs("usage: quorvane-writer-addin --bridge SOCKET send-as-fax|mass-fax\n"
               "Runs the fax add-in's command for the Writer document that the bridge at SOCKET serves:\n"
               "send-as-fax prints it to the fax printer, mass-fax opens the mail-merge window over its\n"
               "data source and runs until the window is closed.\n"
               "Exit status: 0 completed, 1 usage, 4 the add-in refused or Writer failed (see the message).\n",
               stderr);
    return Usage;
}

// With QUORVANE_TEST_SEND set (end-to-end tests), the mass-fax window sends at once, as if the
// user pressed its Send.
constexpr const char *kTestSendVariable = "QUORVANE_TEST_SEND";

// SIGTERM, SIGHUP and SIGINT (the session ends, the user's kill) close the mass-fax window as its
// close box does: a run under way ends as Cancel ends it, before its next record or job and
// removing its files, and the program ends with the window. Boxes open then are closed first: the
// window is freed only once no wait on the stack can touch it.
void closeOnTerminationSignals(TTerminationSignals &terminationSignals, TMailMergeForm *window)
{
    const QPointer<TMailMergeForm> form(window);
    auto *closeWhenFree = new QTimer(&terminationSignals);
    closeWhenFree->setInterval(100);
    const auto close = [form, closeWhenFree] {
        if (EventServingWait::Waiting())
            return;
        closeWhenFree->stop();
        if (form)
            form->close();
    };
    QObject::connect(closeWhenFree, &QTimer::timeout, &terminationSignals, close);
    QObject::connect(&terminationSignals, &TTerminationSignals::Received, &terminationSignals, [closeWhenFree] {
        EventServingWait::CancelAll();
        closeWhenFree->start();
    });
}

// Every box also goes to the terminal; with QUORVANE_TEST_BOXES set (end-to-end tests) only there.
class WriterWindows : public TWordAddinWindows
{
public:
    void ShowMessage(const QString &text) override
    {
        note(QString(), text);
        if (showBoxes())
            TWordAddinWindows::ShowMessage(text);
    }
    void ShowMessageBox(const QString &text, const QString &caption) override
    {
        note(caption, text);
        if (showBoxes())
            TWordAddinWindows::ShowMessageBox(text, caption);
    }
    int Shown() const { return m_shown; }

private:
    static bool showBoxes() { return qEnvironmentVariableIsEmpty("QUORVANE_TEST_BOXES"); }
    void note(const QString &caption, const QString &text)
    {
        ++m_shown;
        std::fprintf(stderr, "%s%s%s\n", qPrintable(caption), caption.isEmpty() ? "" : ": ", qPrintable(text));
        std::fflush(stderr);
    }
    int m_shown = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    // Where no session bus is set, nothing the program uses may start one that outlives it.
    SessionBus::PreventAutolaunch();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() != 3 || args[0] != QLatin1String("--bridge"))
        return usage();
    const QString socketPath = args[1];
    const QString command = args[2];
    if (command != QLatin1String("send-as-fax") && command != QLatin1String("mass-fax"))
        return usage();

    auto bridge = std::make_shared<TWriterBridge>();
    QString error;
    std::unique_ptr<TWriterHost> host;
    if (bridge->Connect(socketPath, &error))
        host = std::make_unique<TWriterHost>(bridge);
    else
        std::fprintf(stderr, "%s\n", qPrintable(error));

    TClientProcesses processes;
    WriterWindows windows;
    int result = Completed;
    {
        TQuorvane_WordAddin_Class addin(processes, windows);
        // Without Writer the add-in says it cannot work with this application.
        addin.OnConnection(host.get());
        if (host) {
            try {
                if (command == QLatin1String("send-as-fax")) {
                    addin.SendAsFaxRibbonClick();
                } else {
                    // Letters a killed run left go at the next start.
                    TMassFaxRunFiles::RemoveLeftBehind(GetWorkTempFolder());
                    // In place before Writer is asked for anything: a signal meanwhile waits for the loop.
                    TTerminationSignals terminationSignals;
                    addin.SendMassFaxRibbonClick();
                    if (TMailMergeForm *form = windows.MailMergeForm()) {
                        QObject::connect(form, &QObject::destroyed, &app, &QCoreApplication::quit);
                        form->setAttribute(Qt::WA_DeleteOnClose);
                        closeOnTerminationSignals(terminationSignals, form);
                        if (!qEnvironmentVariableIsEmpty(kTestSendVariable))
                            QTimer::singleShot(0, form, [form] { form->Ui().SendAction->trigger(); });
                        app.exec();
                    }
                }
            } catch (const std::exception &failure) {
                windows.ShowMessage(FormatText(GetLanguageText(kTextWriterFailed), {HostErrorText(failure)}));
            }
        }
        addin.OnDisconnection();
    }
    if (windows.Shown() > 0)
        result = Refused;
    return result;
}
