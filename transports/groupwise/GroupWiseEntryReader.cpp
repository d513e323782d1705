/*
 * Builds a TAddressBookEntry from a GroupWise address-book entry, for users, resources and groups
 * only. The object type and display name must be readable, or the whole entry fails with a
 * reported error. Email, email type, revision and the field collection are each read through
 * readOrEmpty, so an unreadable value leaves only that value empty. TOptions decides whether the
 * three named fields and the full field list are copied. Its terminated callback is asked once per
 * field of the full list.
 */
#include "transports/groupwise/GroupWiseEntryReader.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/groupwise/GroupWiseErrors.h"
#include "transports/groupwise/GroupWiseTexts.h"

namespace GroupWiseEntryReader {

namespace {

// A value that cannot be read is left empty.
template <typename F> auto readOrEmpty(F read) -> decltype(read())
{
    // A std::exception becomes a value-initialized result, such as an empty QString or a null
    // shared_ptr. Exceptions of other types still propagate.
    try {
        return read();
    } catch (const std::exception &) {
        return {};
    }
}

QString namedValue(const std::shared_ptr<IGWFields> &fields, int textNumber)
{
    return readOrEmpty([&] {
        // The field name is the GroupWise language string with the given number, so it follows
        // that language's wording.
        const IGWFieldPtr field = fields->ItemByName(GetGWLanguageString(textNumber), 1);
        return field ? field->Value() : QString();
    });
}

} // namespace

TAddressBookEntryPtr Create(const IGWAddressBookEntryPtr &source, const TOptions &options, TErrorObject &error)
{
    if (!source) {
        error.SetErrorMessage(GetLanguageText(GroupWiseTexts::kEntryUnreadable));
        error.SetErrorLevel(options.nullLevel);
        return nullptr;
    }
    try {
        const int objType = source->ObjType();
        // Any other object type is skipped quietly: nullptr is returned and error is left
        // untouched.
        if (objType != gwoUser && objType != gwoResource && objType != gwoGroup)
            return nullptr;
        auto entry = std::make_shared<TAddressBookEntry>();
        // DisplayName is read without readOrEmpty, so its exception aborts the entry and is
        // reported in the outer catch.
        entry->SetContactName(source->DisplayName());
        entry->SetEmail(readOrEmpty([&] { return source->EmailAddress(); }));
        entry->SetEmailType(readOrEmpty([&] { return source->EmailType(); }));
        entry->SetRevision(readOrEmpty([&] { return source->RevisionNumber(); }));
        const std::shared_ptr<IGWFields> fields = readOrEmpty([&] { return source->Fields(); });
        if (fields && options.namedFields) {
            entry->SetFaxNumber(namedValue(fields, 63000));
            entry->SetPhone(namedValue(fields, 64000));
            entry->SetOrganization(namedValue(fields, 65000));
        }
        if (fields && options.allFields) {
            const int count = fields->Count();
            // Fields are numbered from 1 to Count inclusive.
            for (int i = 1; i <= count; ++i) {
                // Checked before each field, so a termination partway through drops the partly
                // built entry and sets no error.
                if (options.terminated && options.terminated())
                    return nullptr;
                // Each field has its own try, so one bad field does not end the loop.
                try {
                    const IGWFieldPtr field = fields->Item(i);
                    if (field) {
                        const qint32 id = field->FieldID();
                        const QString name = field->Name();
                        entry->SetFieldValue(name, field->Value(), id);
                    }
                } catch (const std::exception &) {
                    // An unreadable field is left out.
                }
            }
        }
        // gwoUser maps to etUser, gwoResource to etCompany, and the remaining allowed type,
        // gwoGroup, to etGroup.
        entry->SetEntryType(objType == gwoUser ? etUser : objType == gwoResource ? etCompany : etGroup);
        return entry;
    } catch (const std::exception &e) {
        GroupWiseErrors::Report(error, e, options.owner + QStringLiteral(".CreateAddressBookEntry"));
        // An exception is always an error, unlike a missing entry, which uses options.nullLevel.
        error.SetErrorLevel(elError);
        return nullptr;
    }
}

} // namespace GroupWiseEntryReader
