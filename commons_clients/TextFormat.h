#pragma once

#include <QString>
#include <QVariantList>

// Fills the placeholders of a text that comes from outside (a language file): %s, %d, %8.0n and
// the like, one argument each in order. Too few arguments leave the rest empty, extra ones are
// ignored; the text is never used as a printf format.
QString FormatText(const QString &format, const QVariantList &arguments);
