#pragma once

#include <QString>
#include <QStringList>

// The file manager's ways to hand documents to the running client, for this user. Both run the
// message sender, which hands the file to the client as the context-menu message, and neither
// ever becomes the program that opens a type: what a double click opens stays as it was.
// - "Send as fax": an action in the context menu of the common file managers (the actions format
//   of Caja and others, Nemo's actions, Dolphin's service menus), for the types the client converts.
// - "Open with": an entry without types of its own, added to the "Open with" list of a type only
//   where a default list already names an installed program for that type, since the desktop takes
//   a default from those lists before any association. Taking it out again gives back the user's
//   list as it was, or, where others have written to it since, takes out only the client's id.
namespace ShellExtensions {

// The action files, one per file manager format.
QStringList SendAsFaxActionFileNames();
// $XDG_DATA_HOME/applications/quorvane-client-fax.desktop
QString OpenWithEntryFileName();
// $XDG_CONFIG_HOME/mimeapps.list, where the "Open with" lists are kept.
QString MimeAppsFileName();

// The text of the action file `file` (one of SendAsFaxActionFileNames).
QString SendAsFaxAction(const QString &file, const QString &senderProgram, const QStringList &mimeTypes);
QString OpenWithEntry(const QString &senderProgram);

// Writes (on) or removes (off) the actions; false when they could not be written or removed.
bool SetSendAsFax(bool on, const QString &senderProgram, const QStringList &mimeTypes);
// Writes (on) or removes (off) the entry and its place in the "Open with" lists.
bool SetOpenWith(bool on, const QString &senderProgram, const QStringList &mimeTypes);

// Removes the entries of earlier versions, which named their types themselves and so could
// become the program that opens them, with every mention of them in the user's lists.
void RemoveEarlierEntries();

} // namespace ShellExtensions
