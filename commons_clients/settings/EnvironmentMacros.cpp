/*
 * Expands a folder setting that holds one %VAR% macro. The surrounding percent signs are stripped,
 * UserFolders supplies the variable's value, and path use appends a trailing slash.
 */
#include "commons_clients/settings/EnvironmentMacros.h"

#include "platform/system/UserFolders.h"

bool IsEnvironmentMacro(const QString &text)
{
    const QString t = text.trimmed();
    return t.size() >= 3 && t.startsWith(u'%') && t.endsWith(u'%');
}

QString ExpandEnvironmentMacro(const QString &text)
{
    QString name = text.trimmed();
    if (name.startsWith(u'%'))
        name.remove(0, 1);
    if (name.endsWith(u'%'))
        name.chop(1);
    // Blank text or a bare "%%" ends here as empty, without a lookup.
    if (name.isEmpty())
        return QString();
    return UserFolders::EnvironmentMacroValue(name);
}

QString ExpandPathMacro(const QString &text)
{
    QString path = ExpandEnvironmentMacro(text);
    if (path.isEmpty())
        return QString();
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}
