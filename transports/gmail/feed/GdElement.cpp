/*
 * Implements the helpers the gd element classes share while reading a node: name checks, error
 * texts, boolean parsing, and lookup of a rel value among an enum's names. An element's XML name
 * is taken from kElementNames, indexed by its TgdEnum value.
 */
#include "transports/gmail/feed/GdElement.h"

#include <iterator>

namespace {

// Must list the TgdEnum values in their order. The static_assert below catches only a wrong count,
// not two swapped entries.
const char *const kElementNames[] = {
    "gd_country",
    "gd_additionalName",
    "gd_name",
    "gd_email",
    "gd_extendedProperty",
    "gd_geoPt",
    "gd_im",
    "gd_orgName",
    "gd_orgTitle",
    "gd_organization",
    "gd_originalEvent",
    "gd_phoneNumber",
    "gd_postalAddress",
    "gd_rating",
    "gd_recurrence",
    "gd_reminder",
    "gd_resourceId",
    "gd_when",
    "gd_agent",
    "gd_housename",
    "gd_street",
    "gd_pobox",
    "gd_neighborhood",
    "gd_city",
    "gd_subregion",
    "gd_region",
    "gd_postcode",
    "gd_formattedAddress",
    "gd_structuredPostalAddress",
    "gd_entryLink",
    "gd_where",
    "gd_familyName",
    "gd_givenName",
    "gd_namePrefix",
    "gd_nameSuffix",
    "gd_fullName",
    "gd_orgDepartment",
    "gd_orgJobDescription",
    "gd_orgSymbol",
    "gd_famileName",
    "gd_eventStatus",
    "gd_visibility",
    "gd_transparency",
    "gd_attendeeType",
    "gd_attendeeStatus",
    "gd_comments",
    "gd_deleted",
    "gd_feedLink",
    "gd_who",
    "gd_recurrenceException",
};
static_assert(std::size(kElementNames) == gd_recurrenceException + 1);

} // namespace

namespace GdElement {

QString NodeErrorText(const QString &nodeName) { return QStringLiteral("Ошибка обработки узла %1").arg(nodeName); }

QString WrongNodeText(const QString &expectedName)
{
    return QStringLiteral("Узел не является узлом %1").arg(expectedName);
}

// Index 2 is the underscore after gd, so gd_email becomes gd:email.
QString XmlName(TgdEnum element) { return QString::fromLatin1(kElementNames[element]).replace(2, 1, QLatin1Char(':')); }

void CheckName(const QDomElement &node, const QString &xmlName)
{
    if (node.nodeName() != xmlName)
        throw EGDataException(WrongNodeText(xmlName));
}

// The text is compared after trimming and ignoring case: ' TRUE ' gives true, and 'yes' throws.
bool ToBool(const QString &text)
{
    const QString value = text.trimmed();
    if (value.isEmpty() || value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
        value == QLatin1String("0"))
        return false;
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1"))
        return true;
    throw EGDataException(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

// An empty rel gives index 0, the None entry. Otherwise the gd prefix is removed when present and
// the kind prefix is put in front: with prefix em_, a rel ending in #home, or a bare home, becomes
// em_home and matches names[1]. The first case-insensitive match wins.
std::optional<int> KindIndex(const QString &rel, const QString &kindPrefix, const char *const *names, std::size_t count)
{
    if (rel.isEmpty())
        return 0;
    QString name = rel;
    if (name.startsWith(KindsPrefix))
        name.remove(0, KindsPrefix.size());
    name.prepend(kindPrefix);
    for (std::size_t i = 0; i < count; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return std::nullopt;
}

} // namespace GdElement
