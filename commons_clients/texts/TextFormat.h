#pragma once

#include <QString>
#include <QVariantList>

// Fills the placeholders of a text that comes from outside (a language file): %s, %d, %u, %x, %f,
// %e, %g, %n, %m and %p with optional index ("%1:s"), left alignment ("-"), width and precision
// ("%8.0n"), "*" taking width or precision from the arguments, and "%%" for a percent sign.
// Too few arguments leave the rest empty, extra ones are ignored, a malformed placeholder stays as
// it is and an argument of the wrong kind is written as text; the text is never used as a printf
// format. Numbers are written in the default locale (QLocale()).
QString FormatText(const QString &format, const QVariantList &arguments);
