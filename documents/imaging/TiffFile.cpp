/*
 * Wraps a libtiff handle so that library errors are formatted into the object's lastError text
 * rather than printed, and warnings are dropped. OpenRead and CreateNew each allocate the object
 * first and register it as the handler's user data, then open the file with those options. The
 * object must therefore exist before libtiff can report anything. Close flushes a file opened for
 * writing and reports whether that worked; the destructor only closes.
 */
#include "documents/imaging/TiffFile.h"

#include <QFile>

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

struct OptionsDeleter
{
    void operator()(TIFFOpenOptions *o) const { TIFFOpenOptionsFree(o); }
};

} // namespace

int TTiffFile::onError(tiff *, void *self, const char *module, const char *format, va_list args)
{
    // Messages longer than the buffer are cut short by vsnprintf rather than overrunning it.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto *file = static_cast<TTiffFile *>(self);
    // The module name, when libtiff gives one, prefixes the text, as in "module: text".
    file->m_lastError =
        module ? QString::fromLocal8Bit(module) + ": " + QString::fromLocal8Bit(text) : QString::fromLocal8Bit(text);
    return 1;
}

int TTiffFile::onWarning(tiff *, void *, const char *, const char *, va_list)
{
    return 1; // unknown tags and the like are not the user's concern
}

std::unique_ptr<TTiffFile> TTiffFile::OpenRead(const QString &path)
{
    // Created before the open so that errors raised while opening already have an object to land
    // in.
    std::unique_ptr<TTiffFile> file(new TTiffFile);
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TTiffFile::onError, file.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TTiffFile::onWarning, file.get());
    // Read, not mapped: mapping a whole file and unmapping it costs more than reading the few
    // directories and strips that are wanted.
    file->m_tif = TIFFOpenExt(QFile::encodeName(path).constData(), "rm", options.get());
    if (!file->m_tif)
        return nullptr;
    return file;
}

std::unique_ptr<TTiffFile> TTiffFile::CreateNew(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the call fail when the path already exists, so an existing file is never
    // truncated; the 0666 mode is reduced by the process umask.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<TTiffFile> file(new TTiffFile);
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TTiffFile::onError, file.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TTiffFile::onWarning, file.get());
    file->m_tif = TIFFFdOpenExt(fd, name.constData(), "w", options.get());
    // Removes the empty file this call just created, so a failed create leaves nothing behind.
    if (!file->m_tif) {
        ::close(fd);
        ::unlink(name.constData());
        return nullptr;
    }
    // Marks the handle for writing, so that Close flushes it.
    file->m_writing = true;
    return file;
}

bool TTiffFile::Close()
{
    // A handle that is already closed counts as success, so calling Close twice is harmless.
    if (!m_tif)
        return true;
    bool ok = true;
    if (m_writing)
        ok = TIFFFlush(m_tif) == 1;
    // The handle is closed even when the flush failed, and m_tif is cleared so that the destructor
    // does not close it again.
    TIFFClose(m_tif);
    m_tif = nullptr;
    return ok;
}

TTiffFile::~TTiffFile()
{
    if (m_tif)
        TIFFClose(m_tif);
}
