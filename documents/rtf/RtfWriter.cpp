#include "documents/rtf/RtfWriter.h"

#include "documents/rtf/RichTextProperty.h"
#include "documents/rtf/RtfHeadersFooters.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include <cmath>

namespace {
// Code page 1252 bytes 0x80 to 0x9F; the rest of the upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Document pixels are 1/15 of a twip (96 dpi).
int Twips(qreal pixels) { return int(std::lround(pixels * 15.0)); }

// Maps a Qt list style to the number format written in the list table; every style not named here,
// such as the disc and circle bullets, gives 23, which Run pairs with the bullet level text.
int ListNumberFormat(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal:
        return 0;
    case QTextListFormat::ListUpperRoman:
        return 1;
    case QTextListFormat::ListLowerRoman:
        return 2;
    case QTextListFormat::ListUpperAlpha:
        return 3;
    case QTextListFormat::ListLowerAlpha:
        return 4;
    default:
        return 23;
    }
}

// Each public entry point builds a fresh Writer, whose font, colour and list tables grow while the
// document is written and are read back afterwards.
class Writer
{
public:
    explicit Writer(const QTextDocument &document) : m_document(document) {}

    QByteArray Run(QSizeF pageTwips)
    {
        // Lists must be registered before any paragraph is written, because Paragraph numbers a
        // block's list by its position in m_lists; headers and footers share that numbering.
        Collect(m_document);
        QList<QPair<QString, const QTextDocument *>> parts;
        for (const QString &kind : TRtfHeadersFooters::Kinds())
            if (const QTextDocument *part = TRtfHeadersFooters::Find(m_document, kind)) {
                parts.append({kind, part});
                Collect(*part);
            }
        // The body and the page parts are written before the header because writing fills m_fonts
        // and m_colours through CharFormat, and the tables must hold every entry used.
        QByteArray body;
        WriteFrame(m_document.rootFrame(), body);
        QByteArray pageParts;
        bool titlePage = false, facingPages = false;
        for (const auto &[kind, part] : parts) {
            // A kind name ending in f marks a first-page part, and one ending in l or r a left or
            // right page part; these turn on \titlepg and \facingp below.
            titlePage = titlePage || kind.endsWith(QLatin1Char('f'));
            facingPages = facingPages || kind.endsWith(QLatin1Char('l')) || kind.endsWith(QLatin1Char('r'));
            // Pictures in a header or footer are looked up in that part's own resources, so
            // m_source points at the part while it is written and is set back to the body
            // afterwards.
            m_source = part;
            pageParts += "{\\" + kind.toLatin1() + " ";
            WriteFrame(part->rootFrame(), pageParts);
            pageParts += "}\r\n";
        }
        m_source = &m_document;

        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
        out += "{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 " + Text(m_fonts[i]) + ";}";
        // The colour table opens with an empty entry, which lines up with ColourIndex's one-based
        // numbers: the first collected colour is \cf1.
        out += "}\r\n{\\colortbl;";
        for (const QRgb rgb : m_colours)
            out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) + "\\blue" +
                   QByteArray::number(qBlue(rgb)) + ";";
        out += "}\r\n";
        // Each collected list gets one simple list definition and one override, both numbered i +
        // 1, which is the \ls number Paragraph writes.
        if (!m_lists.isEmpty()) {
            out += "{\\*\\listtable";
            for (int i = 0; i < m_lists.size(); ++i) {
                const int nfc = ListNumberFormat(m_lists[i]->format().style());
                out += "{\\list\\listtemplateid" + QByteArray::number(i + 1) + "\\listsimple";
                out += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelstartat1";
                // Bullet levels print character 8226 as a one-character level text; numbered
                // levels print the level number followed by a dot, with the number's position
                // given as 1.
                out += nfc == 23 ? "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}"
                                 : "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}";
                out += "}\\listid" + QByteArray::number(i + 1) + "}";
            }
            out += "}\r\n{\\*\\listoverridetable";
            for (int i = 0; i < m_lists.size(); ++i)
                out += "{\\listoverride\\listid" + QByteArray::number(i + 1) + "\\listoverridecount0\\ls" +
                       QByteArray::number(i + 1) + "}";
            out += "}\r\n";
        }
        const QVariantMap variables = RichTextProperty::DocumentVariablesOf(m_document);
        for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
            out += "{\\*\\docvar {" + Text(it.key()) + "}{" + Text(it.value().toString()) + "}}\r\n";
        // Page sizes are truncated to whole twips, and the four margins stay at 1134 twips
        // whatever the page size.
        const int width = int(pageTwips.width()), height = int(pageTwips.height());
        out += "\\paperw" + QByteArray::number(width) + "\\paperh" + QByteArray::number(height);
        out += "\\margl1134\\margr1134\\margt1134\\margb1134";
        // First-page and left/right headers count only with these switches.
        if (facingPages)
            out += "\\facingp";
        if (titlePage)
            out += "\\titlepg";
        out += "\r\n";
        out += pageParts;
        out += body;
        out += "}\r\n";
        return out;
    }

private:
    // Families are numbered by first use, from 0; a repeated family gets its existing number back,
    // so each family appears once in the table.
    int FontIndex(const QString &family)
    {
        const int at = m_fonts.indexOf(family);
        if (at >= 0)
            return at;
        m_fonts.append(family);
        return int(m_fonts.size() - 1);
    }

    // Alpha is forced to opaque, so colours differing only in transparency share one entry. The
    // result is one-based because entry 0 of the written table is empty: the first colour added
    // returns 1, a second different one 2.
    int ColourIndex(const QColor &colour)
    {
        const QRgb rgb = colour.rgb() | 0xff000000u;
        const int at = m_colours.indexOf(rgb);
        if (at >= 0)
            return at + 1;
        m_colours.append(rgb);
        return int(m_colours.size());
    }

    void Collect(const QTextDocument &document)
    {
        FontIndex(m_document.defaultFont().family());
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (QTextList *list = block.textList(); list && !m_lists.contains(list))
                m_lists.append(list);
        }
    }

public:
    // A body to be placed into another document: font and colour numbers start at the bases,
    // lists keep only their item marks.
    TRtfWriter::TFragment Fragment(int fontBase, int colourBase)
    {
        m_fontBase = fontBase;
        m_colourBase = colourBase;
        // Registering the default family first gives it the number fontBase. Lists are never
        // collected here, so Paragraph writes no \ls and keeps only each item's marker text.
        FontIndex(m_document.defaultFont().family());
        TRtfWriter::TFragment fragment;
        WriteFrame(m_document.rootFrame(), fragment.body);
        fragment.fonts = m_fonts;
        fragment.colours = m_colours;
        return fragment;
    }

    static QByteArray Text(const QString &text)
    {
        QByteArray out;
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            // Backslash and braces are RTF syntax and are escaped; the space after \tab and \line
            // ends the control word so the following text is not read as part of it.
            if (c == '\\' || c == '{' || c == '}') {
                out += '\\';
                out += char(c);
            } else if (c == '\t') {
                out += "\\tab ";
            } else if (c == 0x2028 || c == '\n') {
                out += "\\line ";
            } else if (c == 0xA0) {
                out += "\\~";
            } else if (c == QChar::ObjectReplacementCharacter || c == 0x2029 || c == '\r') {
                continue;
            } else if (c >= 0x20 && c < 0x7F) {
                out += char(c);
            } else if (c < 0x20) {
                continue;
            } else {
                out += "\\u" + QByteArray::number(c > 0x7FFF ? int(c) - 0x10000 : int(c));
                const unsigned char fallback = TRtfWriter::Cp1252Byte(c);
                // The fallback as an escape even for "?": some readers take a letter after a bare
                // fallback character for part of a word to skip.
                out += "\\'" + QByteArray::number(fallback == 0 ? '?' : fallback, 16).rightJustified(2, '0');
            }
        }
        return out;
    }

    // Writes only the properties set on the run, since Paragraph opens every block with \plain.
    // Sizes go in half points, so 10.5 pt gives \fs21. Colour numbers are shifted by m_colourBase
    // - 1: with base 1 the first colour is \cf1, with base 5 it is \cf5. The trailing space, added
    // only when something was written, ends the last control word before the text.
    QByteArray CharFormat(const QTextCharFormat &format)
    {
        QByteArray out;
        const QStringList families = format.fontFamilies().toStringList();
        if (!families.isEmpty() && !families.first().isEmpty())
            out += "\\f" + QByteArray::number(m_fontBase + FontIndex(families.first()));
        if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
            out += "\\fs" + QByteArray::number(std::lround(format.fontPointSize() * 2));
        if (format.fontWeight() >= QFont::Bold)
            out += "\\b";
        if (format.fontItalic())
            out += "\\i";
        if (format.fontUnderline())
            out += "\\ul";
        if (format.fontStrikeOut())
            out += "\\strike";
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            out += "\\super";
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            out += "\\sub";
        if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
            out += "\\cf" + QByteArray::number(m_colourBase - 1 + ColourIndex(format.foreground().color()));
        if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
            out += "\\highlight" + QByteArray::number(m_colourBase - 1 + ColourIndex(format.background().color()));
        if (!out.isEmpty())
            out += ' ';
        return out;
    }

    // Tries the source document's resource as an image, then as encoded bytes, then loads the name
    // as a file; if none yields an image the picture is left out. \picw and \pich carry the pixel
    // size, the goal sizes the shown size in twips, so an image shown 100 pixels wide gets
    // \picwgoal1500.
    QByteArray Picture(const QTextImageFormat &format)
    {
        const QVariant resource = m_source->resource(QTextDocument::ImageResource, QUrl(format.name()));
        QImage image;
        if (resource.canConvert<QImage>())
            image = resource.value<QImage>();
        if (image.isNull() && resource.typeId() == QMetaType::QByteArray)
            image.loadFromData(resource.toByteArray());
        if (image.isNull())
            image.load(format.name());
        if (image.isNull())
            return {};
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const qreal width = format.width() > 0 ? format.width() : image.width();
        const qreal height = format.height() > 0 ? format.height() : image.height();
        QByteArray out = "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
                         QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(Twips(width)) +
                         "\\pichgoal" + QByteArray::number(Twips(height)) + "\r\n";
        // The PNG goes out as hex in lines of 128 characters, that is 64 bytes each.
        const QByteArray hex = png.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128)
            out += hex.mid(i, 128) + "\r\n";
        out += "}";
        return out;
    }

    QByteArray Fragment(const QTextFragment &fragment)
    {
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat())
            return Picture(format.toImageFormat());
        QByteArray run = "{" + CharFormat(format) + Text(fragment.text()) + "}";
        // A merge field wins over a link on the same run; either way the formatted run becomes the
        // field result.
        const QString field = format.property(RichTextProperty::MergeFieldName).toString();
        if (!field.isEmpty()) {
            QString name = field;
            // A double quote would close the quoted field argument early, so names get apostrophes
            // and links %22 instead.
            name.replace(QLatin1Char('"'), QLatin1Char('\''));
            return "{\\field{\\*\\fldinst { MERGEFIELD \"" + Text(name) + "\" }}{\\fldrslt " + run + "}}";
        }
        if (format.isAnchor() && !format.anchorHref().isEmpty()) {
            QString href = format.anchorHref();
            href.replace(QLatin1Char('"'), QLatin1String("%22"));
            return "{\\field{\\*\\fldinst { HYPERLINK \"" + Text(href) + "\" }}{\\fldrslt " + run + "}}";
        }
        return run;
    }

    // Every paragraph starts from \pard\plain, so no setting carries over from the previous one.
    // Alignment is tested right, centre, justify in turn, anything else written as \ql. Margins
    // and indents become twips: a 20-pixel left margin gives \li300.
    QByteArray Paragraph(const QTextBlock &block, bool inTable)
    {
        const QTextBlockFormat format = block.blockFormat();
        QByteArray out = "\\pard\\plain";
        if (inTable)
            out += "\\intbl";
        const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignRight)
            out += "\\qr";
        else if (align & Qt::AlignHCenter)
            out += "\\qc";
        else if (align & Qt::AlignJustify)
            out += "\\qj";
        else
            out += "\\ql";
        if (format.leftMargin() != 0)
            out += "\\li" + QByteArray::number(Twips(format.leftMargin()));
        if (format.rightMargin() != 0)
            out += "\\ri" + QByteArray::number(Twips(format.rightMargin()));
        if (format.textIndent() != 0)
            out += "\\fi" + QByteArray::number(Twips(format.textIndent()));
        if (format.topMargin() != 0)
            out += "\\sb" + QByteArray::number(Twips(format.topMargin()));
        if (format.bottomMargin() != 0)
            out += "\\sa" + QByteArray::number(Twips(format.bottomMargin()));
        QByteArray marker;
        if (QTextList *list = block.textList()) {
            const int number = int(m_lists.indexOf(list)) + 1;
            // Qt list indents count from 1 and RTF levels from 0: indent 1 gives \ilvl0, and
            // anything outside is clamped to 0 through 8.
            const int level = qBound(0, list->format().indent() - 1, 8);
            // number is 0 when the list was not collected, as in a fragment; then only the \pntext
            // marker is written.
            if (number > 0)
                out += "\\ls" + QByteArray::number(number) + "\\ilvl" + QByteArray::number(level);
            const QString item = list->itemText(block);
            // The item's text, or a bullet when Qt gives none, is written as a \pntext group
            // ending in a tab before the paragraph text.
            marker = "{\\pntext " + Text(item.isEmpty() ? QString(QChar(0x2022)) : item) + "\\tab}";
        }
        out += ' ';
        out += marker;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            out += Fragment(it.fragment());
        return out;
    }

    // Every row repeats its cell boundaries. Columns split 9638 twips evenly: three columns get
    // 3212 each, with boundaries at 3212, 6424 and 9636.
    void WriteTable(QTextTable *table, QByteArray &out)
    {
        const int columns = table->columns();
        const int cellWidth = columns > 0 ? 9638 / columns : 9638;
        for (int row = 0; row < table->rows(); ++row) {
            out += "\\trowd\\trgaph108";
            for (int column = 0; column < columns; ++column)
                out += "\\cellx" + QByteArray::number(cellWidth * (column + 1));
            out += "\r\n";
            for (int column = 0; column < columns; ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                bool first = true;
                // Paragraphs inside one cell are separated by \par; the last one is closed by
                // \cell instead.
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    const QTextBlock block = it.currentBlock();
                    if (!block.isValid())
                        continue;
                    if (!first)
                        out += "\\par\r\n";
                    first = false;
                    out += Paragraph(block, true);
                }
                // An empty cell still gets a paragraph marked \intbl, so that its \cell closes a
                // table paragraph.
                if (first)
                    out += "\\pard\\intbl ";
                out += "\\cell\r\n";
            }
            out += "\\row\r\n";
        }
    }

    // Walks a frame's blocks and child frames in document order, putting \par only between
    // paragraphs, never after the last one.
    void WriteFrame(QTextFrame *frame, QByteArray &out)
    {
        bool first = true;
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (QTextTable *table = qobject_cast<QTextTable *>(child)) {
                    if (!first)
                        out += "\\par\r\n";
                    WriteTable(table, out);
                    // Rows end with \row, so the paragraph after a table gets no leading \par.
                    first = true;
                } else {
                    // Other child frames are written in place, with their own separator state.
                    WriteFrame(child, out);
                }
                continue;
            }
            const QTextBlock block = it.currentBlock();
            if (!block.isValid())
                continue;
            if (!first)
                out += "\\par\r\n";
            first = false;
            out += Paragraph(block, false);
        }
    }

    const QTextDocument &m_document;
    // The document whose blocks are being written: the body, or one of its headers and footers.
    const QTextDocument *m_source = &m_document;
    int m_fontBase = 0;
    int m_colourBase = 1;
    QStringList m_fonts;
    QList<QRgb> m_colours;
    QList<QTextList *> m_lists;
};
} // namespace

// Code points below 0x80 and from 0xA0 to 0xFF are the same byte; the rest are searched in the
// table, where U+FFFD marks undefined bytes and is never matched. Anything not found gives 0,
// which Text writes as ?.
unsigned char TRtfWriter::Cp1252Byte(char16_t c)
{
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    if (c >= 0xA0 && c <= 0xFF)
        return static_cast<unsigned char>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c && c != 0xFFFD)
            return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// Bytes 0x80 to 0x9F come from the table; every other byte equals its code point.
char16_t TRtfWriter::Cp1252Char(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kCp1252High[byte - 0x80];
    return byte;
}

TRtfWriter::TFragment TRtfWriter::WriteFragment(const QTextDocument &document, int fontBase, int colourBase)
{
    return Writer(document).Fragment(fontBase, colourBase);
}

QByteArray TRtfWriter::EscapeText(const QString &text) { return Writer::Text(text); }

QByteArray TRtfWriter::Write(const QTextDocument &document, QSizeF pageTwips)
{
    return Writer(document).Run(pageTwips);
}
