#pragma once

// Documents made fax pages as the client makes a mass-fax attachment or any document it prints:
// printed through the fax printer's render path (layout, Ghostscript drawing, page text read and
// searched for fax field commands), then written as a G4 fax TIFF, one document after the other.
#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "documents/imaging/TIFFConversion.h"
#include "documents/ordertext/FaxFieldProcessor.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

namespace CaptureAsClient {

// The work and capture folders below `work` are the capture's own: no client of this user takes
// its jobs. Returns the fax pages of each document, in order; -1 for one that gave none.
// `runRecords`: the documents are the records of a mass-fax run.
inline QList<int> Capture(const QStringList &documents, const QString &work, bool runRecords = false)
{
    qputenv("TMPDIR", work.toLocal8Bit());
    qputenv("QUORVANE_CAPTURE_FOLDER", (work + QStringLiteral("/capture")).toLocal8Bit());
    TCommonTIFFPrinterConverter converter(QStringLiteral("QuorvaneClientPrinter"));
    converter.SetSendQualitySource([] { return 1; });
    converter.SetDitheringSource([] { return 5; });
    converter.SetCleanupOdds(1000000);
    QList<int> pages;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const QString fax = work + QStringLiteral("/fax%1.tif").arg(i);
        bool ready = false;
        // The pages are written as the client's handler writes them: during the event, which
        // they do not outlive.
        const QMetaObject::Connection handler =
            QObject::connect(&converter, &TCommonTIFFPrinterConverter::ConvertedReady, [&](const TCapturedJobPtr &job) {
                const TPageList &captured = job->Pages;
                const QStringList &texts = job->Texts;
                TFaxFieldProcessor processor;
                processor.ReadTXTFiles(texts, false);
                processor.ParseFaxFields();
                if (!captured.isEmpty())
                    TTIFFConversion::ConvertFaxBMPToTIFF(captured, fax, 5, TTIFFConversion::FaxResYFine,
                                                         TTIFFConversion::FaxResX);
                for (qsizetype page = 0; page < captured.size(); ++page)
                    captured.Remove(page);
                ready = true;
            });
        if (converter.PrintFile(documents[i], nullptr, false, runRecords) == 1) {
            // The block is looked at every 2 ms instead of every second: the wait is not measured.
            while (!ready) {
                QCoreApplication::processEvents();
                converter.Poll();
                if (!ready)
                    QThread::msleep(2);
            }
        }
        QObject::disconnect(handler);
        const int count = TTIFFConversion::GetTIFFPageCount(fax);
        pages.append(count > 0 ? count : -1);
    }
    return pages;
}

} // namespace CaptureAsClient
