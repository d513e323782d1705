// The compose form's send: its fields become mails, which go out on a thread of their own.

#include "client/compose/ComposeFormRules.h"
#include "client/compose/ComposeTexts.h"
#include "client/compose/KeptFaxStore.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/compose/MailEndMoment.h"
#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/messagebox/MessageBox.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/EventServingWait.h"
#include "commons_clients/system/JobQueue.h"
#include "commons_clients/system/OffGuiThread.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "transports/core/AbstractTransportLayer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QUuid>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>

namespace {

QString text(int number) { return GetLanguageText(number); }

using ComposeTexts::kSubjectPlaceholder;

Q_LOGGING_CATEGORY(lcComposeSend, "qv.compose")

TJobTask<void> keepOutcome(TJobTask<TFaxSendOutcome> send, std::shared_ptr<TFaxSendOutcome> outcome)
{
    *outcome = co_await send;
}

} // namespace

void TFaxForm::noteSendResult(TFaxOrderSender::Stage stage, const QString &detail)
{
    m_sendFailure =
        stage == TFaxOrderSender::Sent
            ? TComposeFormRules::SendNotice()
            : TComposeFormRules::SendResultNotice(stage, true, detail, text, QCoreApplication::applicationName());
}

void TFaxForm::reportSendResult(TFaxOrderSender::Stage stage, int invalidRecipient, const QString &detail)
{
    const QString program = QCoreApplication::applicationName();
    noteSendResult(stage, detail);
    if (m_failureToldByCaller && stage != TFaxOrderSender::Sent)
        return;
    const TComposeFormRules::SendNotice notice =
        TComposeFormRules::SendResultNotice(stage, _ShowDialogs, detail, text, program);
    switch (notice.kind) {
    case TComposeFormRules::SendNotice::Nothing:
        break;
    case TComposeFormRules::SendNotice::RecipientWarning:
        CloseSendWait();
        ShowRecipientsInEdit();
        WarnRecipientWithoutNumber(invalidRecipient);
        break;
    case TComposeFormRules::SendNotice::Box:
        CloseSendWait();
        ShowSystemMessageBox(this, notice.caption, notice.text,
                             notice.errorIcon ? TMessageIcon::Error : TMessageIcon::None);
        break;
    case TComposeFormRules::SendNotice::Balloon:
        _host.ShowBalloon(notice.caption, notice.text, notice.errorIcon);
        break;
    }
}

QString TFaxForm::sentFaxText() const
{
    QStringList documents;
    for (const TAttachmentEntry &entry : m_attachments->List().Entries())
        documents << entry.caption;
    const QString subject = TComposeFormRules::FieldText(m_ui.TxtSubject->text(), text(kSubjectPlaceholder));
    return TComposeFormRules::FaxSentText(subject, documents, _recipients.Items(), text);
}

void TFaxForm::ShowSendFailureNotice()
{
    if (m_sendFailure.kind == TComposeFormRules::SendNotice::Nothing)
        return;
    DialogPresenter().ShowNotice(this, m_sendFailure.caption, m_sendFailure.text,
                                 m_sendFailure.errorIcon ? TMessageIcon::Error : TMessageIcon::None);
}

void TFaxForm::SendActionExecute()
{
    // The user's own send: the window waits for it as for a modal box, while everything else
    // (other windows, the jobs of the queue) goes on.
    TJobQueue::Instance().WaitNested(QStringLiteral("send of a fax window"), sendTask());
}

TJobTask<void> TFaxForm::sendTask()
{
    // The window stays until its send has ended, also when it is closed meanwhile.
    const EventServingWait::TDeletionPin pin(this);
    m_recipientsEntry->commitRecipientsEdit();
    // The recipients are checked, and their dialogs answered, before new actions are locked out:
    // meanwhile the tray and the exit command stay usable.
    const TFaxOrderSender::Outcome checked = TFaxOrderSender::CheckRecipients(_recipients, GetTypedNumbers());
    if (checked.stage != TFaxOrderSender::Sent) {
        _SendResultCode = checked.result;
        reportSendResult(checked.stage, checked.invalidRecipient, QString());
        if (!_ShowDialogs)
            _Modified = false;
        co_return;
    }
    TNewActionLock newActionLock(_host);
    // Pages captured while the mail goes out are no part of it, and the window does not close
    // meanwhile (its documents are being read).
    std::optional<QScopedValueRollback<bool>> sending(std::in_place, m_sending, true);
    setEnabled(false);
    m_ui.SendAction->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TFaxOrderSender::Stage stage = TFaxOrderSender::Failed;
    int invalidRecipient = -1;
    QString detail;
    bool ownSend = false;
    bool cutOff = false;
    const auto endWent = std::make_shared<TMailEndMoment>();
    try {
        // The mails go out on a thread of their own, with what they need taken from the window now;
        // the transport layer stays until they have.
        TAbstractTransportLayer *const transport = _transportLayer;
        const TTransportUseOfForm transportUse(_host);
        TMailSendHooks hooks = m_sendHooks;
        ownSend = !hooks.endGoing && !hooks.accepted;
        // A send that is no job's: the store records it under the id the fax is kept under (also
        // by a quit during the send), so a program ended meanwhile neither offers it again once
        // it went nor sends it again on its own when it may have.
        // The fax itself is kept beside that record before the end of its mail goes, or the end does
        // not go: a record without its fax is dropped at the next start, and the fax with it.
        const auto keptWhole = std::make_shared<std::atomic<bool>>(false);
        if (ownSend) {
            if (m_keptId.isEmpty())
                m_keptId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString keptId = m_keptId;
            const QString store = TKeptFaxStore().Folder();
            hooks.endGoing = [keptId, store, keptWhole](const QString &messageId) {
                return keptWhole->load() && TKeptFaxStore(store).MarkInDoubt(keptId, messageId);
            };
            hooks.accepted = [keptId, store] { return TKeptFaxStore(store).MarkSent(keptId); };
        }
        // The form learns that the end of its mail went, to keep the fax as in doubt if it did not go.
        if (hooks.endGoing)
            hooks.endGoing = [endGoing = hooks.endGoing, endWent](const QString &messageId) {
                endWent->Note(messageId);
                return endGoing(messageId);
            };
        const QString noTransport = text(308);
        TFaxOrderSender sender(
            [transport, hooks, noTransport](QString &messageId, const TMailObject &mail, TErrorObject &error) {
                if (!transport) {
                    error.SetErrorMessage(noTransport);
                    return false;
                }
                TMailObject out = mail;
                out.InternetMessageId = hooks.messageId;
                out.EndGoing = hooks.endGoing;
                if (hooks.accepted) {
                    // Told once: by a transport that knows the moment, else when it returns.
                    auto told = std::make_shared<std::atomic<bool>>(false);
                    out.Accepted = [told, accepted = hooks.accepted] {
                        if (!told->exchange(true))
                            accepted();
                    };
                }
                const bool sent = transport->SendMail(messageId, out, error);
                if (sent && out.Accepted)
                    out.Accepted();
                return sent;
            },
            m_pause);
        TFaxOrderSender::Request request;
        request.recipients = &_recipients;
        request.typedNumbers = GetTypedNumbers();
        request.connection = connectionType();
        request.faxServerSetting = GetFaxserver();
        request.useLongEmailRecipientFormat = GetUseLongEmailRecipientFormat();
        request.subject = TComposeFormRules::FieldText(m_ui.TxtSubject->text(), text(kSubjectPlaceholder));
        request.fromText = GetCurrentProfile().Name;
        if (GetFaxBodyTextStyle() == 1) // the body file travels as an attachment
            richBody(selectedId(m_ui.cmbTemplate), false);
        request.attachments = GetAttachmentFileList();
        request.buildOrder = [this] { return BuildFaxMessageConverter(false); };
        _faxServerEMail = request.faxServerSetting.trimmed();

        const TFaxOrderSender::TPlan plan = TFaxOrderSender::Plan(request);
        TFaxOrderSender::Outcome out = plan.outcome;
        if (out.stage == TFaxOrderSender::Sent) {
            if (ownSend) {
                TKeptFaxStore keptStore;
                QString why;
                keptWhole->store(Keep(keptStore, &why));
                if (!keptWhole->load())
                    qCWarning(lcComposeSend).noquote() << "a fax that cannot be kept while it goes is not sent:" << why;
            }
            QString messageId = _currentMessageId;
            if (!co_await TOffGuiThread([&] { out = sender.SendPlanned(plan, messageId); })) {
                // The program quits before the mail could go: the fax is kept for the next start.
                out.stage = TFaxOrderSender::TransportFailed;
                out.result = TFaxSendOutcome::Failed;
                cutOff = true;
            }
            _currentMessageId = messageId;
        }
        stage = out.stage;
        invalidRecipient = out.invalidRecipient;
        detail = stage == TFaxOrderSender::TooLong ? QString::number(out.excess) : out.error.FErrorMessage;
        if (stage != TFaxOrderSender::Sent)
            _SendResultCode = out.result;
    } catch (const std::exception &e) {
        detail = QStringLiteral("%1: %2 (%3 %4).")
                     .arg(QString::fromLatin1(typeid(e).name()), QString::fromLocal8Bit(e.what()), text(200),
                          QStringLiteral("TFaxForm.SendActionExecute"));
        _SendResultCode = TFaxSendOutcome::Failed;
    } catch (...) {
        _SendResultCode = TFaxSendOutcome::Failed;
    }
    sending.reset();
    QApplication::restoreOverrideCursor();
    if (stage != TFaxOrderSender::Sent) {
        noteUnsentFax(stage, detail, cutOff, *endWent);
        // The user has to act on it now: on disk before anything is shown, so no end of the
        // program loses it. (A job's form is kept by the job once it hands it to the user, a quit
        // keeps every form itself.)
        if (ownSend && !cutOff)
            KeepForUser();
        reportSendResult(stage, invalidRecipient, detail);
    }
    m_ui.SendAction->setEnabled(true);
    if (!_ShowDialogs)
        _Modified = false;
    setEnabled(true);
    if (stage == TFaxOrderSender::Sent) {
        _Modified = false;
        _FaxWasSent = true; // nothing of it is left unsent: it closes without a question
        // Kept when the program was asked to quit during the send, it went out after all.
        if (!m_keptId.isEmpty())
            TKeptFaxStore().Forget(std::exchange(m_keptId, QString()));
        _CanClose = !isVisible();
        reportSendResult(stage, -1, sentFaxText());
        _SendResultCode = TFaxSendOutcome::Sent;
        close();
    }
}

void TFaxForm::noteUnsentFax(TFaxOrderSender::Stage stage, const QString &detail, bool cutOff,
                             const TMailEndMoment &endWent)
{
    if (const TMailEndMoment::TMoment went = endWent.Get(); went.since.isValid())
        SetInDoubt(went.since, went.messageId);
    if (!cutOff && (stage == TFaxOrderSender::TransportFailed || stage == TFaxOrderSender::Failed)) {
        noteSendResult(stage, detail);
        m_failedAt = QDateTime::currentDateTime();
        m_failure = m_sendFailure.text;
    }
}

void TFaxForm::KeepForUser()
{
    if ((!m_failedAt.isValid() && !m_inDoubtSince.isValid()) || !HoldsUnsentWork())
        return;
    TKeptFaxStore store;
    QString why;
    if (!Keep(store, &why))
        qCWarning(lcComposeSend).noquote() << "a fax the user has to act on could not be kept:" << why;
}

TFaxSendOutcome TFaxForm::SendFax()
{
    // A wait that a quit ends leaves the send cut off, never sent.
    const auto outcome = std::make_shared<TFaxSendOutcome>(TFaxSendOutcome::CutOff);
    TJobQueue::Instance().WaitNested(QStringLiteral("send of a fax window"), keepOutcome(SendFaxTask(), outcome));
    return *outcome;
}

TJobTask<TFaxSendOutcome> TFaxForm::SendFaxTask()
{
    const EventServingWait::TDeletionPin pin(this);
    _SendResultCode = TFaxSendOutcome::Sent;
    const bool showDialogs = _ShowDialogs;
    _ShowDialogs = false;
    co_await sendTask();
    _ShowDialogs = showDialogs;
    _Modified = false;
    co_return _SendResultCode;
}
