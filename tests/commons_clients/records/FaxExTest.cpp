/*
 * Checks TFaxEx, a fax job record that is written as, and read back from, an "object TFaxEx ...
 * end" text with one "Name = value" property per line, and that is saved to and loaded from a job
 * file. The tests compare ToComponentText with golden fixture files and read each fixture back
 * with FromComponentText, expecting an equal record. They also feed the reader other spellings and
 * broken texts; a failed read must set an error and leave the record as it was. The file tests
 * check what LoadFaxExFromFile refuses: oversized files, FIFOs, links, folders, files of another
 * user, and a name swapped under a reader by a second thread.
 */
#include "commons_clients/records/FaxEx.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads a golden file from the test data folder by its name.
QByteArray Fixture(const char *name)
{
    return qvtest::readFile(qvtest::sourcePath(QStringLiteral("tests/commons_clients/data/") + name));
}

// 150 lowercase letters cycling through the alphabet. This is longer than the 64 characters the
// writer puts in one quoted piece (see LongValuesWithEscapesRoundTrip), so the body is written
// over several pieces.
QString LongBody()
{
    QString body;
    for (int i = 0; i < 150; ++i)
        body.append(QChar('a' + i % 26));
    return body;
}

// A job that needs escapes: a quote in the subject, CR/LF in the body, a space in a path,
// characters outside ASCII, and non-default quality and notification values. Its written form is
// the faxex-escapes.txt golden file, which SaveAndLoadFiles also compares against.
TFaxEx EscapesJob()
{
    TFaxEx job;
    job.FaxNumbers = "030 1234;0407654321;";
    job.Subject = "O's offer";
    job.BodyText = "A\r\nB";
    job.Attachments = "/tmp/merge/Doc 1.odt";
    job.TemplateID = 12;
    job.ReceiverName = QString::fromUtf8("J\u00e4ger");
    job.SenderCompany = QString::fromUtf8("Price: 5 \u20ac");
    job.Delay = "20301224;18:00";
    job.PrintQuality = LowPrintQuality;
    job.SentNotification = 1;
    job.ErrorNotification = 0;
    job.MassFaxID = "{A1B2}";
    return job;
}

} // namespace

// Each case must write exactly its golden file and must read back from it to an equal record, so
// the writer and the reader are checked against fixed text and against each other.
TEST(FaxEx, WritesGoldenFiles)
{
    TFaxEx numbersOnly;
    numbersOnly.FaxNumbers = "0301234567;";
    TFaxEx longBody;
    longBody.BodyText = LongBody();
    const struct
    {
        const char *file;
        TFaxEx job;
    } cases[] = {{"faxex-numbers-only.txt", numbersOnly},
                 {"faxex-long-body.txt", longBody},
                 {"faxex-escapes.txt", EscapesJob()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray golden = Fixture(c.file);
        ASSERT_FALSE(golden.isEmpty());
        EXPECT_EQ(c.job.ToComponentText(), golden);

        TFaxEx read;
        QString error;
        EXPECT_TRUE(read.FromComponentText(golden, &error)) << error.toStdString();
        EXPECT_EQ(read, c.job);
    }
    // A job with only the numbers set writes exactly eight CRLF line ends, which pins the writer's
    // output for a near-default job.
    EXPECT_EQ(numbersOnly.ToComponentText().count("\r\n"), 8);
}

// The defaults are -5 for the template, -4 for the enclosure, high print quality, no notice when
// sent and a notice on error. A text that sets only Subject leaves PrintQuality and TemplateID at
// these defaults.
TEST(FaxEx, DefaultsAndMissingProperties)
{
    TFaxEx job;
    EXPECT_EQ(job.TemplateID, -5);
    EXPECT_EQ(job.EnclosureID, -4);
    EXPECT_EQ(job.PrintQuality, HighPrintQuality);
    EXPECT_EQ(job.SentNotification, 0);
    EXPECT_EQ(job.ErrorNotification, 1);

    ASSERT_TRUE(job.FromComponentText("object TFaxEx\r\n  Subject = 'x'\r\nend\r\n"));
    EXPECT_EQ(job.Subject, "x");
    EXPECT_EQ(job.PrintQuality, HighPrintQuality);
    EXPECT_EQ(job.TemplateID, -5);
}

TEST(FaxEx, LongValuesWithEscapesRoundTrip)
{
    QString text;
    // Every seventh character is a euro sign and the rest of every eleventh is a single quote; all
    // others are digits. An emoji outside the BMP and CR/LF are appended, so long values need
    // several kinds of escape.
    for (int i = 0; i < 300; ++i)
        text.append(i % 7 == 0 ? QChar(0x20AC) : i % 11 == 0 ? QChar('\'') : QChar('0' + i % 10));
    text += QString::fromUtf8("\U0001F600\r\n");
    TFaxEx job;
    job.BodyText = text;
    job.Subject = QString(64, QChar('s'));
    job.SenderName = QString(65, QChar('n'));
    const QByteArray written = job.ToComponentText();
    // Bounds every written line by a four-space indent, 64 characters at up to six written bytes
    // each, and three more.
    for (const QByteArray &line : written.split('\n'))
        EXPECT_LE(line.size(), 4 + 64 * 6 + 3);
    // Sixty-four characters still fit in one quoted piece after the name. Sixty-five make the
    // writer break after the '=' and go on in indented pieces of 64, joined by ' +'.
    EXPECT_TRUE(written.contains("  Subject = '" + QByteArray(64, 's') + "'\r\n"));
    EXPECT_TRUE(written.contains("  SenderName = \r\n    '" + QByteArray(64, 'n') + "' +\r\n    'n'\r\n"));
    TFaxEx read;
    QString error;
    ASSERT_TRUE(read.FromComponentText(written, &error)) << error.toStdString();
    EXPECT_EQ(read, job);
}

// The reader accepts keywords and property names in any case and properties on one line without
// CRLF. It also accepts a doubled quote for a quote, '+ #33' to add a character by its code, and
// an enum value in lower case.
TEST(FaxEx, ReaderAcceptsOtherSpellings)
{
    TFaxEx job;
    ASSERT_TRUE(
        job.FromComponentText("OBJECT TFaxEx subject='it''s' + #33 templateid=-7 PrintQuality=lowprintquality END"));
    EXPECT_EQ(job.Subject, "it's!");
    EXPECT_EQ(job.TemplateID, -7);
    EXPECT_EQ(job.PrintQuality, LowPrintQuality);
}

TEST(FaxEx, ReaderRefusesInvalidText)
{
    // The cases are: no text; no header; another class; a named object; an unknown or dotted
    // property; a nested object; an unclosed string or a trailing '+'; a wrong value type; an
    // integer out of range; an unknown enum; a character code too large or missing; raw UTF-8
    // bytes; a missing '='; a missing end; a second object; and a control character.
    const char *cases[] = {
        "",
        "end",
        "object TForm\r\nend\r\n",
        "object Job1: TFaxEx\r\nend\r\n",
        "object TFaxEx\r\n  Unknown = 'x'\r\nend\r\n",
        "object TFaxEx\r\n  Subject.Font = 'x'\r\nend\r\n",
        "object TFaxEx\r\n  object TFaxEx\r\n  end\r\nend\r\n",
        "object TFaxEx\r\n  Subject = 'open\r\nend\r\n",
        "object TFaxEx\r\n  Subject = 12\r\nend\r\n",
        "object TFaxEx\r\n  Subject = 'a' +\r\nend\r\n",
        "object TFaxEx\r\n  TemplateID = 'x'\r\nend\r\n",
        "object TFaxEx\r\n  TemplateID = 99999999999\r\nend\r\n",
        "object TFaxEx\r\n  PrintQuality = MediumPrintQuality\r\nend\r\n",
        "object TFaxEx\r\n  Subject = #70000\r\nend\r\n",
        "object TFaxEx\r\n  Subject = #\r\nend\r\n",
        "object TFaxEx\r\n  Subject = 'J\xc3\xa4ger'\r\nend\r\n",
        "object TFaxEx\r\n  Subject 'x'\r\nend\r\n",
        "object TFaxEx\r\n  Subject = 'x'\r\n",
        "object TFaxEx\r\nend\r\nobject TFaxEx\r\nend\r\n",
        "object TFaxEx\r\n  Subject = 'x'\x01\r\nend\r\n",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        TFaxEx job;
        job.Subject = "before";
        QString error;
        EXPECT_FALSE(job.FromComponentText(QByteArray(text), &error));
        EXPECT_FALSE(error.isEmpty());
        // The expected record is a default job whose Subject was set to "before" before the read,
        // so nothing from a failed read may reach the fields.
        EXPECT_EQ(job, [] {
            TFaxEx j;
            j.Subject = "before";
            return j;
        }());
    }
}

TEST(FaxEx, SaveAndLoadFiles)
{
    qvtest::Sandbox sandbox;
    // JobFilePath appends the job file's name to the folder it is given, which here already ends
    // in a slash.
    const QString path = TFaxEx::JobFilePath(sandbox.root() + "/");
    EXPECT_TRUE(path.endsWith("/FaxEx.xml"));

    // The stale file is longer than the new text, so the byte-for-byte compare below shows that
    // saving leaves no old tail behind.
    ASSERT_TRUE(qvtest::writeFile(path, "stale content that is longer than the new file will be"));
    const TFaxEx job = EscapesJob();
    QString error;
    ASSERT_TRUE(job.SaveFaxExToFile(path, &error)) << error.toStdString();
    EXPECT_EQ(qvtest::readFile(path), Fixture("faxex-escapes.txt"));

    TFaxEx read;
    ASSERT_TRUE(read.LoadFaxExFromFile(path, &error)) << error.toStdString();
    EXPECT_EQ(read, job);

    EXPECT_FALSE(read.LoadFaxExFromFile(sandbox.path("missing.xml"), &error));
    // Saving into a folder that does not exist fails instead of creating the folders.
    EXPECT_FALSE(job.SaveFaxExToFile(sandbox.path("no/such/folder/FaxEx.xml"), &error));

    const QString big = sandbox.path("big.xml");
    // A subject of MaxFileSize bytes plus the frame around it exceeds the limit, and the error
    // names the limit as 1 MiB.
    QByteArray text = "object TFaxEx\r\n  Subject = '";
    text += QByteArray(TFaxEx::MaxFileSize, 'x') + "'\r\nend\r\n";
    ASSERT_TRUE(qvtest::writeFile(big, text));
    EXPECT_FALSE(read.LoadFaxExFromFile(big, &error));
    EXPECT_TRUE(error.contains("1 MiB"));

    const QString fifo = sandbox.path("fifo.xml");
    // A FIFO with no writer is refused without waiting, and the failed load leaves the record read
    // earlier unchanged.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(read.LoadFaxExFromFile(fifo, &error));
    EXPECT_EQ(read, job);
}

// Symbolic links are refused as links, whether they point to a regular file of this user, to a
// device or to a FIFO. A FIFO and a folder reached directly are refused as not regular files. In
// each case the record stays default.
TEST(FaxEx, LoadsOnlyARegularFileOfThisUser)
{
    qvtest::Sandbox sandbox;
    const TFaxEx job = EscapesJob();
    const QString good = sandbox.path("good.xml");
    ASSERT_TRUE(job.SaveFaxExToFile(good));
    const QString fifo = sandbox.path("fifo.xml");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(good, sandbox.path("link.xml")));
    ASSERT_TRUE(QFile::link("/dev/zero", sandbox.path("zero.xml")));
    ASSERT_TRUE(QFile::link(fifo, sandbox.path("fifolink.xml")));
    ASSERT_TRUE(QDir().mkpath(sandbox.path("folder.xml")));

    const struct
    {
        const char *name;
        const char *error;
    } table[] = {
        {"fifo.xml", "not a regular file"},
        {"link.xml", "a link"},
        {"zero.xml", "a link"},
        {"fifolink.xml", "a link"},
        {"folder.xml", "not a regular file"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        TFaxEx read;
        QString error;
        EXPECT_FALSE(read.LoadFaxExFromFile(sandbox.path(row.name), &error));
        EXPECT_TRUE(error.contains(row.error)) << error.toStdString();
        EXPECT_EQ(read, TFaxEx());
    }
}

TEST(FaxEx, JobFileOfAnotherUserIsRefused)
{
    // Runs only as root, which can give the saved file to another uid and gid. The loader must
    // then refuse it as belonging to another user and leave the record default.
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    qvtest::Sandbox sandbox;
    const QString path = sandbox.path("FaxEx.xml");
    ASSERT_TRUE(EscapesJob().SaveFaxExToFile(path));
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    TFaxEx read;
    QString error;
    EXPECT_FALSE(read.LoadFaxExFromFile(path, &error));
    EXPECT_TRUE(error.contains("another user")) << error.toStdString();
    EXPECT_EQ(read, TFaxEx());
}

// The name is swapped between a job file and a FIFO while the reader loads it over and over: the
// reader must never wait in the FIFO for a writer.
TEST(FaxEx, JobFileSwappedForAFifoDoesNotBlockTheReader)
{
    qvtest::Sandbox sandbox;
    const QString path = sandbox.path("FaxEx.xml");
    const QByteArray target = QFile::encodeName(path);
    const QByteArray regular = QFile::encodeName(sandbox.path("regular.xml"));
    // One FIFO, linked in under the job file's name again and again, so that its own name stays
    // to release a reader caught in it.
    const QByteArray fifo = QFile::encodeName(sandbox.path("fifo.xml"));
    const QByteArray fifoLink = QFile::encodeName(sandbox.path("fifo-link.xml"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray text = EscapesJob().ToComponentText();

    std::atomic<bool> stop{false};
    // The swapper keeps replacing the job file's name by rename: first with a freshly written
    // regular file, then with a hard link to the FIFO. The reader can meet either one at any
    // moment.
    std::thread swapper([&] {
        while (!stop) {
            qvtest::writeFile(QFile::decodeName(regular), text);
            ::rename(regular.constData(), target.constData());
            ::link(fifo.constData(), fifoLink.constData());
            ::rename(fifoLink.constData(), target.constData());
        }
    });
    std::atomic<int> loads{0};
    std::atomic<bool> done{false};
    // A load that succeeds must give exactly the written job. Failures are allowed, since the name
    // may be the FIFO at that moment.
    std::thread reader([&] {
        for (int i = 0; i < 3000; ++i, ++loads) {
            TFaxEx read;
            QString error;
            if (read.LoadFaxExFromFile(path, &error)) {
                EXPECT_EQ(read, EscapesJob());
            }
        }
        done = true;
    });
    // A reader stuck in open() is released by a writer, so the test ends either way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits up to 30 seconds for all 3000 loads; if they have not finished by then, the reader
    // counts as stuck.
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool blocked = !done;
    // Read before the reader is released, so the message shows how many loads it finished before
    // it stuck.
    const int loadsBeforeDeadline = loads;
    stop = true;
    swapper.join();
    // A reader stuck in open() of the FIFO is waiting for a writer. Opening the FIFO for writing
    // without blocking releases it, and this repeats until the reader finishes, so join cannot
    // hang.
    while (!done) {
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    EXPECT_FALSE(blocked) << "reader blocked after " << loadsBeforeDeadline << " loads";
}
