/*
 * Caches one parsed document per path behind a mutex and checks the file's stamp on every load.
 * The mutex is released while the file is read, so a slow read of one path stalls no other.
 */
#include "platform/settings/IniDocumentCache.h"

#include <QHash>
#include <QMutex>
#include <QtDebug>

#include <atomic>
#include <cerrno>

#include <time.h>

namespace {

// Coarser than any file system's time stamps the settings files are likely to sit on.
constexpr qint64 kTimestampGranularityNs = qint64(2) * 1000 * 1000 * 1000;

// racy starts true so that a new entry never serves a hit. content holds the bytes last read, so
// an unchanged text reuses its parsed document.
struct TEntry
{
    AtomicFile::TFileStamp stamp;
    bool racy = true;
    QByteArray content;
    TIniSnapshot snapshot;
};

QMutex g_mutex;
QHash<QString, TEntry> g_entries;
std::atomic<qint64> g_parses{0};

qint64 nowNs()
{
    timespec t = {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// With the 2 s granularity, a file modified at t and loaded at t + 0.5 s is racy and is read again
// at each load until t + 2 s. After that, an equal stamp alone serves the cached snapshot.
bool isRacy(const AtomicFile::TFileStamp &stamp)
{
    // Every write moves the modification time; the change time also moves for a mere chmod.
    return nowNs() - stamp.modifiedNs < kTimestampGranularityNs;
}

const std::shared_ptr<const TIniDocument> &emptyDocument()
{
    static const std::shared_ptr<const TIniDocument> empty = std::make_shared<const TIniDocument>();
    return empty;
}

} // namespace

TIniSnapshot TIniDocumentCache::load(const QString &path)
{
    int statError = 0;
    const std::optional<AtomicFile::TFileStamp> stamp = AtomicFile::stampOf(path, &statError);
    // Any other stat failure falls through to a real read, and the snapshot carries that read's
    // status.
    if (!stamp && statError == ENOENT) {
        // Nothing there (the usual machine file): no need to try opening it.
        TIniSnapshot missing;
        missing.document = emptyDocument();
        return missing;
    }
    QMutexLocker locker(&g_mutex);
    const auto found = g_entries.constFind(path);
    if (stamp && found != g_entries.constEnd() && !found->racy && found->stamp == *stamp)
        return found->snapshot;
    locker.unlock();

    AtomicFile::TReadResult read = AtomicFile::readFile(path);
    TIniSnapshot snapshot;
    snapshot.status = read.status;
    snapshot.error = read.error;
    switch (read.status) {
    case AtomicFile::TReadStatus::Missing:
    case AtomicFile::TReadStatus::Refused:
        snapshot.document = emptyDocument();
        break;
    case AtomicFile::TReadStatus::Failed:
        break;
    case AtomicFile::TReadStatus::Ok:
        break;
    }

    // Another thread may have stored an entry in the meantime. Comparing bytes still avoids a
    // parse when they match, and a warning is logged only when the stamp or status differs from
    // the stored entry, so once per version.
    locker.relock();
    TEntry &entry = g_entries[path];
    const bool sameVersion = entry.stamp == read.stamp && entry.snapshot.status == read.status;
    if (read.status == AtomicFile::TReadStatus::Ok) {
        if (entry.snapshot.status == AtomicFile::TReadStatus::Ok && entry.snapshot.document &&
            entry.content == read.content) {
            snapshot.document = entry.snapshot.document;
        } else {
            snapshot.document = std::make_shared<const TIniDocument>(read.content);
            ++g_parses;
        }
    } else if (!sameVersion && !read.error.isEmpty()) {
        qWarning().noquote() << read.error;
    }
    entry.stamp = read.stamp;
    entry.racy = read.status == AtomicFile::TReadStatus::Missing || isRacy(read.stamp);
    entry.content = std::move(read.content);
    entry.snapshot = snapshot;
    return snapshot;
}

qint64 TIniDocumentCache::parseCount() { return g_parses.load(); }
