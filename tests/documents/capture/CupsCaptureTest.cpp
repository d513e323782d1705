#include "documents/capture/CommonTIFFPrinterConverter.h"
#include "platform/printing/PrintQueue.h"
#include "platform/system/ProcessRunner.h"

#include "tests/common/PrivateCups.h"
#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// The fax printer's queue in a private CUPS scheduler (root only, as in CI; skipped elsewhere).
class CupsCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = cups.Start();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }

    qvtest::Sandbox sandbox;
    qvtest::PrivateCups cups{sandbox};
};

TEST_F(CupsCaptureTest, PrintedJobReachesTheClientAndTheQueueGoesAgain)
{
    TCommonTIFFPrinterConverter client(QStringLiteral("QuorvaneClientPrinter"));
    QStringList pages;
    QString caption;
    bool arrived = false;
    QObject::connect(&client, &TCommonTIFFPrinterConverter::ConvertedReady,
                     [&](const QStringList &bmp, const QStringList &, const QString &title) {
                         pages = bmp;
                         caption = title;
                         arrived = true;
                     });
    QString error;
    // No program to copy: the test's backend is already in the scheduler's folder.
    ASSERT_TRUE(TPrintQueue::Install(QStringLiteral("QuorvaneClientPrinter"), QString(), error)) << error.toStdString();
    const TProcessResult device = TProcessRunner::Run(
        QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("QuorvaneClientPrinter")}, 10000);
    EXPECT_TRUE(device.standardOutput.contains("quorvaneclientprinter:/")) << device.standardOutput.constData();

    const QString pdf = sandbox.path(QStringLiteral("Quote.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one"), QStringLiteral("two")}));
    const TProcessResult lp = TProcessRunner::Run(
        QStringLiteral("lp"), {QStringLiteral("-d"), QStringLiteral("QuorvaneClientPrinter"), pdf}, 30000);
    ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
    QElapsedTimer timer;
    timer.start();
    while (!arrived && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(arrived) << cups.ErrorLog().constData();
    EXPECT_EQ(pages.size(), 2);
    EXPECT_EQ(caption, QStringLiteral("Quote"));

    ASSERT_TRUE(TPrintQueue::Remove(QStringLiteral("QuorvaneClientPrinter"), error)) << error.toStdString();
    const TProcessResult gone = TProcessRunner::Run(
        QStringLiteral("lpstat"), {QStringLiteral("-v"), QStringLiteral("QuorvaneClientPrinter")}, 10000);
    EXPECT_FALSE(gone.ok());
}

} // namespace
