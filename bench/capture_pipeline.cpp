// A 10-page PDF printed through the fax printer's render path until the captured fax pages are a
// G4 fax TIFF, against Ghostscript's own G4 fax output at 204x196 on the same PDF.
#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/system/ProcessRunner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Pages = 10;
constexpr int Rounds = 7;

bool writeDocument(const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(11);
    painter.setFont(font);
    for (int page = 0; page < Pages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 60; ++line)
            painter.drawText(200, 250 + line * 52,
                             QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog 0123456789")
                                 .arg(page + 1)
                                 .arg(line + 1));
        painter.drawRect(200, 3300, 2000, 300);
    }
    return painter.end();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toLocal8Bit());
    const QString pdf = dir.filePath(QStringLiteral("document.pdf"));
    if (!writeDocument(pdf)) {
        std::fprintf(stderr, "cannot write the document\n");
        return 1;
    }

    TCommonTIFFPrinterConverter converter(QStringLiteral("QuorvaneClientPrinter"));
    converter.SetSendQualitySource([] { return 1; });
    converter.SetCleanupOdds(1000000);
    QStringList pages;
    bool ready = false;
    QObject::connect(&converter, &TCommonTIFFPrinterConverter::ConvertedReady,
                     [&](const QStringList &bmp, const QStringList &, const QString &) {
                         pages = bmp;
                         ready = true;
                     });

    std::vector<double> client, ghostscript;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        ready = false;
        if (converter.PrintFile(pdf) != 1)
            return 1;
        // The block is looked at every 2 ms instead of every second: the wait is not measured.
        while (!ready) {
            QCoreApplication::processEvents();
            converter.Poll();
            if (!ready)
                QThread::msleep(2);
        }
        const QString fax = dir.filePath(QStringLiteral("fax.tif"));
        TTIFFConversion::ConvertFaxBMPToTIFF(pages, fax, 5, TTIFFConversion::FaxResYFine, TTIFFConversion::FaxResX);
        client.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (TTIFFConversion::GetTIFFPageCount(fax) != Pages) {
            std::fprintf(stderr, "captured %d pages\n", TTIFFConversion::GetTIFFPageCount(fax));
            return 1;
        }
        for (const QString &page : pages)
            QFile::remove(page);

        timer.restart();
        const TProcessResult gs = TProcessRunner::Run(
            QStringLiteral("gs"),
            {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
             QStringLiteral("-sDEVICE=tiffg4"), QStringLiteral("-r204x196"),
             QStringLiteral("-sOutputFile=") + dir.filePath(QStringLiteral("gs.tif")), pdf},
            300000);
        ghostscript.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (!gs.ok())
            return 1;
    }
    const double c = median(client), g = median(ghostscript);
    const double cBest = *std::min_element(client.begin(), client.end());
    const double gBest = *std::min_element(ghostscript.begin(), ghostscript.end());
    std::printf("PDF of %d pages to G4 fax pages, %d alternating runs, %d cores\n", Pages, Rounds,
                QThread::idealThreadCount());
    std::printf(
        "  print capture (render, JPEG TIFF, text, pages, fax TIFF): median %6.3f s  %6.2f pages/s, best %6.3f s\n", c,
        Pages / c, cBest);
    std::printf(
        "  gs -sDEVICE=tiffg4 -r204x196:                             median %6.3f s  %6.2f pages/s, best %6.3f s\n", g,
        Pages / g, gBest);
    std::printf("  ratio capture / gs: median %.2f, best %.2f\n", c / g, cBest / gBest);
    return 0;
}
