#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>

namespace qvtest {

// What a blocking call does to the program around it, watched while the probe lives: the longest
// pause of this thread's event loop (a short timer that cannot tick while the loop is blocked),
// and how far the process's peak resident memory rose above what it held at the start.
class ResponsivenessProbe
{
public:
    ResponsivenessProbe()
    {
        // Writing 5 resets the peak ("VmHWM") to the current size.
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
        m_startBytes = statusBytes("VmRSS:");
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longestPauseMs = std::max(m_longestPauseMs, m_sinceTick.restart()); });
        m_sinceTick.start();
        m_timer.start();
    }

    qint64 LongestPauseMs() const { return std::max(m_longestPauseMs, m_sinceTick.elapsed()); }
    qint64 PeakGrowthBytes() const { return statusBytes("VmHWM:") - m_startBytes; }

    // A "/proc/<pid>/status" size in bytes (VmRSS:, VmHWM:); 0 when it cannot be read.
    static qint64 statusBytes(const char *field, const QString &pid = QStringLiteral("self"))
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
        return 0;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestPauseMs = 0;
    qint64 m_startBytes = 0;
};

} // namespace qvtest
