// The fax add-in's commands for a LibreOffice Writer document. The Writer extension's menu and
// tool bar entries start this program with the socket of the bridge module that serves the
// document; the add-in runs here against Writer as its host.
#include "addins/common/AddinHost.h"
#include "addins/common/ClientProcesses.h"
#include "addins/word/Quorvane_WordAddin_Class.h"
#include "addins/word/gui/MailMergeForm.h"
#include "addins/word/gui/WordAddinWindows.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "platform/office/writer/WriterHost.h"

#include <QApplication>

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
                    addin.SendMassFaxRibbonClick();
                    if (TMailMergeForm *form = windows.MailMergeForm()) {
                        QObject::connect(form, &QObject::destroyed, &app, &QCoreApplication::quit);
                        form->setAttribute(Qt::WA_DeleteOnClose);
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
