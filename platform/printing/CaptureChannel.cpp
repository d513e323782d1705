#include "platform/printing/CaptureChannel.h"

#include "platform/system/UserFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype Capacity = TCaptureChannel::BlockSize / qsizetype(sizeof(char16_t));

// Open-file-description locks on two bytes of the object: they belong to one open object (so two
// channels of one process exclude each other too) and vanish with the process that held them.
// Byte 0 guards the text; every channel holds a shared lock on byte 1 while it is open, so one
// that gets it exclusively knows nobody else has the block open.
constexpr off_t TextLock = 0;
constexpr off_t PresenceLock = 1;

bool setLock(int fd, off_t byte, short type, bool wait)
{
    struct flock request
    {
    };
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = byte;
    request.l_len = 1;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &request) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

QString systemError(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

constexpr int KeyLength = 32;

QByteArray readKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray key = file.read(KeyLength + 1).trimmed();
    return key.size() == KeyLength ? key : QByteArray();
}

// The secret that goes into the block's name, kept in the user's private folder: a name nobody
// else can work out is a name nobody else can take first. The first side to need it makes it;
// one made at the same moment by the other side loses the race and reads the winner's.
QByteArray blockKey(const QString &folder)
{
    // A key others can read protects nothing.
    if (!UserFolders::EnsurePrivateFolder(folder))
        return QByteArray();
    const QString path = folder + QStringLiteral("capture.key");
    QByteArray key = readKey(path);
    if (!key.isEmpty())
        return key;
    quint32 random[KeyLength / 8];
    QRandomGenerator::system()->fillRange(random);
    key = QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex();
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open() || temporary.write(key) != key.size() || !temporary.flush())
        return QByteArray();
    const QByteArray target = QFile::encodeName(path);
    if (::link(QFile::encodeName(temporary.fileName()).constData(), target.constData()) != 0 && errno != EEXIST)
        return QByteArray();
    return readKey(path);
}

} // namespace

TCaptureChannel::TCaptureChannel(const QString &userTempFolder)
{
    const QString folder = userTempFolder.isEmpty() ? UserFolders::CaptureFolder() : userTempFolder;
    if (folder.isEmpty())
        return;
    // One name per user and spool folder; the folder's path and its secret go in as a hash, since
    // object names take no slashes and have a length limit. The shared /dev/shm is open to every
    // user: without the secret anyone could make the block first and stop this user's prints.
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QByteArray key = blockKey(base);
    if (key.isEmpty())
        return;
    const QByteArray spool = QFile::encodeName(QDir::cleanPath(folder + QStringLiteral("/Printer")));
    const QByteArray hash = QCryptographicHash::hash(spool + '\0' + key, QCryptographicHash::Sha256).toHex().left(32);
    m_name = QStringLiteral("/quorvane-capture-%1-%2").arg(::geteuid()).arg(QString::fromLatin1(hash));
}

TCaptureChannel::~TCaptureChannel() { Close(); }

bool TCaptureChannel::Open(QString *error)
{
    if (IsOpen())
        return true;
    if (m_name.isEmpty()) {
        if (error)
            *error = QStringLiteral("no private capture folder with a key for the capture block");
        return false;
    }
    // A block removed or made between our steps by another process: look again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        bool retry = false;
        if (openOnce(retry, error))
            return true;
        if (!retry)
            return false;
    }
    if (error)
        *error = QStringLiteral("the capture block keeps changing under %1").arg(m_name);
    return false;
}

bool TCaptureChannel::openOnce(bool &retry, QString *error)
{
    const QByteArray name = QFile::encodeName(m_name);
    bool made = true;
    int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = ::shm_open(name.constData(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0 && errno == ENOENT) {
            retry = true;
            return false;
        }
    }
    if (fd < 0) {
        if (error)
            *error = systemError(QStringLiteral("cannot open the capture block %1").arg(m_name));
        return false;
    }
    auto fail = [&](const QString &message) {
        ::close(fd);
        if (error)
            *error = message;
        return false;
    };
    // A umask could have left the new object unreadable even to us.
    if (made && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return fail(systemError(QStringLiteral("cannot protect the capture block %1").arg(m_name)));
    // A name another user made first, or a block others may read, is never used.
    struct stat state
    {
    };
    if (::fstat(fd, &state) != 0 || !S_ISREG(state.st_mode) || state.st_uid != ::geteuid() ||
        (state.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return fail(QStringLiteral("the capture block %1 is not this user's own").arg(m_name));

    const bool alone = setLock(fd, PresenceLock, F_WRLCK, false);
    if (!alone && !setLock(fd, PresenceLock, F_RDLCK, true))
        return fail(systemError(QStringLiteral("cannot lock the capture block %1").arg(m_name)));
    // Its last user removed it while we were opening it.
    if (::fstat(fd, &state) != 0 || state.st_nlink == 0) {
        ::close(fd);
        retry = true;
        return false;
    }
    if (alone) {
        // Nobody else has it open: new, or left behind by a process that died. Ours, and empty.
        if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, BlockSize) != 0)
            return fail(systemError(QStringLiteral("cannot size the capture block %1").arg(m_name)));
    } else if (state.st_size != BlockSize) {
        return fail(QStringLiteral("the capture block %1 has the wrong size").arg(m_name));
    }
    void *view = ::mmap(nullptr, size_t(BlockSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return fail(systemError(QStringLiteral("cannot map the capture block %1").arg(m_name)));
    // Others may come in now.
    if (alone)
        setLock(fd, PresenceLock, F_RDLCK, false);
    m_fd = fd;
    m_data = static_cast<char16_t *>(view);
    m_created = alone;
    return true;
}

void TCaptureChannel::Close()
{
    if (m_data) {
        ::munmap(m_data, size_t(BlockSize));
        m_data = nullptr;
    }
    if (m_fd < 0)
        return;
    // The last one out removes the name. While we hold the presence lock exclusively nobody else
    // can remove it, and our object still has its name as long as it has a link.
    struct stat state
    {
    };
    if (setLock(m_fd, PresenceLock, F_WRLCK, false) && ::fstat(m_fd, &state) == 0 && state.st_nlink > 0)
        ::shm_unlink(QFile::encodeName(m_name).constData());
    ::close(m_fd);
    m_fd = -1;
}

bool TCaptureChannel::lock() { return setLock(m_fd, TextLock, F_WRLCK, true); }

void TCaptureChannel::unlock() { setLock(m_fd, TextLock, F_UNLCK, false); }

QString TCaptureChannel::readLocked() const
{
    qsizetype length = 0;
    while (length < Capacity && m_data[length] != 0)
        ++length;
    return QString::fromUtf16(m_data, length);
}

void TCaptureChannel::writeLocked(const QString &text)
{
    std::memcpy(m_data, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    m_data[text.size()] = 0;
}

bool TCaptureChannel::Append(const QString &line, QString *error)
{
    if (!Open(error))
        return false;
    if (!lock()) {
        if (error)
            *error = systemError(QStringLiteral("cannot lock the capture block"));
        return false;
    }
    const QString text = readLocked() + line + QStringLiteral("\r\n");
    const bool fits = text.size() + 1 <= Capacity;
    if (fits)
        writeLocked(text);
    else if (error)
        *error = QStringLiteral("capture block full");
    unlock();
    return fits;
}

QString TCaptureChannel::Take()
{
    if (!Open() || !lock())
        return QString();
    const QString text = readLocked();
    writeLocked(QString());
    unlock();
    return text;
}

QString TCaptureChannel::Peek()
{
    if (!Open() || !lock())
        return QString();
    const QString text = readLocked();
    unlock();
    return text;
}

QList<TCaptureChannel::TJobLine> TCaptureChannel::ParseJobLines(const QString &text)
{
    // Split by hand: a regular expression does not split text that is not valid UTF-16 (a lone
    // surrogate), which would make one job of the whole block.
    QString lines = text;
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QList<TJobLine> jobs;
    for (const QString &raw : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
        TJobLine job;
        job.tiff = semicolon < 0 ? line : line.left(semicolon).trimmed();
        if (semicolon < 0) {
            const QFileInfo info(job.tiff);
            job.tags = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".txt");
        } else {
            job.tags = line.mid(semicolon + 1).trimmed();
        }
        jobs << job;
    }
    return jobs;
}
