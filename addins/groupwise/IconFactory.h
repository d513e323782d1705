#pragma once

#include <QString>

// Icons of the fax message classes: the extension library's two icon groups.
class IconFactory
{
public:
    static constexpr qint32 kUnopenedIcon = 0;
    static constexpr qint32 kOpenedIcon = 1;

    // Other classes leave both indexes as they are.
    bool GetIcons(const QString &objClass, QString &iconFile, qint32 &unopenedIcon, qint32 &openedIcon);
};
