#include "documents/capture/CapturedJob.h"

#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "documents/capture/SendRecord.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <mutex>

namespace {

// The job folders this process has in hand (its own prints decode on a worker thread): the sweep
// for jobs an earlier client left must not take one of them, whenever it runs.
std::mutex heldMutex;
QSet<QString> held;

} // namespace

bool TCapturedJob::IsHeld(const QString &folder)
{
    const std::lock_guard lock(heldMutex);
    return held.contains(QDir::cleanPath(folder));
}

void TCapturedJob::Hold(const QString &folder, bool hold)
{
    const std::lock_guard lock(heldMutex);
    if (hold)
        held.insert(QDir::cleanPath(folder));
    else
        held.remove(QDir::cleanPath(folder));
}

void TCapturedJob::SetFolder(const QString &folder, const QString &tiff, const QString &tags)
{
    if (!m_folder.isEmpty() && m_folder != folder)
        Hold(m_folder, false);
    m_folder = folder;
    m_tiff = tiff;
    m_tags = tags;
    if (!m_folder.isEmpty())
        Hold(m_folder, true);
}

void TCapturedJob::RemoveAll()
{
    if (m_folder.isEmpty())
        return;
    QDir(m_folder).removeRecursively();
    Hold(std::exchange(m_folder, QString()), false);
}

TCapturedJob::~TCapturedJob()
{
    if (m_folder.isEmpty())
        return;
    // The handler removes the pages it took; a folder it left files in goes at the next start. A
    // job it could not put anywhere stays whole, to be handled again then.
    if (!m_kept) {
        QFile::remove(m_tiff);
        if (!m_tags.isEmpty())
            QFile::remove(m_tags);
        // The pages are gone: what the record says of them is of no use any more.
        TSendRecord::ForJobFolder(m_folder).Remove();
        QFile::remove(QDir(m_folder).filePath(QLatin1String(TCommonTIFFPrinterConverter::ScanJobMark)));
        QDir().rmdir(m_folder);
    }
    Hold(m_folder, false);
}
