#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A watermark picture requested by a fax field command, with the pages (decimal text, counting
// from 1) it goes on; no pages means every page.
struct TWatermarkField
{
    QString WatermarkFilename = QStringLiteral("no");
    QStringList WatermarkPages;

    bool operator==(const TWatermarkField &other) const = default;
};

using TWatermarkFieldList = QList<TWatermarkField>;
