#include "commons_clients/settings/Settings.h"
#include "commons_clients/settings/SettingsStore.h"
#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "documents/capture/QuorvanePrinter.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/printing/CaptureChannel.h"
#include "platform/printing/CaptureRenderer.h"
#include "platform/printing/DrawingLimits.h"
#include "platform/settings/AtomicFile.h"
#include "platform/system/UserFolders.h"

#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QSet>

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Captured
{
    QStringList bmpList; // the pages as page files, asked for during the event
    QStringList txtList;
    QString caption;
    QStringList texts; // the page texts, read during the event (the files belong to the handler)
    bool pastDrawingLimit = false;
};

class PrinterCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        converter = std::make_unique<TCommonTIFFPrinterConverter>(QStringLiteral("QuorvaneClientPrinter"));
        spool = converter->SpoolFolder();
        QObject::connect(converter.get(), &TCommonTIFFPrinterConverter::ConvertedReady,
                         [this](const TCapturedJobPtr &captured) {
                             Captured job{{}, captured->Texts, captured->Caption, {}, captured->PastDrawingLimit};
                             for (qsizetype page = 0; page < captured->Pages.size(); ++page)
                                 job.bmpList << captured->Pages.File(page);
                             for (const QString &file : captured->Texts)
                                 job.texts << QString::fromUtf8(qvtest::readFile(file));
                             events.append(job);
                         });
    }

    TCaptureJob render(const QStringList &pages, const QString &title = QStringLiteral("Letter"))
    {
        const QString pdf = sandbox.path(title + QStringLiteral(".pdf"));
        EXPECT_TRUE(qvtest::writeTextPdf(pdf, pages));
        TCaptureJob job;
        QString error;
        EXPECT_TRUE(TCaptureRenderer::Render(pdf, spool, title, job, error)) << error.toStdString();
        return job;
    }

    bool waitForEvents(int count, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (events.size() < count && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return events.size() >= count;
    }

    qvtest::Sandbox sandbox;
    std::unique_ptr<TCommonTIFFPrinterConverter> converter;
    QString spool;
    QList<Captured> events;
};

TEST_F(PrinterCaptureTest, AnnouncedJobArrivesAsFaxPagesWithinTwoSeconds)
{
    const TCaptureJob job = render({QStringLiteral("page one @@fn 0301234@@"), QStringLiteral("page two")});
    QString error;
    ASSERT_TRUE(TCaptureRenderer::Announce(job, QString(), error)) << error.toStdString();

    ASSERT_TRUE(waitForEvents(1, 2000));
    const Captured &got = events.first();
    EXPECT_EQ(got.caption, QStringLiteral("Letter"));
    ASSERT_EQ(got.bmpList.size(), 2);
    for (const QString &page : got.bmpList) {
        const QImage image(page);
        EXPECT_EQ(image.size(), QSize(1728, 2200)) << page.toStdString();
    }
    // One text per page, each holding only its own page's text.
    ASSERT_EQ(got.txtList.size(), 2);
    EXPECT_TRUE(got.texts.at(0).contains(QStringLiteral("@@fn 0301234@@")));
    EXPECT_FALSE(got.texts.at(1).contains(QStringLiteral("@@fn")));
    EXPECT_TRUE(got.texts.at(1).contains(QStringLiteral("page two")));
    EXPECT_FALSE(QFileInfo::exists(job.tiffPath));
    EXPECT_EQ(TCaptureChannel().Peek(), QString());
}

TEST_F(PrinterCaptureTest, NormalQualityGivesHalfHeightPages)
{
    SetSendQualitaet(0);
    const TCaptureJob job = render({QStringLiteral("one")});
    ASSERT_TRUE(converter->SendTiffAndTagsToPrinterObject(job.tiffPath, job.tagsPath));
    ASSERT_EQ(events.size(), 1);
    ASSERT_EQ(events.first().bmpList.size(), 1);
    EXPECT_EQ(QImage(events.first().bmpList.first()).size(), QSize(1728, 1100));
}

TEST_F(PrinterCaptureTest, LinesAreSplitIntoJobsWithTheirTagsFiles)
{
    const TCaptureJob a = render({QStringLiteral("alpha")}, QStringLiteral("a"));
    const TCaptureJob b = render({QStringLiteral("beta")}, QStringLiteral("b"));
    ASSERT_EQ(b.tagsPath, spool + QStringLiteral("b.txt"));
    TCaptureChannel channel;
    // Second line without ";": its tags file is b.txt beside b.tif. A line of blanks is no job.
    ASSERT_TRUE(channel.Append(a.tiffPath + QLatin1Char(';') + a.tagsPath));
    ASSERT_TRUE(channel.Append(QStringLiteral("   ")));
    ASSERT_TRUE(channel.Append(b.tiffPath));
    converter->Poll();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0).caption, QStringLiteral("a"));
    EXPECT_TRUE(events.at(0).texts.value(0).contains(QStringLiteral("alpha")));
    EXPECT_EQ(events.at(1).caption, QStringLiteral("b"));
    EXPECT_TRUE(events.at(1).texts.value(0).contains(QStringLiteral("beta")));
}

TEST_F(PrinterCaptureTest, JobWithoutTagsFileHasNoTexts)
{
    const TCaptureJob job = render({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    QFile::remove(job.tagsPath);
    ASSERT_TRUE(converter->SendTiffAndTagsToPrinterObject(job.tiffPath, job.tagsPath));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().bmpList.size(), 3);
    EXPECT_TRUE(events.first().txtList.isEmpty());
}

TEST_F(PrinterCaptureTest, MissingTiffStillRaisesTheEventWithEmptyLists)
{
    TCaptureChannel().Append(spool + QStringLiteral("gone.tif;") + spool + QStringLiteral("gone.txt"));
    converter->Poll();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.first().bmpList.isEmpty());
    EXPECT_TRUE(events.first().txtList.isEmpty());
    EXPECT_EQ(events.first().caption, QStringLiteral("gone"));
}

TEST_F(PrinterCaptureTest, FilesOutsideTheSpoolFolderAreNeitherReadNorDeleted)
{
    const TCaptureJob job = render({QStringLiteral("secret")});
    const QString outside = sandbox.path(QStringLiteral("keep.tif"));
    const QString outsideTags = sandbox.path(QStringLiteral("keep.txt"));
    ASSERT_TRUE(QFile::copy(job.tiffPath, outside));
    ASSERT_TRUE(qvtest::writeFile(outsideTags, "@@fn 1@@"));
    const QString sneaky = spool + QStringLiteral("../") + QFileInfo(outside).fileName();
    QFile::link(outside, spool + QStringLiteral("link.tif"));

    const struct
    {
        QString line;
    } refused[] = {{outside + QLatin1Char(';') + outsideTags}, {sneaky}, {spool + QStringLiteral("link.tif")}};
    for (const auto &c : refused) {
        TCaptureChannel().Append(c.line);
        converter->Poll();
        EXPECT_TRUE(events.isEmpty()) << c.line.toStdString();
        EXPECT_FALSE(converter->SendTiffAndTagsToPrinterObject(c.line.section(QLatin1Char(';'), 0, 0), QString()));
    }
    EXPECT_TRUE(QFileInfo::exists(outside));

    // A job of the spool folder with a tags file from elsewhere: the pages come, the foreign file stays unread.
    ASSERT_TRUE(converter->SendTiffAndTagsToPrinterObject(job.tiffPath, outsideTags));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().bmpList.size(), 1);
    EXPECT_TRUE(events.first().txtList.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outsideTags));
}

TEST_F(PrinterCaptureTest, DayOldCleanUpTouchesOnlyTheSpoolFolder)
{
    converter->SetCleanupOdds(1);
    const QString oldInSpool = spool + QStringLiteral("old.bmp");
    const QString oldElsewhere = sandbox.path(QStringLiteral("old.bmp"));
    for (const QString &file : {oldInSpool, oldElsewhere}) {
        ASSERT_TRUE(qvtest::writeFile(file, "x"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
    }
    const TCaptureJob job = render({QStringLiteral("x")});
    ASSERT_TRUE(converter->SendTiffAndTagsToPrinterObject(job.tiffPath, job.tagsPath));
    EXPECT_FALSE(QFileInfo::exists(oldInSpool));
    EXPECT_TRUE(QFileInfo::exists(oldElsewhere));
}

TEST_F(PrinterCaptureTest, PrintFileRendersDocumentsAndRefusesTypesWithoutPrintPath)
{
    const QString pdf = sandbox.path(QStringLiteral("Offer.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one"), QStringLiteral("two")}));
    const QString png = sandbox.path(QStringLiteral("Scan.png"));
    QImage picture(400, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(png));
    const QString text = sandbox.path(QStringLiteral("Note.txt"));
    ASSERT_TRUE(qvtest::writeFile(text, "plain text @@ss@@\n"));
    const QString unknown = sandbox.path(QStringLiteral("data.xyz"));
    ASSERT_TRUE(qvtest::writeFile(unknown, "?"));

    const struct
    {
        QString file;
        int result;
        int pages;
        QString caption;
        QString pageText;
    } cases[] = {{pdf, 1, 2, QStringLiteral("Offer"), QStringLiteral("one")},
                 {png, 1, 1, QStringLiteral("Scan"), QString()},
                 {text, 1, 1, QStringLiteral("Note"), QStringLiteral("@@ss@@")},
                 {unknown, -1155, 0, QString(), QString()},
                 {sandbox.path(QStringLiteral("missing.pdf")), -1, 0, QString(), QString()}};
    for (const auto &c : cases) {
        events.clear();
        EXPECT_EQ(converter->PrintFile(c.file), c.result) << c.file.toStdString();
        if (c.result != 1)
            continue;
        ASSERT_TRUE(waitForEvents(1, 30000)) << c.file.toStdString();
        EXPECT_EQ(events.first().bmpList.size(), c.pages) << c.file.toStdString();
        EXPECT_EQ(events.first().caption, c.caption);
        EXPECT_TRUE(events.first().texts.value(0).contains(c.pageText)) << c.file.toStdString();
    }
    // Only what the client has not yet taken away stays: nothing.
    EXPECT_TRUE(QDir(spool).entryList({QStringLiteral("*.pdf"), QStringLiteral("*.tif")}, QDir::Files).isEmpty());
}

// A picture the client prints itself is laid out on the paper of the user's settings, as the
// queue lays out what other programs print: in landscape it turns as text does.
TEST_F(PrinterCaptureTest, APicturePrintedByTheClientFollowsThePageOrientationOfTheSettings)
{
    const QString png = sandbox.path(QStringLiteral("Bar.png"));
    QImage bar(1200, 300, QImage::Format_RGB32);
    bar.fill(Qt::black);
    ASSERT_TRUE(bar.save(png));
    QRect ink;
    QObject::connect(converter.get(), &TCommonTIFFPrinterConverter::ConvertedReady, [&](const TCapturedJobPtr &job) {
        ink = QRect();
        const TPageList &pages = job->Pages;
        const QImage page = pages.isEmpty() ? QImage() : QImage(pages.File(0));
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
    });
    QMap<int, QRect> inks; // by orientation setting: 1 portrait, 2 landscape
    for (const int orientation : {1, 2}) {
        SettingsWriteInteger(QStringLiteral("PrinterPageOrientation"), orientation, ssMain, false);
        events.clear();
        ASSERT_EQ(converter->PrintFile(png), 1);
        ASSERT_TRUE(waitForEvents(1, 60000));
        inks[orientation] = ink;
    }
    ASSERT_FALSE(inks[1].isEmpty() || inks[2].isEmpty());
    // Across the page in portrait; up the page, and so much narrower, in landscape.
    EXPECT_GT(inks[1].width(), 2 * inks[2].width()) << inks[1].width() << " " << inks[2].width();
}

TEST_F(PrinterCaptureTest, FailedPrintReleasesWaitersWithEmptyLists)
{
    const QString bad = sandbox.path(QStringLiteral("broken.pdf"));
    ASSERT_TRUE(qvtest::writeFile(bad, "%PDF-1.4\nnot really\n"));
    EXPECT_EQ(converter->PrintFile(bad), 1);
    ASSERT_TRUE(waitForEvents(1, 30000));
    EXPECT_TRUE(events.first().bmpList.isEmpty());
}

// A converter that goes (the end of the program) does not wait for a print that would render for
// long: its programs are killed. The document keeps Ghostscript busy without end.
TEST_F(PrinterCaptureTest, AConverterThatGoesStopsThePrintUnderWay)
{
    const QString endless = sandbox.path(QStringLiteral("Endless.ps"));
    ASSERT_TRUE(qvtest::writeFile(endless, "%!PS-Adobe-3.0\n{ } loop\n"));
    ASSERT_EQ(converter->PrintFile(endless), 1);
    ASSERT_TRUE(converter->IsPrinting());
    QThread::msleep(500); // Ghostscript has begun
    // Loosely: the render alone would last the renderer's five-minute limit.
    std::promise<void> gone;
    std::atomic<bool> late{false};
    std::thread watch([&late, going = gone.get_future()] {
        late = going.wait_for(std::chrono::seconds(60)) == std::future_status::timeout;
    });
    converter.reset();
    gone.set_value();
    watch.join();
    EXPECT_FALSE(late);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(PrinterCaptureTest, JobsLeftInTheSpoolFolderAreTakenOverAndStalePartsRemoved)
{
    // A client killed after the printer side finished a job: the pages wait in the spool folder.
    const TCaptureJob left = render({QStringLiteral("left behind"), QStringLiteral("two")}, QStringLiteral("Left"));
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-3600);
    const auto write = [&](const QString &name, const QByteArray &data, const QDateTime &time) {
        QFile file(spool + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        file.flush();
        file.setFileTime(time, QFileDevice::FileModificationTime);
    };
    // A job whose printer side died, and one being written right now.
    write(QStringLiteral("Dead.tif"), QByteArray(), longAgo);
    write(QStringLiteral("Dead.tif.part"), "II*", longAgo);
    write(QStringLiteral("Dead.txt.part"), "text", longAgo);
    write(QStringLiteral("Busy.tif"), QByteArray(), longAgo);
    write(QStringLiteral("Busy.tif.part"), "II*", QDateTime::currentDateTime());
    // The temporary folder of a Ghostscript that was killed, and of one drawing right now.
    for (const char *name : {".gs-dead/", ".gs-busy/"}) {
        ASSERT_TRUE(QDir().mkpath(spool + QLatin1String(name)));
        ASSERT_TRUE(qvtest::writeFile(spool + QLatin1String(name) + QStringLiteral("temp"), "x"));
    }
    const timespec old[2] = {{longAgo.toSecsSinceEpoch(), 0}, {longAgo.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(spool + QStringLiteral(".gs-dead")).constData(), old, 0), 0);

    EXPECT_EQ(converter->TakeOverLeftJobs(), 1);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().caption, QStringLiteral("Left"));
    EXPECT_EQ(events.first().bmpList.size(), 2);
    EXPECT_TRUE(events.first().texts.value(0).contains(QStringLiteral("left behind")));
    EXPECT_FALSE(QFileInfo::exists(left.tiffPath));
    const QStringList remaining = QDir(spool).entryList(
        {QStringLiteral("Dead*"), QStringLiteral("Busy*"), QStringLiteral("Left*.tif")}, QDir::Files, QDir::Name);
    EXPECT_EQ(remaining, (QStringList{QStringLiteral("Busy.tif"), QStringLiteral("Busy.tif.part")}));
    EXPECT_EQ(QDir(spool).entryList({QStringLiteral(".gs-*")}, QDir::Dirs | QDir::Hidden),
              QStringList{QStringLiteral(".gs-busy")});
}

TEST_F(PrinterCaptureTest, AJobNotFinishedWaitsWholeForTheNextStartWhateverItsAge)
{
    // The handler cannot put the pages anywhere (or its client is killed while it handles them):
    // the job stays in its folder with the printed pages and text.
    QMetaObject::Connection keep = QObject::connect(converter.get(), &TCommonTIFFPrinterConverter::ConvertedReady,
                                                    [](const TCapturedJobPtr &job) { job->SetKept(true); });
    const TCaptureJob job =
        render({QStringLiteral("kept @@fn 0301234@@"), QStringLiteral("two")}, QStringLiteral("Kept"));
    ASSERT_TRUE(converter->SendTiffAndTagsToPrinterObject(job.tiffPath, job.tagsPath));
    QObject::disconnect(keep);
    ASSERT_EQ(events.size(), 1);
    const QStringList folders = QDir(spool).entryList({QStringLiteral(".job-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(folders.size(), 1);
    const QString folder = spool + folders.first();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Kept.tif")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Kept.txt")));
    // Long past the time after which a folder of a job in hand counted as rubbish.
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-2);
    for (const QString &file : QDir(folder).entryList(QDir::Files)) {
        QFile f(folder + u'/' + file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(longAgo, QFileDevice::FileModificationTime);
    }
    converter->SetCleanupOdds(1);
    const TCaptureJob other = render({QStringLiteral("other")}, QStringLiteral("Other"));
    ASSERT_TRUE(converter->SendTiffAndTagsToPrinterObject(other.tiffPath, other.tagsPath));
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Kept.tif")));

    // The next start.
    events.clear();
    converter.reset();
    SetUp();
    EXPECT_EQ(converter->TakeOverLeftJobs(), 1);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().caption, QStringLiteral("Kept"));
    EXPECT_EQ(events.first().bmpList.size(), 2);
    EXPECT_TRUE(events.first().texts.value(0).contains(QStringLiteral("@@fn 0301234@@")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Kept.tif")));
    // Taken once: a second look finds nothing.
    EXPECT_EQ(converter->TakeOverLeftJobs(), 0);
}

// A job comes once, by its announcement. The sweep for jobs whose announcement got lost waits
// until one could no longer be on its way: a sweep that took a new job would leave its announcement
// to name a file that by then may be another job's, such as a same-named job's claim.
TEST_F(PrinterCaptureTest, AJobOnItsWayIsLeftToItsAnnouncementAndAClaimIsNoJob)
{
    const auto poll = [this] {
        for (int i = 0; i < TCommonTIFFPrinterConverter::SweepEveryPolls; ++i)
            converter->Poll();
    };
    const TCaptureJob coming = render({QStringLiteral("on its way @@fn 0301234@@")}, QStringLiteral("Same"));
    poll();
    EXPECT_TRUE(events.isEmpty()) << "the sweep took a job whose announcement was on its way";
    ASSERT_TRUE(QFileInfo::exists(coming.tiffPath));

    // Its announcement comes after another job of the name has claimed the name.
    ASSERT_TRUE(converter->SendTiffAndTagsToPrinterObject(coming.tiffPath, coming.tagsPath));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().bmpList.size(), 1);
    QFile claim(coming.tiffPath);
    ASSERT_TRUE(claim.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    claim.close();
    events.clear();
    ASSERT_TRUE(converter->SendTiffAndTagsToPrinterObject(coming.tiffPath, coming.tagsPath));
    for (const Captured &event : std::as_const(events))
        EXPECT_TRUE(event.bmpList.isEmpty()) << "a claim was taken as a job";
    EXPECT_TRUE(QFileInfo::exists(coming.tiffPath)) << "the other job lost its name";
    QFile::remove(coming.tiffPath);

    // One whose announcement never came is taken once it has waited long enough.
    const TCaptureJob lost = render({QStringLiteral("lost @@fn 0301234@@")}, QStringLiteral("Lost"));
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-600);
    for (const QString &file : {lost.tiffPath, lost.tagsPath}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(longAgo, QFileDevice::FileModificationTime);
    }
    events.clear();
    poll();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().caption, QStringLiteral("Lost"));
}

TEST_F(PrinterCaptureTest, TheStartLeavesAScanFilesPagesToTheFileAndTakesOverOtherUnfinishedJobs)
{
    // Killed while handling two jobs: its own print of a scan file, which the file in the scan
    // folder stands for until its job is done, and another program's print.
    QMetaObject::Connection keep = QObject::connect(converter.get(), &TCommonTIFFPrinterConverter::ConvertedReady,
                                                    [](const TCapturedJobPtr &job) { job->SetKept(true); });
    const QString scanned = sandbox.path(QStringLiteral("Scanned.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(scanned, {QStringLiteral("@@fn 0308105@@ @@ss@@ scanned")}));
    quint64 printJob = 0;
    ASSERT_EQ(converter->PrintFile(scanned, &printJob, true), 1);
    ASSERT_TRUE(waitForEvents(1, 60000));
    const TCaptureJob other = render({QStringLiteral("other")}, QStringLiteral("Other"));
    ASSERT_TRUE(converter->SendTiffAndTagsToPrinterObject(other.tiffPath, other.tagsPath));
    QObject::disconnect(keep);
    const QStringList left = QDir(spool).entryList({QStringLiteral(".job-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(left.size(), 2);
    const QString otherTiff = spool + left.at(0) + QStringLiteral("/Other.tif");
    const QString scanJob = spool + (QFileInfo::exists(otherTiff) ? left.at(1) : left.at(0));
    ASSERT_FALSE(QDir(scanJob).entryList({QStringLiteral("*.tif")}, QDir::Files).isEmpty());

    events.clear();
    converter.reset();
    SetUp();
    EXPECT_EQ(converter->TakeOverLeftJobs(), 1);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().caption, QStringLiteral("Other"));
    EXPECT_FALSE(QFileInfo::exists(scanJob));
}

// A document handed over that nobody else holds waits as a copy until its pages stand for it: the
// copy reaches the disk before the print is taken, or a power loss could leave an empty one.
TEST_F(PrinterCaptureTest, AHandedOverDocumentWaitsAsACopyOnTheDiskUntilItsPagesComeBack)
{
    const QString handed = sandbox.path(QStringLiteral("Handed.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(handed, {QStringLiteral("handed over")}));
    // What a print of the same document writes to the disk anyway (the first one settles the
    // settings it reads).
    qint64 printing = 0;
    for (int print = 1; print <= 2; ++print) {
        const qint64 flushes = AtomicFile::durableWriteCount();
        ASSERT_EQ(converter->PrintFile(handed), 1);
        printing = AtomicFile::durableWriteCount() - flushes;
        ASSERT_TRUE(waitForEvents(print, 60000));
    }

    const qint64 flushes = AtomicFile::durableWriteCount();
    ASSERT_EQ(converter->PrintFile(handed, nullptr, false, false, true), 1);
    EXPECT_GT(AtomicFile::durableWriteCount() - flushes, printing);
    ASSERT_TRUE(waitForEvents(3, 60000));
    EXPECT_EQ(events.last().bmpList.size(), 1);
}

// A page of text above a grey and coloured picture, as office documents print.
bool writePicturePdf(const QString &path, const QString &text)
{
    return qvtest::writeA4Pdf(path, [&](QPdfWriter &, QPainter &painter) {
        painter.drawText(200, 300, text);
        QImage picture(600, 400, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 255 / 600, y * 255 / 400, (x + y) % 256));
        painter.drawImage(QRect(200, 600, 1800, 1200), picture);
    });
}

// What the client's own prints hand over for the fax of one send quality and dithering kind: the
// kind of each printed page and the fax made from the pages with `faxKinds` (during the event,
// while the pages exist).
struct PrintedForFax
{
    QList<TFaxTiffReader::TRowKind> pageKinds; // None for a page not in the printer's TIFF
    QList<bool> greys;                         // without `faxKinds`: whether a page's picture holds greys
    QMap<int, QImage> faxes;                   // first fax page by dithering kind
};

bool holdsGreys(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (const int g = qGray(rgb.pixel(x, y)); g != 0 && g != 255)
                return true;
    return false;
}

PrintedForFax printForFax(const QString &document, int quality, int dithering, const QList<int> &faxKinds,
                          const QString &work)
{
    TCommonTIFFPrinterConverter converter(QStringLiteral("QuorvaneClientPrinter"));
    converter.SetSendQualitySource([quality] { return quality; });
    converter.SetDitheringSource([dithering] { return dithering; });
    PrintedForFax printed;
    bool done = false;
    QObject::connect(&converter, &TCommonTIFFPrinterConverter::ConvertedReady, [&](const TCapturedJobPtr &job) {
        const TPageList &pages = job->Pages;
        for (qsizetype page = 0; page < pages.size(); ++page) {
            TPageList::TTiffPage inTiff;
            printed.pageKinds << (pages.InTiff(page, inTiff) ? inTiff.kind : TFaxTiffReader::TRowKind::None);
            if (faxKinds.isEmpty())
                printed.greys << holdsGreys(QImage(pages.File(page)));
        }
        for (const int kind : faxKinds) {
            const QString fax = work + QStringLiteral("/fax-%1.tif").arg(kind);
            TTIFFConversion::ConvertFaxBMPToTIFF(pages, fax, kind, TTIFFConversion::FaxResYFine,
                                                 TTIFFConversion::FaxResX);
            printed.faxes[kind] = TTIFFConversion::GetFaxTIFFAsBitmap(fax, 1).convertToFormat(QImage::Format_Mono);
        }
        done = true;
    });
    EXPECT_EQ(converter.PrintFile(document), 1);
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(done);
    return printed;
}

TEST(PrintedFaxPagesTest, AFineFaxIsDitheredAsItIsDrawnAndComesOutAsFromTheGreyPage)
{
    // The client's own prints know how their fax is made: for a fine fax dithered by a kind that
    // keeps black and white (1, 3 to 7) each grey page is dithered as soon as Ghostscript has
    // drawn it and the printer's page is that bitmap. The fax must be the one the grey page gives
    // (dithered when the fax is written).
    qvtest::Sandbox sandbox;
    const QString pdf = sandbox.path(QStringLiteral("Offer.pdf"));
    ASSERT_TRUE(writePicturePdf(pdf, QStringLiteral("Offer with a picture")));
    const QList<int> kinds = {1, 3, 4, 5, 6, 7};
    // Kind 2 draws random thresholds: its pages stay grey.
    const PrintedForFax grey = printForFax(pdf, 1, 2, kinds, sandbox.root());
    ASSERT_EQ(grey.pageKinds, QList<TFaxTiffReader::TRowKind>{TFaxTiffReader::TRowKind::Grey});
    for (const int kind : kinds) {
        const PrintedForFax dithered = printForFax(pdf, 1, kind, {kind}, sandbox.root());
        EXPECT_EQ(dithered.pageKinds, QList<TFaxTiffReader::TRowKind>{TFaxTiffReader::TRowKind::Bitmap})
            << "kind " << kind;
        ASSERT_FALSE(dithered.faxes.value(kind).isNull()) << "kind " << kind;
        EXPECT_EQ(dithered.faxes.value(kind), grey.faxes.value(kind)) << "kind " << kind;
    }
}

TEST(PrintedFaxPagesTest, PagesStayGreyWhereTheFaxIsMadeOtherwise)
{
    // A page is dithered as it is drawn only where nothing changes it before the fax is written:
    // not for a normal fax (scaled first), not for kind 0 or the random kinds, not when the
    // document's text puts a watermark on it (in any of the command's names). Elsewhere the page
    // reaches the fax with its greys.
    qvtest::Sandbox sandbox;
    const QString mark = sandbox.path(QStringLiteral("mark.bmp"));
    QImage markPicture(50, 50, QImage::Format_RGB888);
    markPicture.fill(Qt::gray);
    ASSERT_TRUE(markPicture.save(mark, "BMP"));
    const auto document = [&](const QString &name, const QString &text) {
        const QString pdf = sandbox.path(name + QStringLiteral(".pdf"));
        EXPECT_TRUE(writePicturePdf(pdf, text));
        return pdf;
    };
    const QString plain = document(QStringLiteral("plain"), QStringLiteral("@@fn 0301234@@ no mark"));
    const QString marked = document(QStringLiteral("marked"), QStringLiteral("@@wf %1@@").arg(mark));
    const QString markedGerman =
        document(QStringLiteral("german"), QStringLiteral("@@WasserzeichenDatei %1@@").arg(mark));
    using TRowKind = TFaxTiffReader::TRowKind;
    const struct
    {
        QString pdf;
        int quality;
        int dithering;
        bool ditheredAsDrawn;
    } cases[] = {{plain, 1, 5, true},  {plain, 0, 5, false},  {plain, 1, 0, false},
                 {plain, 1, 8, false}, {marked, 1, 5, false}, {markedGerman, 1, 5, false}};
    for (const auto &c : cases) {
        const PrintedForFax printed = printForFax(c.pdf, c.quality, c.dithering, {}, sandbox.root());
        const std::string what = QFileInfo(c.pdf).fileName().toStdString() + ", quality " + std::to_string(c.quality) +
                                 ", kind " + std::to_string(c.dithering);
        // A normal fax's pages are scaled into page files.
        if (c.quality == 1) {
            EXPECT_EQ(printed.pageKinds, QList<TRowKind>{c.ditheredAsDrawn ? TRowKind::Bitmap : TRowKind::Grey})
                << what;
        }
        EXPECT_EQ(printed.greys, QList<bool>{!c.ditheredAsDrawn}) << what;
    }
}

TEST(QuorvanePrinterTest, PortDecidesWhetherTheCaptureConverterExists)
{
    qvtest::Sandbox sandbox;
    const struct
    {
        QString port;
        TPrinterKind kind;
    } cases[] = {{QStringLiteral("quorvaneclientprinter:/"), pkCommonTIFFPrinter},
                 {QStringLiteral("QuorvaneClientPrinter:/job"), pkCommonTIFFPrinter},
                 {QStringLiteral("LPT1:"), pkUnknown},
                 {QString(), pkUnknown}};
    for (const auto &c : cases) {
        TQuorvanePrinter printer;
        QString asked;
        printer.SetPortLookup([&](const QString &name) {
            asked = name;
            return c.port;
        });
        SetPrinterType(-1);
        TErrorObject error;
        EXPECT_EQ(printer.PrinterInit(error), c.kind == pkCommonTIFFPrinter) << c.port.toStdString();
        EXPECT_EQ(printer.PrinterType(), c.kind);
        EXPECT_EQ(GetPrinterType(), int(c.kind));
        EXPECT_EQ(asked, QStringLiteral("QuorvaneClientPrinter"));
        EXPECT_EQ(printer.PrintFile(sandbox.path(QStringLiteral("x.pdf"))) == 0, c.kind == pkUnknown);
    }
}

TEST(QuorvanePrinterTest, APrintUnderWayKeepsItsConverterAcrossInitAndIsReleasedWhenItGoes)
{
    qvtest::Sandbox sandbox;
    TQuorvanePrinter printer;
    QString port = TQuorvanePrinter::DirectPort;
    printer.SetPortLookup([&](const QString &) { return port; });
    QList<quint64> arrived;
    QObject::connect(&printer, &TQuorvanePrinter::ConvertedReady,
                     [&](const TCapturedJobPtr &job) { arrived << job->PrintJob; });
    TErrorObject error;
    ASSERT_TRUE(printer.PrinterInit(error));
    const QString pdf = sandbox.path(QStringLiteral("Long.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one"), QStringLiteral("two")}));
    const auto wait = [&](qsizetype count) {
        QElapsedTimer timer;
        timer.start();
        while (arrived.size() < count && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // Saving the settings initialises the printer again: the print comes back all the same.
    quint64 first = 0;
    ASSERT_EQ(printer.PrintFile(pdf, &first), 1);
    TCommonTIFFPrinterConverter *converter = printer.Converter();
    ASSERT_TRUE(printer.PrinterInit(error));
    EXPECT_EQ(printer.Converter(), converter);
    wait(1);
    EXPECT_EQ(arrived, QList<quint64>{first});
    // Another printer: the prints of the old one end at once, with empty lists.
    quint64 second = 0;
    ASSERT_EQ(printer.PrintFile(pdf, &second), 1);
    port = QStringLiteral("LPT1:");
    printer.PrinterInit(error);
    EXPECT_EQ(arrived, (QList<quint64>{first, second}));
}

TEST(QuorvanePrinterTest, ConfiguredPrinterNameIsLookedUpAndDeInitDropsTheConverter)
{
    qvtest::Sandbox sandbox;
    SetFaxprinter(QStringLiteral("Office Fax"));
    TQuorvanePrinter printer;
    QString asked;
    printer.SetPortLookup([&](const QString &name) {
        asked = name;
        return TQuorvanePrinter::DirectPort;
    });
    TErrorObject error;
    EXPECT_FALSE(printer.PrinterDeInit(error));
    ASSERT_TRUE(printer.PrinterInit(error));
    EXPECT_EQ(asked, QStringLiteral("Office Fax"));
    EXPECT_EQ(printer.PrinterName(), QStringLiteral("Office Fax"));
    EXPECT_TRUE(printer.PrinterDeInit(error));
    EXPECT_EQ(printer.PrinterType(), pkUnknown);
    EXPECT_EQ(printer.PrintFile(sandbox.path(QStringLiteral("x.pdf"))), 0);
    EXPECT_FALSE(printer.SendTiffAndTagsToPrinterObject(QStringLiteral("/x.tif"), QString()));
}

TEST(QuorvanePrinterTest, ASpoolFolderSomeoneElseHoldsIsNamedAndNotReplaced)
{
    qvtest::Sandbox sandbox;
    // The capture folder exists but others may enter it, as when someone else made it first.
    const QString taken = sandbox.path(QStringLiteral("capture"));
    ASSERT_TRUE(QFile::setPermissions(taken, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                 QFileDevice::ExeOther));
    TQuorvanePrinter printer;
    printer.SetPortLookup([](const QString &) { return TQuorvanePrinter::DirectPort; });
    TErrorObject error;
    EXPECT_FALSE(printer.PrinterInit(error));
    EXPECT_EQ(printer.PrinterType(), pkUnknown);
    EXPECT_TRUE(error.FErrorMessage.contains(taken)) << error.FErrorMessage.toStdString();
    EXPECT_FALSE(QFileInfo::exists(taken + QStringLiteral("/Printer")));
}

TEST(QuorvanePrinterTest, BackgroundInitDoesNotWaitForTheLookupAndAnEarlyUseCompletesIt)
{
    // The lookup runs another program; the caller's thread goes on meanwhile. Whatever needs the
    // printer before the lookup has answered waits for it, and the outcome arrives exactly once.
    qvtest::Sandbox sandbox;
    for (const bool earlyUse : {false, true}) {
        TQuorvanePrinter printer;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<QThread *> lookupThread{nullptr};
        printer.SetPortLookup([&](const QString &) {
            lookupThread = QThread::currentThread();
            released.wait();
            return TQuorvanePrinter::DirectPort;
        });
        int outcomes = 0;
        bool outcome = false;
        QObject::connect(&printer, &TQuorvanePrinter::PrinterInitDone, &printer,
                         [&](bool ok, const TErrorObject &error) {
                             ++outcomes;
                             outcome = ok && error.FErrorMessage.isEmpty();
                         });
        printer.PrinterInitInBackground();
        QCoreApplication::processEvents();
        EXPECT_EQ(outcomes, 0) << "the lookup has not answered yet";
        release.set_value();
        if (earlyUse) {
            EXPECT_EQ(printer.PrinterType(), pkCommonTIFFPrinter);
            EXPECT_EQ(outcomes, 1);
        } else {
            QElapsedTimer timer;
            timer.start();
            while (outcomes == 0 && timer.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QCoreApplication::processEvents(); // a late notice of the ended lookup changes nothing
        EXPECT_EQ(outcomes, 1);
        EXPECT_TRUE(outcome);
        EXPECT_NE(lookupThread.load(), QThread::currentThread());
        EXPECT_EQ(printer.PrinterType(), pkCommonTIFFPrinter);
    }
}

} // namespace

namespace {

// The Ghostscript processes this test program runs.
QList<int> ghostscriptChildren()
{
    QList<int> children;
    const QString self = QString::number(::getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray stat = qvtest::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // pid (comm) state ppid ...
        const qsizetype close = stat.lastIndexOf(')');
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (stat.contains("(gs)") && rest.size() > 1 && rest[1] == self.toLatin1())
            children << pid.toInt();
    }
    return children;
}

} // namespace

TEST_F(PrinterCaptureTest, RecordsOfARunKeepTheirOwnPagesAndShareOneGhostscript)
{
    const QString run = sandbox.path(QStringLiteral("run/"));
    ASSERT_TRUE(QDir().mkpath(run));
    const QList<int> pageCounts = {1, 2, 1};
    QList<int> processes;
    for (qsizetype r = 0; r < pageCounts.size(); ++r) {
        QStringList pages;
        for (int page = 0; page < pageCounts[r]; ++page)
            pages << QStringLiteral("record %1 page %2 @@fn 030%1@@").arg(r).arg(page + 1);
        const QString pdf = run + QStringLiteral("record%1.pdf").arg(r);
        ASSERT_TRUE(qvtest::writeTextPdf(pdf, pages));
        events.clear();
        ASSERT_EQ(converter->PrintFile(pdf, nullptr, false, true), 1);
        ASSERT_TRUE(waitForEvents(1, 60000));
        const Captured &job = events.first();
        ASSERT_EQ(job.bmpList.size(), pageCounts[r]) << "record " << r;
        ASSERT_EQ(job.texts.size(), pageCounts[r]);
        for (int page = 0; page < pageCounts[r]; ++page)
            EXPECT_TRUE(job.texts[page].contains(QStringLiteral("record %1 page %2").arg(r).arg(page + 1)))
                << job.texts[page].toStdString();
        processes << ghostscriptChildren();
    }
    // The run's one Ghostscript drew every record and waits for the next.
    ASSERT_EQ(processes.size(), pageCounts.size()) << processes.size();
    EXPECT_EQ(processes.first(), processes.last());
    // It goes with the converter.
    converter.reset();
    EXPECT_TRUE(ghostscriptChildren().isEmpty());
}

namespace {

TEST_F(PrinterCaptureTest, TwoRunsAtOnceEachKeepTheirGhostscript)
{
    const QStringList runs = {sandbox.path(QStringLiteral("runA/")), sandbox.path(QStringLiteral("runB/"))};
    for (const QString &run : runs)
        ASSERT_TRUE(QDir().mkpath(run));
    constexpr int Records = 3;
    QSet<int> processes;
    // Their records come in turn, as two runs at once hand them in.
    for (int r = 0; r < Records; ++r) {
        for (qsizetype run = 0; run < runs.size(); ++run) {
            const QString pdf = runs[run] + QStringLiteral("record%1.pdf").arg(r);
            ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("run %1 record %2 @@fn 030%2@@").arg(run).arg(r)}));
            events.clear();
            ASSERT_EQ(converter->PrintFile(pdf, nullptr, false, true), 1);
            ASSERT_TRUE(waitForEvents(1, 60000));
            ASSERT_EQ(events.first().bmpList.size(), 1);
            EXPECT_TRUE(events.first().texts.first().contains(QStringLiteral("run %1 record %2").arg(run).arg(r)));
            const QList<int> now = ghostscriptChildren();
            processes.unite(QSet<int>(now.cbegin(), now.cend()));
        }
        // Both runs' Ghostscripts wait for their next records.
        EXPECT_EQ(ghostscriptChildren().size(), 2) << "round " << r;
    }
    EXPECT_EQ(processes.size(), 2);
    converter.reset();
    EXPECT_TRUE(ghostscriptChildren().isEmpty());
}

TEST_F(PrinterCaptureTest, APrintPastThePageLimitComesBackWithoutPagesAndSaysWhy)
{
    TDrawingLimits::SetMaxPages(2);
    const auto restore = qScopeGuard([] { TDrawingLimits::SetMaxPages(0); });
    const QString run = sandbox.path(QStringLiteral("run/"));
    ASSERT_TRUE(QDir().mkpath(run));
    const QStringList pages = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    // A print, and a record of a mass-fax run, whose Ghostscript has the same limit.
    for (const bool runRecord : {false, true}) {
        const QString pdf = (runRecord ? run : sandbox.path(QString())) + QStringLiteral("long%1.pdf").arg(runRecord);
        ASSERT_TRUE(qvtest::writeTextPdf(pdf, pages));
        events.clear();
        ASSERT_EQ(converter->PrintFile(pdf, nullptr, false, runRecord), 1);
        ASSERT_TRUE(waitForEvents(1, 60000));
        EXPECT_TRUE(events.first().bmpList.isEmpty()) << runRecord;
        EXPECT_TRUE(events.first().pastDrawingLimit) << runRecord;
    }
}

} // namespace
