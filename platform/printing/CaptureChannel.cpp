#include "platform/printing/CaptureChannel.h"

#include "platform/system/UserFolders.h"

#include <QFile>

#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// The block's name; the key adds the user's private temp folder, whose name carries the uid.
const QString BlockName = QStringLiteral("QUORVANE_CONTEXT_ADD_ATACH");

// The end of the block names the folder it belongs to: the System V key comes from a file's
// inode, which a file of another folder can share once inodes are reused.
constexpr int TagBytes = 1024;
constexpr int TextBytes = TCaptureChannel::BlockSize - TagBytes;
constexpr qsizetype TagChars = TagBytes / qsizetype(sizeof(char16_t)) - 1;

// How many processes are attached to the block behind `memory` (0 when that cannot be told).
unsigned long attachedProcesses(const QSharedMemory &memory)
{
    const key_t key = ::ftok(QFile::encodeName(memory.nativeKey()).constData(), 'Q');
    const int id = key == -1 ? -1 : ::shmget(key, 0, 0);
    shmid_ds state{};
    if (id == -1 || ::shmctl(id, IPC_STAT, &state) != 0)
        return 0;
    return static_cast<unsigned long>(state.shm_nattch);
}

} // namespace

TCaptureChannel::TCaptureChannel(const QString &userTempFolder)
{
    QString folder = userTempFolder.isEmpty() ? UserFolders::UserTempFolder() : userTempFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!folder.isEmpty())
        m_keyFile = folder + BlockName;
}

TCaptureChannel::~TCaptureChannel()
{
    if (m_memory.isAttached())
        m_memory.detach();
}

bool TCaptureChannel::Open(QString *error)
{
    if (m_memory.isAttached())
        return true;
    if (m_keyFile.isEmpty()) {
        if (error)
            *error = QStringLiteral("no private temp folder for the capture block");
        return false;
    }
    // The lock goes with a key (not a native one); the key carries the user's private folder.
    m_memory.setKey(m_keyFile);
    if (m_memory.attach()) {
        if (m_memory.size() < BlockSize) {
            m_memory.detach();
            return false;
        }
        // A block nobody else holds was left by a process that died without detaching (or, as
        // its key comes from a file's inode, by another folder's): it is ours now, and empty.
        if (attachedProcesses(m_memory) <= 1) {
            takeOver();
            return true;
        }
        return ownBlock(error);
    }
    if (m_memory.create(BlockSize)) {
        takeOver();
        return true;
    }
    // Another process created it between the two calls.
    if (m_memory.error() == QSharedMemory::AlreadyExists && m_memory.attach())
        return ownBlock(error);
    if (error)
        *error = m_memory.errorString();
    return false;
}

void TCaptureChannel::takeOver()
{
    m_created = true;
    m_memory.lock();
    std::memset(m_memory.data(), 0, size_t(m_memory.size()));
    const QString tag = m_keyFile.left(TagChars);
    std::memcpy(static_cast<char *>(m_memory.data()) + TextBytes, tag.utf16(), size_t(tag.size()) * sizeof(char16_t));
    m_memory.unlock();
}

bool TCaptureChannel::ownBlock(QString *error)
{
    m_memory.lock();
    const auto *tag = reinterpret_cast<const char16_t *>(static_cast<const char *>(m_memory.constData()) + TextBytes);
    qsizetype length = 0;
    while (length < TagChars && tag[length] != 0)
        ++length;
    // No name yet: its maker is still setting it up.
    const bool own = length == 0 || QString::fromUtf16(tag, length) == m_keyFile.left(TagChars);
    m_memory.unlock();
    if (!own) {
        m_memory.detach();
        if (error)
            *error = QStringLiteral("the capture block's key is taken by another folder's block");
    }
    return own;
}

QString TCaptureChannel::readLocked() const
{
    const auto *chars = static_cast<const char16_t *>(m_memory.constData());
    const qsizetype capacity = TextBytes / qsizetype(sizeof(char16_t));
    qsizetype length = 0;
    while (length < capacity && chars[length] != 0)
        ++length;
    return QString::fromUtf16(chars, length);
}

void TCaptureChannel::writeLocked(const QString &text)
{
    auto *chars = static_cast<char16_t *>(m_memory.data());
    std::memcpy(chars, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    chars[text.size()] = 0;
}

bool TCaptureChannel::Append(const QString &line, QString *error)
{
    if (!Open(error))
        return false;
    if (!m_memory.lock()) {
        if (error)
            *error = m_memory.errorString();
        return false;
    }
    const QString text = readLocked() + line + QStringLiteral("\r\n");
    const bool fits = (text.size() + 1) * qsizetype(sizeof(char16_t)) <= TextBytes;
    if (fits)
        writeLocked(text);
    else if (error)
        *error = QStringLiteral("capture block full");
    m_memory.unlock();
    return fits;
}

QString TCaptureChannel::Take()
{
    if (!Open() || !m_memory.lock())
        return QString();
    const QString text = readLocked();
    writeLocked(QString());
    m_memory.unlock();
    return text;
}

QString TCaptureChannel::Peek()
{
    if (!Open() || !m_memory.lock())
        return QString();
    const QString text = readLocked();
    m_memory.unlock();
    return text;
}
