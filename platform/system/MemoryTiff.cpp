/*
 * Gives libtiff client callbacks that read, write and seek within m_bytes at m_position, so a TIFF
 * can be built or parsed without a file. open registers them together with error and warning
 * handlers that receive the object itself as user data; Create and Open return null when
 * TIFFClientOpenExt fails. Close flushes a file being written and reports any error libtiff
 * logged. CopyStrips takes the raw compressed strips of one file straight from its bytes and
 * writes them unchanged into another.
 */
#include "platform/system/MemoryTiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

// libtiff's file operations over the object's byte array.
struct TMemoryTiffIo
{
    static TMemoryTiff &self(thandle_t handle) { return *static_cast<TMemoryTiff *>(handle); }

    static tmsize_t read(thandle_t handle, void *data, tmsize_t size)
    {
        TMemoryTiff &file = self(handle);
        // The position may lie past the end after a seek, so the count left is clamped at zero and
        // such a read returns 0.
        const qint64 left = std::max<qint64>(0, file.m_bytes.size() - file.m_position);
        const qint64 count = std::min<qint64>(left, size);
        if (count > 0)
            std::memcpy(data, file.m_bytes.constData() + file.m_position, size_t(count));
        file.m_position += count;
        return tmsize_t(count);
    }

    static tmsize_t write(thandle_t handle, void *data, tmsize_t size)
    {
        TMemoryTiff &file = self(handle);
        const qint64 end = file.m_position + size;
        // Refuses a negative size, or an end position larger than tmsize_t can express, before any
        // memory is grown.
        if (size < 0 || end > qint64(TIFF_TMSIZE_T_MAX))
            return -1;
        if (end > file.m_bytes.size()) {
            // Grows by half again at least, so that a page written strip by strip is not copied over and over.
            if (end > file.m_bytes.capacity())
                file.m_bytes.reserve(std::max(end, file.m_bytes.capacity() * 3 / 2));
            // Only a gap left by a seek past the end is filled; the rest is written over at once.
            const qint64 old = file.m_bytes.size();
            file.m_bytes.resize(end);
            if (file.m_position > old)
                std::memset(file.m_bytes.data() + old, 0, size_t(file.m_position - old));
        }
        std::memcpy(file.m_bytes.data() + file.m_position, data, size_t(size));
        file.m_position = end;
        return size;
    }

    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        TMemoryTiff &file = self(handle);
        qint64 base = 0;
        // Any whence other than SEEK_CUR or SEEK_END is taken as an offset from the start. Seeking
        // past the end only moves the position; the next write fills the gap with zeros.
        if (whence == SEEK_CUR)
            base = file.m_position;
        else if (whence == SEEK_END)
            base = file.m_bytes.size();
        const qint64 target = base + qint64(offset);
        // A target before the start is refused with -1 and leaves the position unchanged.
        if (target < 0)
            return toff_t(-1);
        file.m_position = target;
        return toff_t(target);
    }

    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle) { return toff_t(self(handle).m_bytes.size()); }
    // Reporting no mapping makes libtiff read through the read callback instead.
    static int map(thandle_t, void **, toff_t *) { return 0; }
    static void unmap(thandle_t, void *, toff_t) {}

    // Formats the message into 512 bytes, cutting longer text, and keeps only the latest one,
    // prefixed with the module when given. Any stored error makes Close return false. Warnings are
    // dropped.
    static int onError(TIFF *, void *handle, const char *module, const char *format, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        self(handle).m_lastError =
            module ? QString::fromLocal8Bit(module) + QStringLiteral(": ") + QString::fromLocal8Bit(text)
                   : QString::fromLocal8Bit(text);
        return 1;
    }

    static int onWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }
};

bool TMemoryTiff::open(const char *mode)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    // The object is passed as handler data, so error text is stored on this file rather than going
    // to a global handler.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TMemoryTiffIo::onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TMemoryTiffIo::onWarning, this);
    m_tif = TIFFClientOpenExt("memory", mode, this, &TMemoryTiffIo::read, &TMemoryTiffIo::write, &TMemoryTiffIo::seek,
                              &TMemoryTiffIo::close, &TMemoryTiffIo::size, &TMemoryTiffIo::map, &TMemoryTiffIo::unmap,
                              options);
    TIFFOpenOptionsFree(options);
    return m_tif != nullptr;
}

std::unique_ptr<TMemoryTiff> TMemoryTiff::Create()
{
    std::unique_ptr<TMemoryTiff> file(new TMemoryTiff);
    return file->open("w") ? std::move(file) : nullptr;
}

std::unique_ptr<TMemoryTiff> TMemoryTiff::Open(const QByteArray &bytes)
{
    std::unique_ptr<TMemoryTiff> file(new TMemoryTiff);
    file->m_bytes = bytes;
    return file->open("r") ? std::move(file) : nullptr;
}

TMemoryTiff::~TMemoryTiff()
{
    if (m_tif)
        TIFFClose(m_tif);
}

bool TMemoryTiff::Close()
{
    if (!m_tif)
        return false;
    // A read-only file needs no flush. For a written one, a failed flush or any logged error makes
    // Close return false, yet the handle is closed either way.
    const bool flushed = TIFFGetMode(m_tif) == O_RDONLY || TIFFFlush(m_tif) == 1;
    TIFFClose(m_tif);
    m_tif = nullptr;
    return flushed && m_lastError.isEmpty();
}

bool TMemoryTiff::CopyStrips(TIFF *from, TIFF *to)
{
    const tstrip_t strips = TIFFNumberOfStrips(from);
    // from must be a handle opened by this class, because its client data is taken to be a
    // TMemoryTiff.
    const TMemoryTiff &file = *static_cast<const TMemoryTiff *>(TIFFClientdata(from));
    for (tstrip_t strip = 0; strip < strips; ++strip) {
        // Straight from the bytes: they are in memory already.
        const uint64_t offset = TIFFGetStrileOffset(from, strip);
        const uint64_t size = TIFFGetStrileByteCount(from, strip);
        // Checks each strip against the held bytes before use, comparing size with bytes.size()
        // minus offset only once offset is known to be within bytes.size(), which avoids overflow.
        // A zero-length strip also fails.
        if (size == 0 || size > uint64_t(TIFF_TMSIZE_T_MAX) || offset > uint64_t(file.m_bytes.size()) ||
            size > uint64_t(file.m_bytes.size()) - offset ||
            TIFFWriteRawStrip(to, strip, const_cast<char *>(file.m_bytes.constData()) + offset, tmsize_t(size)) !=
                tmsize_t(size))
            return false;
    }
    // A page with no strips counts as a failure.
    return strips > 0;
}
