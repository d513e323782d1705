/*
 * Tests a Ghostscript session that TCaptureRenderer::RenderPages can be given so that the records
 * of one run are drawn by one process that stays alive between them. Each test writes PDFs with
 * QPdfWriter into the fixture's run folder and draws them through the session, often also drawing
 * them without it as a reference. It then compares the TIFF pages libtiff reads back, or checks
 * the session's process id, its temporary folder and the files it refuses. The fixture gives each
 * test a fresh sandbox holding a run folder, where the session works, and a separate out folder
 * for the TIFFs.
 */
#include "platform/printing/GhostscriptSession.h"
#include "platform/printing/CaptureRenderer.h"
#include "platform/printing/DrawingLimits.h"

#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <csignal>
#include <vector>

#include <unistd.h>

namespace {

// Every page is read into a raster of the renderer's page size, and pagesOf and barOf both index a
// pixel as y * W + x on that grid.
constexpr int W = TCaptureRenderer::PageWidth;
constexpr int H = TCaptureRenderer::PageHeight;

// Every page of a TIFF as libtiff's RGBA reader gives it.
std::vector<std::vector<uint32_t>> pagesOf(const QString &tiffPath)
{
    // A file libtiff cannot open yields an empty list, which the tests' page-count assertions then
    // catch.
    std::vector<std::vector<uint32_t>> pages;
    TIFF *tiff = TIFFOpen(QFile::encodeName(tiffPath).constData(), "r");
    if (!tiff)
        return pages;
    // Each pass reads the current directory, which is one page, into a fresh raster with a
    // top-left origin so that row 0 is the top of the page. TIFFReadDirectory moves to the next
    // page and returns 0 after the last one. A failed read stops early and keeps only the pages
    // read so far.
    do {
        std::vector<uint32_t> raster(size_t(W) * H);
        if (TIFFReadRGBAImageOriented(tiff, W, H, raster.data(), ORIENTATION_TOPLEFT, 0) != 1)
            break;
        pages.push_back(std::move(raster));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

// A record whose every page carries a black bar at a height of its own (record * 10 + page), so
// that a page in the wrong record or place shows.
bool writeRecord(const QString &path, int record, int pages, bool landscape = false, bool photo = false)
{
    // At 300 dpi the painter works in device pixels, so record 2, page index 0 puts its bar at y =
    // 200 + 20 * 40 = 1000, 30 rows high; bars 40 rows apart never touch for different record * 10
    // + page.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    writer.setResolution(300);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int page = 0; page < pages; ++page) {
        // The writer already starts on a page, so newPage comes only before the second and later
        // pages; calling it for the first would leave a blank page.
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRect(200, 200 + (record * 10 + page) * 40, 1500, 30), Qt::black);
        painter.drawText(200, 150, QStringLiteral("Record %1 page %2 @@fn 030%1@@").arg(record).arg(page + 1));
        // The gradient gives photo records colour content in the lower half of the page, below any
        // bar these tests use.
        if (photo) {
            QLinearGradient gradient(0, 1200, 1800, 2400);
            gradient.setColorAt(0, Qt::red);
            gradient.setColorAt(1, Qt::blue);
            painter.fillRect(QRect(200, 1200, 1600, 1200), gradient);
        }
    }
    // end() finishes the PDF, and its result tells whether the file was written, which callers
    // assert on.
    return painter.end();
}

// Scans the middle column from the top and returns the first row whose green channel is under 60,
// or -1 if the column has no dark pixel.
int barOf(const std::vector<uint32_t> &page)
{
    for (int y = 0; y < H; ++y)
        if (TIFFGetG(page[size_t(y) * W + W / 2]) < 60)
            return y;
    return -1;
}

class GhostscriptSessionTest : public ::testing::Test
{
protected:
    // Declared before run and out, so the sandbox exists when their initialisers ask it for paths.
    qvtest::Sandbox sandbox;
    QString run = sandbox.path(QStringLiteral("run/"));
    QString out = sandbox.path(QStringLiteral("out/"));
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body if either folder cannot be made.
        ASSERT_TRUE(QDir().mkpath(run));
        ASSERT_TRUE(QDir().mkpath(out));
    }
};

TEST_F(GhostscriptSessionTest, RecordsOfARunGetTheirOwnPagesAsAGhostscriptEachDrawsThem)
{
    struct Record
    {
        int pages;
        bool landscape;
        bool photo;
    };
    // Neighbouring records differ in page count, orientation and content, so each record is drawn
    // right after one unlike it.
    const std::vector<Record> records = {{1, false, false}, {3, false, true}, {2, true, false}, {1, true, true}};
    // One session serves the whole loop. Each record is drawn twice: alone, with no session, which
    // is the reference, and through the session.
    TGhostscriptSession session(run, TCaptureRenderer::DrawingArguments());
    pid_t process = -1;
    for (size_t r = 0; r < records.size(); ++r) {
        const QString pdf = run + QStringLiteral("record%1.pdf").arg(r);
        ASSERT_TRUE(writeRecord(pdf, int(r), records[r].pages, records[r].landscape, records[r].photo));
        QString error;
        const QString alone = out + QStringLiteral("alone%1.tif").arg(r);
        const QString inRun = out + QStringLiteral("run%1.tif").arg(r);
        ASSERT_EQ(TCaptureRenderer::RenderPages(pdf, alone, error), records[r].pages) << error.toStdString();
        ASSERT_EQ(TCaptureRenderer::RenderPages(pdf, inRun, error, nullptr, {}, nullptr, &session), records[r].pages)
            << error.toStdString();
        // The run's one process drew it.
        if (r == 0)
            process = session.ProcessId();
        // The id is taken after the first record. Every later record must report the same id, so a
        // session that started a new Ghostscript between records fails here.
        EXPECT_GT(process, 0);
        EXPECT_EQ(session.ProcessId(), process) << "record " << r;

        const auto expected = pagesOf(alone);
        const auto got = pagesOf(inRun);
        ASSERT_EQ(got.size(), size_t(records[r].pages)) << "record " << r;
        for (size_t page = 0; page < got.size(); ++page) {
            // The RGBA rasters must match pixel for pixel, not only in page count.
            EXPECT_TRUE(got[page] == expected[page]) << "record " << r << " page " << page + 1;
            const int bar = barOf(got[page]);
            // Bar rows are compared only for portrait records; landscape ones rely on the raster
            // comparison above.
            if (!records[r].landscape) {
                EXPECT_EQ(bar, barOf(expected[page])) << "record " << r << " page " << page + 1;
            }
        }
    }
    // No drawing is left in the run's folder.
    EXPECT_EQ(QDir(run).entryList({QStringLiteral("*.pnm")}, QDir::Files).size(), 0);
}

// A damaged record goes through the session between two good ones, and then the session's process
// is killed under it.
TEST_F(GhostscriptSessionTest, ARecordThatFailsInTheRunIsDrawnAloneAndTheRunGoesOn)
{
    TGhostscriptSession session(run, TCaptureRenderer::DrawingArguments());
    const QString good = run + QStringLiteral("good.pdf");
    ASSERT_TRUE(writeRecord(good, 1, 2));
    // Keeping only the first third of a valid PDF gives a file that starts like a PDF but cannot
    // be read to its end.
    QByteArray damaged = qvtest::readFile(good);
    damaged.truncate(damaged.size() / 3);
    const QString broken = run + QStringLiteral("broken.pdf");
    ASSERT_TRUE(qvtest::writeFile(broken, damaged));
    QString error;
    ASSERT_EQ(TCaptureRenderer::RenderPages(good, out + QStringLiteral("a.tif"), error, nullptr, {}, nullptr, &session),
              2);
    // A damaged record fails as it fails on its own, with the reason.
    const int brokenPages =
        TCaptureRenderer::RenderPages(broken, out + QStringLiteral("b.tif"), error, nullptr, {}, nullptr, &session);
    QString aloneError;
    // The reference draw gets its own error string so it does not overwrite the reason the session
    // gave.
    const int alonePages = TCaptureRenderer::RenderPages(broken, out + QStringLiteral("c.tif"), aloneError);
    // Whatever drawing alone yields, a count or a failure, the session must yield the same.
    EXPECT_EQ(brokenPages, alonePages);
    // A reason is required only when drawing alone failed, since a negative count marks failure.
    if (alonePages < 0) {
        EXPECT_FALSE(error.isEmpty());
    }
    // The session must still draw a good record after the damaged one.
    EXPECT_EQ(TCaptureRenderer::RenderPages(good, out + QStringLiteral("d.tif"), error, nullptr, {}, nullptr, &session),
              2)
        << error.toStdString();
    // A run whose Ghostscript went away still draws its records.
    ASSERT_GT(session.ProcessId(), 0);
    ::kill(session.ProcessId(), SIGKILL);
    // After SIGKILL the next record must still come out with both pages, and identical to the
    // first good drawing.
    EXPECT_EQ(TCaptureRenderer::RenderPages(good, out + QStringLiteral("e.tif"), error, nullptr, {}, nullptr, &session),
              2)
        << error.toStdString();
    EXPECT_TRUE(pagesOf(out + QStringLiteral("e.tif")) == pagesOf(out + QStringLiteral("a.tif")));
    EXPECT_EQ(TCaptureRenderer::RenderPages(good, out + QStringLiteral("f.tif"), error, nullptr, {}, nullptr, &session),
              2)
        << error.toStdString();
    // After the kill, the session reports a live process id again.
    EXPECT_GT(session.ProcessId(), 0);
}

TEST_F(GhostscriptSessionTest, ARecordPastThePageLimitFailsInTheRunAndIsNotDrawnAloneAfterwards)
{
    // The limit is set to two pages for this test. The scope guard puts 0 back on every exit,
    // including an ASSERT's early return.
    TDrawingLimits::SetMaxPages(2);
    const auto restore = qScopeGuard([] { TDrawingLimits::SetMaxPages(0); });
    TGhostscriptSession session(run, TCaptureRenderer::DrawingArguments());
    const QString longRecord = run + QStringLiteral("long.pdf");
    const QString shortRecord = run + QStringLiteral("short.pdf");
    ASSERT_TRUE(writeRecord(longRecord, 0, 4));
    ASSERT_TRUE(writeRecord(shortRecord, 1, 2));
    QString error;
    // Four pages exceed the limit: the result is PastLimit with the limit's own text, and no
    // partial TIFF is left.
    EXPECT_EQ(
        TCaptureRenderer::RenderPages(longRecord, out + QStringLiteral("a.tif"), error, nullptr, {}, nullptr, &session),
        TCaptureRenderer::PastLimit);
    EXPECT_EQ(error, TDrawingLimits::PastLimitText());
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("a.tif")));
    // Drawing the same record with no session gives the same PastLimit result.
    EXPECT_EQ(TCaptureRenderer::RenderPages(longRecord, out + QStringLiteral("b.tif"), error),
              TCaptureRenderer::PastLimit);
    // The run goes on with its next record.
    EXPECT_EQ(TCaptureRenderer::RenderPages(shortRecord, out + QStringLiteral("c.tif"), error, nullptr, {}, nullptr,
                                            &session),
              2)
        << error.toStdString();
}

TEST_F(GhostscriptSessionTest, TheRunsGhostscriptHasItsTemporaryFolderInsideTheRunsFolder)
{
    const QString record = run + QStringLiteral("record.pdf");
    ASSERT_TRUE(writeRecord(record, 0, 1));
    {
        // The inner block ends the session before the final check, so that check sees the folder
        // after the session is gone.
        TGhostscriptSession session(run, TCaptureRenderer::DrawingArguments());
        QString error;
        ASSERT_EQ(
            TCaptureRenderer::RenderPages(record, out + QStringLiteral("a.tif"), error, nullptr, {}, nullptr, &session),
            1)
            << error.toStdString();
        ASSERT_GT(session.ProcessId(), 0);
        QString temporary;
        // /proc/<pid>/environ holds the process environment as NUL-separated entries; mid(7) drops
        // the seven characters of "TMPDIR=".
        for (const QByteArray &variable :
             qvtest::readFile(QStringLiteral("/proc/%1/environ").arg(session.ProcessId())).split('\0'))
            if (variable.startsWith("TMPDIR="))
                temporary = QFile::decodeName(variable.mid(7));
        // The temporary folder must be a real directory named with the ".gs-" prefix directly in
        // the run folder.
        EXPECT_TRUE(temporary.startsWith(run + QStringLiteral(".gs-"))) << temporary.toStdString();
        EXPECT_TRUE(QFileInfo(temporary).isDir()) << temporary.toStdString();
    }
    // It goes with its process.
    EXPECT_TRUE(QDir(run).entryList({QStringLiteral(".gs-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

// Files outside the run folder, in a subfolder, PostScript named .pdf, a symlink to an outside
// file and a missing file are all refused by Takes and by Draw.
TEST_F(GhostscriptSessionTest, OnlyPdfFilesOfTheRunsFolderAreDrawnInIt)
{
    TGhostscriptSession session(run, TCaptureRenderer::DrawingArguments());
    const QString inside = run + QStringLiteral("record.pdf");
    ASSERT_TRUE(writeRecord(inside, 0, 1));
    const QString outside = out + QStringLiteral("record.pdf");
    ASSERT_TRUE(QFile::copy(inside, outside));
    const QString nested = run + QStringLiteral("sub/record.pdf");
    ASSERT_TRUE(QDir().mkpath(run + QStringLiteral("sub")));
    ASSERT_TRUE(QFile::copy(inside, nested));
    // PostScript that names itself a PDF would run as a program in the shared process.
    const QString postScript = run + QStringLiteral("program.pdf");
    // The first line marks the file as PostScript, while a PDF header appears only later in a
    // comment.
    ASSERT_TRUE(qvtest::writeFile(postScript, "%!PS\n% %PDF-1.4\nshowpage\n"));
    const QString link = run + QStringLiteral("link.pdf");
    ASSERT_TRUE(QFile::link(outside, link));

    EXPECT_TRUE(session.Takes(inside));
    for (const QString &file : {outside, nested, postScript, link, run + QStringLiteral("missing.pdf")}) {
        EXPECT_FALSE(session.Takes(file)) << file.toStdString();
        QString error;
        // Each refused file must also fail Draw, with a 30-second deadline so a hang would still
        // end.
        EXPECT_FALSE(session.Draw(file, run + QStringLiteral("x.pnm"), QDeadlineTimer(30000), error));
    }
    // Its output too stays in the folder.
    QString error;
    // An output path outside the run folder is refused, and no file is created there.
    EXPECT_FALSE(session.Draw(inside, out + QStringLiteral("x.pnm"), QDeadlineTimer(30000), error));
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("x.pnm")));
}

} // namespace
