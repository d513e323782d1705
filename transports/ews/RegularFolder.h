/*
 * Declares the distinguished mail folders as an enum and the lookup from a value to its EWS id.
 */
#pragma once

#include <QByteArray>

// The distinguished folders of a mailbox.
enum TRegularFolder {
    // Values count up from 0 in this order, which is the index into the id table in
    // RegularFolder.cpp.
    rfcalendar,
    rfcontacts,
    rfdeleteditems,
    rfdrafts,
    rfinbox,
    rfjournal,
    rfnotes,
    rfoutbox,
    rfsentitems,
    rftasks,
    rfmsgfolderroot,
    rfroot,
    rfjunkemail,
    rfsearchfolders,
    rfvoicemail,
    rfrecoverableitemsroot,
    rfrecoverableitemsdeletions,
    rfrecoverableitemsversions,
    rfrecoverableitemspurges,
    rfarchiveroot,
    rfarchivemsgfolderroot,
    rfarchivedeleteditems,
    rfarchiveinbox,
    rfarchiverecoverableitemsroot,
    rfarchiverecoverableitemsdeletions,
    rfarchiverecoverableitemsversions,
    rfarchiverecoverableitemspurges,
    rfsyncissues,
    rfconflicts,
    rflocalfailures,
    rfserverfailures,
    rfrecipientcache,
    rfquickcontacts,
    rfconversationhistory,
    rfadminauditlogs,
    rftodosearch,
    rfmycontacts,
    rfdirectory,
    rfimcontactlist,
    rfpeopleconnect,
    // Last value: its number plus one is the length the id table is checked against.
    rffavorites
};

// The EWS distinguished folder id: the value's name without "rf".
QByteArray RegularFolderId(TRegularFolder folder);
