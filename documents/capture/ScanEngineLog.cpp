#include "documents/capture/ScanEngineLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct LogState
{
    QMutex lock;
    QString fileName;
    int minimumLevel = 0;
    std::function<QDateTime()> clock;
};

LogState &state()
{
    static LogState log;
    return log;
}

QDateTime now()
{
    LogState &log = state();
    return log.clock ? log.clock() : QDateTime::currentDateTime();
}

const char *tagOf(int level)
{
    switch (level) {
    case sllFull:
        return "[FULL]";
    case sllDebug:
        return "[DEBUG]";
    case sllInfo:
        return "[INFO]";
    case sllError:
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

void SetScanEngineLogClock(std::function<QDateTime()> clock)
{
    QMutexLocker guard(&state().lock);
    state().clock = std::move(clock);
}

void InitScanEngineLog(const QString &folder, int minimumLevel)
{
    LogState &log = state();
    QMutexLocker guard(&log.lock);
    const QString name = QStringLiteral("ScanEngineLog.txt");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        log.fileName = QDir(folder).filePath(name);
    else
        log.fileName = name;
    log.minimumLevel = minimumLevel;
}

QString ScanEngineLogFile()
{
    QMutexLocker guard(&state().lock);
    return state().fileName;
}

void WriteScanEngineLog(const QString &text, int level)
{
    LogState &log = state();
    QMutexLocker guard(&log.lock);
    if (level < log.minimumLevel || log.fileName.isEmpty())
        return;
    const QDateTime time = now();
    moveMonthAside(log.fileName, time);
    const QFileInfo info(log.fileName);
    const bool header = !info.exists() || !info.lastModified().isValid() || info.lastModified().date() != time.date();
    QFile file(log.fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray out;
    if (header) {
        const QString dashes(40, QLatin1Char('-'));
        const QLocale locale;
        out += "\r\n" +
               (dashes + QLatin1Char(' ') + locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                locale.toString(time.time(), QLocale::LongFormat) + QLatin1Char(' ') + dashes)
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
    if (log.clock) {
        QFile touch(log.fileName);
        if (touch.open(QIODevice::ReadWrite))
            touch.setFileTime(time, QFileDevice::FileModificationTime);
    }
}
