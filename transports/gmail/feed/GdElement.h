#pragma once

#include "transports/gmail/feed/GDataException.h"

#include <QDomElement>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// The "gd" elements of the feed; an element's XML name is its value name with the first "_"
// replaced by ":".
enum TgdEnum {
    gd_country,
    gd_additionalName,
    gd_name,
    gd_email,
    gd_extendedProperty,
    gd_geoPt,
    gd_im,
    gd_orgName,
    gd_orgTitle,
    gd_organization,
    gd_originalEvent,
    gd_phoneNumber,
    gd_postalAddress,
    gd_rating,
    gd_recurrence,
    gd_reminder,
    gd_resourceId,
    gd_when,
    gd_agent,
    gd_housename,
    gd_street,
    gd_pobox,
    gd_neighborhood,
    gd_city,
    gd_subregion,
    gd_region,
    gd_postcode,
    gd_formattedAddress,
    gd_structuredPostalAddress,
    gd_entryLink,
    gd_where,
    gd_familyName,
    gd_givenName,
    gd_namePrefix,
    gd_nameSuffix,
    gd_fullName,
    gd_orgDepartment,
    gd_orgJobDescription,
    gd_orgSymbol,
    gd_famileName,
    gd_eventStatus,
    gd_visibility,
    gd_transparency,
    gd_attendeeType,
    gd_attendeeStatus,
    gd_comments,
    gd_deleted,
    gd_feedLink,
    gd_who,
    gd_recurrenceException,
};

// What every element class shares when it reads its node.
namespace GdElement {

// The messages of the feed units; %1 is an element name.
QString NodeErrorText(const QString &nodeName);
QString WrongNodeText(const QString &expectedName);

// Prefix of the kinds ("rel" values) of the gd vocabulary.
inline const QString KindsPrefix = QStringLiteral("http://schemas.google.com/g/2005#");

QString XmlName(TgdEnum element);
// Throws EGDataException with WrongNodeText unless the node has that XML name.
void CheckName(const QDomElement &node, const QString &xmlName);
inline void CheckName(const QDomElement &node, TgdEnum element) { CheckName(node, XmlName(element)); }

// Runs read; any failure becomes EGDataException with NodeErrorText of the node.
template <typename Read> void ReadOrThrow(const QDomElement &node, Read &&read)
{
    try {
        read();
    } catch (const std::exception &) {
        throw EGDataException(NodeErrorText(node.nodeName()));
    }
}

// "true"/"1" and "false"/"0"; empty is false; other texts throw.
bool ToBool(const QString &text);

// The kind named by a rel value: the gd prefix removed, the kind prefix put in front, looked up
// ignoring case. Empty gives the kind's first value; an unknown name gives none.
std::optional<int> KindIndex(const QString &rel, const QString &kindPrefix, const char *const *names,
                             std::size_t count);
template <typename Kind, std::size_t N>
std::optional<Kind> KindOf(const QString &rel, const QString &kindPrefix, const std::array<const char *, N> &names)
{
    const std::optional<int> index = KindIndex(rel, kindPrefix, names.data(), N);
    return index ? std::optional<Kind>(static_cast<Kind>(*index)) : std::nullopt;
}

} // namespace GdElement
