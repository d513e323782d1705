#pragma once

#include <QFile>
#include <QString>

#include <vector>

// Writes a 24-bit BMP file from RGB rows handed in strips, top row first, without the whole
// picture in memory: each strip is turned into the file's bottom-up blue-green-red rows and
// written in place. The file is written beside the target and renamed over it by Commit(), so a
// failure leaves an existing file as it was; it is not forced to the disk (page files are passed on
// at once, not kept).
class TBmpStripWriter
{
public:
    TBmpStripWriter() = default;
    ~TBmpStripWriter();
    TBmpStripWriter(const TBmpStripWriter &) = delete;
    TBmpStripWriter &operator=(const TBmpStripWriter &) = delete;

    // False when the file cannot be made or the picture is too large for a BMP file.
    bool Open(const QString &path, int width, int height, int dotsPerMeterX, int dotsPerMeterY);
    // `count` RGB888 rows from `firstRow` (counted from the top), `stride` bytes apart.
    bool WriteRows(int firstRow, int count, const uchar *rgb, qsizetype stride);
    // Renames the written file over the target; false (and nothing changed) when a write failed.
    bool Commit();

    // The hidden file beside `target` that a picture is written into first, opened new.
    static bool OpenBeside(QFile &file, const QString &target);
    // Closes `file` and renames it over `target` when `complete`; else removes it. False when the
    // target was not replaced.
    static bool RenameOver(QFile &file, const QString &target, bool complete);

private:
    QString m_target;
    QFile m_file;
    int m_width = 0;
    int m_height = 0;
    qint64 m_stride = 0;
    bool m_failed = false;
    std::vector<uchar> m_rows;
};
