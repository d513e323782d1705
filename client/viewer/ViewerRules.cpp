/*
 * Holds the file and text rules the fax viewer applies before it hands anything to the desktop or
 * the mail client. The open check combines a suffix list, MIME types taken from the name and the
 * content, and the file's first bytes. The text helpers strip folder parts, quote command
 * arguments, and format sizes and header lines.
 */
#include "client/viewer/ViewerRules.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace {

// Opening these runs code with the desktop's default program (or is the program itself).
const QStringList &runnableSuffixes()
{
    static const QStringList suffixes{
        "desktop", "sh",  "bash",    "zsh", "csh", "ksh", "fish",     "py",   "pyc",    "pyw",        "pl",
        "pm",      "rb",  "php",     "js",  "mjs", "jar", "class",    "exe",  "com",    "bat",        "cmd",
        "msi",     "ps1", "vbs",     "vbe", "wsf", "scr", "pif",      "lnk",  "cpl",    "hta",        "reg",
        "run",     "bin", "out",     "elf", "so",  "ko",  "appimage", "deb",  "rpm",    "flatpakref", "snap",
        "apk",     "app", "command", "tcl", "lua", "awk", "url",      "jnlp", "kdelnk", "service"};
    return suffixes;
}

// MIME types (and their parents) that stand for something runnable.
const QStringList &runnableTypes()
{
    static const QStringList types{"application/x-executable",
                                   "application/x-sharedlib",
                                   "application/x-pie-executable",
                                   "application/x-shellscript",
                                   "application/x-desktop",
                                   "application/x-ms-dos-executable",
                                   "application/x-msdownload",
                                   "application/x-msi",
                                   "application/java-archive",
                                   "application/x-java-archive",
                                   "application/x-perl",
                                   "text/x-python",
                                   "text/x-python3",
                                   "application/x-ruby",
                                   "application/x-php",
                                   "application/javascript",
                                   "text/javascript",
                                   "application/x-appimage",
                                   "application/vnd.debian.binary-package",
                                   "application/x-rpm",
                                   "application/x-object",
                                   "application/x-core"};
    return types;
}

bool isRunnableType(const QMimeType &type)
{
    if (!type.isValid())
        return false;
    // inherits also matches subtypes of a listed type, so a type derived from a shell script
    // counts as runnable too.
    for (const QString &name : runnableTypes())
        if (type.inherits(name))
            return true;
    return false;
}

// The last path part, whichever separator the sender used.
QString filePart(const QString &name)
{
    // Taking the later of the two separators handles mixed names: "dir/sub\\x.tif" gives "x.tif",
    // and a name ending in a separator gives an empty string.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return cut >= 0 ? name.mid(cut + 1) : name;
}

} // namespace

namespace ViewerRules {

bool IsTiff(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
}

bool IsShownInViewer(const QString &path)
{
    return IsTiff(path) || QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

bool IsSafeToOpen(const QString &path)
{
    const QFileInfo info(path);
    // Folders, missing paths and other entries that are not regular files are refused before any
    // other check.
    if (!info.isFile())
        return false;
    // Every suffix counts: "fax.sh.txt" is harmless, "fax.txt.sh" is not, and so is "fax.sh."
    const QStringList parts = info.fileName().toLower().split(QLatin1Char('.'));
    // Trimming catches a trailing space, so "fax.sh " is refused; a name without a dot has no
    // suffix to compare.
    if (parts.size() > 1 && runnableSuffixes().contains(parts.last().trimmed()))
        return false;
    if (info.isExecutable())
        return false;
    // The type is checked both ways because a harmless name can carry runnable content, and the
    // other way round.
    const QMimeDatabase mimes;
    if (isRunnableType(mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension)) ||
        isRunnableType(mimes.mimeTypeForFile(info, QMimeDatabase::MatchContent)))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // At most four bytes are read, and a shorter file simply fails to match the signatures.
    const QByteArray head = file.read(4);
    if (head.startsWith("#!") ||
        head.startsWith("\x7f"
                        "ELF") ||
        head.startsWith("MZ"))
        return false;
    return true;
}

QString SafeExtension(const QString &attachmentName)
{
    const QString name = filePart(attachmentName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    QString extension;
    // Only ASCII letters and digits survive, so "../x/report.PDF;rm" gives "PDFrm" and a name
    // ending in "." gives an empty extension.
    for (const QChar c : name.mid(dot + 1))
        if (c.unicode() < 128 && c.isLetterOrNumber())
            extension += c;
    return extension.left(16);
}

QString DefaultSaveName(const QString &caption)
{
    const QString name = filePart(caption).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("fax");
    return name;
}

QString AttachmentCaption(const QString &originalFileName, const QString &savedFile)
{
    if (!originalFileName.isEmpty())
        return originalFileName;
    const QString suffix = QFileInfo(savedFile).suffix();
    // Without an original name, "/tmp/abc.tif" is captioned "Fax.tif", and a saved file with no
    // suffix just "Fax".
    return QStringLiteral("Fax") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QString ItemOpenCommand(const QString &messageId, const QString &userId)
{
    const auto quoted = [](QString value) {
        // Backslashes are doubled before quotes are escaped, so the backslash put before a quote
        // is not doubled again: a"b becomes "a\"b".
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        value.replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + value + QLatin1Char('"');
    };
    return QStringLiteral("ItemOpen(%1; %2)").arg(quoted(messageId), quoted(userId));
}

QString SizeText(qint64 bytes)
{
    const QLocale locale;
    // From 1024 bytes up the size is rounded to whole kilobytes, so 1536 bytes show as 2 KB. Both
    // forms are right-aligned in eight characters with the locale's digit grouping.
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg(locale.toString(qRound64(double(bytes) / 1024.0)), 8);
    return QStringLiteral("%1 Byte").arg(locale.toString(bytes), 8);
}

QString FirstLineRemainder(const QString &bodyText)
{
    QString line = bodyText.section(QLatin1Char('\n'), 0, 0);
    // Dropping a trailing carriage return handles CRLF bodies: "From: 0123\r\n..." gives " 0123".
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon >= 0 ? line.mid(colon + 1) : line;
}

QList<QPair<QString, QString>> HeaderPairs(const QString &memoText)
{
    QList<QPair<QString, QString>> pairs;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    for (const QString &line : memoText.split(lineBreak)) {
        // A whitespace-only line ends the header, so a memo that starts with a blank line yields
        // no pairs.
        if (line.trimmed().isEmpty())
            break;
        QStringList parts = line.split(QLatin1Char(':'));
        // A line without ":" still gives a pair: its text plus ":" with an empty value. "To: a :
        // b" gives "To:" and "a:b".
        const QString caption = parts.takeFirst().trimmed() + QLatin1Char(':');
        for (QString &part : parts)
            part = part.trimmed();
        pairs.append({caption, parts.join(QLatin1Char(':'))});
    }
    return pairs;
}

TNeighbours Neighbours(const QStringList &ids, const QString &messageId)
{
    TNeighbours result;
    result.Current = int(ids.indexOf(messageId));
    // For ids a, b, c and "c", Current is 2 and Next is 3, which lies past the end, while Previous
    // 1 is valid. An id that is not found gives Next 0, which HasNext refuses.
    result.Next = result.Current + 1;
    result.Previous = result.Current - 1;
    // A message that is not in the list has neither neighbour.
    result.HasNext = result.Next <= ids.size() - 1 && result.Next != 0;
    result.HasPrevious = result.Previous >= 0;
    return result;
}

QString WithoutLeadingEmptyLines(const QString &text)
{
    // Each match must end in a line break, so blank lines at the start are removed but the
    // indentation of the first text line stays.
    static const QRegularExpression leading(QStringLiteral("^(\\s*(\r\n|\n|\r))+"));
    QString result = text;
    result.remove(leading);
    return result;
}

} // namespace ViewerRules
