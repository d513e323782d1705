/*
 * Runs the Python fake fax server as a child process, learns its port from the first line it
 * prints, and reads its record file to find the commands it received. Port stays 0 when the server
 * fails to start or to announce itself, which IsRunning reports. The destructor stops the process.
 * ClosedPort returns a local port that was free a moment earlier.
 */
#include "tests/client/common/FakeFaxServer.h"

#include "tests/common/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

#include <algorithm>

FakeFaxServer::FakeFaxServer(const QString &replyFolder, const QStringList &extraArguments) : m_replies(replyFolder)
{
    // The counter gives each server in the process its own record file beside the reply folder, so
    // two servers never share records.
    static int serial = 0;
    QDir().mkpath(m_replies);
    m_record = QFileInfo(m_replies).absolutePath() + QString("/fake-fax-server-%1.txt").arg(++serial);
    // Removes any record left by an earlier run, which would otherwise count toward Received.
    QFile::remove(m_record);
    QStringList args{qvtest::sourcePath("tests/peers/fake_fax_server.py"),
                     "--port",
                     "0",
                     "--replies",
                     m_replies,
                     "--record",
                     m_record,
                     "--hold",
                     "30"};
    args += extraArguments;
    m_process.start("/usr/bin/python3", args);
    // If python does not start, m_port stays 0.
    if (!m_process.waitForStarted(10000))
        return;
    QByteArray line;
    const QDeadlineTimer deadline(15000);
    // Waits up to 15 seconds for a complete line, checking every half second.
    while (!m_process.canReadLine() && !deadline.hasExpired())
        m_process.waitForReadyRead(500);
    line = m_process.readLine().trimmed();
    // A line such as "PORT 40123" gives 40123; any other first line leaves m_port at 0.
    if (line.startsWith("PORT "))
        m_port = line.mid(5).toInt();
}

FakeFaxServer::~FakeFaxServer()
{
    // Terminates first and kills only after five seconds more, so the destructor waits at most
    // about ten seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

QStringList FakeFaxServer::Received(int count) const
{
    const QDeadlineTimer deadline(5000);
    for (;;) {
        const QString text = QString::fromUtf8(qvtest::readFile(m_record));
        const QStringList records = text.split('\n', Qt::SkipEmptyParts);
        // With count 0 the first read returns at once; on timeout, whatever has arrived is
        // returned.
        if (records.size() >= count || deadline.hasExpired()) {
            // "<connection number>\t<line>": back into the order the client connected in
            QList<QPair<int, QString>> numbered;
            for (const QString &r : records)
                numbered.append({r.section('\t', 0, 0).toInt(), r.section('\t', 1)});
            // The stable sort groups lines by connection number but keeps each connection's lines
            // in the order written: records "2 B", "1 A", "1 C" become A, C, B.
            std::stable_sort(numbered.begin(), numbered.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            QStringList lines;
            for (const auto &n : numbered)
                lines.append(n.second);
            return lines;
        }
        QThread::msleep(20);
    }
}

void FakeFaxServer::SetReply(const QString &relative, const QByteArray &content) const
{
    qvtest::writeFile(m_replies + "/" + relative, content);
}

int ClosedPort()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, and closing the server frees it again, though
    // another process could take it before the test uses it.
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}
