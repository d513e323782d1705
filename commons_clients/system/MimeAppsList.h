#pragma once

#include <QString>
#include <QStringList>

// The text of a desktop's mimeapps.list: groups of "type=id;id;" lines naming the programs for a
// type. Only the lines asked for change; everything else of the user's file stays as it was.
namespace MimeAppsList {

inline constexpr const char *kDefaultApplications = "Default Applications";
inline constexpr const char *kAddedAssociations = "Added Associations";
// The group of the type index (mimeinfo.cache) that update-desktop-database writes.
inline constexpr const char *kMimeCache = "MIME Cache";

// The ids listed for the type in the group, in their order.
QStringList Ids(const QString &text, const QString &group, const QString &mimeType);

// The text with the type's list in the group set to `ids`; an empty list removes the line. A
// missing group is added at the end.
QString WithIds(const QString &text, const QString &group, const QString &mimeType, const QStringList &ids);

// The text with `id` taken out of every list of the groups; lists left empty are removed.
QString WithoutId(const QString &text, const QString &id,
                  const QStringList &groups = {QLatin1String(kDefaultApplications), QLatin1String(kAddedAssociations)});

} // namespace MimeAppsList
