#pragma once

#include <QString>
#include <QStringList>

// The folders of the client and its add-ins. Every folder returned ends with "/".

// The per-user temporary folder + "Brimo/"; empty when the per-user temporary folder is refused
// (another user owns it, or others may enter it).
QString GetSystemTempWorkFolder();

// The work folder, created when missing (mode 0700): the system work folder while the setting
// IsUseSystemTemp is on; else the setting TempFolder (a single %VAR% macro expanded). When that
// is empty, cannot be created or is not private (a link, another user's, or open to others), the
// system work folder is used and IsUseSystemTemp switched on. Empty when the system work folder
// or the per-user temporary folder is refused the same way (the reason is logged).
QString GetWorkTempFolder();

// GetWorkTempFolder() + "templates/".
QString GetLocalTemplatesFolder();

// The cover-sheet templates and their list, created when missing: the local templates folder while
// IsIP is on; else the setting SharedFolder; when that is empty, DefaultTemplatesFolder() (not
// stored: it depends on where the program runs).
QString GetTemplatesFolder();

// GetWorkTempFolder() + "OutgoingFax/", created.
QString GetOutgoingFaxFolder();

// The user's local application-data folder + "Dravik/Quorvane/Signatures/", created; empty when
// there is no such folder.
QString GetSignaturesFolder();

// Folder of the running module (a shared library's own folder, else the program's).
QString GetModuleFolder();

// Folder of the client program; a library outside it takes the setting QuorvaneClientPath, else
// the default installation folder.
QString GetClientProgramFolder();

// Templates folder used while SharedFolder is empty: "templates/" beside the program in a build
// tree; installed, in the shared data folder (%ALLUSERSPROFILE%).
QString DefaultTemplatesFolder();

// The per-user temporary folder; empty when it is refused.
QString GetSystemTempPath();

// Whether a folder setting changes when `newText` replaces `storedPath` (see the settings form):
// a stored macro is compared as text, otherwise the new text expanded as a macro and given a
// trailing "/" is compared with the stored path; both ignoring case.
bool IsPathChanged(const QString &storedPath, const QString &newText);

// Base names of the "*.rtf" files in the signatures folder, sorted ignoring case.
QStringList GetSignatureList();

// "Signature_<n>" with the smallest n from 1 whose name is not taken (ignoring case).
QString NewSignatureName();
