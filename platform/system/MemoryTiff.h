#pragma once

#include <QByteArray>
#include <QString>

#include <cstdarg>
#include <memory>

struct tiff;

// A TIFF file held in memory. Pages are compressed into one of these on worker threads, side by
// side, and their strips copied as they are into the file being written, in page order.
class TMemoryTiff
{
public:
    // An empty file to write; null when libtiff refuses.
    static std::unique_ptr<TMemoryTiff> Create();
    // The bytes of a whole file to read; null when they are no TIFF.
    static std::unique_ptr<TMemoryTiff> Open(const QByteArray &bytes);

    ~TMemoryTiff();
    TMemoryTiff(const TMemoryTiff &) = delete;
    TMemoryTiff &operator=(const TMemoryTiff &) = delete;

    tiff *handle() const { return m_tif; }
    QString lastError() const { return m_lastError; }
    // Completes a file being written; bytes() holds it afterwards.
    bool Close();
    const QByteArray &bytes() const { return m_bytes; }

    // Appends the compressed strips of `from`'s current page (a file opened by this class) to
    // `to`'s current page, whose tags the caller has set alike. False when a strip cannot be read
    // or written.
    static bool CopyStrips(tiff *from, tiff *to);

private:
    TMemoryTiff() = default;
    bool open(const char *mode);

    friend struct TMemoryTiffIo;

    tiff *m_tif = nullptr;
    QByteArray m_bytes;
    qint64 m_position = 0;
    QString m_lastError;
};
