#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// File names for attachments that come from mail: a name in a message is outside input and must
// never lead out of the folder it is saved in.
namespace GroupWiseAttachmentNames {

// The file part of an attachment's Filename ('/' and '\' both separate), '?' as '_'; a name that
// would be empty, "." or ".." becomes "attachment".
QString SafeName(const QString &filename);

// `name`, or "stem (2).ext", "stem (3).ext", ... whichever is not yet in `taken` (lower case);
// the result is added to `taken`.
QString Unique(const QString &name, QSet<QString> &taken);

// Attachments the client does not save: the MIME source and the HTML body GroupWise keeps.
bool IsSkipped(const QString &safeName);

// The path of `name` inside `folder`, or an empty string when it would lie elsewhere.
QString PathInside(const QString &folder, const QString &name);

} // namespace GroupWiseAttachmentNames
