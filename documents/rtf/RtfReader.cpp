/*
 * Parses RTF bytes into a QTextDocument through a QTextCursor, one byte at a time, keeping a stack
 * of State entries that mirrors the brace groups so formatting set inside a group ends with it.
 * Plain text is gathered in m_bytes and m_text and flushed into whichever destination the top
 * state names before any brace, paragraph end or format change, so each run keeps the format
 * current when it was typed. Tables, lists, fields, pictures and the font and colour tables are
 * built as their control words and closing braces arrive. Headers and footers are read by a second
 * Reader over the same data into their own document, which hands back the position after the
 * group. Read replaces a whole document; Insert adds at a cursor and leaves headers, footers and
 * document variables out.
 */
#include "documents/rtf/RtfReader.h"

#include "documents/rtf/RichTextProperty.h"
#include "documents/rtf/RtfHeadersFooters.h"
#include "documents/rtf/RtfWriter.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>

namespace {
// Nesting limit counted across the outer reader and any header reader (m_depth plus stack size); a
// group that would pass it is skipped whole.
constexpr int kMaxDepth = 512;
// Cap on table size: the column index stops at 4095 and rows stop advancing once rows times
// columns reach this.
constexpr int kMaxTableCells = 4096;
// Picture data past this many bytes, from hex digits or \bin, is dropped.
constexpr qsizetype kMaxPictureBytes = 64 * 1024 * 1024;

// Where the text and control words of the current group go; each State carries its own, so it ends
// with the group.
enum class Destination {
    Body,
    Skip,
    FontTable,
    ColourTable,
    Picture,
    FieldInstruction,
    ListTable,
    ListOverride,
    DocumentVariable
};

// Meta covers every kind that EndPicture does not load; such pictures become a blank box.
enum class PictureKind { None, Png, Jpeg, Dib, Meta };

// A font table entry: its family name and the code page used to decode 8-bit text while it is the
// current font; 0 means the document's code page.
struct Font
{
    QString name;
    int codePage = 0;
};

// Formatting and destination of one brace group; a new group starts as a copy of its parent, so
// closing it restores the parent's values.
struct State
{
    Destination destination = Destination::Body;
    int uc = 1;
    // Character format
    int font = -1;
    // Font size as \fs gives it, in half points; 0 leaves the size unset.
    int halfPoints = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    // 1 for superscript, -1 for subscript, 0 for neither.
    int vertical = 0;
    // Indexes into m_colours; 0 means no colour is set.
    int foreground = 0, background = 0;
    QString mergeField, href;
    // Paragraph format
    int align = 0;
    // Indents and spacing as the RTF gives them, in twips; BlockFormat converts them.
    int left = 0, right = 0, first = 0, before = 0, after = 0;
    bool inTable = false;
    // The \ls override number (0 when none) and the \ilvl level of the paragraph's list.
    int listOverride = 0, listLevel = 0;
    // Field group: which part of a field this group belongs to.
    bool fieldGroup = false;
    // Picture
    PictureKind picture = PictureKind::None;
    // Raw \picw and \pich sizes, \picwgoal and \pichgoal goal sizes in twips, and percentage
    // scales where 100 means unscaled.
    int pictureWidth = 0, pictureHeight = 0, goalWidth = 0, goalHeight = 0, scaleX = 100, scaleY = 100;
};

// Maps an RTF \fcharset number to a code page DecodeBytes can name; any other charset gives 0, so
// the document's code page applies.
int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0;
    }
}

// Turns 8-bit text into a QString: known code pages go through a QStringDecoder by name, while 0,
// 1252, an unnamed page or a decoder Qt cannot create all fall back to mapping each byte through
// TRtfWriter::Cp1252Char.
QString DecodeBytes(const QByteArray &bytes, int codePage)
{
    if (codePage != 1252 && codePage != 0) {
        // 874 is tested before the range check so it gets its own name; every page from 1250 up
        // becomes windows-N, e.g. 1251 gives windows-1251.
        const QByteArray name = codePage == 874    ? QByteArray("windows-874")
                                : codePage >= 1250 ? "windows-" + QByteArray::number(codePage)
                                : codePage == 932  ? QByteArray("Shift_JIS")
                                : codePage == 936  ? QByteArray("GBK")
                                : codePage == 949  ? QByteArray("EUC-KR")
                                : codePage == 950  ? QByteArray("Big5")
                                : codePage == 437  ? QByteArray("IBM437")
                                : codePage == 850  ? QByteArray("IBM850")
                                                   : QByteArray();
        if (!name.isEmpty()) {
            QStringDecoder decoder(name.constData());
            if (decoder.isValid())
                return decoder.decode(bytes);
        }
    }
    // One QChar per byte, so the result has exactly bytes.size() characters.
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text += QChar(TRtfWriter::Cp1252Char(static_cast<unsigned char>(byte)));
    return text;
}

// Holds all parsing state for one pass over m_data; a header or footer gets a Reader of its own
// over the same data.
class Reader
{
public:
    // The data and cursor are held by reference and must outlive the reader; text goes in at the
    // cursor's position.
    Reader(const QByteArray &data, QTextCursor &cursor) : m_data(data), m_cursor(cursor), m_document(cursor.document())
    {
    }

    // Reads the whole data from the start as one undoable edit. The stack begins with a single
    // base State, so the document's opening brace brings it to two.
    void Run()
    {
        m_cursor.beginEditBlock();
        m_stack.append(State());
        m_pos = 0;
        Loop();
        m_cursor.endEditBlock();
    }

    // Reads a header or footer group from `begin` (after its destination word) up to and with
    // its closing brace into the cursor's document, with the fonts, colours and lists of the
    // reader that met it. Returns where reading stopped.
    qsizetype RunGroup(const Reader &outer, qsizetype begin, const State &state)
    {
        // Copies the tables gathered so far, so font, colour and list numbers in the header mean
        // what they mean in the body.
        m_fonts = outer.m_fonts;
        m_colours = outer.m_colours;
        m_codePage = outer.m_codePage;
        m_listFormats = outer.m_listFormats;
        m_overrides = outer.m_overrides;
        // Counts the groups open outside, so the kMaxDepth limit holds across both readers.
        m_depth = outer.m_depth + int(outer.m_stack.size());
        // The header starts with the outer group's character and paragraph formatting, but outside
        // any table, field or link of the outer document.
        State body = state;
        body.destination = Destination::Body;
        body.fieldGroup = false;
        body.inTable = false;
        body.mergeField.clear();
        body.href.clear();
        // Two entries make the header group's own closing brace the one that stops Loop, which
        // breaks at stack size 2, just as the document's brace does in Run.
        m_stack = {body, body};
        m_pos = begin;
        m_cursor.beginEditBlock();
        Loop();
        m_cursor.endEditBlock();
        // The position just after that brace, where the outer reader goes on.
        return m_pos;
    }

private:
    // Dispatches each byte: braces open and close groups, a backslash starts a control word or
    // symbol, and anything else is text for the current destination.
    void Loop()
    {
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                // Pending text belongs to the group it was typed in, so it is flushed before the
                // new state is pushed.
                FlushText();
                if (m_depth + m_stack.size() >= kMaxDepth) {
                    SkipGroup();
                    continue;
                }
                // The new group inherits all its parent's state except the field marker, which
                // describes only the group that set it.
                m_stack.append(m_stack.last());
                m_stack.last().fieldGroup = false;
                // Each inner group of a document variable holds its name, then its value.
                if (m_stack.last().destination == Destination::DocumentVariable)
                    m_variableParts.append(QString());
                // Tells the next control word that it opens the group and may name a destination.
                m_groupStart = true;
                continue;
            }
            if (c == '}') {
                ++m_pos;
                // The document's own group ends the document; its state stays for the last paragraph.
                if (m_stack.size() <= 2)
                    break;
                // Pops the group's state and finishes what it was collecting.
                EndGroup();
                continue;
            }
            if (c == '\\') {
                ControlWord();
                m_groupStart = false;
                continue;
            }
            // Bare carriage returns, line feeds and NUL bytes are not text; line breaks come from
            // control words.
            ++m_pos;
            if (c == '\r' || c == '\n' || c == '\0')
                continue;
            m_groupStart = false;
            Character(static_cast<unsigned char>(c));
        }
        // At end of data or after the document's closing brace: flush text and unwind groups left
        // open, down to the document's own state.
        FlushText();
        while (m_stack.size() > 2)
            EndGroup();
        // The last paragraph gets its block format even without a trailing \par; with a table
        // still current and no paragraph open it is skipped, so the cursor is not moved out of the
        // table for nothing.
        if (m_paragraphOpen || !m_table)
            EndParagraph(false);
    }

    State &Top() { return m_stack.last(); }

    // Skips to just after the brace that closes a group whose opening brace was already read,
    // counting nested braces. The character after any backslash is stepped over, so \{ and \} do
    // not count.
    void SkipGroup()
    {
        int depth = 1;
        while (m_pos < m_data.size() && depth > 0) {
            const char c = m_data[m_pos++];
            if (c == '\\' && m_pos < m_data.size()) {
                // \binN inside a skipped group carries raw bytes that may hold braces.
                if (m_data.mid(m_pos, 3) == "bin") {
                    // Parses \bin's digits and jumps over that many raw bytes: \bin5 followed by a
                    // space skips the five bytes after the space. The jump is clamped to the end
                    // of the data.
                    qsizetype p = m_pos + 3;
                    qint64 n = 0;
                    while (p < m_data.size() && n < m_data.size() && m_data[p] >= '0' && m_data[p] <= '9')
                        n = n * 10 + (m_data[p++] - '0');
                    if (p < m_data.size() && m_data[p] == ' ')
                        ++p;
                    m_pos = qMin(m_data.size(), p + qsizetype(n));
                } else {
                    ++m_pos;
                }
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                --depth;
            }
        }
    }

    // Text in a body destination is collected as 8-bit bytes and Unicode units, then
    // decoded and inserted in one go.
    void Character(unsigned char byte)
    {
        if (m_skipFallback > 0) {
            --m_skipFallback;
            return;
        }
        State &s = Top();
        switch (s.destination) {
        case Destination::Body:
        case Destination::FieldInstruction:
        case Destination::FontTable:
        case Destination::DocumentVariable:
            // Control characters other than tab are not text.
            if (byte >= 0x20 || byte == '\t')
                m_bytes += char(byte);
            break;
        case Destination::Picture:
            PictureHex(byte);
            break;
        case Destination::ColourTable:
            // Each ; ends a colour entry; one with no \red, \green or \blue becomes an invalid
            // QColor, which CharFormat treats as no colour.
            if (byte == ';') {
                m_colours.append(m_colourDefined ? m_colour : QColor());
                m_colour = QColor(0, 0, 0);
                m_colourDefined = false;
            }
            break;
        default:
            break;
        }
    }

    // Two hex digits make one byte, high digit first, so 'a' then '5' add 0xa5. Whitespace and
    // other non-hex bytes are ignored, and nothing more is kept once the picture reaches
    // kMaxPictureBytes.
    void PictureHex(unsigned char byte)
    {
        int value = -1;
        if (byte >= '0' && byte <= '9')
            value = byte - '0';
        else if (byte >= 'a' && byte <= 'f')
            value = byte - 'a' + 10;
        else if (byte >= 'A' && byte <= 'F')
            value = byte - 'A' + 10;
        if (value < 0 || m_picture.size() >= kMaxPictureBytes)
            return;
        if (m_nibble < 0) {
            m_nibble = value;
        } else {
            m_picture += char(m_nibble * 16 + value);
            m_nibble = -1;
        }
    }

    // The current font's code page when the font table gave it one, else the document's \ansicpg,
    // 1252 by default.
    int CurrentCodePage() const
    {
        const State &s = m_stack.last();
        if (s.font >= 0) {
            const auto it = m_fonts.constFind(s.font);
            if (it != m_fonts.constEnd() && it->codePage != 0)
                return it->codePage;
        }
        return m_codePage;
    }

    // Decodes the gathered bytes with the code page current now, so callers flush before anything
    // changes the font.
    void FlushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        m_text += DecodeBytes(m_bytes, CurrentCodePage());
        m_bytes.clear();
    }

    void AppendUnicode(char16_t unit)
    {
        FlushBytes();
        m_text += QChar(unit);
    }

    // Sends all pending text to the innermost group's destination: the body gets a run in the
    // current character format, a field instruction or document variable accumulates it, and the
    // font table splits it at semicolons into font names. Text in any other destination is
    // dropped.
    void FlushText()
    {
        FlushBytes();
        if (m_text.isEmpty())
            return;
        // Swapping leaves m_text empty whichever branch runs, including those that drop the text.
        QString text;
        text.swap(m_text);
        State &s = Top();
        if (s.destination == Destination::Body) {
            InsertText(text);
        } else if (s.destination == Destination::FieldInstruction) {
            m_instruction += text;
        } else if (s.destination == Destination::DocumentVariable) {
            // Text before any inner group still counts as the first part.
            if (m_variableParts.isEmpty())
                m_variableParts.append(QString());
            // Each part stops growing once it reaches 65536 characters.
            if (m_variableParts.last().size() < 65536)
                m_variableParts.last() += text;
        } else if (s.destination == Destination::FontTable) {
            for (const QChar ch : text) {
                if (ch == QLatin1Char(';')) {
                    // A ; before any \f has no entry to name and is discarded.
                    if (m_fontNumber >= 0)
                        m_fonts[m_fontNumber].name = m_fontName.trimmed();
                    m_fontName.clear();
                } else {
                    m_fontName += ch;
                }
            }
        }
    }

    // Builds the run format from the top state. Sizes are half points, so \fs24 gives 12 pt;
    // colour index 0 and invalid entries leave the colour unset; a merge field name or link target
    // is stored on the run.
    QTextCharFormat CharFormat() const
    {
        const State &s = m_stack.last();
        QTextCharFormat format;
        if (s.font >= 0) {
            const auto it = m_fonts.constFind(s.font);
            if (it != m_fonts.constEnd() && !it->name.isEmpty())
                format.setFontFamilies({it->name});
        }
        if (s.halfPoints > 0)
            format.setFontPointSize(s.halfPoints / 2.0);
        if (s.bold)
            format.setFontWeight(QFont::Bold);
        if (s.italic)
            format.setFontItalic(true);
        if (s.underline)
            format.setFontUnderline(true);
        if (s.strike)
            format.setFontStrikeOut(true);
        if (s.vertical > 0)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (s.vertical < 0)
            format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (s.foreground > 0 && s.foreground < m_colours.size() && m_colours[s.foreground].isValid())
            format.setForeground(m_colours[s.foreground]);
        if (s.background > 0 && s.background < m_colours.size() && m_colours[s.background].isValid())
            format.setBackground(m_colours[s.background]);
        if (!s.mergeField.isEmpty())
            format.setProperty(RichTextProperty::MergeFieldName, s.mergeField);
        if (!s.href.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(s.href);
        }
        return format;
    }

    // Builds the paragraph format; each twips value is divided by 15, so \li720 gives a left
    // margin of 48. Zero values are left unset.
    QTextBlockFormat BlockFormat() const
    {
        const State &s = m_stack.last();
        QTextBlockFormat format = m_baseBlock;
        format.setAlignment(s.align == 1   ? Qt::AlignRight
                            : s.align == 2 ? Qt::AlignHCenter
                            : s.align == 3 ? Qt::AlignJustify
                                           : Qt::AlignLeft);
        if (s.left != 0)
            format.setLeftMargin(s.left / 15.0);
        if (s.right != 0)
            format.setRightMargin(s.right / 15.0);
        if (s.first != 0)
            format.setTextIndent(s.first / 15.0);
        if (s.before != 0)
            format.setTopMargin(s.before / 15.0);
        if (s.after != 0)
            format.setBottomMargin(s.after / 15.0);
        return format;
    }

    // Puts the cursor where the paragraph that is starting belongs: into the table cell it
    // names, or after a table it has left.
    void PlaceParagraph()
    {
        // Only the first call for a paragraph moves the cursor; later text joins the same
        // paragraph.
        if (m_paragraphOpen)
            return;
        const State &s = m_stack.last();
        if (s.inTable) {
            // The first \intbl paragraph starts a 1x1 table at the cursor, already placed in its
            // first cell.
            if (!m_table) {
                // A table placed at the end of a paragraph follows it directly; the empty paragraph
                // our own \par opened would stay in front of it.
                if (m_cursor.block().length() == 1 && m_cursor.block() == m_openedBlock &&
                    m_cursor.block().previous().isValid())
                    m_cursor.deletePreviousChar();
                m_table = m_cursor.insertTable(1, 1);
                m_row = 0;
                m_column = 0;
                m_cellPlaced = true;
            }
            // After \cell or \row the next cell is placed here, growing the table as needed:
            // reaching zero-based row 2, column 3 of a 2x3 table appends one row and one column.
            if (!m_cellPlaced) {
                if (m_row >= m_table->rows())
                    m_table->appendRows(m_row - m_table->rows() + 1);
                if (m_column >= m_table->columns())
                    m_table->appendColumns(m_column - m_table->columns() + 1);
                m_cursor = m_table->cellAt(m_row, m_column).firstCursorPosition();
                m_cellPlaced = true;
            }
        } else if (m_table) {
            m_cursor.setPosition(m_table->lastPosition() + 1);
            m_table = nullptr;
        }
        m_paragraphOpen = true;
    }

    // Text always lands in a placed paragraph, in the format of the group it was typed in.
    void InsertText(const QString &text)
    {
        PlaceParagraph();
        m_cursor.insertText(text, CharFormat());
    }

    // Closes the current paragraph: applies the block format, joins it to its list, and with
    // newBlock starts the next block. Callers pass false at the end of data and in cells, where no
    // extra block is wanted.
    void EndParagraph(bool newBlock)
    {
        PlaceParagraph();
        m_cursor.setBlockFormat(BlockFormat());
        const State &s = m_stack.last();
        if (s.listOverride > 0) {
            // Lists are kept per override and level, the level clamped to 0..8, so paragraphs with
            // the same \ls and \ilvl share one QTextList.
            const QPair<int, int> key(s.listOverride, qBound(0, s.listLevel, 8));
            QTextList *list = m_lists.value(key).data();
            // With no list yet, or when the QPointer went null because the document removed the
            // list, a new one is made from this block.
            if (!list) {
                QTextListFormat format;
                // Follows \ls to its \listid and that to its first \levelnfc; with no entry the
                // default 23 is outside 0..4 and so gives a disc list.
                const int nfc = m_listFormats.value(m_overrides.value(s.listOverride, -1), 23);
                format.setStyle(nfc == 0   ? QTextListFormat::ListDecimal
                                : nfc == 1 ? QTextListFormat::ListUpperRoman
                                : nfc == 2 ? QTextListFormat::ListLowerRoman
                                : nfc == 3 ? QTextListFormat::ListUpperAlpha
                                : nfc == 4 ? QTextListFormat::ListLowerAlpha
                                           : QTextListFormat::ListDisc);
                // One more than the level, so level 0 is indented once.
                format.setIndent(key.second + 1);
                list = m_cursor.createList(format);
                m_lists.insert(key, list);
            } else {
                list->add(m_cursor.block());
            }
        }
        if (newBlock) {
            m_cursor.insertBlock();
            // Remembered so PlaceParagraph can tell an empty block opened here from one already in
            // the document.
            m_openedBlock = m_cursor.block();
        }
        m_paragraphOpen = false;
    }

    // Ends the cell's paragraph and moves to the next column; the cursor moves only when the next
    // paragraph starts.
    void EndCell()
    {
        EndParagraph(false);
        if (!m_table)
            return;
        ++m_column;
        m_cellPlaced = false;
        // Columns stop at kMaxTableCells - 1, so any further cells all write into that last
        // column.
        if (m_column >= kMaxTableCells)
            m_column = kMaxTableCells - 1;
    }

    // Outside a table \row does nothing. The row advances only while the table has fewer than
    // kMaxTableCells cells; past that, later rows' text goes into the last row.
    void EndRow()
    {
        if (!m_table)
            return;
        if (m_paragraphOpen)
            EndParagraph(false);
        if (m_table->rows() * m_table->columns() < kMaxTableCells)
            ++m_row;
        m_column = 0;
        m_cellPlaced = false;
    }

    // Decodes the gathered picture bytes and inserts them as an image resource at the cursor, in
    // the current character format.
    void EndPicture(const State &s)
    {
        QImage image;
        if (s.picture == PictureKind::Png || s.picture == PictureKind::Jpeg) {
            image.loadFromData(m_picture, s.picture == PictureKind::Png ? "PNG" : "JPEG");
        } else if (s.picture == PictureKind::Dib && m_picture.size() >= 40) {
            // A device-independent bitmap lacks only the 14-byte file header of a BMP.
            QByteArray bmp("BM");
            // Builds the 14-byte BMP file header: 'BM', the total file size, four zero reserved
            // bytes, then the offset where pixels start.
            const quint32 size = quint32(m_picture.size() + 14);
            // The info header's size, read little-endian from its first two bytes.
            const quint32 header = quint32(static_cast<unsigned char>(m_picture[0])) |
                                   quint32(static_cast<unsigned char>(m_picture[1])) << 8;
            quint32 palette = 0;
            // Colour table size: biClrUsed entries at byte 32, or with none given 2^bitcount
            // entries for depths up to 8, 4 bytes each. An 8-bit DIB with a 40-byte header and
            // biClrUsed 0 has 1024 bytes of palette, so pixels start at 14 + 40 + 1024 = 1078.
            if (m_picture.size() >= 48) {
                const auto at = [this](int i) { return quint32(static_cast<unsigned char>(m_picture[i])); };
                const quint32 used = at(32) | at(33) << 8 | at(34) << 16 | at(35) << 24;
                const quint32 depth = at(14) | at(15) << 8;
                palette = used != 0 ? used * 4 : (depth <= 8 ? (1u << depth) * 4 : 0);
            }
            const quint32 offset = 14 + header + palette;
            for (const quint32 v : {size, 0u, offset})
                for (int i = 0; i < 4; ++i)
                    bmp += char((v >> (8 * i)) & 0xff);
            bmp += m_picture;
            image.loadFromData(bmp, "BMP");
        }
        // Goal size in twips divided by 15, then scaled: \picwgoal1500 with \picscalex50 gives 50.
        // Without a goal the image's own size is used below.
        qreal width = s.goalWidth > 0 ? s.goalWidth / 15.0 * s.scaleX / 100.0 : 0;
        qreal height = s.goalHeight > 0 ? s.goalHeight / 15.0 * s.scaleY / 100.0 : 0;
        if (image.isNull()) {
            // Pictures we cannot draw (metafiles) keep their place as a blank box.
            const int w = qBound(8, int(width > 0 ? width : 32), 2000);
            const int h = qBound(8, int(height > 0 ? height : 32), 2000);
            image = QImage(w, h, QImage::Format_RGB32);
            image.fill(QColor(0xe0, 0xe0, 0xe0));
        }
        if (width <= 0)
            width = image.width();
        if (height <= 0)
            height = image.height();
        // The reader's address and a counter make each resource name distinct within the document.
        const QString name = QStringLiteral("rtfpicture://%1/%2").arg(quintptr(this)).arg(++m_pictures);
        m_document->addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat format;
        format.merge(CharFormat());
        format.setName(name);
        format.setWidth(width);
        format.setHeight(height);
        PlaceParagraph();
        m_cursor.insertImage(format);
    }

    // Reads the keyword and first argument of the instruction and stores MERGEFIELD names and
    // HYPERLINK targets on the field group's state, so its result group inherits them. MERGEFIELD
    // "First Name" \* MERGEFORMAT gives keyword MERGEFIELD and argument First Name; an unquoted
    // argument stops at the first space.
    void EndFieldInstruction()
    {
        const QString instruction = m_instruction.trimmed();
        m_instruction.clear();
        // The field's result group follows the instruction within the same field group.
        if (m_stack.isEmpty())
            return;
        State &field = m_stack.last();
        const QString keyword = instruction.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toUpper();
        QString argument = instruction.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty).trimmed();
        if (argument.startsWith(QLatin1Char('"'))) {
            const qsizetype end = argument.indexOf(QLatin1Char('"'), 1);
            // Without a closing quote the rest of the argument is taken.
            argument = argument.mid(1, end < 0 ? -1 : end - 1);
        } else {
            argument = argument.section(QLatin1Char(' '), 0, 0);
        }
        if (keyword == QLatin1String("MERGEFIELD") && !argument.isEmpty())
            field.mergeField = argument;
        else if (keyword == QLatin1String("HYPERLINK") && !argument.isEmpty())
            field.href = argument;
    }

    // Flushes the group's text, pops its state and finishes what the group was collecting, by its
    // destination.
    void EndGroup()
    {
        FlushText();
        if (m_stack.isEmpty())
            return;
        const State ended = m_stack.takeLast();
        m_groupStart = false;
        // A pending fallback skip does not cross a closing brace.
        m_skipFallback = 0;
        switch (ended.destination) {
        case Destination::Picture:
            // Inner groups of a picture share its destination; the picture is finished only when
            // its outermost group closes, and inserted only when that group sat in the body.
            if (m_stack.isEmpty() || m_stack.last().destination != Destination::Picture) {
                if (!m_stack.isEmpty() && m_stack.last().destination == Destination::Body)
                    EndPicture(ended);
                m_picture.clear();
                m_nibble = -1;
            }
            break;
        case Destination::FieldInstruction:
            // Only the outermost instruction group ends the instruction.
            if (!m_stack.isEmpty() && m_stack.last().destination != Destination::FieldInstruction)
                EndFieldInstruction();
            break;
        case Destination::FontTable:
            // A font entry whose name had no closing ; still gets it, unless a ; already named the
            // entry.
            if (m_fontNumber >= 0 && !m_fontName.trimmed().isEmpty() && m_fonts[m_fontNumber].name.isEmpty())
                m_fonts[m_fontNumber].name = m_fontName.trimmed();
            m_fontName.clear();
            break;
        case Destination::ListTable:
            // Here fieldGroup marks the \list group; when it closes, its \listid is recorded with
            // the first \levelnfc seen in it, and the per-list values reset.
            if (ended.fieldGroup && m_listId != 0) {
                m_listFormats.insert(m_listId, m_levelFormat);
                m_listId = 0;
                m_levelFormat = 23;
                m_levelSeen = false;
            }
            break;
        case Destination::DocumentVariable:
            // When the outermost docvar group closes, the first part is the name and the second
            // the value; a blank name stores nothing.
            if (!m_stack.isEmpty() && m_stack.last().destination != Destination::DocumentVariable) {
                if (m_variableParts.size() >= 2 && !m_variableParts[0].trimmed().isEmpty())
                    RichTextProperty::SetDocumentVariable(m_document, m_variableParts[0].trimmed(), m_variableParts[1]);
                m_variableParts.clear();
            }
            break;
        case Destination::ListOverride:
            // Each group closing in the override table records its \ls number against its \listid
            // once an \ls was seen.
            if (m_overrideLs != 0)
                m_overrides.insert(m_overrideLs, m_overrideList);
            m_overrideLs = 0;
            break;
        default:
            break;
        }
    }

    // The name and optional numeric parameter of a control word.
    void ControlWord()
    {
        ++m_pos; // backslash
        if (m_pos >= m_data.size())
            return;
        const char first = m_data[m_pos];
        // A non-letter after the backslash is a one-character control symbol.
        if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) {
            ++m_pos;
            ControlSymbol(first);
            return;
        }
        // Up to 32 letters form the word, then an optional minus and up to 10 digits the
        // parameter; one space after them belongs to the word. \fs24 gives fs with 24, \b0 gives b
        // with 0, and \b gives b with no parameter.
        const qsizetype start = m_pos;
        while (m_pos < m_data.size() && m_pos - start < 32 &&
               ((m_data[m_pos] >= 'a' && m_data[m_pos] <= 'z') || (m_data[m_pos] >= 'A' && m_data[m_pos] <= 'Z')))
            ++m_pos;
        const QByteArray word = m_data.mid(start, m_pos - start);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        if (m_pos < m_data.size() && m_data[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        const qsizetype digits = m_pos;
        while (m_pos < m_data.size() && m_data[m_pos] >= '0' && m_data[m_pos] <= '9' && m_pos - digits < 10) {
            param = param * 10 + (m_data[m_pos] - '0');
            ++m_pos;
            hasParam = true;
        }
        if (negative)
            param = -param;
        if (m_pos < m_data.size() && m_data[m_pos] == ' ')
            ++m_pos;
        // Ten digits can exceed int, so the value is parsed as 64-bit and clamped to the int
        // range.
        Word(word, hasParam, int(std::clamp<qint64>(param, -2147483647, 2147483647)));
    }

    // Handles a backslash followed by a non-letter.
    void ControlSymbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            // Escaped backslash and braces are literal text.
            Character(static_cast<unsigned char>(c));
            break;
        // \'hh: up to two hex digits give one byte in the current code page; with none the symbol
        // is ignored.
        case '\'': {
            int value = 0;
            int got = 0;
            while (got < 2 && m_pos < m_data.size()) {
                const char h = m_data[m_pos];
                const int v = (h >= '0' && h <= '9')   ? h - '0'
                              : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                              : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                       : -1;
                if (v < 0)
                    break;
                value = value * 16 + v;
                ++m_pos;
                ++got;
            }
            if (got > 0)
                Character(static_cast<unsigned char>(value));
            break;
        }
        case '*':
            // Returns before the reset below so the next control word sees it is starred.
            m_starred = true;
            return;
        case '~':
            Special(0xA0);
            break;
        case '_':
            Special(0x2011);
            break;
        case '-':
            Special(0xAD);
            break;
        case '\r':
        case '\n':
            // A backslash before a line break ends a paragraph.
            Word("par", false, 0);
            break;
        case '\t':
            Special('\t');
            break;
        default:
            break;
        }
        m_starred = false;
    }

    void Special(char16_t unit)
    {
        if (m_skipFallback > 0) {
            --m_skipFallback;
            return;
        }
        const Destination d = Top().destination;
        if (d == Destination::Body || d == Destination::FieldInstruction)
            AppendUnicode(unit);
    }

    // Called for the first control word of a group or one after \*. Switches the group's
    // destination and returns true when the word names one; false lets the word be handled as an
    // ordinary control word.
    bool StartDestination(const QByteArray &word, bool starred)
    {
        static const QList<QByteArray> skipped = {"info",
                                                  "stylesheet",
                                                  "footnote",
                                                  "pntext",
                                                  "pntxta",
                                                  "pntxtb",
                                                  "pn",
                                                  "listtext",
                                                  "xe",
                                                  "tc",
                                                  "txe",
                                                  "rxe",
                                                  "annotation",
                                                  "atnid",
                                                  "atnauthor",
                                                  "bkmkstart",
                                                  "bkmkend",
                                                  "themedata",
                                                  "colorschememapping",
                                                  "latentstyles",
                                                  "datastore",
                                                  "rsidtbl",
                                                  "generator",
                                                  "filetbl",
                                                  "revtbl",
                                                  "objdata",
                                                  "nonshppict",
                                                  "shp",
                                                  "shpinst",
                                                  "sp",
                                                  "sn",
                                                  "sv",
                                                  "object",
                                                  "fldtype",
                                                  "userprops",
                                                  "xmlnstbl",
                                                  "mmathPr",
                                                  "pgdsctbl",
                                                  "template",
                                                  "comment",
                                                  "author",
                                                  "title",
                                                  "subject",
                                                  "keywords",
                                                  "operator",
                                                  "do",
                                                  "falt",
                                                  "panose",
                                                  "fontemb",
                                                  "fontfile",
                                                  "blipuid",
                                                  "wgrffmtfilter"};
        State &s = Top();
        if (word == "fonttbl") {
            s.destination = Destination::FontTable;
            return true;
        }
        if (word == "colortbl") {
            s.destination = Destination::ColourTable;
            m_colours.clear();
            m_colour = QColor(0, 0, 0);
            m_colourDefined = false;
            return true;
        }
        if (word == "pict") {
            // A picture outside body text is skipped; the kind stays Meta, drawn as a blank box,
            // until a blip or bitmap word names it.
            s.destination = s.destination == Destination::Body ? Destination::Picture : Destination::Skip;
            s.picture = PictureKind::Meta;
            m_picture.clear();
            m_nibble = -1;
            return true;
        }
        if (word == "fldinst") {
            s.destination = Destination::FieldInstruction;
            m_instruction.clear();
            return true;
        }
        // These keep the destination, so a field result or shape picture is read as the
        // surrounding content.
        if (word == "fldrslt" || word == "shppict")
            return true;
        if (word == "docvar") {
            // Document variables are read only into a whole document, by the outer reader, from
            // body text; elsewhere they are skipped.
            s.destination = m_readsWholeDocument && m_depth == 0 && s.destination == Destination::Body
                                ? Destination::DocumentVariable
                                : Destination::Skip;
            m_variableParts.clear();
            return true;
        }
        if (TRtfHeadersFooters::Kinds().contains(QLatin1String(word))) {
            HeaderFooter(QString::fromLatin1(word));
            return true;
        }
        if (word == "field") {
            s.fieldGroup = true;
            return true;
        }
        if (word == "listtable") {
            s.destination = Destination::ListTable;
            return true;
        }
        if (word == "listoverridetable") {
            s.destination = Destination::ListOverride;
            return true;
        }
        if (skipped.contains(word)) {
            s.destination = Destination::Skip;
            return true;
        }
        // Any other starred destination is unknown and skipped.
        if (starred) {
            s.destination = Destination::Skip;
            return true;
        }
        return false;
    }

    // A header or footer of the document being read goes into its own document; one met while
    // inserting into another document, or inside a header, is left out.
    void HeaderFooter(const QString &kind)
    {
        // Only a group of its own inside the document can be handed over (and popped): the word
        // met in the document's own group, or before it, is ignored.
        if (m_stack.size() <= 2)
            return;
        State &s = Top();
        // Inside a header reader (m_depth > 0), during Insert, or outside body text the group is
        // skipped.
        if (!m_readsWholeDocument || m_depth > 0 || s.destination != Destination::Body) {
            s.destination = Destination::Skip;
            return;
        }
        // A later group of the same kind replaces an earlier one, as in other readers.
        delete TRtfHeadersFooters::Find(*m_document, kind);
        // The inner reader writes into the part through its own cursor, starting right after the
        // destination word.
        QTextDocument *part = TRtfHeadersFooters::Ensure(m_document, kind);
        QTextCursor cursor(part);
        Reader inner(m_data, cursor);
        m_pos = inner.RunGroup(*this, m_pos, s);
        // The inner reader took the group's closing brace.
        m_stack.removeLast();
        // The group ended inside the inner reader, so the flags EndGroup would clear are cleared
        // here.
        m_groupStart = false;
        m_skipFallback = 0;
    }

    // Applies one control word to the current group according to its destination.
    void Word(const QByteArray &word, bool hasParam, int param)
    {
        const bool starred = m_starred;
        const bool groupStart = m_groupStart;
        m_starred = false;
        // \binN carries N raw bytes right after the word; they are kept only for pictures but
        // always stepped over, clamped to the data left.
        if (word == "bin") {
            const qsizetype n = hasParam && param > 0 ? qMin(qsizetype(param), m_data.size() - m_pos) : 0;
            if (Top().destination == Destination::Picture && m_picture.size() + n <= kMaxPictureBytes)
                m_picture += m_data.mid(m_pos, n);
            m_pos += n;
            return;
        }
        // Only the first word of a group, or one after \*, may start a destination.
        if (groupStart || starred) {
            if (StartDestination(word, starred))
                return;
        }
        State &s = Top();
        // Everything else in a skipped group is ignored.
        if (s.destination == Destination::Skip)
            return;
        if (word == "u" && hasParam) {
            FlushBytesIfNeeded();
            if (s.destination == Destination::Body || s.destination == Destination::FieldInstruction ||
                s.destination == Destination::FontTable || s.destination == Destination::DocumentVariable)
                AppendUnicode(char16_t(param < 0 ? param + 65536 : param));
            m_skipFallback = s.uc;
            return;
        }
        if (m_skipFallback > 0) {
            // A control word that stands in for the fallback character counts as one.
            --m_skipFallback;
            return;
        }
        switch (s.destination) {
        case Destination::FontTable:
            FontWord(word, hasParam, param);
            return;
        case Destination::ColourTable:
            // Colour parts are clamped to 0..255 and mark the entry as defined.
            if (word == "red" || word == "green" || word == "blue") {
                const int v = qBound(0, param, 255);
                m_colourDefined = true;
                if (word == "red")
                    m_colour.setRed(v);
                else if (word == "green")
                    m_colour.setGreen(v);
                else
                    m_colour.setBlue(v);
            }
            return;
        case Destination::Picture:
            PictureWord(word, hasParam, param);
            return;
        case Destination::ListTable:
            // \list marks its group through fieldGroup so EndGroup knows a list definition ended;
            // only its first \levelnfc counts.
            if (word == "list")
                s.fieldGroup = true;
            else if (word == "levelnfc" && !m_levelSeen) {
                m_levelFormat = param;
                m_levelSeen = true;
            } else if (word == "listid")
                m_listId = param;
            return;
        case Destination::ListOverride:
            // Override entries pair \ls with \listid; EndGroup stores the pair.
            if (word == "listid")
                m_overrideList = param;
            else if (word == "ls")
                m_overrideLs = param;
            return;
        default:
            break;
        }
        BodyWord(word, hasParam, param);
    }

    void FlushBytesIfNeeded() { FlushBytes(); }

    // Font table words: \fN starts entry N afresh after any pending name text is filed; \fcharset
    // and \cpg set its code page, \cpg taking any positive value as given.
    void FontWord(const QByteArray &word, bool hasParam, int param)
    {
        if (word == "f" && hasParam) {
            FlushText();
            m_fontName.clear();
            m_fontNumber = param;
            m_fonts[param] = Font();
        } else if (word == "fcharset" && m_fontNumber >= 0) {
            m_fonts[m_fontNumber].codePage = CodePageOfCharset(param);
        } else if (word == "cpg" && m_fontNumber >= 0 && param > 0) {
            m_fonts[m_fontNumber].codePage = param;
        }
    }

    // Picture words set the picture's kind and sizes on the group's state; goal sizes and scales
    // are clamped.
    void PictureWord(const QByteArray &word, bool hasParam, int param)
    {
        State &s = Top();
        if (word == "pngblip")
            s.picture = PictureKind::Png;
        else if (word == "jpegblip")
            s.picture = PictureKind::Jpeg;
        else if (word == "dibitmap")
            s.picture = PictureKind::Dib;
        else if (word == "wbitmap" || word == "wmetafile" || word == "emfblip" || word == "macpict")
            s.picture = PictureKind::Meta;
        else if (word == "picw")
            s.pictureWidth = param;
        else if (word == "pich")
            s.pictureHeight = param;
        else if (word == "picwgoal")
            s.goalWidth = qBound(0, param, 1000000);
        else if (word == "pichgoal")
            s.goalHeight = qBound(0, param, 1000000);
        else if (word == "picscalex")
            s.scaleX = qBound(1, param, 1000);
        else if (word == "picscaley")
            s.scaleY = qBound(1, param, 1000);
        Q_UNUSED(hasParam);
    }

    // Words for body-like destinations: paragraph, cell and row ends, special characters, document
    // settings, and otherwise formatting.
    void BodyWord(const QByteArray &word, bool hasParam, int param)
    {
        State &s = Top();
        // A toggle is on without a parameter or with a nonzero one: \b is on, \b0 off.
        const bool on = !hasParam || param != 0;
        if (word == "par" || word == "sect" || word == "page") {
            FlushText();
            // Paragraph, section and page ends all just end the paragraph, and only in the body.
            if (s.destination == Destination::Body)
                EndParagraph(true);
        } else if (word == "line") {
            Special(0x2028);
        } else if (word == "tab") {
            Special('\t');
        } else if (word == "emdash") {
            Special(0x2014);
        } else if (word == "endash") {
            Special(0x2013);
        } else if (word == "bullet") {
            Special(0x2022);
        } else if (word == "lquote") {
            Special(0x2018);
        } else if (word == "rquote") {
            Special(0x2019);
        } else if (word == "ldblquote") {
            Special(0x201C);
        } else if (word == "rdblquote") {
            Special(0x201D);
        } else if (word == "cell" || word == "nestcell") {
            FlushText();
            if (s.destination == Destination::Body)
                EndCell();
        } else if (word == "row" || word == "nestrow") {
            FlushText();
            if (s.destination == Destination::Body)
                EndRow();
        } else if (word == "ansicpg") {
            // Sets the code page for text whose font gives none.
            if (param > 0)
                m_codePage = param;
        } else if (word == "uc") {
            // The fallback count is limited to 0..8.
            s.uc = qBound(0, param, 8);
        } else {
            // Text so far keeps the old format.
            FlushText();
            FormatWord(word, hasParam, param, on);
        }
    }

    // Changes character or paragraph formatting of the current group only, so the change ends with
    // the group.
    void FormatWord(const QByteArray &word, bool hasParam, int param, bool on)
    {
        State &s = Top();
        // \plain resets character formatting but keeps the merge field and link.
        if (word == "plain") {
            s.font = -1;
            s.halfPoints = 0;
            s.bold = s.italic = s.underline = s.strike = false;
            s.vertical = 0;
            s.foreground = s.background = 0;
        } else if (word == "pard") {
            s.align = 0;
            s.left = s.right = s.first = s.before = s.after = 0;
            s.inTable = false;
            s.listOverride = 0;
            s.listLevel = 0;
        } else if (word == "b") {
            s.bold = on;
        } else if (word == "i") {
            s.italic = on;
        } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw") {
            s.underline = on;
        } else if (word == "ulnone") {
            s.underline = false;
        } else if (word == "strike") {
            s.strike = on;
        } else if (word == "super") {
            s.vertical = 1;
        } else if (word == "sub") {
            s.vertical = -1;
        } else if (word == "nosupersub") {
            s.vertical = 0;
        } else if (word == "f" && hasParam) {
            s.font = param;
        } else if (word == "fs" && hasParam) {
            // Bounded to 3276 half points, at most 1638 pt.
            s.halfPoints = qBound(0, param, 3276);
        } else if (word == "cf") {
            s.foreground = param;
        } else if (word == "highlight" || word == "cb" || word == "chcbpat") {
            s.background = param;
        } else if (word == "ql") {
            s.align = 0;
        } else if (word == "qr") {
            s.align = 1;
        } else if (word == "qc") {
            s.align = 2;
        } else if (word == "qj") {
            s.align = 3;
        } else if (word == "li") {
            // Indents are bounded to plus or minus 100000 twips; spacing before and after cannot
            // be negative.
            s.left = qBound(-100000, param, 100000);
        } else if (word == "ri") {
            s.right = qBound(-100000, param, 100000);
        } else if (word == "fi") {
            s.first = qBound(-100000, param, 100000);
        } else if (word == "sb") {
            s.before = qBound(0, param, 100000);
        } else if (word == "sa") {
            s.after = qBound(0, param, 100000);
        } else if (word == "intbl") {
            s.inTable = true;
        } else if (word == "ls") {
            s.listOverride = param;
        } else if (word == "ilvl") {
            s.listLevel = param;
        } else if (word == "deff") {
            m_defaultFont = param;
        }
    }

    const QByteArray &m_data;
    QTextCursor &m_cursor;
    QTextDocument *m_document;
    QTextBlockFormat m_baseBlock;
    qsizetype m_pos = 0;
    // One State per open group, innermost last.
    QList<State> m_stack;
    // Set by \* for the next control word only.
    bool m_starred = false;
    // True from a { until the next control word or text.
    bool m_groupStart = false;
    int m_skipFallback = 0;
    // Document code page from \ansicpg.
    int m_codePage = 1252;
    int m_defaultFont = 0;
    // Undecoded 8-bit text and decoded text waiting to be flushed to the destination.
    QByteArray m_bytes;
    QString m_text;
    // Font table keyed by \f number.
    QMap<int, Font> m_fonts;
    // The font entry being read and its name so far.
    int m_fontNumber = -1;
    QString m_fontName;
    // Colour table in order; \cf and \cb index it.
    QList<QColor> m_colours;
    QColor m_colour;
    bool m_colourDefined = false;
    QByteArray m_picture;
    // First hex digit of a picture byte, or -1 when none is pending.
    int m_nibble = -1;
    int m_pictures = 0;
    QString m_instruction;
    QStringList m_variableParts;
    // \listid to its first \levelnfc, and \ls to its \listid.
    QMap<int, int> m_listFormats;
    QMap<int, int> m_overrides;
    // Values of the list or override entry being read.
    int m_listId = 0, m_levelFormat = 23;
    bool m_levelSeen = false;
    int m_overrideLs = 0, m_overrideList = 0;
    // A list whose blocks all leave it is deleted by the document.
    QMap<QPair<int, int>, QPointer<QTextList>> m_lists;
    // The table that \intbl paragraphs go into, and the cell they go to next.
    QTextTable *m_table = nullptr;
    int m_row = 0, m_column = 0;
    // Whether the cursor already sits in the cell for the next paragraph, and whether a paragraph
    // has started since the last end.
    bool m_cellPlaced = false;
    bool m_paragraphOpen = false;
    QTextBlock m_openedBlock;
    // Groups open around this reader's data when it reads a header or footer.
    int m_depth = 0;

public:
    // Set by Read only; without it headers, footers and document variables are skipped.
    bool m_readsWholeDocument = false;
};
} // namespace

// Accepts data whose first characters after spaces, tabs and line breaks are {\rtf.
bool TRtfReader::IsRtf(const QByteArray &data)
{
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\r' || data[i] == '\n' || data[i] == '\t'))
        ++i;
    return data.mid(i, 5) == "{\\rtf";
}

// Inserts the RTF content at the cursor as one undoable edit, leaving the rest of the document as
// it is; headers, footers and document variables are not read.
bool TRtfReader::Insert(const QByteArray &rtf, QTextCursor &cursor, QString *error)
{
    if (!IsRtf(rtf)) {
        if (error)
            *error = QStringLiteral("The data is not an RTF document.");
        return false;
    }
    if (cursor.isNull()) {
        if (error)
            *error = QStringLiteral("No place to insert the RTF document.");
        return false;
    }
    Reader(rtf, cursor).Run();
    return true;
}

// Replaces the document's content and its headers and footers with what the RTF holds.
bool TRtfReader::Read(const QByteArray &rtf, QTextDocument *document, QString *error)
{
    if (!IsRtf(rtf)) {
        if (error)
            *error = QStringLiteral("The data is not an RTF document.");
        return false;
    }
    document->clear();
    TRtfHeadersFooters::Clear(document);
    QTextCursor cursor(document);
    Reader reader(rtf, cursor);
    reader.m_readsWholeDocument = true;
    reader.Run();
    return true;
}
