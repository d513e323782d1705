#include "client/gui/tray/ClientStartup.h"

#include "client/addressbook/ContactsStorageInstaller.h"
#include "client/capture/CapturePrinter.h"
#include "client/core/GlobalControllerOwner.h"
#include "client/faxserver/ClientLog.h"
#include "client/gui/tray/DefaultClientControllerServices.h"
#include "client/gui/tray/FaxClientForm.h"
#include "client/gui/tray/FaxFormKeeping.h"
#include "client/gui/tray/GuardedApplication.h"
#include "client/gui/tray/InputRemote.h"
#include "client/gui/tray/MainActionsForm.h"
#include "client/gui/tray/ModalBoxRemote.h"
#include "client/gui/tray/ProgramClientDialogs.h"
#include "client/gui/tray/Splash.h"
#include "client/gui/tray/TestPeers.h"
#include "client/gui/widgets/DesktopOpening.h"
#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/InstanceLock.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/FormImages.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/settings/SettingsStore.h"
#include "commons_clients/system/GroupWisePresence.h"
#include "commons_clients/system/JobQueue.h"
#include "commons_clients/system/SystemHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "documents/capture/QuorvanePrinter.h"
#include "platform/printing/PrintQueue.h"
#include "platform/settings/AtomicFile.h"
#include "platform/settings/Registry.h"
#include "platform/system/SessionBus.h"
#include "platform/system/TerminationSignals.h"
#include "platform/system/UserFolders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLoggingCategory>
#include <QSessionManager>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include <unistd.h>

namespace {

// How long the end after the program's loop may take in all: the jobs under way (FinishExit),
// then the exchanges on the thread pool, which were told to end at the quit.
constexpr int kEndMs = 1500;

// Ends the process at once, without the destructors of the application and of static objects,
// which must not run while a thread still works with them (a blocking call that does not return
// cannot be stopped). What the quit keeps (unsent faxes, settings) is on disk by now; the next
// start takes over what is left, as after a kill.
[[noreturn]] void endWithoutTeardown(int code, const char *why)
{
    qCWarning(lcClient).noquote() << QStringLiteral("%1; the program ends without it").arg(QLatin1String(why));
    std::fflush(nullptr);
    std::_Exit(code);
}

void setProgramIdentity(const QString &name)
{
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_PROJECT_VERSION));
}

QString className(const std::exception &error)
{
    const char *mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}

// A start that failed early may not have loaded its language yet; without language files the
// English words stand.
QString languageTextOr(int number, const QString &english)
{
    if (GetCurrentLanguageName().isEmpty())
        LoadLanguage(GetClientLanguage());
    const QString text = GetLanguageText(number);
    return text.isEmpty() ? english : text;
}

int runSwitch(TStartupSwitch action, int argc, char **argv)
{
    if (action == TStartupSwitch::Unregister)
        return 0;
    QCoreApplication app(argc, argv);
    setProgramIdentity(QStringLiteral("Quorvane Client"));
    if (action == TStartupSwitch::Register)
        return 0;
    TClientControllerServices services = DefaultClientControllerServices();
    services.Dialogs.reset(); // no window on the installer's paths
    // They set the queue up: no work or templates folder, and no prints are received.
    services.GetWorkTempFolder = nullptr;
    services.GetTemplatesFolder = nullptr;
    services.CreatePrinter = [create = services.CreatePrinter] {
        std::unique_ptr<IClientPrinter> printer = create ? create() : nullptr;
        if (auto *capture = dynamic_cast<TCapturePrinter *>(printer.get()))
            capture->Printer().SetReceivesPrints(false);
        return printer;
    };
    const TGlobalControllerOwner controller(services);
    QCoreApplication::processEvents();
    // The installer's paths say what they did: the queue is the one CUPS will run.
    const QString queue =
        GetFaxprinter().trimmed().isEmpty() ? TQuorvanePrinter::DefaultPrinterName : GetFaxprinter().trimmed();
    QString queueError;
    if (action == TStartupSwitch::InstallPrinter) {
        const QString folder = QCoreApplication::applicationDirPath();
        const bool installed = TPrintQueue::Install(queue, TPrintQueue::BackendProgramFor(folder),
                                                    TPrintQueue::PpdFileFor(folder), queueError);
        const bool ready = fcc->PrinterInit(false);
        if (installed)
            std::printf("The fax printer queue \"%s\" is installed.\n", qPrintable(queue));
        else
            std::fprintf(stderr, "The fax printer queue \"%s\" cannot be installed: %s\n", qPrintable(queue),
                         qPrintable(queueError));
        if (!ready)
            std::fprintf(stderr, "The fax printer \"%s\" is not ready for this user.\n", qPrintable(queue));
        return installed && ready ? 0 : 1;
    }
    TErrorObject ignored;
    fcc->PrinterDeInit(ignored);
    if (!TPrintQueue::Remove(queue, TPrintQueue::BackendProgramFor(QCoreApplication::applicationDirPath()),
                             queueError)) {
        std::fprintf(stderr, "The fax printer queue \"%s\" cannot be removed: %s\n", qPrintable(queue),
                     qPrintable(queueError));
        return 1;
    }
    std::printf("The fax printer queue \"%s\" is removed.\n", qPrintable(queue));
    return 0;
}

int runNormalStart(int argc, char **argv)
{
    QString error;
    const QStringList lockPaths = ClientInstanceLockPaths(&error);
    if (lockPaths.isEmpty())
        throw std::runtime_error(error.toStdString());
    // Held for the life of the process; a second start of the user ends here, whatever its
    // environment, saying so on the terminal only: the running client is left alone. The lock of a
    // crashed client (its process gone) is taken over.
    static TInstanceLock instanceLock(lockPaths);
    switch (instanceLock.TryLock()) {
    case TInstanceLock::TResult::Acquired:
        break;
    case TInstanceLock::TResult::HeldByAnother:
        LoadLanguage(GetClientLanguage());
        std::fprintf(stderr, "%s\n", qPrintable(GetLanguageText(kAlreadyRunningText)));
        return 0;
    case TInstanceLock::TResult::Failed:
        throw std::runtime_error("Cannot create the single-instance lock " + lockPaths.join(", ").toStdString());
    }

    // A client killed while saving its settings left a temporary copy (which may hold a scrambled
    // password) beside the file.
    AtomicFile::removeStaleCopies(TRegistry::RootFileName(TRegistryRoot::CurrentUser));

    TGuardedApplication app(argc, argv);
    setProgramIdentity(QStringLiteral("QuorvaneClient"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvane Client"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The end of the desktop session or a service stop (SIGTERM), a closed terminal (SIGHUP) and
    // Ctrl+C are the tray's Quit, taken at once whatever runs; only the start's splash holds it
    // back for its few seconds, as it does a click.
    std::unique_ptr<TFaxClientForm> form;
    TTerminationSignals terminationSignals;
    QTimer quitWhenFree;
    quitWhenFree.setInterval(200);
    const auto quit = [&form, &quitWhenFree] {
        if (form && form->ExitRequested())
            return;
        if (!form || form->SplashShowing()) {
            quitWhenFree.start();
            return;
        }
        quitWhenFree.stop();
        // Nobody is there to ask about the open faxes: the exit keeps them for the next start.
        form->ExitCommand();
    };
    QObject::connect(&terminationSignals, &TTerminationSignals::Received, &app, quit);
    QObject::connect(&quitWhenFree, &QTimer::timeout, &app, quit);
    // The session manager's last call before the session ends: the unsent faxes are kept now,
    // whatever ends the program afterwards.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager &) {
        if (fcc)
            FaxFormKeeping::KeepUnsentForms(fcc->FormCollection());
    });

    TFaxClientFormOptions options;
    options.pipeSocketPath = ClientPipeSocketPath();
    options.messageSocketPath = ClientMessageSocketPath();
    options.removeStaleSockets = true; // this process holds the lock
    options.createSplash = [] { return new TSplash; };
    options.createMainActionsForm = [] { return new TMainActionsForm; };
    options.openUserGuide = [](const QString &language) { return DesktopOpening::ShowUserGuide(nullptr, language); };
    options.isGroupWisePresent = [] { return IsGroupWiseInstalled() || IsGroupWiseRunning(); };
    options.setProgramIcon = [] { QApplication::setWindowIcon(TFormImages::LoadIcon(QStringLiteral("program_icon"))); };
    options.finishExitAfterLoop = true;
    form = std::make_unique<TFaxClientForm>(fcc, options);
    // The pipe listens before the start reads settings and files or waits for other programs, so
    // that an add-in starting the client connects at once; its requests wait for the message loop.
    form->Listen();

    TModalBoxRemote::CreateFromEnvironment(&app);
    TInputRemote::CreateFromEnvironment(&app);
    TestPeers::ApplyFromEnvironment();
    // The values a first start finds missing are stored together once the start is done.
    auto settingsBatch = std::make_unique<TSettingsWriteBatch>();
    ContactsStorageInstaller::Install([](const QString &reason) {
        // Shown once the creating call has returned, on the GUI thread.
        QMetaObject::invokeMethod(
            qApp,
            [reason] {
                DialogPresenter().ShowSystemMessageBox(nullptr, GetLanguageText(kErrorCaptionText),
                                                       FormatText(GetLanguageText(kCacheUnopenableText), {reason}),
                                                       TMessageIcon::Error, TMessageButtons::Ok);
            },
            Qt::QueuedConnection);
    });
    const TGlobalControllerOwner controller(DefaultClientControllerServices());
    // The window goes before the controller, as it did when it was made after it.
    struct FormFirst
    {
        std::unique_ptr<TFaxClientForm> &form;
        ~FormFirst() { form.reset(); }
    } formFirst{form};
    form->FormCreate();
    if (fcc && !form->ExitRequested())
        fcc->ScanEngineInit();
    // The faxes an earlier session's end kept; nothing opens once the exit was asked for.
    if (fcc && !form->ExitRequested())
        FaxFormKeeping::OfferKeptFaxes(*fcc, form->TakeStartFailure());
    settingsBatch->Commit();
    settingsBatch.reset();
    // Scripts and launchers read it too, not only a terminal.
    if (!form->ExitRequested()) {
        std::printf("%s\n", qPrintable(ReadyLine(options.pipeSocketPath)));
        std::fflush(stdout);
    }
    if (!form->ExitRequested() && SettingsNotWritable())
        TProgramClientDialogs().ShowNotice(
            FormatText(GetLanguageText(kSettingsNotSavedText), {TRegistry::RootFileName(TRegistryRoot::CurrentUser)}),
            GetLanguageText(kWarningCaptionText), TClientMessageIcon::Warning);
    // The exit command can come while the creation still waits in a box. Its last step (freeing the
    // forms, the controller and the transport) runs here, once every wait has returned.
    const int code = form->ExitRequested() ? 0 : QApplication::exec();
    // From here the program ends: a second end signal must not kill it halfway.
    TTerminationSignals::IgnoreLaterSignals();
    QElapsedTimer sinceLoop;
    sinceLoop.start();
    form->FinishExit();
    // What earlier sessions left under /tmp goes once the login's runtime folder took its place.
    UserFolders::RemoveUnusedTempFolders(GetIsUseSystemTemp() ? QStringList() : QStringList{GetTempFolder()});
    form.reset();
    if (TJobQueue::Instance().Unfinished())
        endWithoutTeardown(code, "a job did not end with the program");
    // An exchange the quit ended on the thread pool (a token refresh) still needs the application's
    // events to see it, and the application waits for the pool as it goes: the pool ends here,
    // while the application lives. One that does not end in time is not waited for.
    if (!QThreadPool::globalInstance()->waitForDone(int(std::max<qint64>(100, kEndMs - sinceLoop.elapsed()))))
        endWithoutTeardown(code, "an exchange did not end with the program");
    return code;
}

} // namespace

TStartupSwitch FindStartupSwitch(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const QString word = argument.toLower();
        if (word == QLatin1String("/ip"))
            return TStartupSwitch::InstallPrinter;
        if (word == QLatin1String("/dp"))
            return TStartupSwitch::DeinstallPrinter;
        if (word == QLatin1String("/r"))
            return TStartupSwitch::Register;
        if (word == QLatin1String("/u"))
            return TStartupSwitch::Unregister;
    }
    return TStartupSwitch::None;
}

QString StartupErrorText(const std::exception &error)
{
    return languageTextOr(kCannotStartText, QStringLiteral("Application cannot start.")) +
           QStringLiteral("\r\n%1: %2").arg(className(error), QString::fromLocal8Bit(error.what()));
}

QString ProgramLoggingRules(const QByteArray &debugVariable)
{
    const bool debug = !debugVariable.isEmpty() && debugVariable != "0";
    return debug ? QStringLiteral("qv.*.debug=true") : QStringLiteral("qv.*.debug=false");
}

QString ReadyLine(const QString &pipeSocketPath)
{
    return QStringLiteral("Quorvane Client is ready; pipe %1").arg(pipeSocketPath);
}

int RunClientProgram(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TStartupSwitch action = FindStartupSwitch(arguments);
    // The end of the session can come while the program still starts: it is taken as the quit
    // once the program serves events, instead of killing it with its sockets left behind.
    if (action == TStartupSwitch::None)
        TTerminationSignals::CatchFromNow();
    SessionBus::PreventAutolaunch();
    QLoggingCategory::setFilterRules(ProgramLoggingRules(qgetenv("QUORVANE_DEBUG")));
    try {
        if (action != TStartupSwitch::None)
            return runSwitch(action, argc, argv);
        return runNormalStart(argc, argv);
    } catch (const std::exception &error) {
        const QString text = StartupErrorText(error);
        if (!QApplication::instance()) {
            static int fakeArgc = 1;
            static char name[] = "QuorvaneClient";
            static char *fakeArgv[] = {name, nullptr};
            QApplication app(fakeArgc, fakeArgv);
            TProgramClientDialogs().ShowMessage(text, languageTextOr(kErrorCaptionText, QStringLiteral("Error")),
                                                TClientMessageIcon::Error);
        } else if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            TProgramClientDialogs().ShowMessage(text, languageTextOr(kErrorCaptionText, QStringLiteral("Error")),
                                                TClientMessageIcon::Error);
        }
        return 0;
    }
}
