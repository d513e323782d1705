#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSizeF>
#include <QStringList>

class QTextDocument;

// Writes a QTextDocument as RTF 1 (code page 1252, every other character as \uN with a
// fallback). Merge fields (RichTextProperty::MergeFieldName) become MERGEFIELD fields and
// anchors HYPERLINK fields; pictures are written as PNG. Headers and footers
// (TRtfHeadersFooters) and document variables (RichTextProperty::DocumentVariables) go along.
class TRtfWriter
{
public:
    // Page size in twips; DIN A4 unless given.
    static QByteArray Write(const QTextDocument &document, QSizeF pageTwips = QSizeF(11906, 16838));

    // A document's body for insertion into another RTF document: its paragraphs, and the fonts
    // and colours it numbers from `fontBase` and `colourBase` on, for the host's tables.
    struct TFragment
    {
        QByteArray body;
        QStringList fonts;
        QList<QRgb> colours;
    };
    static TFragment WriteFragment(const QTextDocument &document, int fontBase, int colourBase);
    // Text as RTF: 7-bit, every other character as \uN with a code page 1252 fallback (\uc1).
    static QByteArray EscapeText(const QString &text);

    // The byte that stands for `c` in code page 1252, or 0 when it has none.
    static unsigned char Cp1252Byte(char16_t c);
    // The character a code page 1252 byte stands for (U+FFFD for the five undefined ones).
    static char16_t Cp1252Char(unsigned char byte);
};
