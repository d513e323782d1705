/*
 * Runs hostile_http_peer.py in a folder of its own and talks to it only through files there: the
 * test writes its behaviour to hostile.json and reads back the requests it logged in
 * requests.jsonl. The fixture makes one set of test certificates in a sandbox, then starts two
 * peers with them, and redirectToSecond points the first at the second. peakMemoryDuring runs the
 * work on the calling thread while a second thread samples memory.
 */
#include "tests/common/HostilePeer.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qvtest {

bool HostilePeer::start(const QString &folder, const QString &certFolder, bool plain)
{
    m_folder = folder;
    m_plain = plain;
    // The peer writes its request log into this folder, so it must exist before the script starts.
    QDir().mkpath(folder);
    QStringList arguments{folder, "--cert", certFolder + "/server.pem", "--key", certFolder + "/server.key"};
    if (plain)
        arguments << "--plain";
    return m_process.startPython("hostile_http_peer.py", arguments);
}

void HostilePeer::configure(const QJsonObject &config) const
{
    // Each call replaces the whole configuration file, so earlier settings do not carry over.
    writeFile(m_folder + "/hostile.json", QJsonDocument(config).toJson());
}

QList<QJsonObject> HostilePeer::requests() const
{
    QList<QJsonObject> list;
    // The log holds one JSON object per line; blank lines, such as the one after the final
    // newline, are skipped.
    for (const QByteArray &line : readFile(m_folder + "/requests.jsonl").split('\n'))
        if (!line.trimmed().isEmpty())
            list << QJsonDocument::fromJson(line).object();
    return list;
}

QString HostilePeer::url(const QString &path) const
{
    return QString("%1://127.0.0.1:%2%3").arg(m_plain ? "http" : "https").arg(m_process.port()).arg(path);
}

QString HostilePeer::urlByName(const QString &path) const
{
    return QString("%1://localhost:%2%3").arg(m_plain ? "http" : "https").arg(m_process.port()).arg(path);
}

void HostilePeersFixture::SetUp()
{
    m_sandbox = std::make_unique<Sandbox>();
    QDir().mkpath(m_sandbox->path("certs"));
    // Both peers load server.pem and server.key from this folder, so the certificates must exist
    // before either starts.
    ASSERT_TRUE(makeTestCertificates(m_sandbox->path("certs")));
    ASSERT_TRUE(m_first.start(m_sandbox->path("first"), m_sandbox->path("certs")));
    ASSERT_TRUE(m_second.start(m_sandbox->path("second"), m_sandbox->path("certs")));
}

void HostilePeersFixture::TearDown() { m_sandbox.reset(); }

void HostilePeersFixture::redirectToSecond(int status, const QString &path) const
{
    m_first.configure({{"mode", "redirect"}, {"status", status}, {"location", m_second.urlByName(path)}});
}

namespace {

qint64 memoryNow()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#else
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field of statm is the resident set in pages; 2500 pages of 4096 bytes gives
    // 10240000 bytes. Returns -1 when the file cannot be read.
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
#endif
}

} // namespace

qint64 peakMemoryDuring(const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    // Sampled once before the thread starts, so a value exists even when the work ends before the
    // first sample.
    std::atomic<qint64> peak{memoryNow()};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), memoryNow());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    work();
    done = true;
    sampler.join();
    // A last sample after the join also counts memory the work still holds when it returns between
    // two samples.
    return std::max(peak.load(), memoryNow());
}

} // namespace qvtest
