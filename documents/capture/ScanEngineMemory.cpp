/*
 * Keeps, under one mutex, the files of scan folders already handed on with the size and change
 * time they had then, and the set of files whose job is running. The map is read from the store
 * file once, on construction, and the whole file is rewritten after each change; an empty store
 * name keeps everything in memory only. Claim and Release bracket a job, and ForgetMissing drops
 * the entries of one folder whose files are gone unless a job still holds them.
 */
#include "documents/capture/ScanEngineMemory.h"

#include "platform/system/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace {

Q_LOGGING_CATEGORY(lcScanMemory, "qv.scanengine")

// A store is a few lines per file left in a scan folder; anything larger is not ours.
constexpr qint64 MaxStoreBytes = 4 * 1024 * 1024;
// The fourth field of a line whose path is percent-encoded: a file name may hold a TAB or a line
// end, which would break the line up.
constexpr char EncodedPathMark[] = "percent";

} // namespace

TScanEngineMemory::TScanEngineMemory(const QString &storeFile) : m_storeFile(storeFile) { load(); }

void TScanEngineMemory::load()
{
    if (m_storeFile.isEmpty())
        return;
    QFile file(m_storeFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // An oversized store is skipped whole, so the memory starts empty rather than half read.
    if (file.size() > MaxStoreBytes) {
        qCWarning(lcScanMemory) << "memory of sent scan files too large, ignored:" << m_storeFile;
        return;
    }
    // "size<TAB>milliseconds since 1970<TAB>path" per line, or with "<TAB>percent" behind the path
    // when it is percent-encoded
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        // For example "12<TAB>5000<TAB>/scan/a.pdf" has three fields, while a name holding a TAB
        // arrives encoded with "percent" as a fourth. A line with any other field count, a bad
        // number or an empty path is skipped, so damage loses only that entry.
        const bool encoded = parts.size() == 4 && parts.at(3) == EncodedPathMark;
        if (parts.size() != 3 && !encoded)
            continue;
        bool sizeOk = false, timeOk = false;
        const qint64 size = parts.at(0).toLongLong(&sizeOk);
        const qint64 time = parts.at(1).toLongLong(&timeOk);
        const QString path = QString::fromUtf8(encoded ? QByteArray::fromPercentEncoding(parts.at(2)) : parts.at(2));
        if (sizeOk && timeOk && !path.isEmpty())
            m_processed.insert(path, {size, QDateTime::fromMSecsSinceEpoch(time)});
    }
}

void TScanEngineMemory::save() const
{
    if (m_storeFile.isEmpty())
        return;
    const QString folder = QFileInfo(m_storeFile).absolutePath();
    // The store's folder has to pass EnsurePrivateFolder, or nothing is written and the memory
    // lasts only as long as this object.
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()) || !UserFolders::EnsurePrivateFolder(folder)) {
        qCWarning(lcScanMemory) << "cannot keep the memory of sent scan files in" << m_storeFile;
        return;
    }
    // The store is replaced only on commit, so a failed write leaves the previous store whole.
    QSaveFile file(m_storeFile);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcScanMemory) << "cannot write" << m_storeFile << file.errorString();
        return;
    }
    for (auto it = m_processed.cbegin(); it != m_processed.cend(); ++it) {
        const QByteArray path = it.key().toUtf8();
        // Plain paths stay readable; only those that would split a line are encoded.
        const bool encode = path.contains('\t') || path.contains('\n');
        file.write(QByteArray::number(it->size) + '\t' + QByteArray::number(it->modified.toMSecsSinceEpoch()) + '\t' +
                   (encode ? path.toPercentEncoding() + '\t' + EncodedPathMark : path) + '\n');
    }
    if (!file.commit())
        qCWarning(lcScanMemory) << "cannot write" << m_storeFile << file.errorString();
}

bool TScanEngineMemory::WasProcessed(const QString &file, const TFileState &state) const
{
    QMutexLocker guard(&m_lock);
    const auto it = m_processed.constFind(file);
    // Size and change time must both match: a file grown from 10 to 12 bytes counts as new.
    return it != m_processed.cend() && *it == state;
}

void TScanEngineMemory::SetProcessed(const QString &file, const TFileState &state)
{
    QMutexLocker guard(&m_lock);
    m_processed.insert(file, state);
    save();
}

void TScanEngineMemory::ForgetMissing(const QString &folder, const QSet<QString> &present)
{
    const QString inFolder = QDir(folder).absolutePath();
    QMutexLocker guard(&m_lock);
    bool changed = false;
    for (auto it = m_processed.begin(); it != m_processed.end();) {
        // Only entries of `folder` are candidates, and a file with a running job is kept even when
        // it is no longer listed.
        if (QFileInfo(it.key()).absolutePath() == inFolder && !present.contains(it.key()) &&
            !m_running.contains(it.key())) {
            it = m_processed.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed)
        save();
}

bool TScanEngineMemory::Claim(const QString &file)
{
    QMutexLocker guard(&m_lock);
    // A second Claim of the same file fails until Release, which keeps two workers off one file.
    if (m_running.contains(file))
        return false;
    m_running.insert(file);
    return true;
}

void TScanEngineMemory::Release(const QString &file)
{
    QMutexLocker guard(&m_lock);
    m_running.remove(file);
}
