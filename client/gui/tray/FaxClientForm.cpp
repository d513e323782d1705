#include "client/gui/tray/FaxClientForm.h"

#include "client/core/FaxClientController.h"
#include "client/core/MainWindowHooks.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/tray/FaxFormKeeping.h"
#include "client/gui/tray/MainActionsForm.h"
#include "client/gui/tray/Splash.h"
#include "client/ipc/LocalCommandServer.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/system/JobQueue.h"
#include "commons_clients/texts/LanguageTexts.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QThread>

#include <exception>

namespace {

QIcon trayIconPicture()
{
    // The program's own icon, which the program sets for all its windows.
    QIcon icon = QApplication::windowIcon();
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        return icon;
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(2, 6, 28, 20, 4, 4);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(6, 12, 26, 12);
    painter.drawLine(6, 17, 26, 17);
    painter.drawLine(6, 22, 18, 22);
    return QIcon(pixmap);
}

} // namespace

TFaxClientForm::TFaxClientForm(TFaxClientController *&controllerSlot, TFaxClientFormOptions options, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), _controller(controllerSlot), _options(std::move(options))
{
    setObjectName(QStringLiteral("FaxClientForm"));
    setWindowTitle(QStringLiteral("FaxClientForm"));
    setEnabled(false);
    if (!_options.quitApplication)
        _options.quitApplication = [] { QCoreApplication::exit(0); };
    TMainWindowHooks::WatchNewActionLock(this, [this] { offerTrayActions(); });
    // A window made after an earlier one quit (tests make several) may talk to servers again.
    EventServingWait::Resume();
}

TFaxClientForm::~TFaxClientForm()
{
    TMainWindowHooks::StopWatchingNewActionLock(this);
    _exitPending = false; // a creation that never ended runs no exit from here
    _creationScope.reset();
    try {
        if (_pipeServer)
            _pipeServer->Close();
        if (_messageServer)
            _messageServer->Close();
    } catch (const std::exception &) {
    }
    delete _splash.data();
    delete _mainActionsForm.data();
    delete _trayMenu;
}

bool TFaxClientForm::IsPipeListening() const { return _pipeServer && _pipeServer->IsListening(); }

bool TFaxClientForm::IsMessageServerListening() const { return _messageServer && _messageServer->IsListening(); }

void TFaxClientForm::FormCreate()
{
    // An exit requested while the creation waits (splash, a box) runs when the creation is done.
    const CommandScope scope(*this);
    if (!_pipeServer)
        Listen();
    _creationScope.reset(); // the scope above now holds an exit until the creation is done

    if (_controller)
        LoadLanguage(GetLanguage());
    createTrayMenu();
    Design();
    // Requests that came since the servers opened (an add-in asking whether the client runs) are
    // answered now, before the windows are built: an answer takes a few turns (accept, read, write).
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A quit taken meanwhile (a signal in the program's first moments): no window opens any more.
    if (_exitRequested)
        return;
    if (_options.setProgramIcon)
        _options.setProgramIcon();

    if (_controller && _controller->Services().GetSplash && _controller->Services().GetSplash())
        showSplash();

    SystrayPlaceIcon();

    if (_controller) {
        const auto &services = _controller->Services();
        if (!services.GetFaxserver || services.GetFaxserver().isEmpty())
            _controller->ShowConfigForm();
    }
    QCoreApplication::processEvents();
    if (!_exitRequested)
        firstConnection();
}

void TFaxClientForm::Listen()
{
    if (_pipeServer)
        return;
    _creationScope = std::make_unique<CommandScope>(*this);
    // A pipe that cannot listen leaves the client running without it.
    _pipeServer = TLocalCommandServer::CreatePipeServer(*this);
    if (!_options.pipeSocketPath.isEmpty())
        _pipeServer->Listen(_options.pipeSocketPath, _options.removeStaleSockets);
    SetLockNewAction(false);
    _messageServer = TLocalCommandServer::CreateMessageServer(*this);
    if (!_options.messageSocketPath.isEmpty())
        _messageServer->Listen(_options.messageSocketPath, _options.removeStaleSockets);
}

void TFaxClientForm::showSplash()
{
    if (!_options.createSplash)
        return;
    _splash = _options.createSplash();
    if (!_splash)
        return;
    SetLockNewAction(true);
    _splashShowing = true;
    if (auto *splash = qobject_cast<TSplash *>(_splash.data()))
        splash->ShowSplash();
    else
        _splash->show();
    _splash->repaint();
    const int step = qMax(0, _options.splashMilliseconds / 100);
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(step);
    }
    _splashShowing = false;
    SetLockNewAction(false);
    if (auto *splash = qobject_cast<TSplash *>(_splash.data())) {
        splash->setAttribute(Qt::WA_DeleteOnClose);
        splash->FadeOutAndClose(); // frees itself when the fade has ended
    } else if (_splash) {
        _splash->close();
        delete _splash.data();
    }
}

void TFaxClientForm::firstConnection()
{
    if (!_controller)
        return;
    IClientTransport *layer = nullptr;
    TErrorObject error;
    // Signing in may wait in an event loop; a tray command taken there would sign in again inside
    // this sign-in and never return.
    // A quit is still taken: it ends the sign-in's exchange, and the exit follows once the start is done.
    const bool wasLocked = _lockNewAction;
    SetLockNewAction(true);
    const bool connected = _controller->GetTransportLayer(layer, error);
    if (_exitRequested)
        return;
    SetLockNewAction(wasLocked);
    if (connected)
        return;
    const bool groupWiseAccount = GetAccountType() == 0;
    const bool groupWisePresent = _options.isGroupWisePresent && _options.isGroupWisePresent();
    if (groupWiseAccount && !groupWisePresent)
        return;
    if (FaxFormKeeping::KeptFaxesWaiting()) {
        _startFailure = error.FErrorMessage;
        return;
    }
    // Told without holding the start back: the program serves its callers meanwhile.
    if (const auto dialogs = _controller->Services().Dialogs)
        dialogs->ShowNotice(error.FErrorMessage, GetLanguageText(218), TClientMessageIcon::Error);
}

// --- Tray ---------------------------------------------------------------------------------------

void TFaxClientForm::createTrayMenu()
{
    _trayMenu = new QMenu;
    _trayMenu->setObjectName(QStringLiteral("mnuTNA"));
    mnuNew = _trayMenu->addAction(QString(), this, &TFaxClientForm::mnuNewClick);
    mnuNew->setObjectName(QStringLiteral("mnuNew"));
    _trayMenu->addSeparator();
    mnuConfig = _trayMenu->addAction(QString(), this, &TFaxClientForm::mnuConfigClick);
    mnuConfig->setObjectName(QStringLiteral("mnuConfig"));
    mnuJournal = _trayMenu->addAction(QString(), this, &TFaxClientForm::mnuJournalClick);
    mnuJournal->setObjectName(QStringLiteral("mnuJournal"));
    mnuPendingsFaxes = _trayMenu->addAction(QString(), this, &TFaxClientForm::mnuPendingsFaxesClick);
    _trayMenu->addSeparator();
    Info1 = _trayMenu->addAction(QString(), this, [this] {
        if (!_options.openUserGuide || !_controller)
            return;
        const QString failure = _options.openUserGuide(GetLanguage());
        if (!failure.isEmpty())
            ShowSystemMessageBox(nullptr, GetLanguageText(489), failure, TMessageIcon::Error);
    });
    mnuScanEngine = _trayMenu->addMenu(QStringLiteral("Scan Engine"));
    mnuScanEngineStart = mnuScanEngine->addAction(QStringLiteral("Start"), this, [this] {
        if (_controller && _controller->ScanEngine())
            _controller->ScanEngine()->Start();
    });
    mnuScanEngineStop = mnuScanEngine->addAction(QStringLiteral("Stop"), this, [this] {
        if (_controller && _controller->ScanEngine())
            _controller->ScanEngine()->Stop();
    });
    _trayMenu->addSeparator();
    mnuExit = _trayMenu->addAction(QString(), this, &TFaxClientForm::mnuExitClick);
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    connect(_trayMenu, &QMenu::aboutToShow, this, &TFaxClientForm::TrayMenuAboutToShow);
}

void TFaxClientForm::Design()
{
    if (!_trayMenu)
        return;
    mnuNew->setText(GetLanguageText(20002));
    mnuConfig->setText(GetLanguageText(13));
    mnuExit->setText(GetLanguageText(4));
    Info1->setText(GetLanguageText(80));
    mnuJournal->setText(GetLanguageText(433));
    mnuPendingsFaxes->setText(GetLanguageText(434));
    if (auto *actions = qobject_cast<TMainActionsForm *>(_mainActionsForm.data()))
        actions->DesignLanguage();
    const bool scanEnabled = _controller && GetScanEngineEnabled();
    mnuScanEngine->menuAction()->setVisible(scanEnabled);
}

void TFaxClientForm::TrayMenuAboutToShow()
{
    Design();
    const bool isIP = _controller && _controller->Services().GetIsIP && _controller->Services().GetIsIP();
    for (QAction *item : {mnuJournal, mnuPendingsFaxes})
        item->setVisible(isIP);
    offerTrayActions();
    IClientScanEngine *engine = _controller ? _controller->ScanEngine() : nullptr;
    if (mnuScanEngine->menuAction()->isVisible()) {
        mnuScanEngineStop->setEnabled(engine && !engine->IsStopped());
        mnuScanEngineStart->setEnabled(engine && !engine->IsStarted());
    }
}

bool TFaxClientForm::LockNewAction() const { return _lockNewAction || TMainWindowHooks::NewActionLockHeld(); }

void TFaxClientForm::SetLockNewAction(bool value)
{
    _lockNewAction = value;
    offerTrayActions();
}

void TFaxClientForm::offerTrayActions()
{
    if (!_trayMenu)
        return;
    // While a tray action or the start's sign-in waits for a server, the menu offers only what is
    // taken then: Quit. A click on an item that stayed offered would be dropped without a word.
    const bool free = !LockNewAction();
    for (QAction *item : {mnuJournal, mnuPendingsFaxes})
        item->setEnabled(item->isVisible() && free);
    for (QAction *item : {mnuNew, mnuConfig})
        item->setEnabled(free);
}

bool TFaxClientForm::quitTakenWhileLocked() const
{
    // Whatever runs (a tray action waiting for a server, a box, a send) ends with the program; only
    // the start's splash holds the Quit back.
    return !_splashShowing;
}

bool TFaxClientForm::SystrayPlaceIcon()
{
    if (!_options.useTrayIcon || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (!_trayIcon) {
        _trayIcon = new QSystemTrayIcon(trayIconPicture(), this);
        _trayIcon->setToolTip(QStringLiteral("Quorvane Client"));
        TMainWindowHooks::SetBalloon(
            [tray = QPointer<QSystemTrayIcon>(_trayIcon)](const QString &title, const QString &text, bool error) {
                if (tray)
                    tray->showMessage(title, text, error ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information);
            });
        connect(_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (LockNewAction() && !(reason == QSystemTrayIcon::Context && quitTakenWhileLocked()))
                return;
            if (reason == QSystemTrayIcon::Trigger) {
                TrayLeftClick();
            } else if (reason == QSystemTrayIcon::Context && _trayMenu) {
                activateWindow();
                _trayMenu->popup(QCursor::pos());
            }
        });
    }
    _trayIcon->show();
    return _trayIcon->isVisible();
}

bool TFaxClientForm::SystrayRemoveIcon()
{
    if (!_trayIcon)
        return false;
    _trayIcon->hide();
    delete _trayIcon;
    _trayIcon = nullptr;
    return true;
}

QWidget *TFaxClientForm::mainActionsForm()
{
    // Built at the first click on the tray, not at start: a client may run for days without it,
    // and once built it keeps its pictures and widgets in memory.
    if (!_mainActionsForm && _options.createMainActionsForm) {
        _mainActionsForm = _options.createMainActionsForm();
        if (auto *actions = qobject_cast<TMainActionsForm *>(_mainActionsForm.data())) {
            // As the tray menu's items: a second click while one of them waits for a server is
            // ignored, not run inside the first.
            connect(actions, &TMainActionsForm::NewFaxRequested, this, [this] { lockedAction([this] { NewFax(); }); });
            connect(actions, &TMainActionsForm::JournalRequested, this, &TFaxClientForm::mnuJournalClick);
            connect(actions, &TMainActionsForm::PendingRequested, this, &TFaxClientForm::mnuPendingsFaxesClick);
            actions->DesignLanguage();
        }
    }
    return _mainActionsForm;
}

void TFaxClientForm::TrayLeftClick()
{
    if (LockNewAction() || !_controller || !_controller->IsConnectionReady() || !mainActionsForm())
        return;
    if (!_mainActionsForm->isVisible()) {
        _mainActionsForm->show();
        _mainActionsForm->raise();
        _mainActionsForm->activateWindow();
    }
}

void TFaxClientForm::lockedAction(const std::function<void()> &action)
{
    if (LockNewAction())
        return;
    SetLockNewAction(true);
    const QPointer<TFaxClientForm> self(this);
    const auto restore = qScopeGuard([&self] {
        if (self)
            self->SetLockNewAction(false);
    });
    action();
}

void TFaxClientForm::mnuNewClick()
{
    if (LockNewAction())
        return;
    if (_mainActionsForm)
        _mainActionsForm->hide();
    lockedAction([this] {
        const auto dialogs = _controller ? _controller->Services().Dialogs : nullptr;
        if (dialogs)
            dialogs->ShowWait(GetLanguageText(307));
        struct Close
        {
            std::shared_ptr<IClientDialogs> dialogs;
            ~Close()
            {
                if (dialogs)
                    dialogs->CloseWait();
            }
        } close{dialogs};
        NewFax();
    });
}

void TFaxClientForm::mnuConfigClick()
{
    lockedAction([this] { ShowConfigForm(); });
}

void TFaxClientForm::mnuJournalClick()
{
    lockedAction([this] { ShowJournalForm(); });
}

void TFaxClientForm::mnuPendingsFaxesClick()
{
    lockedAction([this] { ShowPendingFaxes(); });
}

// --- Commands of the pipe and the window messages -------------------------------------------------

bool TFaxClientForm::IsTransportReady() { return _controller && _controller->IsConnectionReady(); }

void TFaxClientForm::NewFax()
{
    const CommandScope scope(*this);
    if (_controller)
        _controller->NewFax();
}

void TFaxClientForm::NewFaxToSender(const QString &senderEmail, const QString &senderName)
{
    const CommandScope scope(*this);
    if (_controller)
        _controller->NewFaxToSender(senderEmail, senderName);
}

void TFaxClientForm::SendMessageAsFax(const QString &messageId, const QString &messageParent)
{
    const CommandScope scope(*this);
    if (_controller)
        _controller->SendMessageAsFax(messageId, messageParent);
}

void TFaxClientForm::ShowConfigForm()
{
    const CommandScope scope(*this);
    if (_controller)
        _controller->ShowConfigForm();
}

void TFaxClientForm::ShowJournalForm()
{
    const CommandScope scope(*this);
    if (_controller)
        _controller->ShowJournalForm();
}

void TFaxClientForm::ShowPendingFaxes()
{
    const CommandScope scope(*this);
    if (_controller)
        _controller->ShowDetailedJournalForm(QDateTime(), QDateTime(), true);
}

void TFaxClientForm::ViewFax(const QString &messageId, const QString &messageParent, bool isIncomingFax, bool forceSave,
                             bool showFaxStatus)
{
    const CommandScope scope(*this);
    if (_controller)
        _controller->ViewFax(messageId, messageParent, isIncomingFax, forceSave, showFaxStatus);
}

void TFaxClientForm::ExitCommand()
{
    if (_exitRequested || _splashShowing)
        return;
    _exitRequested = true;
    SetLockNewAction(true); // stays set: nothing new starts from here on
    // Whatever route the quit took, an unsent fax still open was not let go by the user (a fax the
    // user discarded is closed by now): it is kept for the next start, a send the quit cuts off
    // too.
    if (_controller)
        FaxFormKeeping::KeepUnsentForms(_controller->FormCollection());
    // Running exchanges end at once, none starts after them, and every nested wait (a box, a
    // dialog, a conversion, an exchange's loop) is told to return.
    EventServingWait::CancelAll();
    if (_controller)
        _controller->SetDestroyed(true);
    // The windows go at once; they are freed only when the code that may still use them (a box's
    // owner, a wait further down the stack) has returned.
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QPointer<QWidget> window : windows)
        if (window && window != this && window->isVisible())
            window->hide();
    _exitPending = true;
    finishExitWhenOutermost();
    if (_exitPending)
        _options.quitApplication();
}

void TFaxClientForm::mnuExitClick()
{
    if (LockNewAction()) {
        // Taken while something runs (a send, a box): that ends with the program and nobody can be
        // asked about the open faxes; the exit keeps the unsent ones for the next start.
        if (quitTakenWhileLocked())
            ExitCommand();
        return;
    }
    bool allClosed = true;
    // The open faxes close first, each asking about what it holds unsent; a fax the user goes back
    // to keeps the client running.
    lockedAction([this, &allClosed] { allClosed = CloseFaxFormsAsking(); });
    if (allClosed)
        ExitCommand();
}

bool TFaxClientForm::CloseFaxFormsAsking()
{
    if (!_controller)
        return true;
    QList<QPointer<QWidget>> forms;
    TFaxFormCollection &collection = _controller->FormCollection();
    for (int i = 0; i < collection.FaxFormsCount(); ++i)
        if (auto *form = qobject_cast<QWidget *>(collection.FaxFormItem(i)))
            forms << form;
    for (const QPointer<QWidget> &form : forms) {
        if (!form || !form->isVisible())
            continue;
        // Its own question is open and not answered: the exit keeps it.
        if (const auto *fax = qobject_cast<TFaxForm *>(form.data()); fax && fax->CloseQuestionOpen())
            continue;
        form->raise();
        form->activateWindow();
        if (!form->close() && form)
            return false;
    }
    return true;
}

void TFaxClientForm::FinishExit()
{
    if (_exitPending)
        finishExit();
}

void TFaxClientForm::finishExitWhenOutermost()
{
    if (_exitPending && !_options.finishExitAfterLoop && _commandDepth == 0 && !EventServingWait::Waiting() &&
        TJobQueue::Instance().Current() == 0)
        finishExit();
}

void TFaxClientForm::finishExit()
{
    _exitPending = false;
    // The jobs under way end first: their waits end at once now, and they still use the forms, the
    // controller and the transport. One that does not end in time keeps them: nothing it uses is
    // freed.
    const bool jobsEnded = TJobQueue::Instance().Drain(kJobDrainMs);
    // What the jobs left in windows is kept like every other unsent fax nobody was asked about; a
    // fax whose send ended well during the drain is no longer kept.
    if (_controller && jobsEnded)
        FaxFormKeeping::KeepUnsentForms(_controller->FormCollection());
    if (_splash) {
        _splash->close();
        delete _splash.data();
    }
    if (_mainActionsForm) {
        _mainActionsForm->close();
        delete _mainActionsForm.data();
    }
    if (TFaxClientController *controller = _controller) {
        if (controller->ScanEngine())
            controller->ScanEngine()->Stop();
        // Clear the slot first: a request nested in the teardown sees no controller.
        _controller = nullptr;
        if (jobsEnded) {
            controller->ClearAllForms();
            delete controller;
        }
    }
    SystrayRemoveIcon();
    _terminated = true;
    _options.quitApplication();
}

TFaxClientForm::CommandScope::CommandScope(TFaxClientForm &form) : m_form(&form) { ++form._commandDepth; }

TFaxClientForm::CommandScope::~CommandScope()
{
    if (!m_form)
        return;
    --m_form->_commandDepth;
    m_form->finishExitWhenOutermost();
}

// The commands that print or send are jobs of the queue; the controller lives until every job has
// ended (FinishExit drains them first).
TJobTask<bool> TFaxClientForm::PrintFile(QString fileName)
{
    co_return _controller && !(co_await _controller->ConvertFile(fileName, true)).isEmpty();
}

TJobTask<void> TFaxClientForm::SendTiffAndTagsFromPrinter(QString tiffName, QString tagsName)
{
    if (_controller)
        co_await _controller->SendTiffAndTagsToPrinterObject(tiffName, tagsName);
}

TJobTask<void> TFaxClientForm::AddAttachmentFromContextMenu(QString fileName)
{
    if (_controller)
        co_await _controller->ConvertFile(fileName, true);
}

void TFaxClientForm::LoadTemplatesAndExtensions()
{
    const CommandScope scope(*this);
    if (!_controller)
        return;
    _controller->LoadExtensions();
    if (_controller)
        _controller->LoadTemplates(true);
}

TJobTask<int> TFaxClientForm::SendFaxEx(QString jobFileName)
{
    if (!_controller)
        co_return 0;
    co_return co_await _controller->SendFaxEx(jobFileName);
}

void TFaxClientForm::PlaceTrayIcon() { SystrayPlaceIcon(); }
