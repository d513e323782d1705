#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The file manager's ways to hand documents to the running client, for this user. Both run the
// message sender, which hands the file to the client as the context-menu message, and neither
// ever becomes the program that opens a type: what a double click opens stays as it was.
// - "Send as fax": an action in the context menu of the common file managers (the actions format
//   of Caja and others, Nemo's actions, Dolphin's service menus), for the types the client converts.
// - "Open with": an entry without types of its own, listed for a type only after the program the
//   desktop opens that type with, and only for types that have one.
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

// The desktop file the desktop opens the type with (its file library's own answer where it has
// the tool, else xdg-mime's); empty when none.
QString DesktopDefault(const QString &mimeType);

// Writes (on) or removes (off) the actions; false when they could not be written or removed.
bool SetSendAsFax(bool on, const QString &senderProgram, const QStringList &mimeTypes);
// Writes (on) or removes (off) the entry and its place in the "Open with" lists; `currentDefault`
// answers which program opens a type now.
bool SetOpenWith(bool on, const QString &senderProgram, const QStringList &mimeTypes,
                 const std::function<QString(const QString &mimeType)> &currentDefault = DesktopDefault);

// Removes the entries of earlier versions, which named their types themselves and so could
// become the program that opens them, with every mention of them in the user's lists.
void RemoveEarlierEntries();

} // namespace ShellExtensions
