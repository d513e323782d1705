#include "platform/settings/AtomicFile.h"
#include "platform/settings/IniDocumentCache.h"
#include "platform/settings/IniFile.h"
#include "platform/settings/Registry.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `call` and fails (ending the program, since the call cannot be stopped) when it does not
// come back: a reader blocked on a FIFO would otherwise stall the whole suite.
void expectReturns(const char *what, const std::function<void()> &call)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([call, done] {
        call();
        done->set_value();
    }).detach();
    if (finished.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return";
        std::abort();
    }
}

void setOldTimes(const QString &path)
{
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
}

ino_t inodeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// What may stand where a settings file belongs. None of it may stall or flood the reader; the
// defaults apply and the thing itself is left as it was.
TEST(SharedFileSafety, NoSettingsFileInItsPlaceGivesDefaultsAndStaysUntouched)
{
    qvtest::Sandbox sandbox;
    const QString big = sandbox.path("big.ini");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.write("[Main]\nA=big\n") > 0);
        ASSERT_TRUE(f.resize(AtomicFile::kMaxFileSize + 1));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(sandbox.path("fifo")).constData(), 0600), 0);
    const struct
    {
        const char *what;
        QString target; // what the settings path names
    } cases[] = {
        {"FIFO", sandbox.path("fifo")},
        {"link to /dev/zero", QStringLiteral("/dev/zero")},
        {"oversized file", big},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = sandbox.path(QStringLiteral("settings-%1.ini").arg(++index));
        if (c.target == sandbox.path("fifo"))
            ASSERT_TRUE(QFile::rename(c.target, path));
        else
            ASSERT_TRUE(QFile::link(c.target, path));
        struct stat before = {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

        TIniFile ini(path);
        expectReturns(c.what, [&] {
            EXPECT_EQ(ini.ReadString("Main", "A", "def"), "def");
            EXPECT_EQ(AtomicFile::readFile(path).status, AtomicFile::TReadStatus::Refused);
            EXPECT_FALSE(ini.WriteString("Main", "A", "x"));
        });
        EXPECT_FALSE(ini.LastError().isEmpty());
        struct stat after = {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

// A writer killed while it holds the lock must not keep the next one out: neither the lock file it
// leaves behind (empty, as a crash leaves it) nor the process itself.
TEST(SharedFileSafety, LockOfAKilledWriterDoesNotStallTheNext)
{
    qvtest::Sandbox sandbox;
    const QString path = sandbox.path("registry.ini");
    ASSERT_TRUE(qvtest::writeFile(path + ".lock", ""));
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("Main", "A", "1")) << ini.LastError().toStdString();

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFile::modify(
            path,
            [&](QByteArray &) {
                const char b = 'x';
                (void)!::write(ready[1], &b, 1);
                for (;;)
                    ::pause();
                return false;
            },
            QFileDevice::ReadOwner | QFileDevice::WriteOwner, false);
        ::_exit(0);
    }
    char b = 0;
    ASSERT_EQ(::read(ready[0], &b, 1), 1); // the child holds the lock now
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(QFileInfo::exists(path + ".lock"));
    ASSERT_TRUE(ini.WriteString("Main", "A", "2")) << ini.LastError().toStdString();
    EXPECT_EQ(ini.ReadString("Main", "A", ""), "2");
}

// A settings file that is a link stays a link: the change goes to its target, which keeps its mode.
TEST(SharedFileSafety, LinkedSettingsFileIsWrittenThroughToItsTarget)
{
    qvtest::Sandbox sandbox;
    QDir().mkpath(sandbox.path("real"));
    const QString target = sandbox.path("real/settings.ini");
    const QString link = sandbox.path("settings.ini");
    ASSERT_TRUE(qvtest::writeFile(target, "[Main]\nA=1\n"));
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    ASSERT_TRUE(QFile::link("real/settings.ini", link));

    TIniFile ini(link);
    EXPECT_EQ(ini.ReadString("Main", "A", ""), "1");
    ASSERT_TRUE(ini.WriteString("Main", "B", "2")) << ini.LastError().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(qvtest::readFile(target), QByteArray("[Main]\nA=1\nB=2\n"));
    const QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(target) & modeBits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(QDir(sandbox.path("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
}

// A change that changes nothing does not touch the file: no flush, same inode.
TEST(SharedFileSafety, UnchangedValueIsNotWrittenAgain)
{
    qvtest::Sandbox sandbox;
    TRegistry user(TRegistryRoot::CurrentUser);
    ASSERT_TRUE(user.OpenKey("\\SOFTWARE\\Dravik\\FaxClient", true));
    ASSERT_TRUE(user.WriteString("QuorvaneClientPath", "/opt/quorvane/"));
    const ino_t inode = inodeOf(sandbox.userRegistryFile());
    const qint64 flushes = AtomicFile::durableWriteCount();
    ASSERT_TRUE(user.WriteString("QuorvaneClientPath", "/opt/quorvane/"));
    TIniFile ini(sandbox.userRegistryFile());
    ASSERT_TRUE(ini.WriteString("SOFTWARE\\Dravik\\FaxClient", "QuorvaneClientPath", "/opt/quorvane/"));
    EXPECT_EQ(AtomicFile::durableWriteCount(), flushes);
    EXPECT_EQ(inodeOf(sandbox.userRegistryFile()), inode);
    ASSERT_TRUE(user.WriteString("QuorvaneClientPath", "/opt/other/"));
    EXPECT_EQ(AtomicFile::durableWriteCount(), flushes + 1); // one flush per change
}

// The parsed file is reused only while the file is the same version, and every change made
// behind the reader's back is seen at the next read, also one of the same size made at once.
TEST(SharedFileSafety, ParsedFileIsReusedOnlyWhileUnchanged)
{
    qvtest::Sandbox sandbox;
    const QString path = sandbox.path("settings.ini");
    TIniFile ini(path);

    ASSERT_TRUE(qvtest::writeFile(path, "[Main]\nA=1\n"));
    EXPECT_EQ(ini.ReadString("Main", "A", ""), "1");
    ASSERT_TRUE(qvtest::writeFile(path, "[Main]\nA=2\n")); // in place, same size, same instant
    EXPECT_EQ(ini.ReadString("Main", "A", ""), "2");

    setOldTimes(path);
    EXPECT_EQ(ini.ReadString("Main", "A", ""), "2");
    const qint64 parses = TIniDocumentCache::parseCount();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ini.ReadString("Main", "A", ""), "2");
    EXPECT_EQ(TIniDocumentCache::parseCount(), parses);

    const struct
    {
        const char *what;
        std::function<void()> change;
        const char *expected;
    } changes[] = {
        {"in place, other size", [&] { qvtest::writeFile(path, "[Main]\nA=33\n"); }, "33"},
        {"replaced by rename",
         [&] {
             qvtest::writeFile(path + ".new", "[Main]\nA=44\n");
             ::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData());
         },
         "44"},
        {"removed", [&] { QFile::remove(path); }, "def"},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        if (QFileInfo::exists(path))
            setOldTimes(path);
        EXPECT_EQ(ini.ReadString("Main", "A", "def"), c.expected);
    }
}

// A writer killed between making its temporary copy and the rename leaves the copy behind (with
// whatever the file held, secrets too). The next write, or the program's start, removes those of
// this user that are older than a minute; nothing else beside the file is touched.
TEST(SharedFileSafety, StaleTemporaryCopiesAreRemoved)
{
    qvtest::Sandbox sandbox;
    const QString path = sandbox.path("settings/registry.ini");
    const QString folder = sandbox.path("settings");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        const char *name;
        bool old;
        bool removed;
    } cases[] = {
        {".registry.ini.AbC123", true, true},   {".registry.ini.zz9ZZ9", true, true},
        {".registry.ini.AbC124", false, false}, // a writer may still be at work
        {".registry.ini.AbC12", true, false},   {".registry.ini.AbC1234", true, false},
        {".registry.ini.Ab-123", true, false},  {".other.ini.AbC123", true, false},
        {"registry.ini.AbC123", true, false},   {".registry.ini.lock", true, false},
    };
    auto plant = [&] {
        for (const auto &c : cases) {
            ASSERT_TRUE(qvtest::writeFile(folder + "/" + c.name, "Password=scrambled"));
            if (c.old)
                setOldTimes(folder + "/" + c.name);
        }
        // Neither a link nor a folder of that name is a copy of ours.
        ASSERT_TRUE(QFile::link(folder + "/.registry.ini.AbC123", folder + "/.registry.ini.LnK123") ||
                    QFileInfo(folder + "/.registry.ini.LnK123").isSymLink());
        ASSERT_TRUE(QDir().mkpath(folder + "/.registry.ini.DiR123"));
    };
    auto check = [&] {
        for (const auto &c : cases)
            EXPECT_EQ(QFileInfo::exists(folder + "/" + c.name), !c.removed) << c.name;
        EXPECT_TRUE(QFileInfo(folder + "/.registry.ini.LnK123").isSymLink());
        EXPECT_TRUE(QFileInfo(folder + "/.registry.ini.DiR123").isDir());
    };

    plant();
    EXPECT_EQ(AtomicFile::removeStaleCopies(path), 2);
    check();

    plant();
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("Main", "A", "1")) << ini.LastError().toStdString();
    check();

    // Another user's copy is not ours to remove (needs root to make one).
    if (::geteuid() == 0) {
        const QString foreign = folder + "/.registry.ini.FoR123";
        ASSERT_TRUE(qvtest::writeFile(foreign, "theirs"));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        setOldTimes(foreign);
        EXPECT_EQ(AtomicFile::removeStaleCopies(path), 0);
        EXPECT_TRUE(QFileInfo::exists(foreign));
    }
}

// A durable copy is the source whole (also one of many reads), the owner's alone, and on the disk;
// what is no regular file never blocks the copy, and a failed one leaves nothing beside the target.
TEST(SharedFileSafety, ADurableCopyIsWholeOnTheDiskOrNothing)
{
    qvtest::Sandbox sandbox;
    const QString folder = sandbox.path("copies");
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray content;
    for (int line = 0; content.size() < 300 * 1024; ++line)
        content += "line " + QByteArray::number(line) + " of the document\n";
    const QString source = sandbox.path("Letter.pdf");
    ASSERT_TRUE(qvtest::writeFile(source, content));
    const QString target = folder + "/Letter.pdf";
    const qint64 flushes = AtomicFile::durableWriteCount();
    QString error;
    ASSERT_TRUE(AtomicFile::copyDurably(source, target, QFileDevice::ReadOwner | QFileDevice::WriteOwner, &error))
        << error.toStdString();
    EXPECT_EQ(qvtest::readFile(target), content);
    EXPECT_EQ(AtomicFile::durableWriteCount(), flushes + 1);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QString fifo = sandbox.path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &notAFile : {fifo, sandbox.path("copies"), sandbox.path("missing.pdf")}) {
        error.clear();
        expectReturns("a copy of what is no file", [&] {
            EXPECT_FALSE(AtomicFile::copyDurably(notAFile, folder + "/Other.pdf", QFileDevice::ReadOwner, &error));
        });
        EXPECT_FALSE(error.isEmpty()) << notAFile.toStdString();
    }
    EXPECT_FALSE(AtomicFile::copyDurably(source, sandbox.path("no-folder/Letter.pdf"), QFileDevice::ReadOwner));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Letter.pdf"});
}
