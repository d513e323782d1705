// A PDF of text pages and one of pages with colour pictures, of 10 and of 50 pages each, printed
// through the fax printer's render path as the client prints a document (a mass-fax attachment
// among them): the pages laid out by CUPS's page filter with the printer's description, drawn by
// Ghostscript, the page texts read by pdftotext and searched for fax field commands, the pages
// made a G4 fax TIFF. Against Ghostscript's own G4 fax output on the same PDF, in alternating
// rounds of the same run. Each side runs as processes of its own, so that the CPU time of every
// process it starts (user and system, from the kernel's accounting of reaped children) and the
// resident memory of all its processes at once (sampled from /proc) can be told apart. The capture
// side is this program started with "--capture"; its start-up (loading the program, Qt) is not
// counted: it reports the CPU time, memory and clock at the moment the capture begins.
#include "bench/CaptureAsClient.h"
#include "bench/MeasuredProcess.h"
#include "platform/system/UsableCores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using MeasuredProcess::cpuUs;
using MeasuredProcess::nowNs;
using MeasuredProcess::residentKb;
using MeasuredProcess::runMeasured;
using MeasuredProcess::TRun;

namespace {

// The two documents measured: office text, black on white, and pages with colour pictures.
enum class TDocument { Text, Pictures };

const char *documentName(TDocument document) { return document == TDocument::Text ? "text" : "pictures"; }

// A photograph-like picture: smooth colour gradients with fine detail, different on every page.
QImage picture(int page, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int detail = ((x * 7 + y * 13 + page * 31) % 23) - 11;
            row[3 * x] = uchar(std::clamp(x * 255 / width + detail, 0, 255));
            row[3 * x + 1] = uchar(std::clamp(y * 255 / height + detail, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(255 - (x + y + page * 40) * 255 / (width + height) + detail, 0, 255));
        }
    }
    return image;
}

bool writeDocument(const QString &path, int pages, TDocument document)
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
    const int lines = document == TDocument::Text ? 60 : 25;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < lines; ++line)
            painter.drawText(200, 250 + line * 52,
                             QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog 0123456789")
                                 .arg(page + 1)
                                 .arg(line + 1));
        if (document == TDocument::Text)
            painter.drawRect(200, 3300, 2000, 300);
        else
            painter.drawImage(QRect(300, 1650, 1880, 1410), picture(page, 940, 705));
    }
    return painter.end();
}

// The capture side, in a process of its own: prints "<cpu us> <rss kb> <start ns> <end ns>" for
// the moment the capture began and the moment it ended.
int capture(const QString &pdf, int pages, const QString &work)
{
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const long baseKb = residentKb(getpid());
    const qint64 start = nowNs();
    const QList<int> captured = CaptureAsClient::Capture({pdf}, work);
    const qint64 end = nowNs();
    if (captured != QList<int>{pages}) {
        std::fprintf(stderr, "captured %d pages\n", captured.value(0));
        return 1;
    }
    std::printf("%lld %ld %lld %lld\n", static_cast<long long>(cpuUs(self)), baseKb, static_cast<long long>(start),
                static_cast<long long>(end));
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The capture draws with Ghostscript's fast colour conversion (the luminance weights the fax's
// dithering use); `fastColourReference` gives the reference the same, for comparison.
bool compare(const QString &folder, const std::string &self, TDocument document, int pages, int rounds,
             bool fastColourReference)
{
    const QString pdf = folder + QStringLiteral("/%1-%2.pdf").arg(QLatin1String(documentName(document))).arg(pages);
    if (!writeDocument(pdf, pages, document)) {
        std::fprintf(stderr, "cannot write the document\n");
        return false;
    }
    const QString work = folder + QStringLiteral("/work-%1-%2").arg(QLatin1String(documentName(document))).arg(pages);
    QDir().mkpath(work);
    const std::vector<std::string> captureCommand = {self, "--capture", pdf.toStdString(), std::to_string(pages),
                                                     work.toStdString()};
    std::vector<std::string> gsCommand = {"gs",
                                          "-q",
                                          "-dSAFER",
                                          "-dBATCH",
                                          "-dNOPAUSE",
                                          "-sDEVICE=tiffg4",
                                          "-r204x196",
                                          "-g1728x2200",
                                          "-dFIXEDMEDIA",
                                          "-dPDFFitPage",
                                          "-sOutputFile=" + (folder + QStringLiteral("/gs.tif")).toStdString()};
    if (fastColourReference)
        gsCommand.push_back("-dUseFastColor=true");
    gsCommand.push_back(pdf.toStdString());
    std::vector<TRun> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side + round) % 2 == 0) {
                std::string report;
                TRun run = runMeasured(captureCommand, &report);
                long long baseCpu = 0, start = 0, end = 0;
                long baseKb = 0;
                if (!run.ok ||
                    std::sscanf(report.c_str(), "%lld %ld %lld %lld", &baseCpu, &baseKb, &start, &end) != 4) {
                    std::fprintf(stderr, "the capture failed\n");
                    return false;
                }
                run.cpu -= double(baseCpu) / 1e6;
                run.wall = double(end - start) / 1e9;
                run.peakMb -= double(baseKb) / 1024.0;
                ours.push_back(run);
            } else {
                const TRun run = runMeasured(gsCommand);
                if (!run.ok) {
                    std::fprintf(stderr, "Ghostscript failed\n");
                    return false;
                }
                theirs.push_back(run);
            }
        }
    }
    const auto pick = [](const std::vector<TRun> &runs, double TRun::*field) {
        std::vector<double> values;
        for (const TRun &run : runs)
            values.push_back(run.*field);
        return median(values);
    };
    const double cCpu = pick(ours, &TRun::cpu), gCpu = pick(theirs, &TRun::cpu);
    const double cWall = pick(ours, &TRun::wall), gWall = pick(theirs, &TRun::wall);
    const double cMem = pick(ours, &TRun::peakMb), gMem = pick(theirs, &TRun::peakMb);
    std::printf("%s, %d pages, %d alternating rounds, %d cores usable, medians:\n", documentName(document), pages,
                rounds, UsableCores::Count());
    std::printf(
        "  print capture (layout, render, text, fields, fax TIFF):    CPU %6.3f s  wall %6.3f s  memory %6.1f MB\n",
        cCpu, cWall, cMem);
    std::printf("  gs -sDEVICE=tiffg4 -r204x196 -g1728x2200%s CPU %6.3f s  wall %6.3f s  memory %6.1f MB\n",
                fastColourReference ? " -dUseFastColor=true:" : ":                  ", gCpu, gWall, gMem);
    std::printf("  ratio capture / gs: CPU %.2f  wall %.2f  memory %.2f\n", cCpu / gCpu, cWall / gWall, cMem / gMem);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && std::string(argv[1]) == "--capture") {
        QCoreApplication app(argc, argv);
        return capture(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // "--documents <folder>" only writes the documents, for looking at one side alone.
    if (argc == 3 && std::string(argv[1]) == "--documents") {
        for (const TDocument document : {TDocument::Text, TDocument::Pictures})
            for (const int pages : {10, 50})
                if (!writeDocument(QStringLiteral("%1/%2-%3.pdf")
                                       .arg(QString::fromLocal8Bit(argv[2]), QLatin1String(documentName(document)))
                                       .arg(pages),
                                   pages, document))
                    return 1;
        return 0;
    }
    // "--fast-colour-reference": Ghostscript's run with the capture's colour conversion.
    const bool fastColour = argc == 2 && std::string(argv[1]) == "--fast-colour-reference";
    QTemporaryDir dir;
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::printf("memory: the peak resident memory of all processes of a side at once; for the capture, above\n"
                "what its process held when the capture began\n");
    for (const TDocument document : {TDocument::Text, TDocument::Pictures})
        if (!compare(dir.path(), self, document, 10, 7, fastColour) ||
            !compare(dir.path(), self, document, 50, 5, fastColour))
            return 1;
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("machine load average: %s", loadAverage.readAll().constData());
    return 0;
}
