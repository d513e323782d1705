#pragma once

#include "documents/imaging/TiffFile.h"

#include <QImage>
#include <QString>

#include <memory>

// Writes fax pages (CCITT Group 4, min-is-white, one strip per page) into a hidden file beside the
// target and puts it in the target's place only on Commit, so a failure never leaves half a fax.
// Errors throw EImageError.
class TFaxTiffWriter
{
public:
    explicit TFaxTiffWriter(const QString &target);
    ~TFaxTiffWriter();
    TFaxTiffWriter(const TFaxTiffWriter &) = delete;
    TFaxTiffWriter &operator=(const TFaxTiffWriter &) = delete;

    // page must be 1 bit per pixel.
    void WritePage(const QImage &page, double xResolution, double yResolution, const QString &software = QString(),
                   const QString &description = QString());
    // A page given as its rows, top row first, (width + 7) / 8 bytes each, a set bit black.
    void WriteRows(const QByteArray &rows, int width, int height, double xResolution, double yResolution,
                   const QString &software = QString(), const QString &description = QString());
    // Takes over already compressed G4 data of a page of that size.
    void WriteRawG4Page(const QByteArray &data, int width, int height, double xResolution, double yResolution,
                        const QString &software = QString(), const QString &description = QString());
    // Compresses a page given as WriteRows() takes it into the G4 data WriteRawG4Page() takes, in
    // memory, so that pages can be compressed side by side; empty when the rows are incomplete.
    static QByteArray CompressG4(const QByteArray &rows, int width, int height);
    void Commit();
    int PagesWritten() const { return m_pages; }

private:
    static void setTags(struct tiff *tif, int width, int height, double xResolution, double yResolution,
                        const QString &software, const QString &description);
    void fail(const QString &what);

    QString m_target;
    QString m_temp;
    std::unique_ptr<TTiffFile> m_file;
    int m_pages = 0;
};
