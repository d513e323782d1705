#pragma once

#include <QString>

#include <cstdarg>
#include <memory>

struct tiff;

// One open libtiff handle that keeps libtiff's messages to itself (they go into lastError()
// instead of stderr) and closes the file when it goes.
class TTiffFile
{
public:
    // Opens an existing file for reading; null when it cannot be opened.
    static std::unique_ptr<TTiffFile> OpenRead(const QString &path);
    // Creates path exclusively (it must not exist) for writing; null when it cannot be created.
    static std::unique_ptr<TTiffFile> CreateNew(const QString &path);

    ~TTiffFile();
    TTiffFile(const TTiffFile &) = delete;
    TTiffFile &operator=(const TTiffFile &) = delete;

    tiff *handle() const { return m_tif; }
    QString lastError() const { return m_lastError; }
    // Flushes and closes; false when the file could not be completed.
    bool Close();

private:
    TTiffFile() = default;
    static int onError(tiff *, void *self, const char *module, const char *format, va_list args);
    static int onWarning(tiff *, void *, const char *, const char *, va_list);

    tiff *m_tif = nullptr;
    bool m_writing = false;
    QString m_lastError;
};
