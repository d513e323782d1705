/*
 * Scans the numeric entries of /proc. For each one it adds the comm name, and also the base name
 * of the first cmdline word when that differs, so one process may add two names. Names are not
 * deduplicated across processes.
 */
#include "platform/system/ProcessList.h"

#include <QDir>
#include <QFile>

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // Reads at most 4096 bytes; a file that cannot be opened gives an empty array.
    return f.read(4096);
}

// The last component of a path written with either separator.
QString baseName(const QString &path)
{
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

} // namespace

std::optional<QStringList> RunningProcessNames()
{
    const QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return std::nullopt;
    QStringList names;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : entries) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString comm = QString::fromLocal8Bit(readSmallFile(proc.filePath(pid + "/comm"))).trimmed();
        if (!comm.isEmpty())
            names << comm;
        const QByteArray cmdline = readSmallFile(proc.filePath(pid + "/cmdline"));
        // cmdline separates its words with NUL bytes; with none, indexOf gives -1 and left(-1)
        // keeps the whole text.
        const QString first = baseName(QString::fromLocal8Bit(cmdline.left(cmdline.indexOf('\0'))));
        if (!first.isEmpty() && first != comm)
            names << first;
    }
    return names;
}
