// Reads arbitrary RTF; whatever it reads must write and read again without trouble. The same
// data goes through the template merge, whose result must still be RTF.
#include "documents/merge/WPToolsMailMerger.h"
#include "documents/rtf/RtfReader.h"
#include "documents/rtf/RtfWriter.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    // Qt reports every broken picture ("libpng error: ..."); written out, those lines cost more
    // than reading the input.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray rtf(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument document;
    if (!TRtfReader::Read(rtf, &document))
        return 0;
    const QByteArray written = TRtfWriter::Write(document);
    QTextDocument again;
    if (!TRtfReader::Read(written, &again))
        std::abort();
    // Insertion into a document with text around the cursor.
    QTextDocument host;
    host.setPlainText("before\nafter");
    QTextCursor cursor(&host);
    cursor.movePosition(QTextCursor::NextBlock);
    TRtfReader::Insert(rtf, cursor);

    const TStringWrapper name(QString::fromUtf8("\xc5\x81ukasz {x} \\"));
    const TMergeFieldList fields{{"SenderName", &name}, {"Pages", &name}};
    const QByteArray merged = TWPToolsMailMerger::Merge(rtf, fields);
    if (!TRtfReader::IsRtf(merged))
        std::abort();
    QTextDocument mergedDocument;
    TRtfReader::Read(merged, &mergedDocument);
    return 0;
}
