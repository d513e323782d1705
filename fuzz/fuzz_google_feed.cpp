// Reads arbitrary pages of the Google contacts feed, as a groups page and as a contacts page,
// and what the address book takes of each contact. A page the feed's readers refuse throws one of
// their two exceptions (the read then fails with its message); anything else is a fault.
#include "transports/gmail/contacts/CPException.h"
#include "transports/gmail/contacts/GoogleContact.h"
#include "transports/gmail/feed/GDataException.h"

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
    } catch (const EGDataException &) {
    }
    try {
        feed.TakeContactsPage(root);
    } catch (const ECPException &) {
    } catch (const EGDataException &) {
    }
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
