// Plays an Exchange server whose replies are the input, one reply per piece between NUL bytes, in
// the order the client asks: the server version, the contacts folders and the contacts of the
// first two, the global address list (ResolveNames, or FindPeople and each GetPersona), the inbox
// and its unread messages (the first one marked read), and one message by its id. Once the pieces
// run out, every request fails as a lost connection does.
#include "transports/ews/Contact.h"
#include "transports/ews/EWSCommunicator.h"
#include "transports/ews/EWSConnection.h"
#include "transports/ews/EWSHttpError.h"
#include "transports/ews/EWSMessage.h"
#include "transports/ews/MessagesFolder.h"

#include <cstdint>
#include <functional>

namespace {

// Runs one operation; a request without a reply ends it, as a failed request does in the client.
void Run(const std::function<void(QString &error)> &operation)
{
    QString error;
    try {
        operation(error);
    } catch (const EEWSHttpError &) {
    }
}

void ReadContacts(const TContactList &contacts)
{
    for (const std::unique_ptr<EWS::TContact> &contact : contacts) {
        contact->DisplayName();
        contact->Email();
        contact->BusinessFax();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<QByteArray> replies = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    TEWSCommunicator ews(false, QStringLiteral("user"), QStringLiteral("secret"),
                         QStringLiteral("https://ews.example.test/EWS/Exchange.asmx"), {}, {}, {}, {}, {});
    ews.Connection()->SetReplySource([&replies](const QByteArray &) {
        if (replies.isEmpty())
            throw EEWSHttpError(QStringLiteral("no reply"));
        return QString::fromUtf8(replies.takeFirst());
    });

    Run([&](QString &error) { ews.CheckConnection(error); });
    TContactsFolderList folders;
    Run([&](QString &error) { ews.GetContactFolders(folders, error); });
    // The first folder is the global address list.
    for (size_t i = 1; i < folders.size() && i < 3; ++i)
        Run([&](QString &error) {
            TContactList contacts;
            ews.GetContacts(folders[i]->DisplayName(), contacts, error, {});
            ReadContacts(contacts);
        });
    Run([&](QString &error) {
        TContactList contacts;
        ews.GetGlobalAddressList(contacts, error, nullptr, {});
        ReadContacts(contacts);
    });
    Run([&](QString &error) {
        std::unique_ptr<TMessagesFolder> inbox;
        std::vector<std::unique_ptr<TEWSMessage>> messages;
        if (!ews.GetMessageFolder(rfinbox, inbox, error) || !ews.GetMessages(inbox.get(), &messages, error, true))
            return;
        for (const std::unique_ptr<TEWSMessage> &message : messages) {
            message->Subject();
            message->Body();
            message->From();
        }
        if (!messages.empty())
            messages.front()->MarkReaded(error);
    });
    Run([&](QString &error) {
        std::unique_ptr<TEWSMessage> message;
        ews.GetMessageById(QStringLiteral("AAMkAD="), message, error);
    });
    return 0;
}
