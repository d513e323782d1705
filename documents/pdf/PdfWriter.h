#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

// A small PDF 1.4 writer for documents made of page pictures: each page shows one JPEG image
// over its whole area. Objects go to the device as they are made, so pages are not held in memory.
class TPdfWriter
{
public:
    struct TInfo
    {
        QString author, creator, title, subject;
    };

    TPdfWriter(QIODevice *device, const TInfo &info);

    // One page of widthPt x heightPt points showing the JPEG (pixel size, grey or RGB) as /name.
    bool AddJpegPage(const QByteArray &jpeg, int pixelWidth, int pixelHeight, bool grey, const QString &name,
                     double widthPt, double heightPt);
    // Writes the page tree, cross-reference table and trailer.
    bool Finish();

private:
    int reserveObject();
    bool beginObject(int number);
    bool write(const QByteArray &data);

    QIODevice *m_device;
    qint64 m_position = 0;
    bool m_ok = true;
    QList<qint64> m_offsets; // by object number - 1
    QList<int> m_pages;
    int m_catalog = 0, m_pageTree = 0, m_info = 0;
};
