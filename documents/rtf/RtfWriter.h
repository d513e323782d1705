#pragma once

#include <QByteArray>
#include <QSizeF>

class QTextDocument;

// Writes a QTextDocument as RTF 1 (code page 1252, every other character as \uN with a
// fallback). Merge fields (RichTextProperty::MergeFieldName) become MERGEFIELD fields and
// anchors HYPERLINK fields; pictures are written as PNG.
class TRtfWriter
{
public:
    // Page size in twips; DIN A4 unless given.
    static QByteArray Write(const QTextDocument &document, QSizeF pageTwips = QSizeF(11906, 16838));

    // The byte that stands for `c` in code page 1252, or 0 when it has none.
    static unsigned char Cp1252Byte(char16_t c);
    // The character a code page 1252 byte stands for (U+FFFD for the five undefined ones).
    static char16_t Cp1252Char(unsigned char byte);
};
