/*
 * Creates uniquely named temporary files, deletes files and folder trees, cleans up file names and
 * asks the MIME database for type names and icons. CreateUniqueTempFile builds one name with a "*"
 * placeholder and fills in successive hex counters until the creator callback accepts one; the
 * public overload passes the exclusive create and the tick count. Apart from the picture extension
 * list built once, the functions share no state.
 */
#include "commons_clients/system/FileHelpers.h"

#include "commons_clients/texts/LanguageTexts.h"

#include "commons_clients/system/FolderHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kUniqueTempFileAttempts = 10001;

quint32 tickCount()
{
    using namespace std::chrono;
    // The count is cut to 32 bits and wraps; it only needs to make a run's first counter differ
    // from other runs.
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

bool CreateFileExclusively(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL fails when the name exists, and O_NOFOLLOW fails on a symbolic link, so only a
    // freshly made file counts; the descriptor is closed at once and the empty file is kept.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString CreateUniqueTempFile(const QString &pattern, const QString &folder)
{
    return CreateUniqueTempFile(pattern, folder, &CreateFileExclusively, tickCount());
}

QString CreateUniqueTempFile(const QString &pattern, const QString &folder, const TExclusiveFileCreator &create,
                             quint32 firstCounter)
{
    // With pattern ".pdf" and folder "/w", the name becomes "/w/~*.pdf"; with no folder and no "/"
    // in the pattern, the system temporary folder is put in front.
    QString name = QStringLiteral("~*") + pattern;
    if (!folder.isEmpty())
        name = (folder.endsWith(u'/') ? folder : folder + u'/') + name;
    else if (!name.contains(u'/'))
        name = GetSystemTempPath() + name;
    const QString shownName = QString(name).replace(u'*', QStringLiteral("{UniqueID}"));
    // Without a temporary folder the name would land in the current directory.
    if (!name.contains(u'/'))
        throw ETempFileError(QStringLiteral("Temporary file \"%1\" could not be created.").arg(shownName));
    quint32 counter = firstCounter;
    for (int attempt = 0; attempt < kUniqueTempFileAttempts; ++attempt, ++counter) {
        QString candidate = name;
        // Every "*" gets the same 8 uppercase hex digits: counter 0x1a2b gives "/w/~00001A2B.pdf".
        // The counter is a quint32, so it wraps past FFFFFFFF.
        candidate.replace(u'*', QStringLiteral("%1").arg(counter, 8, 16, QLatin1Char('0')).toUpper());
        if (create(candidate))
            return candidate;
    }
    throw ETempFileError(QStringLiteral("Temporary file \"%1\" could not be created.").arg(shownName));
}

QString GetTempFileNameWithExt(const QString &extension)
{
    // "pdf" becomes ".pdf"; ".pdf" and an empty extension are kept as given.
    const QString ext = extension.isEmpty() || extension.startsWith(u'.') ? extension : u'.' + extension;
    try {
        return CreateUniqueTempFile(ext, GetSystemTempPath());
    } catch (const ETempFileError &) {
        return QString();
    }
}

void DeleteFileAndTmpTwin(const QString &file)
{
    if (file.isEmpty())
        return;
    QFile::remove(file);
    const QFileInfo info(file);
    // Only the last extension is cut: "/w/job.tar.gz" also removes "/w/job.tar.tmp", and "job"
    // with no dot removes "job.tmp".
    const QString base =
        info.fileName().contains(u'.') ? info.fileName().left(info.fileName().lastIndexOf(u'.')) : info.fileName();
    QFile::remove(info.dir().filePath(base + QStringLiteral(".tmp")));
}

bool DeleteFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(folder);
    // cleanPath turns "/a/.." into "/", so that is refused as well.
    if (path.isEmpty() || path == QLatin1String("/"))
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    // lstat does not follow links, so a link to a folder is not a directory here and is left
    // alone.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Entries of a folder without write permission cannot be removed; the owner may change that.
    ::chmod(native.constData(), (st.st_mode & 07777) | S_IRWXU);
    const QStringList entries =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QString child = path + u'/' + entry;
        struct stat cst = {};
        // A link inside the tree is unlinked and never descended into; failures of single entries
        // are ignored.
        if (::lstat(QFile::encodeName(child).constData(), &cst) == 0 && S_ISDIR(cst.st_mode))
            DeleteFolder(child);
        else
            ::unlink(QFile::encodeName(child).constData());
    }
    return ::rmdir(native.constData()) == 0;
}

bool DeleteFilesOlderThan(const QString &folder, const QDateTime &time)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return false;
    // Subfolders are skipped; failed removals are ignored, and the result is still true.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        if (file.lastModified() < time)
            QFile::remove(file.filePath());
    }
    return true;
}

QString MakeValidFileName(const QString &name, const QString &replacement, int maximumLength)
{
    QString result;
    for (QChar c : name) {
        if (QStringLiteral("\\/:*?\"<>|").contains(c))
            result += replacement;
        else
            result += c;
    }
    // With maximumLength 6, "abcdefgh.pdf" keeps ".pdf" and 2 leading characters, giving "ab.pdf";
    // when the extension alone is longer than the limit, only the extension is left.
    if (result.size() > maximumLength) {
        const qsizetype dot = result.lastIndexOf(u'.');
        const QString ext = dot < 0 ? QString() : result.mid(dot);
        result = result.left(qMax<qsizetype>(0, maximumLength - ext.size())) + ext;
    }
    return result;
}

QString GetFileExtWithoutDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.tar.gz" gives "gz", and "a." gives an empty string.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

qint64 GetFileSizeByName(const QString &file)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists())
        return -1;
    // An existing folder gives 0, not -1.
    return info.isFile() ? info.size() : 0;
}

QString GetShellTypeName(const QString &file)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    // The default type is application/octet-stream, the fallback for unknown content, so it yields
    // no description.
    if (!type.isValid() || type.isDefault())
        return QString();
    // The name in the language chosen for the program, not the one of the process's locale.
    const QLocale saved;
    // comment() follows the default locale, so the program's language is set for the call and the
    // previous default restored afterwards.
    QLocale::setDefault(GetLanguageLocale());
    const QString name = type.comment();
    QLocale::setDefault(saved);
    return name;
}

QIcon GetAssociatedIcon(const QString &file, int)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    if (!type.isValid())
        return QIcon();
    QIcon icon = QIcon::fromTheme(type.iconName());
    // A theme without the specific icon may still have the generic one.
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

QStringList PictureFileExtensions()
{
    return {"bmp", "dib", "gif", "tif", "tiff", "jpeg", "jpe", "jfif", "jpg", "png"};
}

bool IsPictureFile(const QString &file)
{
    // The list is built on first use; suffix() is the text after the last dot, so "scan.JPG"
    // matches.
    static const QStringList kPictureExtensions = PictureFileExtensions();
    return kPictureExtensions.contains(QFileInfo(file).suffix(), Qt::CaseInsensitive);
}

QIcon LoadIconFromResource(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QIcon();
    // The bare name is tried first, then .ico, .png and .svg; for "fax" the first of ":/fax",
    // ":/fax.ico", ":/fax.png" and ":/fax.svg" that exists is used.
    for (const char *ext : {"", ".ico", ".png", ".svg"}) {
        const QString path = QStringLiteral(":/") + trimmed + QLatin1String(ext);
        if (QFileInfo(path).isFile())
            return QIcon(path);
    }
    return QIcon();
}
