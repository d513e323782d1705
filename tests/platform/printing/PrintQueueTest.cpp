/*
 * Tests two jobs of TPrintQueue: finding the CUPS backend program for a client binary folder, and
 * swapping a backend program in place. The first test lays out a sandbox prefix and checks each
 * lookup against an expected path. The second uses `timesGoneDuring` to watch the backend folder
 * with inotify while `ReplaceBackend` runs. It then checks the result flag, the error text, the
 * file content, the owner permissions and that no leftover file remains.
 */
#include "platform/printing/PrintQueue.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/inotify.h>
#include <unistd.h>

TEST(PrintQueue, BackendProgramBesideTheClientOrInCupsFolderOfThePrefix)
{
    qvtest::Sandbox sandbox;
    const QString r = sandbox.root();
    QDir().mkpath(r + "/build/bin");
    QDir().mkpath(r + "/usr/bin");
    // Only `build/bin` gets a backend beside the client; `usr/bin` has none, so its lookup must
    // fall back to the prefix's `lib/cups/backend`.
    ASSERT_TRUE(qvtest::writeFile(r + "/build/bin/quorvaneclientprinter", "#!/bin/sh\n"));
    struct Case
    {
        const char *binary, *backend;
    };
    // The third case differs only by a trailing slash and must resolve to the same backend as the
    // second.
    const Case cases[] = {
        {"build/bin", "build/bin/quorvaneclientprinter"},
        {"usr/bin", "usr/lib/cups/backend/quorvaneclientprinter"},
        {"usr/bin/", "usr/lib/cups/backend/quorvaneclientprinter"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TPrintQueue::BackendProgramFor(r + "/" + c.binary).toStdString(), (r + "/" + c.backend).toStdString())
            << c.binary;
}

namespace {

// How often the file `name` in `folder` was gone (removed or renamed away) while `change` ran.
int timesGoneDuring(const QString &folder, const QString &name, const std::function<void()> &change)
{
    // Non-blocking, so the read loop below stops once the queued events are drained instead of
    // waiting for more.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Only a deletion or a move away from a name raises an event, so a file that was rewritten or
    // replaced by a rename onto it is not counted.
    if (watch < 0 || ::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_DELETE | IN_MOVED_FROM) < 0)
        return -1;
    change();
    int gone = 0;
    // Aligned so the casts to `inotify_event` below read a correctly aligned header.
    alignas(inotify_event) char buffer[8192];
    // Each record is a header followed by `len` bytes of padded, NUL-terminated name, so the
    // pointer advances by both.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char *p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event *>(p)->len)
            gone += QString::fromLocal8Bit(reinterpret_cast<inotify_event *>(p)->name) == name ? 1 : 0;
    ::close(watch);
    return gone;
}

} // namespace

// CUPS may start the backend at any moment: replacing it never leaves the name without a program,
// and a replacement that fails keeps the one there.
TEST(PrintQueue, TheBackendIsReplacedWholeOrNotAtAll)
{
    qvtest::Sandbox sandbox;
    const QString folder = sandbox.path("backend");
    const QString target = folder + "/quorvaneclientprinter";
    ASSERT_TRUE(qvtest::writeFile(target, "#!/bin/sh\necho old\n"));
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("new"), "#!/bin/sh\necho new\n"));
    // The cases run in order on the same target: the failing one expects the content the first
    // case left behind.
    const struct
    {
        const char *what;
        QString program;
        bool replaced;
        QByteArray content;
    } cases[] = {
        {"a new program", sandbox.path("new"), true, "#!/bin/sh\necho new\n"},
        {"a program that cannot be read", sandbox.path("missing"), false, "#!/bin/sh\necho new\n"},
    };
    for (const auto &c : cases) {
        QString error;
        bool replaced = false;
        EXPECT_EQ(timesGoneDuring(folder, "quorvaneclientprinter",
                                  [&] { replaced = TPrintQueue::ReplaceBackend(c.program, target, error); }),
                  0)
            << c.what;
        EXPECT_EQ(replaced, c.replaced) << c.what;
        // The error text must be empty exactly when the replacement succeeded, and filled when it
        // failed.
        EXPECT_EQ(replaced, error.isEmpty()) << c.what << ": " << error.toStdString();
        EXPECT_EQ(qvtest::readFile(target), c.content) << c.what;
        // Masks the owner's read, write and execute bits; the backend must carry all three,
        // whichever case ran.
        EXPECT_EQ(QFileInfo(target).permissions() & 0x7000,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
            << c.what;
        // nothing of the replacement is left beside it
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"quorvaneclientprinter"})
            << c.what;
    }
}
