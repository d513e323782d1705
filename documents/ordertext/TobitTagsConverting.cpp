/*
 * Converts the "@@TAG value@@" command lines of another fax product into this client's fax field
 * commands. The whole conversion runs in the constructor. Each trimmed line starting with "@@" is
 * split into tag and value by ConvertLine. ConvertTag matches the tag case-insensitively against
 * groups of aliases and appends the matching commands to _ourTagsData in input order. Fax numbers
 * are only collected, and after the last line they go out as one "fn" command followed by "ip".
 * Both are added only if at least one known tag was seen. The clock is used only to turn
 * "+minutes" send times into a date and time.
 */
#include "documents/ordertext/TobitTagsConverting.h"

#include <QRegularExpression>

namespace {

// Whole-word comparison ignoring case, so "nummer" and "Nmr" both match.
bool IsAnyOf(const QString &value, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (value.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Entries joined by ";"; an entry holding a blank, ";" or a double quote is quoted, with its
// double quotes doubled.
QString DelimitedText(const QStringList &entries)
{
    // Example: entries "030 1", "040" and a"b give "030 1" in quotes, then 040, then a""b in
    // quotes, all joined by ";".
    QStringList out;
    for (const QString &entry : entries) {
        if (entry.contains(QLatin1Char(' ')) || entry.contains(QLatin1Char(';')) || entry.contains(QLatin1Char('"'))) {
            QString quoted = entry;
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            out << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            out << entry;
        }
    }
    return out.join(QLatin1Char(';'));
}

} // namespace

TTobitTagsConverting::TTobitTagsConverting(const QStringList &tobitTagsData, TClock clock)
    : _tobitTagsData(tobitTagsData),
      m_clock(clock ? std::move(clock) : TClock([] { return QDateTime::currentDateTime(); }))
{
    // Trimming lets lines with leading blanks still start with "@@".
    for (const QString &line : _tobitTagsData)
        ConvertLine(line.trimmed());
    if (_isFoundAnyKnownTags) {
        // Without any number tag, the value is empty and the command reads "@@fn @@".
        _ourTagsData << Command(QStringLiteral("fn"), DelimitedText(_recipients));
        _ourTagsData << Command(QStringLiteral("ip"));
    }
}

QString TTobitTagsConverting::Command(const QString &command, const QString &value)
{
    // The two-argument arg substitutes both placeholders in one pass, so a "%1" inside the value
    // is not replaced again.
    return QStringLiteral("@@%1 %2@@").arg(command, value);
}

QString TTobitTagsConverting::Command(const QString &command) { return QStringLiteral("@@%1@@").arg(command); }

void TTobitTagsConverting::ConvertLine(const QString &line)
{
    if (!line.startsWith(QLatin1String("@@")))
        return;
    // The tag ends at the first blank or, for a tag without a value, at the closing "@@".
    const qsizetype blank = line.indexOf(QLatin1Char(' '), 2);
    const qsizetype closing = line.indexOf(QLatin1String("@@"), 2);
    QString value;
    qsizetype tagEnd = line.size();
    // Example: in "@@NUMMER 030123@@" the blank is at 8 and the closing "@@" at 15, giving tag
    // "NUMMER" and value "030123". In "@@EILIG@@" there is no blank, so the tag ends at the
    // closing at 7 and the value stays empty. A blank after the closing, as in "@@EILIG@@ x", is
    // ignored. A missing closing takes the rest of the line.
    if (blank >= 0 && (closing < 0 || blank < closing)) {
        tagEnd = blank;
        const qsizetype valueEnd = line.indexOf(QLatin1String("@@"), blank + 1);
        value = line.mid(blank + 1, valueEnd < 0 ? -1 : valueEnd - blank - 1).trimmed();
    } else if (closing >= 0) {
        tagEnd = closing;
    }
    ConvertTag(line.mid(2, tagEnd - 2).trimmed(), value);
}

void TTobitTagsConverting::ConvertTag(const QString &tag, const QString &value)
{
    bool known = true;
    if (IsAnyOf(tag, {"NUMMER", "NMR", "AN", "NUMMERNLISTE", "NRL"})) {
        // Numbers are not emitted here; the constructor writes them all at the end. An empty value
        // is still collected as an entry.
        _recipients << value;
    } else if (IsAnyOf(tag, {"VON", "SENDERNAME", "SND", "ADRESSAT", "ADS", "BENUTZER", "BNZ"})) {
        _ourTagsData << Command(QStringLiteral("sn"), value);
    } else if (IsAnyOf(tag, {"BETREFF", "BTR", "SUBJECT"})) {
        _ourTagsData << Command(QStringLiteral("su"), value);
    } else if (IsAnyOf(tag, {"EILIG", "ELG"})) {
        _ourTagsData << Command(QStringLiteral("si"));
    } else if (IsAnyOf(tag, {"CSID"})) {
        _ourTagsData << Command(QStringLiteral("sf"), value);
    } else if (IsAnyOf(tag, {"WARTEN", "WRT"})) {
        // Only "Ja", in any case, gives a command. Other values are still counted as a known tag.
        if (IsAnyOf(value, {"Ja"}))
            _ourTagsData << Command(QStringLiteral("sd"), QStringLiteral("hold"));
    } else if (IsAnyOf(tag, {"TERMIN", "TRM"})) {
        AddSendTime(value);
    } else if (IsAnyOf(tag, {"AUFLOSUNG", "AFL"})) {
        // Any value other than HOCH or NORMAL produces nothing.
        if (IsAnyOf(value, {"HOCH"}))
            _ourTagsData << Command(QStringLiteral("qu"), QStringLiteral("high"));
        else if (IsAnyOf(value, {"NORMAL"}))
            _ourTagsData << Command(QStringLiteral("qu"), QStringLiteral("low"));
    } else if (IsAnyOf(tag, {"MELDUNG", "MSG"})) {
        bool ok = false;
        const int mode = value.toInt(&ok);
        const QString ns = QStringLiteral("ns"), nsc = QStringLiteral("nsc"), ne = QStringLiteral("ne");
        const QString yes = QStringLiteral("+"), no = QStringLiteral("-");
        // Example: "3" gives ns -, nsc - and ne +. Modes 1 and 2 are the same. Any other number or
        // text adds no command but still counts as known.
        if (ok && mode == 0)
            _ourTagsData << Command(ns, no) << Command(nsc, no) << Command(ne, no);
        else if (ok && (mode == 1 || mode == 2))
            _ourTagsData << Command(ns, yes) << Command(ne, no);
        else if (ok && mode == 3)
            _ourTagsData << Command(ns, no) << Command(nsc, no) << Command(ne, yes);
        else if (ok && mode == 4)
            _ourTagsData << Command(ns, yes) << Command(ne, yes);
    } else {
        // Unknown tags neither add commands nor set the flag.
        known = false;
    }
    // The flag only ever turns on; one known tag anywhere is enough.
    _isFoundAnyKnownTags = _isFoundAnyKnownTags || known;
}

// "+minutes" from now, or "dd.mm.yyyy hh:nn"; a value that is neither gives no command (the
// other tags are still converted).
void TTobitTagsConverting::AddSendTime(const QString &value)
{
    QDateTime when;
    if (value.startsWith(QLatin1Char('+'))) {
        bool ok = false;
        const int minutes = value.mid(1).toInt(&ok);
        // A non-numeric count, as in "+x", means now. addSecs rolls the date, so a clock at 23:30
        // with "+45" gives 00:15 on the next day.
        when = m_clock().addSecs(qint64(ok ? minutes : 0) * 60);
    } else {
        // Day, month and hour may have one or two digits, the year must have four and the minutes
        // two.
        static const QRegularExpression form(
            QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4})\\s+([0-9]{1,2}):([0-9]{2})$"));
        const QRegularExpressionMatch m = form.match(value);
        if (!m.hasMatch())
            return;
        const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt());
        // Impossible values, such as day 31 in a short month or hour 25, give no command.
        if (!date.isValid() || !time.isValid())
            return;
        when = QDateTime(date, time);
    }
    if (!when.isValid())
        return;
    _ourTagsData << Command(QStringLiteral("sd"), when.toString(QStringLiteral("yyyyMMdd;HH:mm")));
}
