#include "commons_clients/settings/Settings.h"
#include "documents/capture/QuorvanePrinter.h"
#include "documents/imaging/TIFFConversion.h"
#include "platform/printing/PrintQueue.h"
#include "platform/system/ProcessRunner.h"

#include "tests/common/PrivateCups.h"
#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <iterator>
#include <pwd.h>

namespace {

const QString Queue = QStringLiteral("QuorvaneClientPrinter");

// A user's running client as the printer side sees it: the user's capture block, held open by a
// process of that user, and the job lines that arrive in it.
class Listener
{
public:
    explicit Listener(const QString &user)
    {
        // setpriv becomes the listener itself, so that ending it ends the listener.
        const passwd *account = getpwnam(user.toLocal8Bit().constData());
        m_process.start(QStringLiteral("setpriv"),
                        {QStringLiteral("--reuid=%1").arg(account->pw_uid),
                         QStringLiteral("--regid=%1").arg(account->pw_gid), QStringLiteral("--init-groups"),
                         QStringLiteral("--"), qvtest::binaryPath(QStringLiteral("bin/qv_capture_listener")),
                         QStringLiteral("180")});
    }
    // Ended, not killed: a killed listener would leave its user's capture block behind.
    ~Listener()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool WaitUntilReady() { return WaitForLines(1) && m_lines.takeFirst() == QLatin1String("ready"); }
    // Job lines ("tiff;tags") that arrived so far, waiting up to `ms` until there are `count`.
    bool WaitForLines(int count, int ms = 60000)
    {
        const QDeadlineTimer deadline(ms);
        while (m_lines.size() < count && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 500)));
            while (m_process.canReadLine())
                m_lines << QString::fromLocal8Bit(m_process.readLine()).trimmed();
        }
        return m_lines.size() >= count;
    }
    QStringList Lines() const { return m_lines; }
    QByteArray Errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QStringList m_lines;
};

// An ordinary account with a home of its own, made for one test and removed with what it had.
class TemporaryUser
{
public:
    TemporaryUser()
        : m_name(QStringLiteral("qvtmp%1").arg(QCoreApplication::applicationPid())),
          m_home(QStringLiteral("/tmp/%1-home").arg(m_name))
    {
        m_made = TProcessRunner::Run(QStringLiteral("useradd"),
                                     {QStringLiteral("--create-home"), QStringLiteral("--home-dir"), m_home,
                                      QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                                      QStringLiteral("--user-group"), m_name},
                                     30000)
                     .ok();
        const passwd *account = m_made ? getpwnam(m_name.toLocal8Bit().constData()) : nullptr;
        m_uid = account ? account->pw_uid : 0;
    }
    ~TemporaryUser()
    {
        if (!m_made)
            return;
        TProcessRunner::Run(QStringLiteral("userdel"), {QStringLiteral("--remove"), m_name}, 30000);
        // Its folders in /tmp, the one someone else took among them.
        for (const QFileInfo &entry :
             QDir(QStringLiteral("/tmp"))
                 .entryInfoList({QStringLiteral("quorvane-%1").arg(m_uid), QStringLiteral("quorvane-%1-*").arg(m_uid)},
                                QDir::AllEntries | QDir::Hidden | QDir::System))
            QDir(entry.absoluteFilePath()).removeRecursively();
        QDir(m_home).removeRecursively();
    }
    bool Made() const { return m_made && m_uid != 0; }
    QString Name() const { return m_name; }
    uid_t Uid() const { return m_uid; }

private:
    QString m_name;
    QString m_home;
    bool m_made = false;
    uid_t m_uid = 0;
};

// The fax printer's queue in a private CUPS scheduler, printed to by two ordinary users (the stock
// accounts nobody and daemon, so that the machine stays as it is). Root only, as in CI.
class CupsCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = cups.Start();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        if (!getpwnam("nobody") || !getpwnam("daemon"))
            GTEST_SKIP() << "needs the users nobody and daemon";
        QString error;
        // No program to copy: the test's backend is already in the scheduler's folder.
        ASSERT_TRUE(TPrintQueue::Install(Queue, QString(), TPrintQueue::PpdFileFor(qvtest::binaryPath("bin")), error))
            << error.toStdString();
    }

    // `lp` as `user`, without a terminal to ask a password on.
    static TProcessResult lpAs(const QString &user, const QStringList &arguments)
    {
        return TProcessRunner::Run(QStringLiteral("setsid"),
                                   QStringList{QStringLiteral("-w"), QStringLiteral("runuser"), QStringLiteral("-u"),
                                               user, QStringLiteral("--"), QStringLiteral("lp"), QStringLiteral("-d"),
                                               Queue} +
                                       arguments,
                                   30000);
    }

    // The pages of a job line, whose files then go as the client would take them.
    static int takePages(const QString &jobLine)
    {
        const QString tiff = jobLine.section(';', 0, 0);
        const int pages = TTIFFConversion::GetTIFFPageCount(tiff);
        QFile::remove(tiff);
        QFile::remove(jobLine.section(';', 1));
        return pages;
    }
    // The job lines of the document printed under `title` (a number added when the name was taken).
    static QStringList linesOf(const QStringList &lines, const QString &title)
    {
        return lines.filter(QRegularExpression(QStringLiteral("/%1(_[0-9]+)?\\.tif(;|$)").arg(title)));
    }

    qvtest::Sandbox sandbox;
    qvtest::PrivateCups cups{sandbox};
    const QString userA = QStringLiteral("nobody");
    const QString userB = QStringLiteral("daemon");
};

// One test: every user's capture block is one per machine, so two tests listening as the same
// user at once would take each other's jobs.
TEST_F(CupsCaptureTest, OnlyTheUserWhoPrintedGetsThePagesOfWhatHePrinted)
{
    const QString pdf = sandbox.path(QStringLiteral("Quote.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one"), QStringLiteral("two")}));
    Listener clientA(userA), clientB(userB);
    ASSERT_TRUE(clientA.WaitUntilReady()) << clientA.Errors().constData();
    ASSERT_TRUE(clientB.WaitUntilReady()) << clientB.Errors().constData();

    // The queue makes A prove who it is: a job in B's name is not even taken.
    EXPECT_FALSE(lpAs(userA, {QStringLiteral("-U"), userB, pdf}).ok());
    // A queue made without that policy takes it, and the backend refuses it.
    const TProcessResult open =
        TProcessRunner::Run(QStringLiteral("lpadmin"),
                            {QStringLiteral("-p"), Queue, QStringLiteral("-o"), "printer-op-policy=default"}, 30000);
    ASSERT_TRUE(open.ok()) << open.standardError.constData();
    ASSERT_TRUE(lpAs(userA, {QStringLiteral("-U"), userB, QStringLiteral("-t"), QStringLiteral("Forged"), pdf}).ok());
    const QDeadlineTimer refused(60000);
    while (!cups.ErrorLog().contains("printer-op-policy=authenticated") && !refused.hasExpired())
        QThread::msleep(200);
    EXPECT_TRUE(cups.ErrorLog().contains("printer-op-policy=authenticated")) << cups.ErrorLog().constData();
    EXPECT_FALSE(clientB.WaitForLines(1, 3000)) << clientB.Lines().join('\n').toStdString();
    // Refused for good: the scheduler does not keep the job to run it again.
    QByteArray pending;
    const QDeadlineTimer dropped(30000);
    for (;;) {
        pending =
            TProcessRunner::Run(QStringLiteral("lpstat"),
                                {QStringLiteral("-W"), QStringLiteral("not-completed"), QStringLiteral("-o")}, 30000)
                .standardOutput.trimmed();
        if (pending.isEmpty() || dropped.hasExpired())
            break;
        QThread::msleep(500);
    }
    EXPECT_TRUE(pending.isEmpty()) << pending.constData();

    QString error;
    ASSERT_TRUE(TPrintQueue::Install(Queue, QString(), TPrintQueue::PpdFileFor(qvtest::binaryPath("bin")), error))
        << error.toStdString();
    const TProcessResult own = lpAs(userA, {pdf});
    ASSERT_TRUE(own.ok()) << own.standardError.constData();
    ASSERT_TRUE(clientA.WaitForLines(1)) << cups.ErrorLog().constData();
    const QString line = clientA.Lines().first();
    EXPECT_EQ(linesOf({line}, QStringLiteral("Quote")).size(), 1) << line.toStdString();
    EXPECT_EQ(QFileInfo(line.section(';', 0, 0)).ownerId(), getpwnam("nobody")->pw_uid);
    EXPECT_EQ(takePages(line), 2);
    EXPECT_TRUE(clientB.Lines().isEmpty()) << clientB.Lines().join('\n').toStdString();

    // What the queue takes besides PDF reaches the client as fax pages too.
    const QString text = sandbox.path(QStringLiteral("Notes.txt"));
    ASSERT_TRUE(qvtest::writeFile(text, "first page\n\fsecond page\n"));
    const QString picture = sandbox.path(QStringLiteral("Photo.jpg"));
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(picture, "JPG"));
    const QString postScript = sandbox.path(QStringLiteral("Drawing.ps"));
    ASSERT_TRUE(qvtest::writeFile(postScript,
                                  "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                                  "72 700 moveto (One) show showpage\n72 700 moveto (Two) show showpage\n"));
    const QString offer = sandbox.path(QStringLiteral("Offer.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(offer, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    const struct
    {
        QString file;
        QString title;
        int pages;
    } cases[] = {{text, QStringLiteral("Notes"), 2},
                 {picture, QStringLiteral("Photo"), 1},
                 {postScript, QStringLiteral("Drawing"), 2},
                 {offer, QStringLiteral("Offer"), 3}};

    for (const auto &c : cases) {
        const TProcessResult lp = lpAs(userA, {c.file});
        ASSERT_TRUE(lp.ok()) << c.file.toStdString() << lp.standardError.constData();
    }
    ASSERT_TRUE(clientA.WaitForLines(int(std::size(cases)) + 1, 120000))
        << clientA.Lines().join('\n').toStdString() << cups.ErrorLog().constData();
    for (const auto &c : cases) {
        const QStringList lines = linesOf(clientA.Lines(), c.title);
        ASSERT_EQ(lines.size(), 1) << c.title.toStdString() << clientA.Lines().join('\n').toStdString();
        EXPECT_EQ(takePages(lines.first()), c.pages) << c.title.toStdString();
    }

    ASSERT_TRUE(TPrintQueue::Remove(Queue, QString(), error)) << error.toStdString();
    EXPECT_TRUE(TPrintQueue::QueueMissing(Queue));
}

// Another user made the victim's folder in /tmp before the victim's first start, with what the
// program keeps there: the victim's prints still reach the victim's client, through a folder of
// the victim's own, and nothing goes into or comes from the one the other user made.
TEST_F(CupsCaptureTest, AFolderAnotherUserMadeUnderTheVictimsNameStopsNoPrint)
{
    TemporaryUser victim;
    if (!victim.Made())
        GTEST_SKIP() << "needs useradd to make a user with a home";
    const passwd *other = getpwnam("nobody");
    const QString squat = QStringLiteral("/tmp/quorvane-%1").arg(victim.Uid());
    for (const char *folder : {"/Brimo", "/Printer"})
        ASSERT_TRUE(QDir().mkpath(squat + QString::fromLatin1(folder)));
    ASSERT_TRUE(qvtest::writeFile(squat + QStringLiteral("/capture.key"), QByteArray(32, '0')));
    for (const char *entry : {"", "/Brimo", "/Printer", "/capture.key"}) {
        const QByteArray path = QFile::encodeName(squat + QString::fromLatin1(entry));
        ASSERT_EQ(::chown(path.constData(), other->pw_uid, other->pw_gid), 0);
        ::chmod(path.constData(), 0777);
    }

    const QString pdf = sandbox.path(QStringLiteral("Letter.pdf"));
    ASSERT_TRUE(qvtest::writeTextPdf(pdf, {QStringLiteral("one")}));
    ::chmod(QFile::encodeName(pdf).constData(), 0644);
    Listener client(victim.Name());
    ASSERT_TRUE(client.WaitUntilReady()) << client.Errors().constData();
    const TProcessResult lp = lpAs(victim.Name(), {pdf});
    ASSERT_TRUE(lp.ok()) << lp.standardError.constData();
    ASSERT_TRUE(client.WaitForLines(1)) << cups.ErrorLog().constData() << client.Errors().constData();
    const QString line = client.Lines().first();
    EXPECT_TRUE(line.startsWith(squat + QStringLiteral("-"))) << line.toStdString();
    EXPECT_EQ(QFileInfo(line.section(';', 0, 0)).ownerId(), victim.Uid());
    EXPECT_EQ(takePages(line), 1);
    EXPECT_TRUE(QDir(squat + QStringLiteral("/Printer")).isEmpty());
    EXPECT_EQ(qvtest::readFile(squat + QStringLiteral("/capture.key")), QByteArray(32, '0'));

    // Nothing of the program stays in the scheduler's folders once the queue is removed: not the
    // runtime folder Qt makes for root, not the printer description.
    QString error;
    ASSERT_TRUE(TPrintQueue::Remove(Queue, QString(), error)) << error.toStdString();
    for (const QString &folder : cups.Folders())
        for (const QFileInfo &entry :
             QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[cd][0-9]+(-[0-9]+)?$")).match(entry.fileName()).hasMatch())
                << entry.absoluteFilePath().toStdString();
}

// The backend program the installer switch copied into CUPS's folder goes with the queue; the one
// the installed package put there is the package's own and stays.
TEST_F(CupsCaptureTest, RemovingTheQueueTakesOnlyTheBackendCopyItMade)
{
    const QString target = TPrintQueue::BackendFolder + QStringLiteral("quorvaneclientprinter");
    if (QFileInfo::exists(target) || !QFileInfo(TPrintQueue::BackendFolder).isDir())
        GTEST_SKIP() << "CUPS's backend folder is not ours to change here";
    const QString built = qvtest::binaryPath(QStringLiteral("bin/quorvaneclientprinter"));
    const QString ppd = TPrintQueue::PpdFileFor(qvtest::binaryPath("bin"));
    QString error;
    ASSERT_TRUE(TPrintQueue::Install(Queue, built, ppd, error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target));
    ASSERT_TRUE(TPrintQueue::Remove(Queue, built, error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));

    // Installed by the package: the program's own backend is the one in CUPS's folder.
    ASSERT_TRUE(QFile::copy(built, target));
    ASSERT_TRUE(TPrintQueue::Install(Queue, target, ppd, error)) << error.toStdString();
    ASSERT_TRUE(TPrintQueue::Remove(Queue, target, error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target));
    QFile::remove(target);
}

TEST_F(CupsCaptureTest, TheQueueIsNotOfferedToTheNetwork)
{
    const TProcessResult options =
        TProcessRunner::Run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), Queue}, 30000);
    ASSERT_TRUE(options.ok()) << options.standardError.constData();
    EXPECT_TRUE(options.standardOutput.contains("printer-is-shared=false")) << options.standardOutput.constData();
}

TEST_F(CupsCaptureTest, AQueueTheSchedulerDoesNotKnowIsAPrinterNotFound)
{
    EXPECT_EQ(TQuorvanePrinter::GetPrinterPort(Queue), TPrintQueue::DeviceUri);
    EXPECT_EQ(TQuorvanePrinter::GetPrinterPort(QStringLiteral("Office Fax")), QString());
    SetFaxprinter(QStringLiteral("Office Fax"));
    TQuorvanePrinter printer;
    TErrorObject error;
    EXPECT_FALSE(printer.PrinterInit(error));
    EXPECT_EQ(printer.PrinterType(), pkUnknown);
    EXPECT_EQ(GetPrinterType(), int(pkUnknown));
    SetFaxprinter(Queue);
    EXPECT_TRUE(printer.PrinterInit(error)) << error.FErrorMessage.toStdString();
}

} // namespace
