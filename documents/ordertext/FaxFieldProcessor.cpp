/*
 * Reads the text of a printed document's pages and joins it into one string, recording where each
 * page starts. It then scans that string for commands written between an opener and any closer,
 * and applies each recognised command to the newest TFaxFields entry. ReadTXTFiles or
 * ReadPageTexts must run before ParseFaxFields, because their page offsets decide which page an
 * IgnorePage or NewFax command falls on. A NewFax adds an entry and assigns pages from its own
 * page onward to it. Files named by AttachFile and WatermarkFile are kept only if FileTrust
 * accepts them, and each decision is written to the log sink.
 */
#include "documents/ordertext/FaxFieldProcessor.h"

#include "commons_clients/settings/Settings.h"
#include "platform/system/FileTrust.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

// The constructor's default log sink writes here, so the lines can be filtered by this category
// name.
Q_LOGGING_CATEGORY(lcFaxFields, "qv.documents.faxfields")

namespace {

// Watermark page numbers above this, or lists longer than this, are invalid, which means every
// page: a range such as 1-2000000000 must not be expanded into memory.
constexpr qint32 kMaxWatermarkPage = 9999;

// The comparison ignores case, so "ja", "JA" and "Ja" all match "Ja".
bool SameText(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

bool IsAnyOf(const QString &value, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (SameText(value, w))
            return true;
    return false;
}

// Gives 1 for yes, 0 for no and -1 for anything else. An empty value counts as yes, so a command
// with no value, such as "@@nv@@", switches the notification on.
qint32 DecodeYesNo(const QString &value)
{
    if (value.isEmpty() || IsAnyOf(value, {"Ja", "Yes", "+"}))
        return 1;
    if (IsAnyOf(value, {"Nein", "No", "-"}))
        return 0;
    return -1;
}

// Gives 1 for high, 0 for low and -1 for anything else, including an empty value.
qint32 DecodeQuality(const QString &value)
{
    if (IsAnyOf(value, {"Hoch", "High", "+"}))
        return 1;
    if (IsAnyOf(value, {"Niedrig", "Low", "-"}))
        return 0;
    return -1;
}

// -4 (none), -5 (default) or 0 when the value names a template.
qint32 DecodeTemplateId(const QString &value)
{
    if (IsAnyOf(value, {"Ohne", "None", "-"}))
        return -4;
    if (IsAnyOf(value, {"Vorgabe", "Default", "*"}))
        return -5;
    // 0 tells Apply to store the text as a template name instead of an id.
    return 0;
}

// Accepts only ASCII 0-9 and returns false on empty text, so a blank page entry or an empty date
// part is rejected.
bool AllDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A page number of a watermark list, or -1.
qint32 PageNumber(QStringView text)
{
    text = text.trimmed();
    // The cap of 9 characters keeps toInt inside qint32. A longer digit string such as
    // "0000000001" is refused rather than read as 1.
    if (!AllDigits(text) || text.size() > 9)
        return -1;
    const qint32 n = text.toInt();
    // For example, "12" gives 12, while "10000" gives -1 because it is above kMaxWatermarkPage.
    return n <= kMaxWatermarkPage ? n : -1;
}

// "1,3-5" gives 1, 3, 4, 5; "*" or any invalid entry gives the empty list (every page).
QStringList ExpandPageList(const QString &list)
{
    if (list == QLatin1String("*"))
        return {};
    QStringList pages;
    // Each comma-separated entry is a single page or a first-last range. An empty entry, as in
    // "1,,2" or a trailing comma, fails PageNumber and voids the whole list. Duplicate pages are
    // kept as written.
    for (const QString &entry : list.split(QLatin1Char(','))) {
        const qsizetype dash = entry.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            const qint32 page = PageNumber(entry);
            if (page < 0)
                return {};
            pages << QString::number(page);
            continue;
        }
        const qint32 first = PageNumber(QStringView(entry).left(dash));
        const qint32 last = PageNumber(QStringView(entry).mid(dash + 1));
        // A range adds last-first+1 pages, so this check caps the list at 9999 pages. With 9990
        // pages already listed, the range 1-10 gives 9990+9 >= 9999 and voids the list. A reversed
        // range such as 5-3 is invalid too.
        if (first < 0 || last < 0 || first > last || pages.size() + (last - first) >= kMaxWatermarkPage)
            return {};
        for (qint32 page = first; page <= last; ++page)
            pages << QString::number(page);
    }
    return pages;
}

// The delay value: yyyymmdd;hh:mm, the time read as a fixed 24-hour text (never in the
// locale's format, which would make the same document mean different times).
void DecodeSendDelay(const QString &value, TFaxFields &fields)
{
    // A hold value sets Pending only and leaves the date and time fields untouched.
    if (SameText(value, "hold") || SameText(value, "wartend")) {
        fields.Pending = true;
        return;
    }
    // These defaults (1900-01-01, time "0") remain whenever a part below fails to parse.
    fields.SendDelayDate = QDate(1900, 1, 1);
    fields.SendDelayTime = QStringLiteral("0");
    // Only the shapes yyyymmdd;h:mm (13 characters) and yyyymmdd;hh:mm (14 characters) get past
    // this check.
    if (!value.contains(QLatin1Char(';')) || !value.contains(QLatin1Char(':')) ||
        (value.size() != 13 && value.size() != 14))
        return;
    const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
    const QString datePart = value.left(semicolon);
    const QString timePart = value.mid(semicolon + 1);
    bool dateOk = false;
    if (datePart.size() == 8 && AllDigits(datePart)) {
        const int year = datePart.left(4).toInt();
        const int month = datePart.mid(4, 2).toInt();
        const int day = datePart.mid(6, 2).toInt();
        const QDate date(year, month, day);
        // Year 1900 and earlier are refused. So is any date QDate rejects, such as month 13 or the
        // 30th of February.
        if (year > 1900 && date.isValid()) {
            fields.SendDelayDate = date;
            dateOk = true;
        }
    }
    static const QRegularExpression time(QStringLiteral("^([0-9]{1,2}):([0-9]{1,2})$"));
    bool timeOk = false;
    // Sizes 4 and 5 with the pattern admit "9:05", "12:5" and "09:05". The text is stored as
    // written, so "12:5" stays "12:5".
    if (timePart.size() == 4 || timePart.size() == 5) {
        const QRegularExpressionMatch m = time.match(timePart);
        if (m.hasMatch() && m.captured(1).toInt() < 24 && m.captured(2).toInt() < 60) {
            fields.SendDelayTime = timePart;
            timeOk = true;
        }
    }
    // True only when both parts parsed. A valid date with a bad time still stores the date, but
    // this reports false.
    fields.SendDelayDateTime = dateOk && timeOk;
}

// Earliest occurrence at or after from of any of the strings; the cache keeps each string's
// next occurrence so that a long text is not searched again for every command.
struct TNextMatch
{
    qsizetype pos = -1;
    qsizetype length = 0;
};

class TDelimiterSearch
{
public:
    // -2 marks a delimiter not yet searched. -1 marks one with no occurrence left, which is never
    // searched again. Both text and delimiters are held by reference, so they must outlive the
    // search.
    TDelimiterSearch(const QString &text, const QStringList &delimiters)
        : m_text(text), m_delimiters(delimiters), m_next(delimiters.size(), -2)
    {
    }

    TNextMatch Find(qsizetype from)
    {
        TNextMatch best;
        for (qsizetype i = 0; i < m_delimiters.size(); ++i) {
            qsizetype &next = m_next[i];
            if (next == -1)
                continue;
            // A cached position before from is stale and is searched again from from. One at or
            // after from stays correct only because from never decreases between calls, which
            // ParseFaxFields keeps for each of its two searches.
            if (next < from)
                next = m_text.indexOf(m_delimiters[i], from);
            if (next >= 0 && (best.pos < 0 || next < best.pos))
                best = {next, m_delimiters[i].size()};
        }
        return best;
    }

private:
    const QString &m_text;
    const QStringList &m_delimiters;
    QList<qsizetype> m_next;
};

} // namespace

// By default each line goes unquoted at info level to lcFaxFields. SetLogSink replaces it, and an
// empty function silences it because AcceptFile checks m_log before calling.
TFaxFieldProcessor::TFaxFieldProcessor() : m_log([](const QString &line) { qCInfo(lcFaxFields).noquote() << line; }) {}

const QStringList &TFaxFieldProcessor::Openers()
{
    // "@@" is both an opener and a closer, so "@@fn 123@@" is one command.
    static const QStringList openers = {"@@", "##~~", "##**"};
    return openers;
}

const QStringList &TFaxFieldProcessor::Closers()
{
    static const QStringList closers = {"@@", "~~", "**"};
    return closers;
}

// Only the parse results are cleared; the kept text and page offsets stay.
void TFaxFieldProcessor::Reset()
{
    IgnoredPage.clear();
    PageToFaxAssociation.clear();
    FaxFields.clear();
}

QString TFaxFieldProcessor::ReadTXTFiles(const QStringList &ATXTList, bool bReverse)
{
    QStringList pages;
    bool readError = false;
    for (const QString &fileName : ATXTList) {
        // Pages after a read error, and files that are missing or no regular file (a FIFO
        // would block), contribute no text.
        pages.append(QString());
        const QFileInfo info(fileName);
        // Each file appends exactly one entry, so page indices match list positions. After the
        // first file that can't be opened, every later page is empty as well.
        if (readError || !info.isFile())
            continue;
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            readError = true;
            continue;
        }
        // The whole file is read at once and decoded as UTF-8.
        pages.last() = QString::fromUtf8(file.readAll());
    }
    return ReadPageTexts(pages, bReverse);
}

namespace {

// A document drawn with a font's ligatures reads back with them ("\uFB02" for "fl"): the
// commands typed as letters (a file's path, a subject) read as those letters.
QString withoutLigatures(QString text)
{
    static const std::pair<char16_t, QLatin1StringView> ligatures[] = {
        {u'\uFB00', QLatin1StringView("ff")},  {u'\uFB01', QLatin1StringView("fi")},
        {u'\uFB02', QLatin1StringView("fl")},  {u'\uFB03', QLatin1StringView("ffi")},
        {u'\uFB04', QLatin1StringView("ffl")}, {u'\uFB05', QLatin1StringView("st")},
        {u'\uFB06', QLatin1StringView("st")}};
    // A ligature becomes two or three letters, so the page grows. Offsets are taken from the
    // replaced text, so positions stay consistent.
    for (const auto &[ligature, letters] : ligatures)
        text.replace(QChar(ligature), letters);
    return text;
}

} // namespace

QString TFaxFieldProcessor::ReadPageTexts(const QStringList &pages, bool bReverse)
{
    // Reset drops the previous results, so ParseFaxFields must run again after each read.
    Reset();
    m_pageOffsets.clear();
    m_text.clear();
    for (const QString &page : pages) {
        // This is the page's first character in the joined text, which PageAt searches.
        m_pageOffsets.append(m_text.size());
        // CR LF, a lone LF and a lone CR each end a line.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        // Line breaks are removed, not replaced: "ab\ncd" becomes "abcd". A command split across
        // two lines therefore reads as one word.
        const QStringList lines = withoutLigatures(page).split(lineBreak);
        QString pageText;
        for (const QString &line : lines) {
            // With bReverse, lines are joined last line first within each page, while the pages
            // stay in order and keep their lengths.
            if (bReverse)
                pageText.prepend(line);
            else
                pageText.append(line);
        }
        m_text += pageText;
    }
    // A forward text containing "@@x@@" is read again reversed. The recursive call passes true, so
    // this happens at most once.
    if (!bReverse && m_text.contains(QLatin1String("@@x@@")))
        return ReadPageTexts(pages, true);
    return m_text;
}

qint32 TFaxFieldProcessor::PageAt(qsizetype pos) const
{
    // The last page that starts at or before pos; -1 without pages.
    const auto after = std::upper_bound(m_pageOffsets.cbegin(), m_pageOffsets.cend(), pos);
    // With offsets {0, 120, 300}, pos 150 gives 1 and pos 0 gives 0. With an empty page, as in {0,
    // 0, 50}, pos 0 gives 1, the later of the pages that share that start.
    return qint32(after - m_pageOffsets.cbegin()) - 1;
}

bool TFaxFieldProcessor::AcceptFile(const char *command, const QString &path, QString *reason) const
{
    // The text comes from whatever was printed: only a file the user could have chosen in the
    // form, and one nobody else can swap, is taken.
    QString why;
    // The limit is the setting in MB times 1024*1024, computed in qint64 so that a large setting
    // can't overflow int.
    const bool ok = FileTrust::IsUsersFile(path, qint64(GetMaxDocumentSizeMB()) * 1024 * 1024, &why);
    if (m_log)
        m_log(QStringLiteral("%1: %2 %3")
                  .arg(QLatin1String(command), path,
                       ok ? QStringLiteral("accepted") : QStringLiteral("refused, %1").arg(why)));
    // why is passed back on acceptance as well as refusal.
    if (reason)
        *reason = why;
    return ok;
}

qint32 TFaxFieldProcessor::ParseFaxFields(const QString &AText)
{
    // An empty AText falls back to the kept text. Page positions always come from the offsets of
    // the last read.
    const QString text = AText.isEmpty() ? m_text : AText;
    const qsizetype pages = m_pageOffsets.size();
    IgnoredPage = QList<bool>(pages, false);
    PageToFaxAssociation = QList<qint32>(pages, 0);
    FaxFields.clear();
    // FaxFields always holds at least the first fax, which commands fill until a NewFax adds
    // another.
    FaxFields.append(TFaxFields());
    // A NewFax is ignored until another recognised command follows the start or the last NewFax.
    // So "@@new@@" as the first command, or twice in a row, adds no fax.
    m_newFaxAllowed = false;

    qint32 count = 0;
    TDelimiterSearch openers(text, Openers());
    TDelimiterSearch closers(text, Closers());
    qsizetype pos = 0;
    for (;;) {
        const TNextMatch opener = openers.Find(pos);
        if (opener.pos < 0)
            break;
        qsizetype wordStart = opener.pos + opener.length;
        // Blanks after the opener are skipped, so "@@  fn 123@@" is still read as fn.
        while (wordStart < text.size() && text[wordStart] == QLatin1Char(' '))
            ++wordStart;
        const TNextMatch closer = closers.Find(wordStart);
        // With no closer after this point, no later opener could be closed either, so the scan
        // ends.
        if (closer.pos < 0)
            break;
        // The scan resumes after the closer even for an unknown word, so text inside an unknown
        // command starts nothing new.
        pos = closer.pos + closer.length;
        // The first blank before the closer splits word from value. In "@@su Order 42@@" the word
        // is "su" and the value "Order 42". A blank only after the closer means no value.
        const qsizetype blank = text.indexOf(QLatin1Char(' '), wordStart);
        const bool hasValue = blank >= 0 && blank < closer.pos;
        const qsizetype wordEnd = hasValue ? blank : closer.pos;
        const TFaxFieldCommand kind = FaxFieldCommandOf(text.mid(wordStart, wordEnd - wordStart));
        if (kind == TFaxFieldCommand::Unknown)
            continue;
        const QString value = hasValue ? text.mid(blank + 1, closer.pos - blank - 1) : QString();
        ++count;
        Apply(kind, value, opener.pos);
        m_newFaxAllowed = kind != TFaxFieldCommand::NewFax;
    }
    return count;
}

void TFaxFieldProcessor::Apply(TFaxFieldCommand kind, const QString &value, qsizetype openerPos)
{
    using C = TFaxFieldCommand;
    // A NewFax appends its entry before any later command runs, so later commands fill that new
    // entry.
    TFaxFields &f = FaxFields.last();
    switch (kind) {
    case C::Unknown:
        break;
    case C::FaxNumber:
        f.Faxnumbers = value;
        break;
    case C::SenderName:
        f.SenderName = value;
        break;
    case C::SenderPhone:
        f.SenderTelephone = value;
        break;
    case C::SenderFax:
        f.SenderFax = value;
        break;
    case C::SenderCompany:
        f.SenderCompany = value;
        break;
    case C::ReceiverName:
        f.ReceiverName = value;
        break;
    case C::ReceiverPhone:
        f.ReceiverTelephone = value;
        break;
    case C::ReceiverCompany:
        f.ReceiverCompany = value;
        break;
    case C::Subject:
        f.Subject = value;
        break;
    case C::Originator:
        f.Originator = value;
        break;
    case C::Body: {
        QString body = value;
        // For example, "Hi$$there&&Bye" becomes "Hi there", then CR LF, then "Bye".
        body.replace(QLatin1String("&&"), QLatin1String("\r\n"));
        body.replace(QLatin1String("%%"), QLatin1String("\t"));
        body.replace(QLatin1String("$$"), QLatin1String(" "));
        f.Text = body;
        break;
    }
    case C::Template:
    case C::Enclosure: {
        // "Ohne", "None" and "-" store -4 as the id, and "Vorgabe", "Default" and "*" store -5.
        // Any other value is stored as the name, leaving the id unchanged.
        const qint32 id = DecodeTemplateId(value);
        if (id != 0)
            (kind == C::Template ? f.TemplateID : f.EnclosureID) = id;
        else
            (kind == C::Template ? f.TemplateName : f.EnclosureName) = value;
        break;
    }
    case C::Quality:
        f.SendQuality = DecodeQuality(value);
        break;
    case C::NotificationSent:
        f.SendNotification = DecodeYesNo(value);
        break;
    case C::NotificationSentCopy:
        f.SendNotificationPDF = DecodeYesNo(value);
        break;
    case C::NotificationError:
        f.ErrorNotification = DecodeYesNo(value);
        break;
    case C::SendDelay:
        DecodeSendDelay(value, f);
        break;
    case C::SendImmediately:
        // The value is ignored; the command alone sets the flag.
        f.SendFaxEmmidiatelly = true;
        break;
    case C::IgnorePage: {
        // The page holding the opener is dropped. PageAt never exceeds IgnoredPage's last index,
        // since both come from the same offsets, and it gives -1 when no pages were read.
        const qint32 page = PageAt(openerPos);
        if (page >= 0)
            IgnoredPage[page] = true;
        break;
    }
    case C::AttachFile: {
        QString why;
        // A refused file is kept with its reason so it can be reported.
        if (AcceptFile("AttachFile", value, &why))
            f.AdditionalFiles << value;
        else
            f.RefusedFiles << TRefusedFile{value, why};
        break;
    }
    case C::WatermarkFile: {
        TWatermarkField watermark;
        // The value is "file" or "file;pages": "logo.pdf;1,3-5" marks pages 1, 3, 4 and 5. A
        // refused file adds no watermark and, unlike AttachFile, no RefusedFiles entry.
        const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
        watermark.WatermarkFilename = semicolon < 0 ? value : value.left(semicolon);
        if (!AcceptFile("WatermarkFile", watermark.WatermarkFilename))
            break;
        if (semicolon >= 0)
            watermark.WatermarkPages = ExpandPageList(value.mid(semicolon + 1).trimmed());
        f.WatermarkFields << watermark;
        break;
    }
    case C::WatermarkBrightness: {
        bool ok = false;
        const qint32 brightness = value.toInt(&ok);
        // Anything outside 0..100, or not a number, falls back to 30. So "150" and "" give 30,
        // while "0" gives 0.
        f.WatermarkBrightness = ok && brightness >= 0 && brightness <= 100 ? brightness : 30;
        break;
    }
    case C::NewFax: {
        if (!m_newFaxAllowed)
            break;
        FaxFields.append(TFaxFields());
        const qint32 index = qint32(FaxFields.size() - 1);
        // With offsets {0, 100, 200} and a NewFax at 150, the new fax is index 1. Pages 1 and 2
        // map to it, and page 0 stays with fax 0. A later NewFax reassigns again from its own page
        // onward.
        const qint32 first = PageAt(openerPos);
        // The first >= 0 test makes the loop do nothing when no pages were read.
        for (qint32 page = qMax(first, 0); first >= 0 && page < PageToFaxAssociation.size(); ++page)
            PageToFaxAssociation[page] = index;
        break;
    }
    }
}
