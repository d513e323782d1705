#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The one look of the program's own windows: the dark caption bar and border, its texts, the form
// font and the dark hint window.
class TFormStyle
{
public:
    static QColor BarColor() { return QColor(70, 76, 79); }
    static QColor CaptionTextColor() { return QColor(234, 234, 234); }
    static QColor FormTextColor() { return QColor(47, 52, 54); }
    static QColor HintColor() { return BarColor(); }
    static QColor HintTextColor() { return QColor(255, 255, 255); }

    // The family asked for, with DejaVu Sans standing in where that family is not installed
    // (Verdana, Tahoma and Arial are usually missing on Linux).
    static QFont Font(const QString &family, int pointSize, bool bold = false);
    static QFont FormFont() { return Font(QStringLiteral("Verdana"), 9); }
    static QFont CaptionFont() { return Font(QStringLiteral("Verdana"), 9, true); }
};
