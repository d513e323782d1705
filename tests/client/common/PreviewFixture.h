#pragma once

#include "documents/rtf/RtfReader.h"
#include "tests/common/FaxTestPages.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextDocument>

namespace qvtest {

// A fax TIFF of `pages` white fax-width pages.
inline bool writeFaxTiff(const QString &path, int pages)
{
    std::vector<faxtest::RawPage> raw(size_t(qMax(0, pages)));
    for (faxtest::RawPage &p : raw) {
        p.width = 1728;
        p.height = 64;
        p.compression = COMPRESSION_CCITTFAX4;
    }
    return faxtest::writeRawTiff(path, raw);
}

// Cover-sheet templates in a templates folder: each prints as many pages as its "PAGES=n"
// says, and shows the merged page total behind "total".
struct PreviewTemplate
{
    int id;
    QString fileName;
    int pages;
};

inline bool writePreviewTemplates(const QString &folder, const QList<PreviewTemplate> &templates)
{
    QDir().mkpath(folder);
    QString rows;
    for (const PreviewTemplate &t : templates) {
        rows += QStringLiteral("<ROW ID=\"%1\" filename=\"%2\"/>").arg(t.id).arg(t.fileName);
        const QString rtf = QStringLiteral("{\\rtf1\\ansi %1 PAGES=%2 total <<Pages>> from <<SenderName>>\\par}")
                                .arg(t.fileName)
                                .arg(t.pages);
        if (!writeFile(QDir(folder).filePath(t.fileName), rtf.toUtf8()))
            return false;
    }
    return writeFile(QDir(folder).filePath("FaxTemplates.xml"),
                     ("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                      "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"filename\" fieldtype=\"string\"/>"
                      "</FIELDS><PARAMS/></METADATA><ROWDATA>" +
                      rows + "</ROWDATA></DATAPACKET>")
                         .toUtf8());
}

// Plays the fax printer for filled templates: records which template with which page total it
// printed, and writes the pages the template asks for into the work folder.
struct FakeTemplatePrinter
{
    struct Print
    {
        QString templateName;
        QString total;
    };

    explicit FakeTemplatePrinter(QString folder) : workFolder(std::move(folder)) {}

    QString operator()(const QString &filled)
    {
        QTextDocument document;
        if (!TRtfReader::Read(readFile(filled), &document))
            return QString();
        const QString text = document.toPlainText();
        static const QRegularExpression form(QStringLiteral("(\\S+\\.rtf) PAGES=(\\d+) total (\\S+)"));
        const QRegularExpressionMatch m = form.match(text);
        if (!m.hasMatch() || failing)
            return QString();
        prints << Print{m.captured(1), m.captured(3)};
        const QString tiff = QDir(workFolder).filePath(QStringLiteral("printed-%1.tif").arg(prints.size()));
        return writeFaxTiff(tiff, m.captured(2).toInt()) ? tiff : QString();
    }

    QString workFolder;
    QList<Print> prints;
    bool failing = false;
};

} // namespace qvtest
