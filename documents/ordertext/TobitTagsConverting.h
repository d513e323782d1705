#pragma once

#include <QDateTime>
#include <QStringList>

#include <functional>

// Translates the command lines of another fax product ("@@NUMMER 030123@@" and the like) into
// this client's fax field commands, with all fax numbers gathered into one "fn" command and an
// "ip" command that leaves the page of the lines out of the fax.
class TTobitTagsConverting
{
public:
    // The current local time; tests give a fixed one.
    using TClock = std::function<QDateTime()>;

    explicit TTobitTagsConverting(const QStringList &tobitTagsData, TClock clock = {});

    const QStringList &ourTagsData() const { return _ourTagsData; }
    bool IsFoundAnyKnownTags() const { return _isFoundAnyKnownTags; }

    // "@@cmd value@@" or "@@cmd@@".
    static QString Command(const QString &command, const QString &value);
    static QString Command(const QString &command);

private:
    void ConvertLine(const QString &line);
    void ConvertTag(const QString &tag, const QString &value);
    void AddSendTime(const QString &value);

    QStringList _ourTagsData;
    QStringList _recipients;
    QStringList _tobitTagsData;
    bool _isFoundAnyKnownTags = false;
    TClock m_clock;
};
