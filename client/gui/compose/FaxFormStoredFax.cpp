// The compose form filled from outside: a stored or sent fax opened again, and the order a
// printed document carried in its fax field commands.

#include "client/compose/ComposeFormRules.h"
#include "client/compose/ComposeTexts.h"
#include "client/compose/KeptFaxStore.h"
#include "client/compose/SendSchedule.h"
#include "client/faxserver/FaxTCPClient.h"
#include "client/gui/compose/FaxForm.h"
#include "client/gui/compose/RichTextEditor.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FileHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "documents/rtf/RtfReader.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextEdit>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Looks up a language text by its number.
QString text(int number) { return GetLanguageText(number); }

// A view state counts as save when it reads "save" in any letter case.
bool isSave(const QString &viewState) { return viewState.compare(QLatin1String("save"), Qt::CaseInsensitive) == 0; }

// Returns false when the file cannot be opened, else what TRtfReader::Read reports for filling the
// editor's document.
bool loadRtf(QTextEdit *editor, const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return TRtfReader::Read(in.readAll(), editor->document());
}

// Selects the entry of that name, else the standard template of that name (marked " *").
bool selectByName(QComboBox *combo, const QString &name)
{
    // MatchFixedString compares the whole entry without regard to case. When neither name is
    // found, the combo keeps its current entry and false is returned.
    int index = combo->findText(name, Qt::MatchFixedString);
    if (index < 0)
        index = combo->findText(name + QStringLiteral(" *"), Qt::MatchFixedString);
    if (index >= 0)
        combo->setCurrentIndex(index);
    return index >= 0;
}

} // namespace

// Returns an empty state when the client is not set up for IP, and text 280 when the server cannot
// be asked.
QString TFaxForm::GetOrderState(const QString &orderId)
{
    if (!GetIsIP())
        return QString();
    QString state;
    if (!TFaxTCPClient::GetOrderStateFromServer(state, orderId, GetServerIP(), GetServerPort()))
        return text(280);
    return state;
}

void TFaxForm::ViewFax(TAbstractTransportLayer *transportLayer, const QString &accountID, const TMailObject &mailObject,
                       bool bForceSave, bool showFaxStatus)
{
    _transportLayer = transportLayer;
    _accountID = accountID;
    if (bForceSave)
        prepareHints();
    LoadTemplateLists(true);
    m_attachments->BuildOpenDialogFilter();
    LoadProfiles();
    _sendDateTime = now().addDays(1);

    TFaxMessageConverter order;
    _currentMessageId = mailObject.id;
    // While the form is filled, _viewLocked keeps handlers such as cmbSendOptionsChange from
    // updating the form state.
    _viewLocked = true;
    order.Parse(mailObject.BodyText);
    // Running the filling in a lambda lets an unreadable quality end it early. The locking steps
    // after the lambda still run in that case.
    [&] {
        _CommonMessageID = order.CommonMessageID;
        _Originator = order.Originator;
        // Any view status other than "save" marks the fax as sent.
        _FaxWasSent = !isSave(order.ViewStatus);
        m_ui.TxtSubject->setText(mailObject.Subject);

        _profileFromOutside.Clear();
        _profileFromOutside.Profil = text(261);
        _profileFromOutside.Name = order.senderName;
        _profileFromOutside.Company = order.senderCompany;
        _profileFromOutside.Telephone = order.senderTelephone;
        _profileFromOutside.Fax = order.senderFax;
        _profileFromOutside.senderMobile = order.senderMobilePhone;
        RefreshProfileCombo();

        bool qualityRead = false;
        // When the quality is not a whole number, nothing from here to the view mode is applied.
        // The notifications, schedule, templates, body, attachments and recipients keep what they
        // had.
        const int quality = order.SendeQualitaet.trimmed().toInt(&qualityRead);
        // an order of unknown quality is shown as far as it was read
        if (!qualityRead)
            return;
        _printQualitaet = quality;
        // "1" asks for a notification, "2" for a notification with a copy, and any other value
        // turns both off.
        _successfulNotification =
            order.SendeNachrichtVersand == QLatin1String("1") || order.SendeNachrichtVersand == QLatin1String("2");
        _successfulNotificationWithCopy = order.SendeNachrichtVersand == QLatin1String("2");
        _errorNotification = order.SendeNachrichtFehler == QLatin1String("1");
        if (order.SendeVerzoegerungAktiv == QLatin1String("1")) {
            const TSendSchedule::Stored stored = TSendSchedule::StoredSchedule(true, order.delayedDeliveryTime, now());
            _sendDateTime = stored.time;
            m_ui.cmbSendOptions->setCurrentIndex(stored.option);
            cmbSendOptionsChange();
        }

        SelectComboItemById(m_ui.cmbTemplate, order.template_id);
        SelectComboItemById(m_ui.cmbEnclosure, order.enclosureID);
        // A negative template id means the order named no template.
        _TemplateSelected = order.template_id >= 0;
        setBodyState(selectedId(m_ui.cmbTemplate) == TComposeFormRules::kNoCoverSheetId);

        m_attachments->List().Clear();
        m_ui.UmTxtFax->clear();
        m_ui.RichEditor->ClearPlaceholder();
        m_ui.RETxtFax->clear();
        const QString bodyFile = _host.OutgoingFaxFolder() + QStringLiteral("outBody.rtf");
        qint64 total = 0;
        for (const QString &path : mailObject.Attachments) {
            // The body file fills the rich editor and, as plain text, the plain editor, and is
            // never listed as a document. It is not looked for when the outgoing folder is empty.
            if (!_host.OutgoingFaxFolder().isEmpty() && path.compare(bodyFile, Qt::CaseInsensitive) == 0) {
                if (loadRtf(m_ui.RETxtFax, path))
                    m_ui.UmTxtFax->setPlainText(TFaxBodyEditors::PlainText(*m_ui.RETxtFax->document()));
                continue;
            }
            // Paths that are no longer files are skipped without notice, and their size is not
            // counted.
            if (!QFileInfo(path).isFile())
                continue;
            total += GetFileSizeByName(path);
            // Every document of the message is shown, whatever converts documents now. The copies
            // fetched for viewing a sent fax go when the form closes; those of a fax opened for
            // editing stay with it.
            m_attachments->List().Add(path, !bForceSave, !bForceSave);
        }
        // The order's plain body text is used when no body file filled the rich editor or the
        // editor still shows its placeholder.
        if (m_ui.RETxtFax->document()->isEmpty() || m_ui.RichEditor->ShowsPlaceholder()) {
            m_ui.UmTxtFax->setPlainText(order.bodytext);
            m_ui.RETxtFax->setPlainText(order.bodytext);
        }
        // The panel is hidden when no document was counted, and also when every counted file is
        // empty.
        if (total < 1) {
            m_ui.panAttachments->hide();
        } else {
            // A sent fax opened for viewing gets a first entry standing for the whole message. Its
            // size adds the body and subject lengths to the files' total, and because it is marked
            // incomplete, the preview leaves it out.
            if (!isSave(order.ViewStatus) && !bForceSave) {
                TAttachmentEntry message;
                message.caption = text(61);
                message.sizeText =
                    TAttachmentList::SizeText(total + mailObject.BodyText.size() + mailObject.Subject.size());
                message.typeName = text(20022);
                message.mark = QStringLiteral("0");
                message.complete = false;
                m_attachments->List().Insert(0, message);
            }
            m_ui.panAttachments->show();
        }
        m_attachments->Refresh();

        _recipients.Clear();
        // Only an order from client version "6.0" with a non-empty recipients text is read as
        // recipients; any other order is read from its fax numbers.
        if (order.faxClientVersion.compare(QLatin1String("6.0"), Qt::CaseInsensitive) != 0 ||
            order.recipients.trimmed().isEmpty())
            ParseFaxNumbersText(order.faxnumber);
        else
            ParseRecipientsText(order.recipients);
        ShowRecipientsInEdit();

        if (showFaxStatus && GetIsIP()) {
            m_ui.UpnlFaxState->show();
            m_ui.UlblFaxState->setText(GetOrderState(_CommonMessageID));
            m_ui.UpnlFaxState->setMinimumWidth(50);
            // The state pane gets 230 pixels and the other pane the rest, never below 0; a
            // splitter 800 wide gives 570 and 230.
            m_ui.UsplFaxState->setSizes({qMax(0, m_ui.UsplFaxState->width() - 230), 230});
        } else {
            m_ui.UpnlFaxState->setMinimumWidth(0);
            m_ui.UpnlFaxState->hide();
        }

        // Only a fax opened for editing may look editable: a stored fax opened for viewing stays
        // locked, and so must its controls.
        SetViewMode(bForceSave ? order.ViewStatus : QStringLiteral("view"), bForceSave);
        renewPreviewAction();
        _Modified = false;
        if (bForceSave)
            m_ui.SendAction->setEnabled(CanSend());
    }();
    // A fax opened for viewing locks every update, and _viewLocked follows that lock. A fax opened
    // for editing is unlocked here.
    _LockAllUpdates = !bForceSave;
    _viewLocked = _LockAllUpdates;
    ShowRecipientsInEdit();
    m_ui.RichEditor->ApplyPlaceholder();
    if (_LockAllUpdates) // showing the recipients enables their table again
        m_ui.btnRecipientEdit->setEnabled(false);
}

void TFaxForm::SetViewMode(const QString &viewState, bool bForceSave)
{
    // Anything but an editable fax forces _viewLocked on, whatever _LockAllUpdates holds.
    const bool editable = isSave(viewState) || bForceSave;
    _viewLocked = editable ? _LockAllUpdates : true;
    if (!editable) {
        // A read-only fax switches the attachment list to view 3 and hides its view menu.
        m_attachments->SetView(3);
        m_attachments->SetViewMenuVisible(false);
    }
    m_ui.UmTxtFax->setReadOnly(!editable);
    m_ui.RETxtFax->setReadOnly(!editable);
    m_ui.TxtSubject->setReadOnly(!editable);
    m_ui.txtFaxNr->setReadOnly(!editable);
    // read-only edits have the colour of the sender details that cannot be edited
    for (QWidget *edit : {static_cast<QWidget *>(m_ui.UmTxtFax), static_cast<QWidget *>(m_ui.RETxtFax),
                          static_cast<QWidget *>(m_ui.TxtSubject), static_cast<QWidget *>(m_ui.txtFaxNr)}) {
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, palette().color(editable ? QPalette::Base : QPalette::Button));
        edit->setPalette(p);
    }
    for (QToolBar *bar : m_ui.RichEditor->toolBars())
        bar->setEnabled(editable);
    for (QWidget *w : {static_cast<QWidget *>(m_ui.cmbTemplate), static_cast<QWidget *>(m_ui.cmbEnclosure),
                       static_cast<QWidget *>(m_ui.cmbSendOptions), static_cast<QWidget *>(m_ui.redSendRemainingTime),
                       static_cast<QWidget *>(m_ui.spbChooseSendDate), static_cast<QWidget *>(m_ui.cmbFrom)})
        w->setEnabled(editable);
    // Only the read-only case disables the recipient, send, attach and number actions. The
    // editable case leaves them as they are.
    if (editable) {
        m_ui.lvAttachments->setEnabled(true);
    } else {
        m_ui.btnRecipientEdit->setEnabled(false);
        m_ui.SendAction->setEnabled(false);
        m_ui.AttachAction->setEnabled(false);
        m_ui.FaxNumberAction->setEnabled(false);
    }
    ApplySenderInfoState(!editable);
}

// bReplace is ignored, and recipients are appended to the ones already there. The return value
// tells whether every named document was printed and none was refused.
bool TFaxForm::AddFaxFields(const TFaxFields &fields, bool bReplace, bool showMessages)
{
    Q_UNUSED(bReplace)
    _viewLocked = true;
    // Decided once every named document is in: a fax that misses one is not sent.
    _sendNow = false;

    const TProfile current = GetCurrentProfile();
    _profileFromOutside.Clear();
    _profileFromOutside.Profil = text(258);
    _profileFromOutside.Telephone = fields.SenderTelephone;
    _profileFromOutside.Fax = fields.SenderFax;
    _profileFromOutside.Name = fields.SenderName;
    _profileFromOutside.Company = fields.SenderCompany;
    _profileFromOutside.DefaultTemplate = fields.TemplateName;
    _profileFromOutside.DefaultTemplateID = fields.TemplateID;
    _profileFromOutside.EnclosuTemplate = fields.EnclosureName;
    _profileFromOutside.EnclosuTemplateID = fields.EnclosureID;
    // The outside profile is used only when it is not clean. Its empty texts are filled from the
    // current profile, and an id of -1 takes the current profile's id.
    if (!_profileFromOutside.IsClean()) {
        TProfile &p = _profileFromOutside;
        for (auto [mine, theirs] : {std::pair{&p.Company, &current.Company},
                                    {&p.Telephone, &current.Telephone},
                                    {&p.Fax, &current.Fax},
                                    {&p.Name, &current.Name},
                                    {&p.senderMobile, &current.senderMobile},
                                    {&p.DefaultTemplate, &current.DefaultTemplate},
                                    {&p.EnclosuTemplate, &current.EnclosuTemplate}})
            if (mine->isEmpty())
                *mine = *theirs;
        if (p.DefaultTemplateID == -1)
            p.DefaultTemplateID = current.DefaultTemplateID;
        if (p.EnclosuTemplateID == -1)
            p.EnclosuTemplateID = current.EnclosuTemplateID;
        RefreshProfileCombo();
        _viewLocked = true;
        // A template name takes precedence over an id. When that name is not found,
        // cmbTemplateChange is not called, while selection by id calls it every time.
        if (!fields.TemplateName.isEmpty()) {
            if (selectByName(m_ui.cmbTemplate, fields.TemplateName))
                cmbTemplateChange();
        } else {
            SelectComboItemById(m_ui.cmbTemplate, fields.TemplateID);
            cmbTemplateChange();
        }
        if (!fields.EnclosureName.isEmpty())
            selectByName(m_ui.cmbEnclosure, fields.EnclosureName);
        else
            SelectComboItemById(m_ui.cmbEnclosure, fields.EnclosureID);
    }

    if (!fields.Faxnumbers.trimmed().isEmpty()) {
        TRecipient r;
        r.Fax = fields.Faxnumbers;
        r.Company = fields.ReceiverCompany;
        r.Telephone = fields.ReceiverTelephone;
        r.Name = fields.ReceiverName;
        _recipients.Append(r);
        ShowRecipientsInEdit();
    }
    // The work folder's body file is loaded only when it is among the additional files and reads
    // without error. Otherwise the text is set as plain text in both editors.
    if (!fields.Text.trimmed().isEmpty()) {
        m_ui.RichEditor->ClearPlaceholder();
        const QString bodyFile = _host.WorkFolder() + QStringLiteral("outBody.rtf");
        if (fields.AdditionalFiles.contains(bodyFile, Qt::CaseInsensitive) && loadRtf(m_ui.RETxtFax, bodyFile)) {
            m_ui.UmTxtFax->setPlainText(TFaxBodyEditors::PlainText(*m_ui.RETxtFax->document()));
        } else {
            m_ui.UmTxtFax->setPlainText(fields.Text);
            m_ui.RETxtFax->setPlainText(fields.Text);
        }
        applyNormalColour(m_ui.UmTxtFax);
    }
    if (!fields.Subject.trimmed().isEmpty()) {
        m_ui.TxtSubject->setText(fields.Subject);
        applyNormalColour(m_ui.TxtSubject);
    }
    if (!fields.Originator.trimmed().isEmpty())
        _Originator = fields.Originator;

    // For example, a SendNotification of -1 with a PDF notification of 1 turns the notification
    // and the copy on. A SendNotification of 0 with a PDF notification of -1 turns the
    // notification off and leaves the copy as it was.
    if (fields.SendNotification != -1 || fields.SendNotificationPDF == 1)
        _successfulNotification = fields.SendNotification == 1 || fields.SendNotificationPDF == 1;
    if (_successfulNotification && fields.SendNotificationPDF != -1)
        _successfulNotificationWithCopy = fields.SendNotificationPDF == 1;
    if (fields.ErrorNotification != -1)
        _errorNotification = fields.ErrorNotification == 1;
    // A quality other than 0 or 1 leaves the current one.
    if (fields.SendQuality == 0 || fields.SendQuality == 1)
        _printQualitaet = fields.SendQuality;

    // A pending send takes precedence over a delay date.
    if (fields.Pending) {
        _sendDateTime = TSendSchedule::HeldTime();
        m_ui.cmbSendOptions->setCurrentIndex(TSendSchedule::SendHeld);
        cmbSendOptionsChange();
    } else if (fields.SendDelayDateTime) {
        _sendDateTime =
            QDateTime(fields.SendDelayDate, QTime::fromString(TSendSchedule::NormaliseTimeText(fields.SendDelayTime),
                                                              QStringLiteral("hh:mm")));
        m_ui.cmbSendOptions->setCurrentIndex(TSendSchedule::SendDelayed);
        cmbSendOptionsChange();
    }

    bool complete = true;
    for (const QString &file : fields.AdditionalFiles) {
        _viewLocked = _LockAllUpdates;
        // The print comes before the && so every file is printed, even after an earlier one
        // failed. During each print, _viewLocked drops to _LockAllUpdates, and 100 ms pass before
        // the next file.
        complete = PrintAttachment(file, showMessages) > 0 && complete;
        m_pause(100);
        _viewLocked = true;
    }
    _viewLocked = _LockAllUpdates;
    complete = complete && fields.RefusedFiles.isEmpty();
    // An immediate send is granted only when the fields ask for one and nothing was missed or
    // refused.
    _sendNow = fields.SendFaxEmmidiatelly && complete;
    UpdateFormState();
    return complete;
}

TKeptFax TFaxForm::KeptFax() const
{
    TKeptFax fax;
    fax.recipientsText = _recipients.RecipientsText();
    // Recipients shown in the edit are the list itself, not numbers typed besides it.
    const QString typed = GetTypedNumbers();
    // The typed numbers are kept only when there is no list or they differ from the line the list
    // shows. Otherwise restoring would add the same recipients twice.
    if (_recipients.IsEmpty() || typed != _recipients.EditLine())
        fax.typedNumbers = typed;
    fax.subject = TComposeFormRules::FieldText(m_ui.TxtSubject->text(), text(ComposeTexts::kSubjectPlaceholder));
    const QString plain =
        TComposeFormRules::FieldText(m_ui.UmTxtFax->toPlainText(), text(ComposeTexts::kBodyPlaceholder));
    // A body that equals the no-body text, ignoring case and outer spaces, is not kept.
    if (plain.trimmed().compare(text(ComposeTexts::kNoBodyText), Qt::CaseInsensitive) != 0)
        fax.plainBody = plain;
    if (!m_bodyEditors->RichEmpty(text(ComposeTexts::kBodyPlaceholder)))
        fax.richBodyHtml = m_ui.RETxtFax->toHtml();
    for (const TAttachmentEntry &entry : m_attachments->List().Entries()) {
        fax.pages << entry.FullPath();
        fax.pageNames << entry.caption;
    }
    // The in-doubt record takes the message id of the send hooks, which SetInDoubt stored. The
    // next send reuses that id as the mail's message id.
    if (m_inDoubtSince.isValid()) {
        fax.inDoubtSince = m_inDoubtSince;
        fax.inDoubtMessageId = m_sendHooks.messageId;
    }
    if (m_failedAt.isValid()) {
        fax.failedAt = m_failedAt;
        fax.failure = m_failure;
    }
    return fax;
}

bool TFaxForm::Keep(TKeptFaxStore &store, QString *error)
{
    // The store writes the id it used back into id; m_keptId changes only when keeping succeeded.
    QString id = m_keptId;
    if (!store.Keep(id, KeptFax(), error))
        return false;
    m_keptId = id;
    return true;
}

// The message id goes into the send hooks, so a later send goes out under the same message id.
void TFaxForm::SetInDoubt(const QDateTime &since, const QString &messageId)
{
    m_inDoubtSince = since;
    m_sendHooks.messageId = messageId;
}

void TFaxForm::RestoreKeptFax(const TKeptFax &fax, const QString &keptId)
{
    m_keptId = keptId;
    {
        // Only fields that are not empty are applied, and the view lock holds while they are. The
        // pages are added after the lock has ended.
        ViewLock lock(*this);
        if (!fax.recipientsText.isEmpty()) {
            _recipients.ParseRecipientsText(fax.recipientsText);
            ShowRecipientsInEdit();
        }
        // The typed numbers are set only when they differ from what the form already shows.
        if (!fax.typedNumbers.isEmpty() && GetTypedNumbers() != fax.typedNumbers) {
            m_ui.txtFaxNr->setText(fax.typedNumbers);
            applyNormalColour(m_ui.txtFaxNr);
        }
        if (!fax.subject.isEmpty()) {
            m_ui.TxtSubject->setText(fax.subject);
            applyNormalColour(m_ui.TxtSubject);
        }
        if (!fax.plainBody.isEmpty()) {
            m_ui.UmTxtFax->setPlainText(fax.plainBody);
            applyNormalColour(m_ui.UmTxtFax);
        }
        if (!fax.richBodyHtml.isEmpty()) {
            m_ui.RichEditor->ClearPlaceholder();
            m_ui.RETxtFax->setHtml(fax.richBodyHtml);
        }
    }
    // The kept documents are the fax's own where they are: no copy is left behind in the work folder,
    // and they go when the fax is sent or let go.
    for (const QString &page : fax.pages)
        m_attachments->AddFileToAttachmentList(page, true, true);
    // Sent again after it may have arrived: with the Message-ID it had.
    SetInDoubt(fax.inDoubtSince, fax.inDoubtMessageId);
    m_failedAt = fax.failedAt;
    m_failure = fax.failure;
    // A restored fax counts as changed, and the form state is updated once at the end.
    _Modified = true;
    UpdateFormState();
}
