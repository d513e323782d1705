// Reads arbitrary pages of the Google contacts feed, as a groups page and as a contacts page,
// and what the address book takes of each contact.
#include "transports/gmail/contacts/CPException.h"
#include "transports/gmail/contacts/GoogleContact.h"

#include <QDomDocument>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page(reinterpret_cast<const char *>(data), qsizetype(size));
    QDomDocument document;
    document.setContent(page);
    const QDomElement root = document.documentElement();

    TGoogleContact feed;
    try {
        feed.TakeGroupsPage(root, page);
    } catch (const ECPException &) {
    }
    feed.TakeContactsPage(root);
    TGoogleContact::NextPageLink(root);
    ECPException::FromDocument(page);
    for (const QString &group : feed.GetGroupsNames())
        feed.GetContactsByGroup(group);
    for (const auto &contact : feed.Contacts()) {
        contact->ContactName();
        contact->PrimaryEmail();
        for (const TgdPhoneNumber &phone : contact->Phones)
            phone.Text.size();
    }
    return 0;
}
