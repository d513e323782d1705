#pragma once

#include <QList>
#include <QPair>
#include <QString>

// One value of a template merge. `isRtfFile` says that the value names an RTF document to be
// merged with its formatting; any other value is text, even when it happens to name a file.
class TStringWrapper
{
public:
    explicit TStringWrapper(const QString &aValue, bool aIsRtfFile = false) : value(aValue), isRtfFile(aIsRtfFile) {}

    QString value;
    bool isRtfFile = false;
};

// Field names and their values; names match without case. The values stay with the caller.
using TMergeFieldList = QList<QPair<QString, const TStringWrapper *>>;
