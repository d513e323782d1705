/*
 * Implements the GroupWise transport on top of the account that TGroupWiseConnector holds. It
 * sends a fax message, stores one in the work folder, and finds messages by id, also through a
 * proxied account or folders shared to the user. It converts messages to TMailObject, saving their
 * attachments to disk, and saves or deletes single attachments. GroupWise calls are wrapped so
 * that a std::exception becomes an error record through GroupWiseErrors::Report, with id -1, -101
 * or -104 depending on the step. Messages made here that are sent, or that fail to store, are
 * deleted and then removed from the trash by id.
 */
#include "transports/groupwise/GroupWiseTransport.h"

#include "commons_clients/system/GroupWisePresence.h"
#include "commons_clients/texts/DateTimeNumber.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/groupwise/GroupWiseException.h"
#include "transports/core/MailSendOutcome.h"
#include "transports/core/TransportTexts.h"
#include "transports/groupwise/GroupWiseAttachmentNames.h"
#include "transports/groupwise/GroupWiseConnector.h"
#include "transports/groupwise/GroupWiseErrors.h"
#include "transports/groupwise/GroupWiseTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace {

// Milliseconds waited after Send before GroupWise is refreshed; this is a blocking sleep on the
// calling thread.
constexpr int kSendSettleMs = 300;

// A file that cannot be opened gives false, so an unreadable saved copy counts as different
// content.
bool sameBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

bool attachmentMissing(TErrorObject &error, const QString &name)
{
    // Always answers false, so callers can return it directly. The error gets id -1 and the name
    // in quotes.
    error.SetErrorId(-1);
    error.SetErrorMessage(QStringLiteral("%1: \"%2\"").arg(GetLanguageText(GroupWiseTexts::kAttachmentMissing), name));
    return false;
}

// An operation that went through but left something behind: the text is kept as a warning.
void warn(TErrorObject &error, const QString &text)
{
    error.SetErrorMessage(text);
    error.SetErrorLevel(elWarning);
}

// The names of a message's attachments as they are saved: safe, and unique among those saved;
// attachments that are not saved keep their safe name.
QStringList savedNames(const std::shared_ptr<IGWAttachments> &attachments, QList<bool> *saved = nullptr)
{
    QStringList names;
    QSet<QString> taken;
    // A null collection gives an empty list. names[i] belongs to the 1-based Item(i + 1).
    const int count = attachments ? attachments->Count() : 0;
    for (int i = 1; i <= count; ++i) {
        const IGWAttachmentPtr attachment = attachments->Item(i);
        const QString name = GroupWiseAttachmentNames::SafeName(attachment ? attachment->Filename() : QString());
        // Only file attachments that are not the MIME source or HTML body are saved and made
        // unique. Others keep their safe name without reserving it. Two files named "a.pdf" give
        // "a.pdf" and "a (2).pdf".
        const bool save =
            attachment && attachment->ObjType() == kGWAttachmentFile && !GroupWiseAttachmentNames::IsSkipped(name);
        names << (save ? GroupWiseAttachmentNames::Unique(name, taken) : name);
        if (saved)
            saved->append(save);
    }
    return names;
}

} // namespace

TGroupWiseTransport::TGroupWiseTransport()
{
    _connector = std::make_unique<TGroupWiseConnector>();
    // Marks the contacts storage as using a GroupWise connection.
    _contactsStorage->SetConnectionType(GWConnection);
}

TGroupWiseTransport::~TGroupWiseTransport()
{
    // The loader thread must not reach a released connector.
    StopBackgroundWork();
    // Disconnect comes after background work stops, because the loader thread reads the account
    // through the connector.
    _connector->Disconnect();
}

TGroupWiseConnector &TGroupWiseTransport::GroupWiseConnector() const
{
    // The constructor installs a TGroupWiseConnector, and the cast relies on _connector still
    // holding one.
    return static_cast<TGroupWiseConnector &>(*_connector);
}

void TGroupWiseTransport::DestroyConnect() { _connector->Disconnect(); }

IGWAccountPtr TGroupWiseTransport::GetAccount(TErrorObject &error)
{
    QVariant session;
    // When there is no account, GetSession has already set id -101 and text 203.
    if (!_connector->GetSession(session, error))
        return nullptr;
    return GroupWiseObjects::AccountOf(session);
}

// --- Sending and storing ------------------------------------------------------------------------

bool TGroupWiseTransport::SendMail(QString &messageId, const TMailObject &mailObject, TErrorObject &error)
{
    // created means a new message was added here, and sent means Send returned. Together with
    // result, they decide the cleanup after the try.
    IGWMessagePtr message;
    bool created = false;
    bool sent = false;
    bool result = false;
    QString id;
    try {
        if (FindOrCreateMail(messageId, message, created, error)) {
            // The id is taken before filling, so the caller learns it and a later failure can
            // still discard the message by id.
            id = message->MessageID();
            messageId = id;
            // Recorded runs after filling but before Send, so a record that cannot be written
            // stops the fax with nothing sent.
            if (FillMessageFields(message, mailObject, error, true) && Recorded(mailObject, id, error)) {
                message->Send();
                sent = true;
                result = true;
                if (mailObject.Accepted)
                    mailObject.Accepted();
                // From here on the method answers true; later steps can only add warnings.
                QThread::msleep(kSendSettleMs);
                if (IsGroupWiseRunning())
                    RefreshGroupWise();
                // The fax is out: a trash entry left behind must not make the user send it again.
                TErrorObject trashError;
                // A trash failure goes into its own error object, and only its text is copied as a
                // warning, so the success is kept.
                if (!RemoveFromTrash(id, trashError))
                    warn(error, trashError.FErrorMessage);
            }
        }
    } catch (const std::exception &e) {
        // After Send, an exception is only a warning and result stays true. Before Send, it gets
        // id -104 and result is Report's false.
        if (sent) {
            GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.SendMail"));
            error.SetErrorLevel(elWarning);
        } else {
            error.SetErrorId(-104);
            result = GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.SendMail"));
        }
    }
    // A sent message and a draft made here go with their trash entries; a stored fax that could
    // not be sent stays for the user.
    if (message && (sent || created) && !Discard(message, id) && result)
        warn(error, GetLanguageText(GroupWiseTexts::kNotInTrash));
    // On failure the answer is whatever MailSendOutcome::Failed gives for this error.
    return result || MailSendOutcome::Failed(error);
}

bool TGroupWiseTransport::Recorded(const TMailObject &mailObject, const QString &messageId, TErrorObject &error)
{
    // GroupWise takes the fax in Send: the fax's record hears of it first, and a record that
    // cannot be written keeps it back.
    if (!mailObject.EndGoing || mailObject.EndGoing(messageId))
        return true;
    error.SetErrorId(kMailNotSentErrorId);
    error.SetErrorMessage(GetLanguageText(TransportTexts::kEndHeldBack));
    // Critical level with kMailNotSentErrorId, so the caller knows the fax was not handed to
    // GroupWise.
    error.SetErrorLevel(elCritical);
    return false;
}

bool TGroupWiseTransport::Discard(const IGWMessagePtr &message, const QString &messageId)
{
    QString id = messageId;
    try {
        // An empty id is read from the message before Delete, while the message is still at hand.
        if (id.isEmpty())
            id = message->MessageID();
    } catch (const std::exception &) {
        // Without its id the message can still leave its folder.
    }
    try {
        message->Delete();
    } catch (const std::exception &) {
        return false;
    }
    TErrorObject ignored;
    // True only when Delete succeeded, an id is known and its trash entry was found and deleted;
    // an empty id gives false.
    return !id.isEmpty() && RemoveFromTrash(id, ignored);
}

bool TGroupWiseTransport::FindOrCreateMail(const QString &messageId, IGWMessagePtr &message, bool &created,
                                           TErrorObject &error)
{
    message.reset();
    created = false;
    try {
        const IGWAccountPtr account = GetAccount(error);
        if (!account)
            return false;
        IGWMessagePtr found;
        bool isDraft = false;
        // Only a found draft is reused. A message in any other box, or none, leads to a new
        // kFaxClass message in the mailbox, and error may already hold FindMail's not-found text
        // even when creation then succeeds.
        if (FindMail(messageId, found, isDraft, error) && isDraft) {
            message = found;
        } else {
            const IGWFolderPtr mailbox = account->Mailbox();
            const IGWMessagesPtr messages = mailbox ? mailbox->Messages() : nullptr;
            message = messages ? messages->Add(kFaxClass) : nullptr;
            // created is true only for a message added here, which SendMail discards afterwards.
            created = message != nullptr;
        }
        if (!message) {
            error.SetErrorId(-101);
            error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kFaxNotCreated));
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.FindOrCreateMail"));
    }
}

bool TGroupWiseTransport::FillMessageFields(const IGWMessagePtr &message, const TMailObject &mailObject,
                                            TErrorObject &error, bool sending)
{
    try {
        if (!mailObject.FromText.isEmpty())
            message->SetFromText(mailObject.FromText);
        // An empty subject becomes the fixed text "Fax message".
        message->SetSubject(mailObject.Subject.isEmpty() ? QStringLiteral("Fax message") : mailObject.Subject);
        message->SetBodyText(mailObject.BodyText);
        // Recipients are added only when sending; a stored copy is marked read and given the view
        // name instead.
        if (sending) {
            message->Recipients()->Add(mailObject.Recipients);
        } else {
            message->SetRead(true);
            message->SetViewName(mailObject.ViewName);
        }
        const std::shared_ptr<IGWAttachments> attachments = message->Attachments();
        // The temporary folder is made only when a same-named attachment must be compared or a
        // renamed copy made. QTemporaryDir removes it and its files when the method ends.
        std::optional<QTemporaryDir> staging;
        for (const QString &path : mailObject.Attachments) {
            const QString name = QFileInfo(path).fileName();
            QFile source(path);
            const QByteArray bytes = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
            // taken is rebuilt for each file from the lower-case names already attached.
            QSet<QString> taken;
            bool sameFile = false;
            // The scan stops at the first attachment whose name and content both match.
            for (int i = 1, count = attachments->Count(); i <= count && !sameFile; ++i) {
                const IGWAttachmentPtr attached = attachments->Item(i);
                const QString attachedName = attached ? attached->Filename() : QString();
                taken.insert(attachedName.toLower());
                if (attachedName.compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                // The same file again is skipped; another file of that name is attached under a
                // name of its own.
                if (!staging)
                    staging.emplace(QDir::tempPath() + QStringLiteral("/quorvane-gw-XXXXXX"));
                const QString copy = staging->filePath(QStringLiteral("attached"));
                attached->Save(copy);
                // Attaching report.pdf when a report.pdf is already attached: the existing one is
                // saved to the temporary folder and compared byte by byte. Equal content skips the
                // file; different content goes on to a renamed add.
                sameFile = sameBytes(copy, bytes);
                QFile::remove(copy);
            }
            if (sameFile)
                continue;
            QString addPath = path;
            // A name in taken means a same-named attachment had other content, so staging was
            // already made in the scan. The file is copied as "report (2).pdf", and that copy is
            // attached.
            if (taken.contains(name.toLower())) {
                const QString unique = GroupWiseAttachmentNames::Unique(name, taken);
                addPath = staging->filePath(unique);
                if (!QFile::copy(path, addPath))
                    throw TGroupWiseException(QStringLiteral("%1: %2")
                                                  .arg(GetLanguageText(GroupWiseTexts::kAttachmentMissing), path)
                                                  .toStdString());
            }
            // A false answer from Add becomes an exception, so every failure reaches the one catch
            // below.
            if (!attachments->Add(addPath))
                throw TGroupWiseException(QStringLiteral("%1: %2")
                                              .arg(GetLanguageText(GroupWiseTexts::kAttachmentMissing), path)
                                              .toStdString());
        }
        return true;
    } catch (const std::exception &e) {
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.FillMessageFields"));
    }
}

bool TGroupWiseTransport::SaveMailInWorkFolder(QString &messageId, const TMailObject &mailObject, TErrorObject &error)
{
    IGWMessagePtr stored;
    IGWMessagePtr message;
    bool result = false;
    try {
        if (!FindOrCreateFaxMessageInWorkFolder(messageId, stored, message, error))
            return false;
        // A new message is filled, and the stored one goes only once the new one is complete, so
        // a failure never loses the fax kept before.
        result = FillMessageFields(message, mailObject, error, false);
        if (result) {
            // messageId becomes the new message's id, because the old message is deleted next.
            messageId = message->MessageID();
            if (stored) {
                try {
                    // A failed delete of the old message is only a warning: the new copy is
                    // complete, so result stays true.
                    stored->Delete();
                } catch (const std::exception &e) {
                    GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.SaveMailInWorkFolder"));
                    error.SetErrorLevel(elWarning);
                }
            }
        }
    } catch (const std::exception &e) {
        error.SetErrorId(-104);
        result = GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.SaveMailInWorkFolder"));
    }
    // On any failure the new, unfinished message is discarded and the stored one is left as it
    // was.
    if (!result && message)
        Discard(message, QString());
    return result;
}

bool TGroupWiseTransport::FindOrCreateFaxMessageInWorkFolder(const QString &messageId, IGWMessagePtr &stored,
                                                             IGWMessagePtr &message, TErrorObject &error)
{
    stored.reset();
    message.reset();
    try {
        const IGWAccountPtr account = GetAccount(error);
        if (!account)
            return false;
        IGWMessagePtr found;
        bool isDraft = false;
        // A message that is not found is no failure here. A found message outside the incoming and
        // outgoing boxes becomes stored, for deletion once the new copy is filled.
        if (FindMail(messageId, found, isDraft, error)) {
            const int boxType = found->BoxType();
            if (boxType != gwbIncoming && boxType != gwbOutgoing)
                stored = found;
        }
        const IGWFolderPtr workFolder = account->WorkFolder();
        const IGWMessagesPtr messages = workFolder ? workFolder->Messages() : nullptr;
        // A new kSavedFaxClass message is always made in the work folder, even when a message was
        // found.
        message = messages ? messages->Add(kSavedFaxClass) : nullptr;
        if (!message) {
            error.SetErrorId(-101);
            error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kFaxNotCreated));
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        error.SetErrorId(-104);
        return GroupWiseErrors::Report(error, e,
                                       QStringLiteral("TGroupWiseTransport.FindOrCreateFaxMessageInWorkFolder"));
    }
}

bool TGroupWiseTransport::RemoveFromTrash(const QString &messageId, TErrorObject &error)
{
    try {
        const IGWAccountPtr account = GetAccount(error);
        if (!account)
            return false;
        const std::shared_ptr<IGWTrash> trash = account->Trash();
        const std::shared_ptr<IGWTrashEntries> entries = trash ? trash->TrashEntries() : nullptr;
        // Any level may be null. Only a found entry is deleted; anything else gives text 214.
        const std::shared_ptr<IGWTrashEntry> entry = entries ? entries->ItemEx(messageId) : nullptr;
        if (entry) {
            entry->Delete();
            return true;
        }
        error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kNotInTrash));
        return false;
    } catch (const std::exception &e) {
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.RemoveFromTrash"));
    }
}

// --- Reading messages ---------------------------------------------------------------------------

bool TGroupWiseTransport::FindMail(const QString &messageId, IGWMessagePtr &mail, bool &isDraft, TErrorObject &error)
{
    bool blockBrowseFaxes = false;
    // The short form searches only the account itself, with no proxy, and drops the browse flag.
    return FindMail(messageId, QString(), mail, isDraft, error, blockBrowseFaxes);
}

bool TGroupWiseTransport::FindMail(const QString &messageId, const QString &messageParent, IGWMessagePtr &mail,
                                   bool &isDraft, TErrorObject &error, bool &blockBrowseFaxes)
{
    mail.reset();
    isDraft = false;
    blockBrowseFaxes = false;
    try {
        const IGWAccountPtr account = GetAccount(error);
        if (!account)
            return false;
        if (!messageParent.isEmpty()) {
            // With messageParent, the message is looked up in that proxied account. A missing
            // proxy leaves mail null and gives the not-found error.
            if (const IGWAccountPtr proxied = account->Proxy(messageParent))
                mail = proxied->GetMessage(messageId);
        } else {
            try {
                mail = account->GetMessage(messageId);
            } catch (const std::exception &) {
                // When the direct lookup throws, folders shared to the user are searched, and
                // blockBrowseFaxes is set whether or not the message turns up there.
                blockBrowseFaxes = true;
                const std::shared_ptr<IGWFolders> folders = account->AllFolders();
                const int count = folders ? folders->Count() : 0;
                // Folders are 1-based, and the search stops at the first match.
                for (int i = 1; i <= count && !mail; ++i) {
                    const IGWFolderPtr folder = folders->Item(i);
                    if (!folder || folder->Shared() != kGWSharedToMe)
                        continue;
                    if (const IGWMessagesPtr messages = folder->Messages())
                        mail = messages->ItemById(messageId);
                }
            }
        }
        if (!mail) {
            error.SetErrorId(-1);
            error.SetErrorMessage(
                QStringLiteral("%1: id=%2").arg(GetLanguageText(GroupWiseTexts::kMessageNotFound), messageId));
            return false;
        }
        // isDraft is true only for the draft box type.
        isDraft = mail->BoxType() == gwbDraft;
        return true;
    } catch (const std::exception &e) {
        mail.reset();
        error.SetErrorId(-104);
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.GetMailById"));
    }
}

bool TGroupWiseTransport::GetMailById(const QString &messageId, const QString &messageParent, QVariant &mail,
                                      TErrorObject &error, bool &blockBrowseFaxes)
{
    IGWMessagePtr found;
    bool isDraft = false;
    const bool result = FindMail(messageId, messageParent, found, isDraft, error, blockBrowseFaxes);
    // mail is set even on failure, then from the null pointer that FindMail leaves.
    mail = GroupWiseObjects::ToVariant(found);
    return result;
}

bool TGroupWiseTransport::GetMessageById(const QString &messageId, const QString &pathToAttachmentFolder,
                                         TMailObject &mailObject, TErrorObject &error, bool &blockBrowseFaxes)
{
    // Reset first, so a failed lookup returns an empty object.
    mailObject = TMailObject();
    QVariant mail;
    if (!GetMailById(messageId, QString(), mail, error, blockBrowseFaxes))
        return false;
    return ConvertMailToMailObject(mail, pathToAttachmentFolder, mailObject, error);
}

bool TGroupWiseTransport::ConvertMailToMailObject(const QVariant &mailMessage, const QString &pathToAttachmentFolder,
                                                  TMailObject &mailObject, TErrorObject &error)
{
    mailObject = TMailObject();
    try {
        const IGWMessagePtr mail = GroupWiseObjects::MessageOf(mailMessage);
        if (!mail)
            throw TGroupWiseException("No message object");
        mailObject.id = mail->MessageID();
        mailObject.Subject = mail->Subject();
        const TGWAddress sender = mail->Sender();
        mailObject.Sender = sender.DisplayName;
        mailObject.BodyText = mail->BodyText();
        mailObject.FromText = mail->FromText();
        // The creation date is stored as the number that DateTimeToNumber gives.
        mailObject.CreationDate = DateTimeToNumber(mail->CreationDate());
        mailObject.Email = sender.EmailAddress;
        QStringList attachments;
        // Paths saved before a failure stay in the list, and the answer is CreateAttachments'
        // result.
        const bool result = CreateAttachments(mail, pathToAttachmentFolder, attachments, error);
        mailObject.Attachments = attachments;
        return result;
    } catch (const std::exception &e) {
        // Only the attachments are cleared; fields read before the exception stay filled.
        mailObject.Attachments.clear();
        error.SetErrorId(-104);
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.ConvertMailToMailObject"));
    }
}

bool TGroupWiseTransport::CreateAttachments(const IGWMessagePtr &mail, const QString &folder, QStringList &attachments,
                                            TErrorObject &error)
{
    attachments.clear();
    try {
        const std::shared_ptr<IGWAttachments> list = mail->Attachments();
        QList<bool> saved;
        // names and saved come from one pass, so index i matches Item(i + 1).
        const QStringList names = savedNames(list, &saved);
        for (int i = 0; i < names.size(); ++i) {
            if (!saved[i])
                continue;
            // A name from mail never leads out of the folder.
            const QString path = GroupWiseAttachmentNames::PathInside(folder, names[i]);
            // An empty path means the name would not lie directly in the folder. Throwing stops
            // the remaining attachments, and files already written stay on disk.
            if (path.isEmpty())
                throw TGroupWiseException(QStringLiteral("%1: %2")
                                              .arg(GetLanguageText(GroupWiseTexts::kAttachmentMissing), names[i])
                                              .toStdString());
            list->Item(i + 1)->Save(path);
            attachments << path;
        }
        return true;
    } catch (const std::exception &e) {
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.CreateAttachments"));
    }
}

bool TGroupWiseTransport::SaveAttachmentFromMail(const QString &messageId, const QString &attachmentName,
                                                 const QString &savingFileName, TErrorObject &error)
{
    try {
        IGWMessagePtr mail;
        bool isDraft = false;
        if (!FindMail(messageId, mail, isDraft, error))
            return false;
        const std::shared_ptr<IGWAttachments> list = mail->Attachments();
        // Names are matched as savedNames makes them, so "a (2).pdf" picks the second file named
        // a.pdf, as CreateAttachments saved it. Attachments that are not saved still match by
        // their safe name.
        const QStringList names = savedNames(list);
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(attachmentName, Qt::CaseInsensitive) == 0) {
                list->Item(i + 1)->Save(savingFileName);
                return true;
            }
        return attachmentMissing(error, attachmentName);
    } catch (const std::exception &e) {
        error.SetErrorId(-1);
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.SaveAttachmentFromMail"));
    }
}

bool TGroupWiseTransport::DeleteAttachmentFromMail(const QString &messageId, const QString &fileName,
                                                   TErrorObject &error)
{
    try {
        IGWMessagePtr mail;
        bool isDraft = false;
        if (!FindMail(messageId, mail, isDraft, error))
            return false;
        const std::shared_ptr<IGWAttachments> list = mail->Attachments();
        const int count = list ? list->Count() : 0;
        for (int i = 1; i <= count; ++i) {
            const IGWAttachmentPtr attachment = list->Item(i);
            // Unlike saving, this matches the raw Filename rather than the safe or unique name,
            // and only the first match is deleted.
            if (attachment && attachment->Filename().compare(fileName, Qt::CaseInsensitive) == 0) {
                attachment->Delete();
                return true;
            }
        }
        return attachmentMissing(error, fileName);
    } catch (const std::exception &e) {
        error.SetErrorId(-104);
        return GroupWiseErrors::Report(error, e, QStringLiteral("TGroupWiseTransport.DeleteAttachmentFromMail"));
    }
}

bool TGroupWiseTransport::GetOwnerInfo(TOwnerInfo &ownerInfo, TErrorObject &error, bool)
{
    // A missing account fails. An owner that cannot be read still answers true, with empty fields.
    ownerInfo = TOwnerInfo();
    const IGWAccountPtr account = GetAccount(error);
    if (!account)
        return false;
    try {
        const TGWAddress owner = account->Owner();
        ownerInfo.DisplayName = owner.DisplayName;
        ownerInfo.EmailAddress = owner.EmailAddress;
    } catch (const std::exception &) {
        // The owner stays unknown; the account is there.
    }
    return true;
}
