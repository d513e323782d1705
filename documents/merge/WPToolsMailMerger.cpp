/*
 * Fills <<Name>> tokens in RTF bytes without re-encoding the rest of the document. ScanRtf walks
 * the bytes once and rebuilds the visible text, keeping for each character the byte span that
 * spells it, so a token found in that text maps back to exact bytes. Merge reads RTF values, adds
 * their fonts and colours to the tables, and collects non-overlapping edits. It then copies the
 * original bytes with those edits spliced in. FillTemplate wraps Merge with file reading and an
 * atomic write, and GetTemplateFileName looks a template up in the folder's list.
 */
#include "documents/merge/WPToolsMailMerger.h"

#include "commons_clients/records/ClientDataPacket.h"
#include "commons_clients/system/FileHelpers.h"
#include "documents/rtf/RtfReader.h"
#include "documents/rtf/RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <exception>

namespace {
// A character of the visible text and the bytes that spell it.
struct Unit
{
    qsizetype begin = 0, end = 0;
    QChar ch;
};

struct Scan
{
    // Units and text are appended together, so text index k is always unit k; token positions rely
    // on this.
    QList<Unit> units;
    QString text;
    // Only the closing brace of the outermost font-table group is recorded.
    qsizetype fontTableEnd = -1; // position of the closing brace
    qsizetype colourTableEnd = -1;
    int maxFont = -1;
    // Counted as semicolons, so the empty auto entry counts too.
    int colours = 0;          // entries of the colour table
    qsizetype headerEnd = -1; // after "{\rtf1"
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class Kind { Visible, Hidden, FontTable, ColourTable };

struct Group
{
    // A new group copies its parent's kind and uc, so everything inside a hidden group is hidden
    // as well.
    Kind kind = Kind::Visible;
    int uc = 1;
};

Scan ScanRtf(const QByteArray &d)
{
    static const QList<QByteArray> hidden = {
        "stylesheet", "info",         "pict",      "listtable",  "listoverridetable",
        "fldinst",    "themedata",    "datastore", "object",     "objdata",
        "generator",  "latentstyles", "rsidtbl",   "xmlnstbl",   "pntext",
        "pntxta",     "pntxtb",       "listtext",  "nonshppict", "colorschememapping",
        "filetbl",    "revtbl",       "docvar"};
    Scan scan;
    QList<Group> stack{Group()};
    bool groupStart = false;
    bool starred = false;
    int skipFallback = 0;
    qsizetype fallbackOwner = -1;
    qsizetype i = 0;
    auto addUnit = [&](qsizetype begin, qsizetype end, QChar ch) {
        if (skipFallback > 0 && fallbackOwner >= 0) {
            // the fallback belongs to the \u before it
            scan.units[fallbackOwner].end = end;
            --skipFallback;
            return;
        }
        scan.units.append({begin, end, ch});
        scan.text += ch;
    };
    while (i < d.size()) {
        const char c = d[i];
        Group &g = stack.last();
        if (c == '{') {
            stack.append(g);
            groupStart = true;
            starred = false;
            skipFallback = 0;
            ++i;
            continue;
        }
        if (c == '}') {
            // Inner {\f0 ...} groups inherit the FontTable kind, so their braces are not taken as
            // the table's end.
            if (g.kind == Kind::FontTable && (stack.size() < 2 || stack[stack.size() - 2].kind != Kind::FontTable))
                scan.fontTableEnd = i;
            if (g.kind == Kind::ColourTable)
                scan.colourTableEnd = i;
            // The root group is never popped, so a stray '}' cannot empty the stack.
            if (stack.size() > 1)
                stack.removeLast();
            groupStart = false;
            skipFallback = 0;
            ++i;
            continue;
        }
        // Line breaks in the source are not part of the document's text.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (g.kind == Kind::Visible)
                addUnit(i, i + 1, QChar(TRtfWriter::Cp1252Char(static_cast<unsigned char>(c))));
            else if (g.kind == Kind::ColourTable && c == ';')
                ++scan.colours;
            groupStart = false;
            ++i;
            continue;
        }
        const qsizetype start = i++;
        if (i >= d.size())
            break;
        if (!IsLetter(d[i])) {
            const char symbol = d[i++];
            if (symbol == '*') {
                starred = true;
                continue;
            }
            if (symbol == '\'') {
                qsizetype end = i;
                // Takes at most two hex digits and reads the byte as a cp1252 character.
                while (end < d.size() && end < i + 2 && isxdigit(static_cast<unsigned char>(d[end])))
                    ++end;
                const int value = d.mid(i, end - i).toInt(nullptr, 16);
                i = end;
                if (g.kind == Kind::Visible)
                    addUnit(start, i, QChar(TRtfWriter::Cp1252Char(static_cast<unsigned char>(value))));
            } else if (g.kind == Kind::Visible) {
                // Escaped \, { and } stand for themselves. Any other symbol, such as \~ or \-,
                // counts as one no-break space.
                addUnit(start, i, symbol == '\\' || symbol == '{' || symbol == '}' ? QChar(symbol) : QChar(0xA0));
            }
            groupStart = false;
            starred = false;
            continue;
        }
        qsizetype p = i;
        // A word has at most 32 letters. The parameter may take 11 characters, the minus sign
        // included.
        while (p < d.size() && IsLetter(d[p]) && p - i < 32)
            ++p;
        const QByteArray word = d.mid(i, p - i);
        const qsizetype digits = p;
        if (p < d.size() && d[p] == '-')
            ++p;
        while (p < d.size() && IsDigit(d[p]) && p - digits < 11)
            ++p;
        // A lone '-' with no digit after it is not a parameter.
        const bool hasParam = p > digits && IsDigit(d[p - 1]);
        const long long param = hasParam ? d.mid(digits, p - digits).toLongLong() : 0;
        // One space after the word is its delimiter and belongs to the control word.
        if (p < d.size() && d[p] == ' ')
            ++p;
        i = p;
        // For "{\rtf1 " this points just past the space, where new tables can go.
        if (word == "rtf" && scan.headerEnd < 0)
            scan.headerEnd = i;
        // Skips the parameter's count of binary bytes, clamped at the end of the data, so they are
        // never read as text.
        if (word == "bin" && hasParam && param > 0) {
            i = qMin(d.size(), i + qsizetype(param));
        } else if (groupStart && word == "fonttbl") {
            g.kind = Kind::FontTable;
        } else if (groupStart && word == "colortbl") {
            g.kind = Kind::ColourTable;
        } else if ((groupStart && hidden.contains(word)) || starred) {
            if (g.kind == Kind::Visible)
                g.kind = Kind::Hidden;
        } else if (g.kind == Kind::FontTable && word == "f" && hasParam) {
            // The highest font number, clamped to 0..100000, tells Merge where to number new
            // fonts.
            scan.maxFont = qMax(scan.maxFont, int(qBound(0LL, param, 100000LL)));
        } else if (g.kind == Kind::Visible) {
            if (word == "u" && hasParam) {
                addUnit(start, i, QChar(char16_t(param < 0 ? param + 65536 : param)));
                skipFallback = g.uc;
                fallbackOwner = scan.units.size() - 1;
            } else if (word == "uc") {
                g.uc = int(qBound(0LL, param, 8LL));
            } else if (word == "par" || word == "line" || word == "tab" || word == "cell" || word == "row" ||
                       word == "sect" || word == "page") {
                // Breaks no token can span; not removed.
                skipFallback = 0;
                // An empty span keeps units and text aligned without giving an edit any bytes.
                scan.units.append({start, start, QChar('\n')});
                scan.text += QChar('\n');
            }
        }
        groupStart = false;
        starred = false;
    }
    return scan;
}

// Tells whether out ends in a backslash, letters and an optional parameter, where a following
// letter, digit or space would be read as part of that word.
bool EndsInControlWord(const QByteArray &out)
{
    qsizetype i = out.size();
    while (i > 0 && IsDigit(out[i - 1]))
        --i;
    if (i > 0 && out[i - 1] == '-')
        --i;
    const qsizetype letters = i;
    while (i > 0 && IsLetter(out[i - 1]))
        --i;
    // Without letters, or without a backslash before them, the end is not a control word.
    if (i == letters || i == 0 || out[i - 1] != '\\')
        return false;
    // an escaped backslash before the letters is text, not a control word
    qsizetype slashes = 0;
    // Two backslashes before "b" are an escaped backslash followed by text, so an even count
    // returns false.
    while (i - 1 - slashes >= 0 && out[i - 1 - slashes] == '\\')
        ++slashes;
    return slashes % 2 == 1;
}

void Append(QByteArray &out, const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    const char first = chunk[0];
    // Example: out ending "\b" followed by "old" becomes "\b old", not "\bold". Chunks that begin
    // with \, { or } end the word by themselves.
    if (first != '\\' && first != '{' && first != '}' && EndsInControlWord(out))
        out += ' ';
    out += chunk;
}

const TStringWrapper *FindField(const TMergeFieldList &fields, const QString &name)
{
    // The first field whose name matches decides when names are repeated.
    for (const auto &field : fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    return nullptr;
}
} // namespace

QByteArray TWPToolsMailMerger::Merge(const QByteArray &rtf, const TMergeFieldList &fields)
{
    // An empty result means the input is not RTF; FillTemplate relies on this.
    if (!TRtfReader::IsRtf(rtf))
        return {};
    const Scan scan = ScanRtf(rtf);

    // The RTF documents to insert come first: their fonts and colours join the tables.
    QByteArray fontEntries, colourEntries;
    // With fonts f0 to f3 the first new font is 4. With no font table, maxFont is -1 and numbering
    // starts at 0.
    int nextFont = scan.maxFont + 1;
    // Index 0 is the auto entry. A new or empty table gets ";" first, so new colours start at 1.
    int nextColour = scan.colourTableEnd >= 0 ? qMax(scan.colours, 1) : 1;
    // Keyed by the value object, so a document shared by several fields or tokens is read once.
    QHash<const TStringWrapper *, QByteArray> documents;
    for (const auto &field : fields) {
        const TStringWrapper *value = field.second;
        if (!value || !value->isRtfFile || documents.contains(value))
            continue;
        QFile file(value->value);
        QTextDocument document;
        // An unreadable document is skipped; its tokens then get an empty replacement and vanish.
        if (!file.open(QIODevice::ReadOnly) || !TRtfReader::Read(file.readAll(), &document))
            continue;
        const TRtfWriter::TFragment fragment = TRtfWriter::WriteFragment(document, nextFont, nextColour);
        for (const QString &font : fragment.fonts)
            fontEntries +=
                "{\\f" + QByteArray::number(nextFont++) + "\\fnil\\fcharset0 " + TRtfWriter::EscapeText(font) + ";}";
        for (const QRgb rgb : fragment.colours) {
            colourEntries += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) +
                             "\\blue" + QByteArray::number(qBlue(rgb)) + ";";
            ++nextColour;
        }
        // The braces keep the document's formatting from reaching the text after it.
        documents.insert(value, "{" + fragment.body + "}");
    }

    // Edits of the original bytes: begin, end, replacement; they never overlap.
    struct Edit
    {
        qsizetype begin, end;
        QByteArray bytes;
    };
    QList<Edit> edits;
    if (!fontEntries.isEmpty()) {
        if (scan.fontTableEnd >= 0)
            edits.append({scan.fontTableEnd, scan.fontTableEnd, fontEntries});
        else
            edits.append({qMax<qsizetype>(scan.headerEnd, 0), qMax<qsizetype>(scan.headerEnd, 0),
                          "{\\fonttbl" + fontEntries + "}"});
    }
    if (!colourEntries.isEmpty()) {
        if (scan.colourTableEnd >= 0)
            edits.append({scan.colourTableEnd, scan.colourTableEnd,
                          (scan.colours == 0 ? QByteArray(";") : QByteArray()) + colourEntries});
        else
            edits.append({qMax<qsizetype>(scan.headerEnd, 0), qMax<qsizetype>(scan.headerEnd, 0),
                          "{\\colortbl;" + colourEntries + "}"});
    }
    // A token's value takes the place of its first character; its other characters go, and the
    // group and format changes between them stay.
    static const QRegularExpression token(QStringLiteral("<<([A-Za-z][A-Za-z0-9_]*)>>"));
    for (auto it = token.globalMatch(scan.text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Positions in scan.text are unit indexes, so they map straight to byte spans.
        const qsizetype first = match.capturedStart(), last = match.capturedEnd();
        const TStringWrapper *value = FindField(fields, match.captured(1));
        QByteArray replacement;
        // An unknown field leaves the replacement empty, which removes the token.
        if (value && value->isRtfFile)
            replacement = documents.value(value);
        else if (value)
            replacement = "{\\uc1 " + TRtfWriter::EscapeText(value->value) + "}";
        edits.append({scan.units[first].begin, scan.units[first].end, replacement});
        for (qsizetype k = first + 1; k < last; ++k)
            edits.append({scan.units[k].begin, scan.units[k].end, QByteArray()});
    }
    // A stable sort keeps insertions at the same position in append order. When both tables are
    // missing, both go at headerEnd, fonts before colours.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.begin < b.begin; });

    QByteArray out;
    out.reserve(rtf.size() + 1024);
    qsizetype pos = 0;
    for (const Edit &edit : edits) {
        // An edit that starts inside bytes already replaced is dropped.
        if (edit.begin < pos)
            continue;
        // Copies the untouched bytes up to the edit, with a space added when a control word would
        // otherwise run into them.
        Append(out, rtf.mid(pos, edit.begin - pos));
        Append(out, edit.bytes);
        pos = edit.end;
    }
    // Copies whatever follows the last edit.
    Append(out, rtf.mid(pos));
    return out;
}

QString TWPToolsMailMerger::FillTemplate(const QString &ATemplatefilename, const TMergeFieldList *AFields,
                                         const QString &ATargetfilename)
{
    // Any failure returns an empty name: no field list, a missing template, an unreadable file, a
    // non-RTF file, no temp file, or a failed write.
    if (!AFields || ATemplatefilename.isEmpty() || !QFileInfo(ATemplatefilename).isFile())
        return QString();
    QFile input(ATemplatefilename);
    if (!input.open(QIODevice::ReadOnly))
        return QString();
    FFields = AFields;
    const QByteArray merged = Merge(input.readAll(), *FFields);
    // FFields points at the caller's list only while Merge runs.
    FFields = nullptr;
    if (merged.isEmpty())
        return QString();
    QString target = ATargetfilename;
    if (target.isEmpty()) {
        try {
            // With no target given, the result goes to a new temporary .rtf file.
            target = CreateUniqueTempFile(QStringLiteral(".rtf"));
        } catch (const std::exception &) {
            return QString();
        }
    }
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly))
        return QString();
    output.write(merged);
    // QSaveFile replaces the target only when commit succeeds, so a failed write leaves any
    // earlier file as it was.
    return output.commit() ? target : QString();
}

// A one-call form that uses a merger only for this call.
QString FillRtfTemplate(const QString &templateFile, const TMergeFieldList *fields, const QString &targetFile)
{
    TWPToolsMailMerger merger;
    return merger.FillTemplate(templateFile, fields, targetFile);
}

QString GetTemplateFileName(const QString &templatesFolder, int templateId)
{
    TClientDataPacket packet;
    const QString list = QDir(templatesFolder).filePath(QStringLiteral("FaxTemplates.xml"));
    if (!QFileInfo(list).isFile() || !packet.LoadFromFile(list))
        return QString();
    // The first record with a matching id decides: a bad name there returns empty rather than
    // searching on.
    for (int i = 0; i < packet.RecordCount(); ++i) {
        int id = 0;
        if (!packet.AsInteger(i, QStringLiteral("id"), id) || id != templateId)
            continue;
        const QString name = packet.AsString(i, QStringLiteral("filename"));
        // The list comes from the server: a name must stay inside the templates folder.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..") ||
            name == QLatin1String("."))
            return QString();
        return name;
    }
    return QString();
}
