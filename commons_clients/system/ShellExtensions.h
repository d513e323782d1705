#pragma once

#include <QString>
#include <QStringList>

// The file manager's ways to hand documents to the running client, for this user: the
// "Send as fax" action and the client listed under "Open with", each a desktop entry for the
// document types the client converts. Both run the message sender, which hands the file to the
// client as the context-menu message.
namespace ShellExtensions {

// $XDG_DATA_HOME/applications/quorvane-send-as-fax.desktop
QString SendAsFaxEntryFileName();
// $XDG_DATA_HOME/applications/quorvane-client-open-with.desktop
QString OpenWithEntryFileName();

// The entry's text: `senderProgram` (absolute) run once per file with the context-menu message.
QString SendAsFaxEntry(const QString &senderProgram, const QStringList &mimeTypes);
QString OpenWithEntry(const QString &senderProgram, const QStringList &mimeTypes);

// Writes (on) or removes (off) the entry; false when it could not be written or removed.
bool SetSendAsFax(bool on, const QString &senderProgram, const QStringList &mimeTypes);
bool SetOpenWith(bool on, const QString &senderProgram, const QStringList &mimeTypes);

} // namespace ShellExtensions
