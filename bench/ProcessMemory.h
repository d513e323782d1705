#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The resident memory of a process ("VmRSS" of /proc/<pid>/status) in KiB; -1 when it cannot be
// read (the process has ended).
inline long residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}
