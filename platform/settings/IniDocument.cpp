/*
 * Parses INI text into a list of lines, each holding its raw bytes and its own line end, and
 * writes them back as the same bytes, so an edit touches only the lines it changes. The
 * constructor builds a hash index once, and reads of an unedited document answer from it. Every
 * editing method drops the index first, and from then on the same questions are answered by
 * scanning the lines. Both ways find the first header of a section name and the first key of a
 * name below it, up to the next header, so values under a repeated section or key are kept but
 * never read.
 */
#include "platform/settings/IniDocument.h"

namespace {

// A trimmed line starting with "[" is a header. Its name is the trimmed text up to the first "]",
// or to the end when there is none, so "  [ Main ] ; note" gives "Main" and "[Main" gives "Main".
QString sectionNameOf(const QByteArray &raw, bool *isHeader)
{
    const QByteArray t = raw.trimmed();
    *isHeader = t.startsWith('[');
    if (!*isHeader)
        return QString();
    const int close = t.indexOf(']');
    const QByteArray inner = close < 0 ? t.mid(1) : t.mid(1, close - 1);
    return QString::fromUtf8(inner).trimmed();
}

// The key of a "key=value" line, or a null string for lines that hold no key.
QString keyNameOf(const QByteArray &raw)
{
    const QByteArray t = raw.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('#') || t.startsWith('['))
        return QString();
    const int eq = t.indexOf('=');
    if (eq < 0)
        return QString();
    const QString key = QString::fromUtf8(t.left(eq)).trimmed();
    // An empty key, as in "=x", comes back as an empty but non-null string, so the line still
    // counts as a key line and not as one without a key.
    return key.isNull() ? QStringLiteral("") : key;
}

// The value is the text after the first "=", trimmed, with one pair of the same surrounding quotes
// removed: x = "a b " gives a b followed by a blank. Callers pass only lines that keyNameOf
// accepted, and those always hold an "=".
QString valueOf(const QByteArray &raw)
{
    const int eq = raw.indexOf('=');
    QString v = QString::fromUtf8(raw.mid(eq + 1)).trimmed();
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool hasLineBreakOrNul(const QString &s) { return s.contains(u'\n') || s.contains(u'\r') || s.contains(QChar(0)); }

} // namespace

// The bytes are split at each LF, and a CR before the LF moves into the line end. "a\r\nb" gives
// ("a", "\r\n") and ("b", ""), and text ending in LF gives no extra empty line, so toByteArray
// returns exactly the bytes read. A CR at the very end with no LF after it becomes a line end of
// "\r" alone.
TIniDocument::TIniDocument(const QByteArray &content)
{
    qsizetype pos = 0;
    if (content.startsWith("\xEF\xBB\xBF")) {
        m_bom = content.left(3);
        pos = 3;
    }
    while (pos < content.size()) {
        const qsizetype nl = content.indexOf('\n', pos);
        Line line;
        if (nl < 0) {
            line.raw = content.mid(pos);
            pos = content.size();
        } else {
            line.raw = content.mid(pos, nl - pos);
            line.end = "\n";
            pos = nl + 1;
        }
        if (line.raw.endsWith('\r')) {
            line.raw.chop(1);
            line.end.prepend('\r');
        }
        m_lines.append(line);
    }
    buildIndex();
}

QString TIniDocument::lookupName(const QString &name)
{
    // The same few names are looked up again and again: fold each once per thread.
    thread_local QHash<QString, QString> folded;
    const auto known = folded.constFind(name);
    if (known != folded.constEnd())
        return *known;
    // The cache is bounded by clearing it whole once it passes 4096 names. It is keyed by the name
    // as given, so " Main" and "main" are separate entries with the same answer.
    if (folded.size() > 4096)
        folded.clear();
    const QString result = name.trimmed().toCaseFolded();
    folded.insert(name, result);
    return result;
}

void TIniDocument::buildIndex()
{
    // The same answers as the scans below: the first header of a name, the first key of a name
    // in that header's lines.
    auto index = std::make_shared<Index>();
    QHash<QString, QString> *current = nullptr;
    for (const Line &l : std::as_const(m_lines)) {
        bool header = false;
        const QString section = sectionNameOf(l.raw, &header);
        if (header) {
            const QString name = lookupName(section);
            // A repeated header gets no map (current becomes null), so keys under a second
            // "[Main]" are skipped, as are keys before the first header; within a section only the
            // first line of a key name sets the value.
            current = index->contains(name) ? nullptr : &(*index)[name];
            continue;
        }
        if (!current)
            continue;
        const QString key = keyNameOf(l.raw);
        if (key.isNull())
            continue;
        const QString name = lookupName(key);
        if (!current->contains(name))
            current->insert(name, valueOf(l.raw));
    }
    m_index = std::move(index);
}

QByteArray TIniDocument::toByteArray() const
{
    QByteArray out = m_bom;
    for (const Line &l : m_lines)
        out += l.raw + l.end;
    return out;
}

int TIniDocument::findSection(const QString &section) const
{
    const QString wanted = section.trimmed();
    for (int i = 0; i < m_lines.size(); ++i) {
        bool header = false;
        const QString name = sectionNameOf(m_lines[i].raw, &header);
        if (header && same(name, wanted))
            return i;
    }
    return -1;
}

int TIniDocument::sectionEnd(int headerIndex) const
{
    int i = headerIndex + 1;
    for (; i < m_lines.size(); ++i) {
        bool header = false;
        sectionNameOf(m_lines[i].raw, &header);
        if (header)
            break;
    }
    return i;
}

int TIniDocument::findKey(int headerIndex, const QString &key) const
{
    if (headerIndex < 0)
        return -1;
    const QString wanted = key.trimmed();
    const int end = sectionEnd(headerIndex);
    for (int i = headerIndex + 1; i < end; ++i) {
        const QString k = keyNameOf(m_lines[i].raw);
        if (!k.isNull() && same(k, wanted))
            return i;
    }
    return -1;
}

// Returns the first line end that finishes with LF, so new lines in a CRLF file also get CRLF, and
// "\n" when the text has no such line end.
QByteArray TIniDocument::newLineEnd() const
{
    for (const Line &l : m_lines)
        if (l.end.endsWith('\n'))
            return l.end;
    return "\n";
}

void TIniDocument::endLine(Line &line) const
{
    // A CR alone at the end of the file ends no line: a line written behind it would join it.
    if (!line.end.endsWith('\n'))
        line.end = line.end.isEmpty() ? newLineEnd() : line.end + '\n';
}

bool TIniDocument::hasSection(const QString &section) const
{
    if (m_index)
        return m_index->contains(lookupName(section));
    return findSection(section) >= 0;
}

bool TIniDocument::hasValue(const QString &section, const QString &key) const
{
    if (m_index) {
        const auto s = m_index->constFind(lookupName(section));
        return s != m_index->constEnd() && s->contains(lookupName(key));
    }
    return findKey(findSection(section), key) >= 0;
}

std::optional<QString> TIniDocument::value(const QString &section, const QString &key) const
{
    if (m_index) {
        const auto s = m_index->constFind(lookupName(section));
        if (s == m_index->constEnd())
            return std::nullopt;
        const auto v = s->constFind(lookupName(key));
        if (v == s->constEnd())
            return std::nullopt;
        return *v;
    }
    const int i = findKey(findSection(section), key);
    if (i < 0)
        return std::nullopt;
    return valueOf(m_lines[i].raw);
}

// Gives each header name once, in file order, spelled as at its first occurrence; names that
// differ only in case count as one.
QStringList TIniDocument::sections() const
{
    QStringList out;
    for (const Line &l : m_lines) {
        bool header = false;
        const QString name = sectionNameOf(l.raw, &header);
        if (header && !out.contains(name, Qt::CaseInsensitive))
            out << name;
    }
    return out;
}

QStringList TIniDocument::keys(const QString &section) const
{
    QStringList out;
    const int h = findSection(section);
    if (h < 0)
        return out;
    const int end = sectionEnd(h);
    for (int i = h + 1; i < end; ++i) {
        const QString k = keyNameOf(m_lines[i].raw);
        if (!k.isNull() && !out.contains(k, Qt::CaseInsensitive))
            out << k;
    }
    return out;
}

bool TIniDocument::isValidSectionName(const QString &section)
{
    const QString s = section.trimmed();
    return !s.isEmpty() && !s.contains(u']') && !hasLineBreakOrNul(s);
}

// Reading trims blanks around a key, ends it at the first "=" and takes lines starting with "[",
// ";" or "#" as headers or comments. A key that differs from its trimmed form or has any of these
// would therefore not read back as itself.
bool TIniDocument::isValidKeyName(const QString &key)
{
    const QString k = key.trimmed();
    return !k.isEmpty() && k == key && !k.contains(u'=') && !k.startsWith(u'[') && !k.startsWith(u';') &&
           !k.startsWith(u'#') && !hasLineBreakOrNul(k);
}

bool TIniDocument::isValidValue(const QString &value) { return !hasLineBreakOrNul(value); }

// An existing section, matched ignoring case, is left as it is and counts as success. A new one
// goes at the end after a blank line: "a=1" with no line end becomes "a=1\n\n[S]\n".
bool TIniDocument::addSection(const QString &section)
{
    m_index.reset();
    if (!isValidSectionName(section))
        return false;
    if (findSection(section) >= 0)
        return true;
    const QByteArray end = newLineEnd();
    if (!m_lines.isEmpty())
        endLine(m_lines.last());
    if (!m_lines.isEmpty() && !m_lines.last().raw.trimmed().isEmpty())
        m_lines.append({QByteArray(), end});
    m_lines.append({"[" + section.trimmed().toUtf8() + "]", end});
    return true;
}

bool TIniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    m_index.reset();
    if (!isValidSectionName(section) || !isValidKeyName(key) || !isValidValue(value))
        return false;
    // Blanks around a value and a surrounding pair of quotes would be lost on reading, so such a
    // value is written inside one more pair of quotes, which reading removes again.
    QString text = value;
    const bool needsQuotes =
        !value.isEmpty() &&
        (value.front().isSpace() || value.back().isSpace() ||
         (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()));
    if (needsQuotes)
        text = u'"' + value + u'"';
    const QByteArray raw = key.toUtf8() + "=" + text.toUtf8();

    addSection(section);
    const int h = findSection(section);
    const int k = findKey(h, key);
    // The whole line is replaced and its line end kept, so the indentation and quoting of the old
    // line go with it.
    if (k >= 0) {
        m_lines[k].raw = raw;
        return true;
    }
    // Behind the last non-blank line of the section.
    int insertAt = sectionEnd(h);
    // Blank lines at the end of a section stay between it and the next header. In
    // "[S]\na=1\n\n[T]\n", b=2 goes in before the blank line, giving "[S]\na=1\nb=2\n\n[T]\n". The
    // loop stops at the header, so insertAt - 1 is never below h.
    while (insertAt - 1 > h && m_lines[insertAt - 1].raw.trimmed().isEmpty())
        --insertAt;
    endLine(m_lines[insertAt - 1]);
    m_lines.insert(insertAt, {raw, newLineEnd()});
    return true;
}

void TIniDocument::removeValue(const QString &section, const QString &key)
{
    m_index.reset();
    const int k = findKey(findSection(section), key);
    if (k >= 0)
        m_lines.removeAt(k);
}

// Every section of the name is removed, each from its header to the next header, together with the
// comments and blank lines inside it.
void TIniDocument::removeSection(const QString &section)
{
    m_index.reset();
    for (int h = findSection(section); h >= 0; h = findSection(section)) {
        const int end = sectionEnd(h);
        m_lines.remove(h, end - h);
    }
}
