/*
 * Holds a start time, an end time and a value text taken from a DOM element; an instance is empty
 * until its start time is valid.
 */
#pragma once

#include <QDateTime>
#include <QDomElement>
#include <QString>

// gd:when: a time span in feed date-time texts.
class TgdWhen
{
public:
    TgdWhen() = default;
    explicit TgdWhen(const QDomElement &node) { ParseXML(node); }

    QDateTime startTime;
    QDateTime endTime;
    QString valueString;

    void ParseXML(const QDomElement &node);
    void Clear() { *this = TgdWhen(); }
    bool IsEmpty() const { return !startTime.isValid(); }
};
