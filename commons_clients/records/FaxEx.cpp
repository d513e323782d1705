/*
 * Writes and reads a TFaxEx job as component text: an "object TFaxEx" block of "Name = value"
 * lines ended by "end", with CRLF line ends. One table of property names, kinds and member
 * pointers drives both directions. ToComponentText writes in table order, and the reader matches
 * names from the table ignoring case. Strings are encoded by EncodeString and decoded by a
 * tokenizer that joins quoted runs, #n codes and '+' continuations. LoadFaxExFromFile checks the
 * opened file before parsing, FromComponentText parses into a copy and assigns it only on success,
 * and SaveFaxExToFile writes through QSaveFile.
 */
#include "commons_clients/records/FaxEx.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kLineEnd = "\r\n";
constexpr int kLineLength = 64;

enum class TPropertyKind { String, Integer, Quality };

// String kinds use text, Integer kinds use number, and Quality uses neither, reading and writing
// PrintQuality directly.
struct TProperty
{
    const char *name;
    TPropertyKind kind;
    QString TFaxEx::*text = nullptr;
    qint32 TFaxEx::*number = nullptr;
};

// Lines are written in this order; reading accepts them in any order, and properties the text
// leaves out keep the values they had.
const std::array<TProperty, 18> &Properties()
{
    using K = TPropertyKind;
    static const std::array<TProperty, 18> properties = {{
        {"FaxNumbers", K::String, &TFaxEx::FaxNumbers},
        {"Subject", K::String, &TFaxEx::Subject},
        {"BodyText", K::String, &TFaxEx::BodyText},
        {"Attachments", K::String, &TFaxEx::Attachments},
        {"TemplateID", K::Integer, nullptr, &TFaxEx::TemplateID},
        {"EnclosureID", K::Integer, nullptr, &TFaxEx::EnclosureID},
        {"ReceiverName", K::String, &TFaxEx::ReceiverName},
        {"ReceiverCompany", K::String, &TFaxEx::ReceiverCompany},
        {"ReceiverPhone", K::String, &TFaxEx::ReceiverPhone},
        {"SenderName", K::String, &TFaxEx::SenderName},
        {"SenderCompany", K::String, &TFaxEx::SenderCompany},
        {"SenderPhone", K::String, &TFaxEx::SenderPhone},
        {"SenderFax", K::String, &TFaxEx::SenderFax},
        {"Delay", K::String, &TFaxEx::Delay},
        {"PrintQuality", K::Quality},
        {"SentNotification", K::Integer, nullptr, &TFaxEx::SentNotification},
        {"ErrorNotification", K::Integer, nullptr, &TFaxEx::ErrorNotification},
        {"MassFaxID", K::String, &TFaxEx::MassFaxID},
    }};
    return properties;
}

const char *QualityName(TPrintQuality quality)
{
    // Any value other than LowPrintQuality is written as high quality.
    return quality == LowPrintQuality ? "LowPrintQuality" : "HighPrintQuality";
}

// Codes 32 through 127 other than the apostrophe go inside quotes; an apostrophe is written as #39
// rather than doubled.
bool IsQuotable(QChar c) { return c.unicode() >= 32 && c.unicode() <= 127 && c != QLatin1Char('\''); }

// Runs of printable 7-bit characters between apostrophes, every other UTF-16 code as "#n";
// a text over 64 characters starts on its own line, and each line holds at most 64 of them.
QByteArray EncodeString(const QString &text, const QByteArray &indent)
{
    // An empty text is written as '' so that the line still holds a value.
    const qsizetype length = text.size();
    if (length == 0)
        return "''";
    QByteArray out;
    // A text longer than one line starts on a fresh indented line instead of sharing the first
    // line with its name.
    if (length > kLineLength)
        out += kLineEnd + indent;
    qsizetype i = 0;
    qsizetype lineStart = 0;
    // lineStart marks where the current output line's text begins; a quoted run and a #n code both
    // count one per source character toward the 64. Example: 70 quotable characters give a first
    // line with 64 of them between apostrophes, then " +", a line break, and a second line with
    // the remaining 6.
    while (i < length) {
        bool lineBreak = false;
        if (IsQuotable(text[i])) {
            const qsizetype start = i;
            do
                ++i;
            while (i < length && IsQuotable(text[i]) && i - lineStart < kLineLength);
            lineBreak = i - lineStart >= kLineLength;
            out += '\'' + text.mid(start, i - start).toLatin1() + '\'';
        } else {
            out += '#' + QByteArray::number(text[i].unicode());
            ++i;
            lineBreak = i - lineStart >= kLineLength;
        }
        // There is no break after the last piece, so a value never ends with a dangling '+'.
        if (lineBreak && i < length) {
            out += " +" + kLineEnd + indent;
            lineStart = i;
        }
    }
    return out;
}

// Reader of the component text: a small tokenizer over 7-bit text with an error that names the
// line.
class TComponentTextReader
{
public:
    // Holds a reference to the text, which must outlive the reader.
    explicit TComponentTextReader(const QByteArray &text) : m_text(text) {}

    bool Read(TFaxEx &target);
    QString Error() const { return m_error; }

private:
    enum class TToken { End, Identifier, Integer, String, Symbol };

    bool Fail(const QString &message);
    bool Next();
    bool ReadString(QString &value);
    bool ReadStringPiece(QString &value);
    bool ReadValue(const TProperty &property, TFaxEx &target);

    const QByteArray &m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    TToken m_token = TToken::End;
    QByteArray m_tokenText;
    QString m_stringValue;
    QString m_error;
};

// Only the first message is kept, with the line where scanning stood; returning false lets callers
// write return Fail(...).
bool TComponentTextReader::Fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("Invalid job file, line %1: %2").arg(m_line).arg(message);
    return false;
}

// Reads one token into m_token, with its text in m_tokenText or, for strings, its decoded value in
// m_stringValue. At the end of the text it gives End and still succeeds.
bool TComponentTextReader::Next()
{
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (c == '\n')
            ++m_line;
        // Newlines are counted as they are skipped, which is how error messages name the line.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
        ++m_pos;
    }
    m_tokenText.clear();
    if (m_pos >= m_text.size()) {
        m_token = TToken::End;
        return true;
    }
    const uchar c = uchar(m_text[m_pos]);
    // Any control character other than the skipped blanks, and any byte over 127, stops reading.
    if (c > 127 || c < 32)
        return Fail(QStringLiteral("character %1 outside 7-bit text").arg(c));
    if (std::isalpha(c) || c == '_') {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (std::isalnum(uchar(m_text[m_pos])) || m_text[m_pos] == '_'))
            ++m_pos;
        m_tokenText = m_text.mid(start, m_pos - start);
        m_token = TToken::Identifier;
        return true;
    }
    // A minus sign starts a number only when a digit follows; otherwise it becomes a symbol.
    if (std::isdigit(c) || (c == '-' && m_pos + 1 < m_text.size() && std::isdigit(uchar(m_text[m_pos + 1])))) {
        const qsizetype start = m_pos++;
        while (m_pos < m_text.size() && std::isdigit(uchar(m_text[m_pos])))
            ++m_pos;
        m_tokenText = m_text.mid(start, m_pos - start);
        m_token = TToken::Integer;
        return true;
    }
    // Pieces that touch with no blank between them form one string token: 'it'#39's' decodes to
    // it's.
    if (c == '\'' || c == '#') {
        m_token = TToken::String;
        m_stringValue.clear();
        while (m_pos < m_text.size() && (m_text[m_pos] == '\'' || m_text[m_pos] == '#'))
            if (!ReadStringPiece(m_stringValue))
                return false;
        return true;
    }
    // Anything else is a one-character symbol, such as '=' or '+'.
    m_tokenText = QByteArray(1, char(c));
    ++m_pos;
    m_token = TToken::Symbol;
    return true;
}

bool TComponentTextReader::ReadStringPiece(QString &value)
{
    // A #n code takes at most five decimal digits and must fit one UTF-16 unit; "#" with no
    // digits, "#000039" and "#70000" all fail.
    if (m_text[m_pos] == '#') {
        const qsizetype start = ++m_pos;
        while (m_pos < m_text.size() && std::isdigit(uchar(m_text[m_pos])))
            ++m_pos;
        bool ok = false;
        const uint code = m_text.mid(start, m_pos - start).toUInt(&ok);
        if (!ok || m_pos - start > 5 || code > 0xFFFF)
            return Fail(QStringLiteral("bad character code"));
        value.append(QChar(char16_t(code)));
        return true;
    }
    ++m_pos;
    for (;;) {
        if (m_pos >= m_text.size())
            return Fail(QStringLiteral("unterminated string"));
        const uchar c = uchar(m_text[m_pos]);
        if (c == '\'') {
            // A doubled apostrophe stands for one.
            if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'') {
                value.append(QLatin1Char('\''));
                m_pos += 2;
                continue;
            }
            ++m_pos;
            return true;
        }
        // Control characters, a line end among them, and bytes over 127 cannot stand between
        // apostrophes, so a quoted run ends on its own line.
        if (c < 32 || c > 127)
            return Fail(QStringLiteral("unterminated string"));
        value.append(QLatin1Char(char(c)));
        ++m_pos;
    }
}

// Joins a string with any "+ string" that follow. It always reads one token past the value,
// leaving that token current, as the other kinds do by calling Next.
bool TComponentTextReader::ReadString(QString &value)
{
    if (m_token != TToken::String)
        return Fail(QStringLiteral("string expected"));
    value = m_stringValue;
    for (;;) {
        if (!Next())
            return false;
        if (m_token != TToken::Symbol || m_tokenText != "+")
            return true;
        if (!Next())
            return false;
        if (m_token != TToken::String)
            return Fail(QStringLiteral("string expected after '+'"));
        value += m_stringValue;
    }
}

bool TComponentTextReader::ReadValue(const TProperty &property, TFaxEx &target)
{
    switch (property.kind) {
    case TPropertyKind::String:
        return ReadString(target.*property.text);
    case TPropertyKind::Integer: {
        bool ok = false;
        // Values outside the 32-bit range, and any token that is not an integer, are rejected.
        const qint32 number = m_tokenText.toInt(&ok);
        if (m_token != TToken::Integer || !ok)
            return Fail(QStringLiteral("integer expected for %1").arg(QLatin1String(property.name)));
        target.*property.number = number;
        return Next();
    }
    case TPropertyKind::Quality:
        // The quality names match ignoring case; any other token fails.
        if (m_token == TToken::Identifier && m_tokenText.compare("LowPrintQuality", Qt::CaseInsensitive) == 0)
            target.PrintQuality = LowPrintQuality;
        else if (m_token == TToken::Identifier && m_tokenText.compare("HighPrintQuality", Qt::CaseInsensitive) == 0)
            target.PrintQuality = HighPrintQuality;
        else
            return Fail(QStringLiteral("invalid PrintQuality value"));
        return Next();
    }
    return false;
}

// Expects "object TFaxEx", then name = value pairs up to "end", then nothing but blanks; keywords
// and names match ignoring case.
bool TComponentTextReader::Read(TFaxEx &target)
{
    if (!Next())
        return false;
    if (m_token != TToken::Identifier || m_tokenText.compare("object", Qt::CaseInsensitive) != 0)
        return Fail(QStringLiteral("'object' expected"));
    if (!Next())
        return false;
    if (m_token != TToken::Identifier || m_tokenText.compare("TFaxEx", Qt::CaseInsensitive) != 0)
        return Fail(QStringLiteral("class TFaxEx expected"));
    if (!Next())
        return false;
    for (;;) {
        if (m_token != TToken::Identifier)
            return Fail(QStringLiteral("property name or 'end' expected"));
        // The end check comes first, so "end" is never taken as a property name.
        if (m_tokenText.compare("end", Qt::CaseInsensitive) == 0)
            break;
        if (m_tokenText.compare("object", Qt::CaseInsensitive) == 0 ||
            m_tokenText.compare("inherited", Qt::CaseInsensitive) == 0 ||
            m_tokenText.compare("inline", Qt::CaseInsensitive) == 0)
            return Fail(QStringLiteral("nested objects are not allowed"));
        const TProperty *property = nullptr;
        // A linear scan over the table; its names differ even ignoring case, so at most one entry
        // matches. A property given twice keeps its later value.
        for (const TProperty &p : Properties())
            if (m_tokenText.compare(p.name, Qt::CaseInsensitive) == 0)
                property = &p;
        if (!property)
            return Fail(QStringLiteral("unknown property %1").arg(QString::fromLatin1(m_tokenText)));
        if (!Next())
            return false;
        if (m_token != TToken::Symbol || m_tokenText != "=")
            return Fail(QStringLiteral("'=' expected"));
        // ReadValue starts with the value's first token current and returns with the token after
        // it current, ready for the next name.
        if (!Next() || !ReadValue(*property, target))
            return false;
    }
    if (!Next())
        return false;
    if (m_token != TToken::End)
        return Fail(QStringLiteral("text after 'end'"));
    return true;
}

// errorMessage may be null; the result is always false, so callers can return it.
bool SetError(QString *errorMessage, const QString &text)
{
    if (errorMessage)
        *errorMessage = text;
    return false;
}

} // namespace

QString TFaxEx::JobFileName() { return QStringLiteral("FaxEx.xml"); }

// Plain concatenation, so the folder must end with a separator: "work/" gives "work/FaxEx.xml".
QString TFaxEx::JobFilePath(const QString &workTempFolder) { return workTempFolder + JobFileName(); }

QString TFaxEx::JobFileName(const QString &run) { return QStringLiteral("FaxEx-%1.xml").arg(run); }

// Accepts the fixed name and names with a suffix of 1 to 64 ASCII letters or digits,
// case-sensitively: "FaxEx-a1.xml" matches, "faxex.xml" and "FaxEx-.xml" do not. A run given to
// JobFileName with other characters yields a name this rejects.
bool TFaxEx::IsJobFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^FaxEx(-[A-Za-z0-9]{1,64})?\\.xml$"));
    return pattern.match(name).hasMatch();
}

// Empty strings are left out, while numbers and the quality are always written; value lines are
// indented two spaces and continuation lines four.
QByteArray TFaxEx::ToComponentText() const
{
    QByteArray out = "object TFaxEx" + kLineEnd;
    for (const TProperty &p : Properties()) {
        QByteArray value;
        switch (p.kind) {
        case TPropertyKind::String:
            if ((this->*p.text).isEmpty())
                continue;
            value = EncodeString(this->*p.text, "    ");
            break;
        case TPropertyKind::Integer:
            value = QByteArray::number(this->*p.number);
            break;
        case TPropertyKind::Quality:
            value = QualityName(PrintQuality);
            break;
        }
        out += "  " + QByteArray(p.name) + " = " + value + kLineEnd;
    }
    out += "end" + kLineEnd;
    return out;
}

bool TFaxEx::FromComponentText(const QByteArray &text, QString *errorMessage)
{
    // Refused before tokenizing; MaxFileSize bounds both this text and the file read.
    if (text.size() > MaxFileSize)
        return SetError(errorMessage, QStringLiteral("Invalid job file: larger than 1 MiB"));
    // Parses into a copy of the current job, so properties missing from the text keep their values
    // and a failure leaves this object unchanged.
    TFaxEx read = *this;
    TComponentTextReader reader(text);
    if (!reader.Read(read))
        return SetError(errorMessage, reader.Error());
    *this = read;
    return true;
}

bool TFaxEx::SaveFaxExToFile(const QString &fileName, QString *errorMessage) const
{
    // QSaveFile writes to a temporary file and replaces fileName only on commit, so a failed write
    // leaves an existing job file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return SetError(errorMessage, QStringLiteral("Cannot create %1: %2").arg(fileName, file.errorString()));
    const QByteArray text = ToComponentText();
    // A short write counts as a failure, and without commit the temporary file is dropped.
    if (file.write(text) != text.size() || !file.commit())
        return SetError(errorMessage, QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
    return true;
}

bool TFaxEx::LoadFaxExFromFile(const QString &fileName, QString *errorMessage)
{
    // Opened without following a link and without blocking (a FIFO put in its place would block
    // the open), then judged by what was opened, not by what the name showed a moment before.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        // With O_NOFOLLOW, ELOOP means the last part of the name is a symbolic link.
        if (openError == ELOOP)
            return SetError(errorMessage, QStringLiteral("Invalid job file %1: a link").arg(fileName));
        return SetError(
            errorMessage,
            QStringLiteral("Cannot read %1: %2").arg(fileName, QString::fromLocal8Bit(strerror(openError))));
    }
    // Closes the descriptor on every return below.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st = {};
    // fstat looks at the opened file itself, so a directory, FIFO or device opened under the name
    // is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return SetError(errorMessage, QStringLiteral("Invalid job file %1: not a regular file").arg(fileName));
    // A job runs with this user's account: a file someone else put there is not this user's job.
    if (st.st_uid != ::geteuid())
        return SetError(errorMessage, QStringLiteral("Invalid job file %1: owned by another user").arg(fileName));
    if (st.st_size > MaxFileSize)
        return SetError(errorMessage, QStringLiteral("Invalid job file %1: larger than 1 MiB").arg(fileName));
    // One byte more than the limit is read, so a file that grew after fstat reaches
    // FromComponentText over the limit and is refused.
    QByteArray text(MaxFileSize + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd, text.data() + filled, size_t(text.size() - filled));
        // A read interrupted by a signal is retried, and 0 means end of file.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SetError(
                errorMessage,
                QStringLiteral("Cannot read %1: %2").arg(fileName, QString::fromLocal8Bit(strerror(errno))));
        if (got == 0)
            break;
        filled += got;
    }
    text.truncate(filled);
    QString error;
    // The parser's message already names the line, and the file name is put in front of it.
    if (!FromComponentText(text, &error))
        return SetError(errorMessage, fileName + QStringLiteral(": ") + error);
    return true;
}
