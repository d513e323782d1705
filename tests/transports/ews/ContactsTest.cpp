/*
 * Exercises EWS contacts against the local peer of EwsPeerFixture, which logs each request it
 * accepts: updating an existing contact, creating one, refusing to save directory contacts and
 * unknown custom fields, and escaping search text. SetUp signs in with Basic, registers a custom
 * field and fetches the Contacts folder, so every test starts with that folder and with the
 * requests that fetching it made.
 */
#include "tests/transports/ews/EwsPeerFixture.h"

#include "transports/ews/Contact.h"
#include "transports/ews/ContactsFolder.h"
#include "transports/ews/EWSCommunicator.h"
#include "transports/ews/EWSConnection.h"
#include "transports/ews/LocalContact.h"

#include <stdexcept>

namespace {

class ContactsTest : public EwsPeerFixture
{
protected:
    void SetUp() override
    {
        EwsPeerFixture::SetUp();
        // The peer is set to hold three contacts, which the first test counts.
        configureBasicAuth({{"contacts", 3}, {"major", 14}});
        m_communicator =
            std::make_unique<TEWSCommunicator>(false, "fax@example.org", "secret", url(), "", "", "", "", "");
        m_communicator->Connection()->SetCaFile(caFile());
        // The custom field's name contains an ampersand and must be registered before the folder
        // is read, so that item requests ask for it; the first test finds it escaped as &amp; in
        // the third request.
        m_communicator->ContactCustomFields()
            << TContactCustomField{"00062004-0000-0000-C000-000000000046", "Fax & Notes"};
        QString message;
        ASSERT_TRUE(m_communicator->GetContactFolder("Contacts", m_folder, message)) << message.toStdString();
    }

    // The body of the most recent request the peer accepted.
    QString lastBody() const { return requests().last().value("body").toString(); }

    std::unique_ptr<TEWSCommunicator> m_communicator;
    std::shared_ptr<TContactsFolder> m_folder;
};

TEST_F(ContactsTest, ExistingContactIsUpdatedAndClearedNumbersAreDeleted)
{
    TContactList contacts;
    QString message;
    ASSERT_TRUE(m_folder->GetItems(contacts, message, {})) << message.toStdString();
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_TRUE(requests()[2].value("body").toString().contains(
        R"(<t:ExtendedFieldURI PropertySetId="00062004-0000-0000-C000-000000000046" PropertyName="Fax &amp; Notes" )"
        R"(PropertyType="String" />)"));
    EWS::TContact &contact = *contacts.front();
    // Clearing the business fax must become a DeleteItemField, not an empty value, and the custom
    // value with angle brackets must be escaped.
    contact.SetBusinessFax("");
    contact.SetCustomFieldValue("Fax & Notes", "nights <only>");
    ASSERT_TRUE(contact.Save(message)) << message.toStdString();

    // Save reads the item first, then updates it.
    EXPECT_EQ(operations().mid(operations().size() - 2), QStringList({"GetItem", "UpdateItem"}));
    const QString body = lastBody();
    EXPECT_TRUE(body.contains(R"(<t:ItemChange><t:ItemId Id="contact-1" ChangeKey="ck-1"/><t:Updates>)"));
    EXPECT_TRUE(body.contains(R"(<t:DeleteItemField><t:IndexedFieldURI FieldURI="contacts:PhoneNumber" )"
                              R"(FieldIndex="BusinessFax"/></t:DeleteItemField>)"));
    // The untouched OtherFax goes back with its current number, while HomePhone, which is empty on
    // the contact, goes as a deletion.
    EXPECT_TRUE(body.contains(R"(<t:SetItemField><t:IndexedFieldURI FieldURI="contacts:PhoneNumber" )"
                              R"(FieldIndex="OtherFax"/><t:Contact><t:PhoneNumbers><t:Entry Key="OtherFax">)"
                              R"(+1 556 0001</t:Entry></t:PhoneNumbers></t:Contact></t:SetItemField>)"));
    EXPECT_TRUE(body.contains(R"(<t:Value>nights &lt;only&gt;</t:Value>)"));
    EXPECT_TRUE(body.contains(R"(<t:DeleteItemField><t:IndexedFieldURI FieldURI="contacts:PhoneNumber" )"
                              R"(FieldIndex="HomePhone"/></t:DeleteItemField>)"));
    // The change key from the UpdateItem reply replaces the one the contact held.
    EXPECT_EQ(contact.ID().ChangeKey, "ck-1-updated");
}

TEST_F(ContactsTest, NewContactIsCreatedInItsFolder)
{
    // AddItem gives an unsaved contact tied to this folder, so CreateItem names the folder's id
    // and change key as the place to save it.
    const std::unique_ptr<TLocalContact> contact = m_folder->AddItem();
    contact->SetGivenName("Ana");
    contact->SetSurname("O'Neil");
    contact->SetBusinessFax("+55 11 5555-0100");
    QString message;
    ASSERT_TRUE(contact->Save(message)) << message.toStdString();
    EXPECT_EQ(operations().last(), "CreateItem");
    const QString body = lastBody();
    EXPECT_TRUE(body.contains(R"(<m:SavedItemFolderId><t:FolderId Id="contacts-folder" ChangeKey="AgAAABYAAAB1"/>)"));
    EXPECT_TRUE(body.contains("<t:Contact><t:ExtendedProperty><t:ExtendedFieldURI "));
    // Unlike an update, creation sends the empty BusinessPhone as an empty entry.
    EXPECT_TRUE(body.contains(R"(<t:Entry Key="BusinessFax">+55 11 5555-0100</t:Entry><t:Entry Key="BusinessPhone">)"
                              R"(</t:Entry>)"));
    EXPECT_TRUE(body.contains("<t:Surname>O&#039;Neil</t:Surname>"));
    // The new contact takes its id from the CreateItem reply.
    EXPECT_EQ(contact->ID().ID, "AAMkAGRyYWZ0LTE=");
}

TEST_F(ContactsTest, DirectoryContactsAreReadOnlyAndUnknownCustomFieldsAreRefused)
{
    TContactList people;
    QString message;
    ASSERT_TRUE(m_communicator->GetContacts("Global Address List", people, message, {})) << message.toStdString();
    ASSERT_FALSE(people.empty());
    // Saving a read-only directory contact must fail at once, with no request sent.
    const int sent = requests().size();
    EXPECT_TRUE(people.front()->ReadOnly());
    EXPECT_FALSE(people.front()->Save(message));
    EXPECT_EQ(message, "This contact is readonly.");
    EXPECT_EQ(requests().size(), sent);

    const std::unique_ptr<TLocalContact> contact = m_folder->AddItem();
    // A field that was never registered throws when set and reads as empty.
    EXPECT_THROW(contact->SetCustomFieldValue("Unknown", "x"), std::invalid_argument);
    EXPECT_EQ(contact->GetCustomFieldValue("Unknown"), "");
    EXPECT_EQ(contact->DisplayName(), " ");
}

TEST_F(ContactsTest, SearchesSendTheEscapedPattern)
{
    TContactList found;
    QString message;
    // A folder search sends a prefix-on-words Contains restriction on the display name, with the
    // apostrophe and ampersand escaped.
    ASSERT_TRUE(m_communicator->SearchContactsByName("O'Neil & Co", "CONTACTS", found, message, {}))
        << message.toStdString();
    QString findItem;
    // Keeps the body of the last FindItem, wherever it falls among the logged requests.
    for (const QJsonObject &request : requests())
        if (request.value("operation").toString() == "FindItem")
            findItem = request.value("body").toString();
    EXPECT_TRUE(findItem.contains(R"(<m:Restriction><t:Contains ContainmentMode="PrefixOnWords" )"
                                  R"(ContainmentComparison="IgnoreCase"><t:FieldURI FieldURI="contacts:DisplayName" />)"
                                  R"(<t:Constant Value="O&#039;Neil &amp; Co" /></t:Contains></m:Restriction>)"));

    // A directory search sends the text as an unresolved entry, escaped the same way and with its
    // non-ASCII letters intact.
    ASSERT_TRUE(m_communicator->SearchContactsByName("Weiß & <Söhne>", "Global Address List", found, message, {}));
    EXPECT_TRUE(requests().last().value("body").toString().contains(
        QString::fromUtf8("<m:UnresolvedEntry>Weiß &amp; &lt;Söhne&gt;</m:UnresolvedEntry>")));
}

} // namespace
