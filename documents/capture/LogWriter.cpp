/*
 * Appends one formatted line per Write call, reopening the log each time through a descriptor of
 * its folder. Write holds the lock throughout: it picks the clock, opens the folder, moves a file
 * from an earlier month aside, opens the log itself, decides on a day header from the file's size
 * and modification date, and writes the line. With a set clock it then stamps the file's time, so
 * the next call judges the day from that.
 */
#include "documents/capture/LogWriter.h"

#include "platform/system/DescriptorWrite.h"
#include "platform/system/UserFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Levels outside the four named ones, Plain included, get an empty tag, leaving four blanks
// between time and text.
const char *tagOf(int level)
{
    switch (level) {
    case TLogWriter::Full:
        return "[FULL]";
    case TLogWriter::Debug:
        return "[DEBUG]";
    case TLogWriter::Info:
        return "[INFO]";
    case TLogWriter::Error:
        return "[ERROR]";
    default:
        return "";
    }
}

// A regular file of this user with no other name, opened without following a link.
int openOwnFile(int folder, const QByteArray &name, int flags)
{
    // The 0600 mode only matters when O_CREAT makes the file.
    const int fd = ::openat(folder, name.constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st = {};
    // A link count of 1 refuses a hard link to some other file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Only the whole seconds of the modification time count, read as a local date.
QDate modifiedDate(const struct stat &st) { return QDateTime::fromSecsSinceEpoch(qint64(st.st_mtim.tv_sec)).date(); }

// Moves a file of an earlier month aside; its lines go behind those of that month's file.
void moveMonthAside(int folder, const QString &name, const QDateTime &today)
{
    const QByteArray current = QFile::encodeName(name);
    struct stat st = {};
    if (::fstatat(folder, current.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return;
    const QDate written = modifiedDate(st);
    // Year and month must both match: month 3 of one year and month 3 of the next still move the
    // file.
    if (written.year() == today.date().year() && written.month() == today.date().month())
        return;
    const QByteArray target = QFile::encodeName(written.toString(QStringLiteral("yyyy-MM")) + u'-' + name);
    struct stat taken = {};
    // Renaming happens only when the target is surely absent; an existing target or any other stat
    // error falls through to appending.
    if (::fstatat(folder, target.constData(), &taken, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        ::renameat(folder, current.constData(), folder, target.constData());
        return;
    }
    const int from = openOwnFile(folder, current, O_RDONLY);
    const int to = from < 0 ? -1 : openOwnFile(folder, target, O_WRONLY | O_APPEND);
    const bool copied = from >= 0 && to >= 0 && DescriptorWrite::CopyAll(from, to);
    if (to >= 0)
        ::close(to);
    if (from >= 0)
        ::close(from);
    // The current file is removed only after a full copy; otherwise it stays and the line goes
    // into it.
    if (copied)
        ::unlinkat(folder, current.constData(), 0);
}

} // namespace

void TLogWriter::SetFileName(const QString &fileName)
{
    QMutexLocker guard(&m_lock);
    m_fileName = fileName;
}

QString TLogWriter::FileName() const
{
    QMutexLocker guard(&m_lock);
    return m_fileName;
}

void TLogWriter::SetMinimumLevel(int level)
{
    QMutexLocker guard(&m_lock);
    m_minimumLevel = level;
}

int TLogWriter::MinimumLevel() const
{
    QMutexLocker guard(&m_lock);
    return m_minimumLevel;
}

void TLogWriter::SetClock(std::function<QDateTime()> clock)
{
    QMutexLocker guard(&m_lock);
    m_clock = std::move(clock);
}

QString TLogWriter::EscapeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\x%1").arg(unsigned(u), u < 0x100 ? 2 : 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void TLogWriter::Write(const QString &text, int level)
{
    QMutexLocker guard(&m_lock);
    // Returns before reading the clock, so a set clock is not called for dropped lines.
    if (level < m_minimumLevel || m_fileName.isEmpty())
        return;
    const QDateTime time = m_clock ? m_clock() : QDateTime::currentDateTime();
    // Only into a folder of this user that nobody else can write, and never through a link: a
    // log in a shared folder could otherwise be turned onto any file of this user.
    const QFileInfo place(m_fileName);
    const int folder = UserFolders::OpenOwnFolder(place.absolutePath());
    if (folder < 0)
        return;
    const QString name = place.fileName();
    // This runs before the open, so a moved file is replaced by a newly created one that gets the
    // header.
    moveMonthAside(folder, name, time);
    const int fd = openOwnFile(folder, QFile::encodeName(name), O_WRONLY | O_APPEND | O_CREAT);
    ::close(folder);
    if (fd < 0)
        return;
    struct stat st = {};
    // A header is written when the stat fails, the file is empty, or its last write was on another
    // day.
    const bool header = ::fstat(fd, &st) != 0 || st.st_size == 0 || modifiedDate(st) != time.date();
    QByteArray out;
    if (header) {
        const QString dashes(40, QLatin1Char('-'));
        const QLocale locale;
        // Dashes, date and time and dashes again, with no blank between dashes and date.
        out += "\r\n" +
               (dashes + locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                locale.toString(time.time(), QLocale::LongFormat) + dashes)
                   .toUtf8() +
               "\r\n\r\n";
    }
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // E.g. "a\r\nb" becomes "a\nb", then "a\r\n" followed by 10 blanks and "b".
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n") + QString(10, QLatin1Char(' ')));
    out += (time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss:zzz")) + QStringLiteral("  ") +
            QString::fromLatin1(tagOf(level)) + QStringLiteral("  ") + body)
               .toUtf8() +
           "\r\n";
    DescriptorWrite::WriteAll(fd, out);
    // The file's time tells the next line which day and month it was last written.
    if (m_clock) {
        // UTIME_OMIT keeps the access time; the modification time becomes the line's whole second.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time.toSecsSinceEpoch(), 0}};
        ::futimens(fd, times);
    }
    ::close(fd);
}
