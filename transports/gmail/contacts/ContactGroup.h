#pragma once

#include "transports/gmail/contacts/cpSystemGroup.h"
#include "transports/gmail/feed/EntryLink.h"
#include "transports/gmail/feed/TextTag.h"
#include "transports/gmail/feed/gdExtendedProperty.h"

#include <QDateTime>
#include <QList>

// One contact group of the account, read from an "entry" of the groups feed.
class TContactGroup
{
public:
    TContactGroup() = default;
    explicit TContactGroup(const QDomElement &entry) { ParseXML(entry); }

    QString Etag;
    QString ID;
    QList<TEntryLink> Links;
    QDateTime Update;
    TTextTag Title;
    TTextTag Content;
    TgdExtendedProperty ExtendedProperty;
    std::optional<TcpSysGroupId> SystemGroup = tg_None;

    void ParseXML(const QDomElement &entry);
};
