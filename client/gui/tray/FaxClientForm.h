#pragma once

#include "client/core/ClientCommandTarget.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QAction;
class QMenu;
class QSystemTrayIcon;
class TLocalCommandServer;
class TFaxClientController;

// What the hidden main window is set up with: where it listens and the windows it shows.
struct TFaxClientFormOptions
{
    QString pipeSocketPath;
    QString messageSocketPath;
    // Only the holder of the single-instance lock may remove sockets a crashed client left.
    bool removeStaleSockets = false;
    bool useTrayIcon = true;
    // Ends the message loop; the program's loop by default.
    std::function<void()> quitApplication;
    // Windows of the form commons; absent ones are simply not shown.
    std::function<QWidget *()> createSplash;
    std::function<QWidget *()> createMainActionsForm;
    // GroupWise installed or running (a failed first connection is then reported).
    std::function<bool()> isGroupWisePresent;
    std::function<QString(const QString &language)> openUserGuide; // why it failed, empty when opened
    // Gives the program's windows their icon; called once the requests that came during the start
    // are answered (reading the picture costs the first answer a millisecond), before the first
    // window or the tray icon.
    std::function<void()> setProgramIcon;
    // Milliseconds the splash stays, in 100 steps.
    int splashMilliseconds = 5000;
    // The exit's last step (freeing forms, controller and transport) is left to FinishExit, which
    // the program calls once its loop has returned: no code that waits is on the stack then.
    bool finishExitAfterLoop = false;
};

// The client's main window. Never shown: it owns the pipe and message servers, the tray icon
// with its menu and the main actions window, and makes the first transport connection. The
// controller it drives is the one in `controllerSlot` (the global `fcc` in the program), which
// the exit command frees and clears.
class TFaxClientForm : public QWidget, public IClientCommandTarget
{
    Q_OBJECT
public:
    // How long the exit lets the jobs under way run to their end (their exchanges are cut off). One
    // whose blocking call does not return is not waited for: its fax was kept at the quit, and the
    // program ends without freeing what it uses (see TJobQueue::Unfinished).
    static constexpr int kJobDrainMs = 1000;

    TFaxClientForm(TFaxClientController *&controllerSlot, TFaxClientFormOptions options, QWidget *parent = nullptr);
    ~TFaxClientForm() override;

    // The creation steps: servers, texts, splash, tray, first connection.
    void FormCreate();
    // The first creation step alone, for a start that opens the servers before the rest of the
    // program is ready: requests wait in the event queue, and an exit command waits for FormCreate.
    void Listen();

    // Set by a tray action, or held by a compose window while it sends.
    bool LockNewAction() const;
    // The exit command has run to its end (the message loop must not start or go on).
    bool Terminated() const { return _terminated; }
    // The exit command was taken; its last step may still wait for FinishExit.
    bool ExitRequested() const { return _exitRequested; }
    // The exit's last step, when the exit was taken and it has not run yet; called from the
    // outermost level, once every wait has returned.
    void FinishExit();
    // The start's splash holds every action back, the exit command too.
    bool SplashShowing() const { return _splashShowing; }
    // Why the start's sign-in failed, when kept faxes reopen after it: told over them, which would
    // cover it (empty when it was told already, or the sign-in went well).
    QString TakeStartFailure() { return std::exchange(_startFailure, QString()); }
    void SetLockNewAction(bool value);
    bool IsPipeListening() const;
    bool IsMessageServerListening() const;
    QMenu *TrayMenu() const { return _trayMenu; }
    // Null until the tray is first clicked.
    QWidget *MainActionsForm() const { return _mainActionsForm; }
    void Design();

    // Tray.
    bool SystrayPlaceIcon();
    bool SystrayRemoveIcon();
    void TrayLeftClick();
    void TrayMenuAboutToShow();

    // IClientCommandTarget.
    bool IsTransportReady() override;
    void NewFax() override;
    void NewFaxToSender(const QString &senderEmail, const QString &senderName) override;
    void SendMessageAsFax(const QString &messageId, const QString &messageParent) override;
    void ShowConfigForm() override;
    void ShowJournalForm() override;
    void ShowPendingFaxes() override;
    void ViewFax(const QString &messageId, const QString &messageParent, bool isIncomingFax, bool forceSave,
                 bool showFaxStatus) override;
    void ExitCommand() override;
    TJobTask<bool> PrintFile(QString fileName) override;
    TJobTask<void> SendTiffAndTagsFromPrinter(QString tiffName, QString tagsName) override;
    TJobTask<void> AddAttachmentFromContextMenu(QString fileName) override;
    void LoadTemplatesAndExtensions() override;
    TJobTask<int> SendFaxEx(QString jobFileName) override;
    void PlaceTrayIcon() override;

    // Tray menu items.
    void mnuNewClick();
    void mnuConfigClick();
    void mnuJournalClick();
    void mnuPendingsFaxesClick();
    // The tray's Close: the exit command once every open fax has agreed to close.
    void mnuExitClick();

private:
    // Marks a controller call in progress; the exit command waits for the outermost to end.
    class CommandScope
    {
    public:
        explicit CommandScope(TFaxClientForm &form);
        ~CommandScope();

    private:
        QPointer<TFaxClientForm> m_form;
    };

    void finishExit();
    // Frees what the exit leaves, when no command and no wait is on the stack and the program does
    // not do it after its loop.
    void finishExitWhenOutermost();
    // The exit command (and the tray menu for it) is taken although new actions are locked.
    bool quitTakenWhileLocked() const;
    bool CloseFaxFormsAsking();
    void createTrayMenu();
    void showSplash();
    QWidget *mainActionsForm();
    void firstConnection();
    // Runs a tray action under LockNewAction; ignored while another one runs.
    void lockedAction(const std::function<void()> &action);
    // The tray menu offers an action only while it would be taken, also when the menu is open as
    // the lock is taken or given back.
    void offerTrayActions();

    TFaxClientController *&_controller;
    TFaxClientFormOptions _options;
    std::unique_ptr<TLocalCommandServer> _pipeServer;
    std::unique_ptr<TLocalCommandServer> _messageServer;
    QPointer<QWidget> _splash;
    QPointer<QWidget> _mainActionsForm;
    bool _lockNewAction = false;
    int _commandDepth = 0;
    bool _exitPending = false;
    bool _exitRequested = false;
    QString _startFailure;
    bool _splashShowing = false;
    bool _terminated = false;
    std::unique_ptr<CommandScope> _creationScope; // from Listen() to the end of FormCreate()
    QSystemTrayIcon *_trayIcon = nullptr;
    QMenu *_trayMenu = nullptr;
    QAction *mnuNew = nullptr;
    QAction *mnuConfig = nullptr;
    QAction *mnuJournal = nullptr;
    QAction *mnuPendingsFaxes = nullptr;
    QAction *Info1 = nullptr;
    QMenu *mnuScanEngine = nullptr;
    QAction *mnuScanEngineStart = nullptr;
    QAction *mnuScanEngineStop = nullptr;
    QAction *mnuExit = nullptr;
};
