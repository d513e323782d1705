#include "documents/capture/LogWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>

namespace {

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

// Moves a file of an earlier month aside; its lines go behind those of that month's file.
void moveMonthAside(const QString &fileName, const QDateTime &today)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return;
    const QDate written = info.lastModified().date();
    if (written.year() == today.date().year() && written.month() == today.date().month())
        return;
    const QString target = QStringLiteral("%1%2-%3").arg(info.absolutePath() + QLatin1Char('/'),
                                                         written.toString(QStringLiteral("yyyy-MM")), info.fileName());
    if (!QFileInfo::exists(target)) {
        QFile::rename(fileName, target);
        return;
    }
    QFile from(fileName);
    QFile to(target);
    if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Append)) {
        to.write(from.readAll());
        to.close();
        from.close();
        QFile::remove(fileName);
    }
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

void TLogWriter::Write(const QString &text, int level)
{
    QMutexLocker guard(&m_lock);
    if (level < m_minimumLevel || m_fileName.isEmpty())
        return;
    const QDateTime time = m_clock ? m_clock() : QDateTime::currentDateTime();
    moveMonthAside(m_fileName, time);
    const QFileInfo info(m_fileName);
    const bool header = !info.exists() || !info.lastModified().isValid() || info.lastModified().date() != time.date();
    QFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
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
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n") + QString(10, QLatin1Char(' ')));
    out += (time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss:zzz")) + QStringLiteral("  ") +
            QString::fromLatin1(tagOf(level)) + QStringLiteral("  ") + body)
               .toUtf8() +
           "\r\n";
    file.write(out);
    file.close();
    // The file's time tells the next line which day and month it was last written.
    if (m_clock) {
        QFile touch(m_fileName);
        if (touch.open(QIODevice::ReadWrite))
            touch.setFileTime(time, QFileDevice::FileModificationTime);
    }
}
