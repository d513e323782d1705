/*
 * Maps each TRegularFolder value to its EWS distinguished folder id through a table kept in enum
 * order.
 */
#include "transports/ews/RegularFolder.h"

#include <iterator>

namespace {

// Indexed by the enum value, so entries must follow the order of TRegularFolder; the compiler
// catches only a count mismatch, never a reordering.
const char *const kIds[] = {"calendar",
                            "contacts",
                            "deleteditems",
                            "drafts",
                            "inbox",
                            "journal",
                            "notes",
                            "outbox",
                            "sentitems",
                            "tasks",
                            "msgfolderroot",
                            "root",
                            "junkemail",
                            "searchfolders",
                            "voicemail",
                            "recoverableitemsroot",
                            "recoverableitemsdeletions",
                            "recoverableitemsversions",
                            "recoverableitemspurges",
                            "archiveroot",
                            "archivemsgfolderroot",
                            "archivedeleteditems",
                            "archiveinbox",
                            "archiverecoverableitemsroot",
                            "archiverecoverableitemsdeletions",
                            "archiverecoverableitemsversions",
                            "archiverecoverableitemspurges",
                            "syncissues",
                            "conflicts",
                            "localfailures",
                            "serverfailures",
                            "recipientcache",
                            "quickcontacts",
                            "conversationhistory",
                            "adminauditlogs",
                            "todosearch",
                            "mycontacts",
                            "directory",
                            "imcontactlist",
                            "peopleconnect",
                            "favorites"};

// Ties the length to rffavorites + 1: adding or removing a value before rffavorites without the
// matching id stops the build, but a value added after rffavorites is not counted.
static_assert(std::size(kIds) == rffavorites + 1, "one id per distinguished folder");

} // namespace

QByteArray RegularFolderId(TRegularFolder folder)
{
    // Values outside the enum fall past the table and yield an empty array; negative ones wrap to
    // a huge size_t and land there too. For example, rfinbox, value 4, yields "inbox".
    const auto index = static_cast<std::size_t>(folder);
    return index < std::size(kIds) ? QByteArray(kIds[index]) : QByteArray();
}
