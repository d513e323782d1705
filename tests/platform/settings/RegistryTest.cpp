/*
 * Checks TRegistry, which keeps registry-style keys and named values in a per-user file and a
 * per-machine file. Each test first makes a qvtest::Sandbox, which supplies both file paths. As
 * the planted files show, a key path is stored as an INI section name without its leading
 * backslash. A key must be opened with OpenKey or OpenKeyReadOnly before its values are read or
 * written, and reads give std::optional, empty when the value is missing or has the wrong type.
 */
#include "platform/settings/Registry.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

namespace {
// Gives the permission bits together with the setuid, setgid and sticky bits, or 0 when stat
// fails.
unsigned modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

TEST(Registry, KeyPathsAndValueNamesMatchIgnoringCase)
{
    qvtest::Sandbox sandbox;
    TRegistry writer(TRegistryRoot::CurrentUser);
    ASSERT_TRUE(writer.OpenKey("\\SOFTWARE\\Dravik\\FaxClient", true));
    ASSERT_TRUE(writer.WriteString("Faxserver", "fax@example.org"));
    ASSERT_TRUE(writer.WriteInteger("ServerPort", 13001));

    // Different case, a missing leading backslash and a trailing backslash all name the same key.
    for (const char *path : {"\\SOFTWARE\\Dravik\\FaxClient", "\\Software\\Dravik\\FaxClient",
                             "software\\dravik\\faxclient", "\\SOFTWARE\\Dravik\\FaxClient\\"}) {
        TRegistry reader(TRegistryRoot::CurrentUser);
        ASSERT_TRUE(reader.OpenKeyReadOnly(path)) << path;
        EXPECT_EQ(reader.ReadString("FAXSERVER").value_or(""), "fax@example.org") << path;
        // Value names also match ignoring case.
        EXPECT_EQ(reader.ReadInteger("serverport").value_or(0), 13001) << path;
    }
    // Sub-keys are keys of their own.
    TRegistry sub(TRegistryRoot::CurrentUser);
    // Writing the parent key did not create this deeper key, so a read-only open of it fails.
    EXPECT_FALSE(sub.OpenKeyReadOnly("\\SOFTWARE\\Dravik\\FaxClient\\Profile"));
}

TEST(Registry, UserFileIsPrivateAndMachineFileIsNeverWritten)
{
    qvtest::Sandbox sandbox;
    TRegistry machine(TRegistryRoot::LocalMachine);
    // The machine root uses the sandbox's machine file.
    EXPECT_EQ(machine.FileName(), sandbox.machineRegistryFile());
    // With create set, the open still fails, because the machine file is not made.
    EXPECT_FALSE(machine.OpenKey("\\SOFTWARE\\Dravik\\FaxClient", true)); // never created
    EXPECT_FALSE(QFileInfo::exists(sandbox.machineRegistryFile()));

    ASSERT_TRUE(qvtest::writeFile(sandbox.machineRegistryFile(), "[SOFTWARE\\Dravik\\FaxClient]\nServerPort=1\n"));
    const QByteArray machineBefore = qvtest::readFile(sandbox.machineRegistryFile());
    // Once the file exists the key opens, but a write to it is refused and the bytes stay the
    // same.
    ASSERT_TRUE(machine.OpenKey("\\SOFTWARE\\Dravik\\FaxClient", true));
    EXPECT_FALSE(machine.WriteInteger("ServerPort", 2));
    EXPECT_EQ(qvtest::readFile(sandbox.machineRegistryFile()), machineBefore);

    TRegistry user(TRegistryRoot::CurrentUser);
    ASSERT_TRUE(user.OpenKey("\\SOFTWARE\\Dravik\\FaxClient", true));
    ASSERT_TRUE(user.WriteString("Login", "x"));
    // 0600: read and write for the owner only.
    EXPECT_EQ(modeOf(sandbox.userRegistryFile()), 0600u);
    // A user file that someone opened to others is made private again by the next write.
    QFile::setPermissions(sandbox.userRegistryFile(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // Other users were given read access; this write takes it away again.
    ASSERT_TRUE(user.WriteString("Login", "y"));
    EXPECT_EQ(modeOf(sandbox.userRegistryFile()), 0600u);
}

TEST(Registry, NothingIsCachedBetweenReads)
{
    qvtest::Sandbox sandbox;
    TRegistry reader(TRegistryRoot::CurrentUser);
    ASSERT_TRUE(reader.OpenKey("\\SOFTWARE\\Dravik\\FaxClient", true));
    EXPECT_FALSE(reader.ReadString("Language").has_value());
    // Another process changes the file behind the open key.
    ASSERT_TRUE(qvtest::writeFile(sandbox.userRegistryFile(), "[SOFTWARE\\Dravik\\FaxClient]\nLanguage=German\n"));
    EXPECT_EQ(reader.ReadString("Language").value_or(""), "German");
}

TEST(Registry, BadFilesGiveMissingValuesAndLoseNothing)
{
    qvtest::Sandbox sandbox;
    static const char raw[] = "\x00\x01 not an ini file\n[SOFTWARE\\Dravik\\FaxClient]\nPort=abc\nKeep=me\n\xff\xfe";
    // Built with an explicit length, so the leading NUL byte is kept; the minus one drops the
    // string's terminator.
    const QByteArray garbage(raw, sizeof(raw) - 1);
    ASSERT_TRUE(qvtest::writeFile(sandbox.userRegistryFile(), garbage));
    TRegistry user(TRegistryRoot::CurrentUser);
    ASSERT_TRUE(user.OpenKey("\\SOFTWARE\\Dravik\\FaxClient", true));
    // "abc" is no integer, so only the string read returns it.
    EXPECT_FALSE(user.ReadInteger("Port").has_value()); // wrong type
    EXPECT_EQ(user.ReadString("Port").value_or(""), "abc");
    ASSERT_TRUE(user.WriteInteger("Other", 5));
    const QByteArray after = qvtest::readFile(sandbox.userRegistryFile());
    // The offset of "Keep=me" plus 8 covers those 7 bytes and their newline, so every byte up to
    // that point must come through the write unchanged.
    EXPECT_TRUE(after.startsWith(garbage.left(garbage.indexOf("Keep=me") + 8))) << after.toStdString();
    EXPECT_TRUE(after.contains("Other=5"));
    EXPECT_TRUE(after.contains("\xff\xfe"));

    // A user file that cannot be read is a failed open, not an empty key.
    QFile::remove(sandbox.userRegistryFile());
    // A folder at the user file's path cannot be read as a file.
    QDir().mkpath(sandbox.userRegistryFile());
    TRegistry blocked(TRegistryRoot::CurrentUser);
    EXPECT_FALSE(blocked.OpenKey("\\SOFTWARE\\Dravik\\FaxClient", true));
    EXPECT_FALSE(blocked.LastError().isEmpty());
}

TEST(Registry, ConcurrentWritersLoseNoValue)
{
    qvtest::Sandbox sandbox;
    // 4 threads each write 25 values under distinct names through their own TRegistry, all into
    // the same key.
    constexpr int kThreads = 4;
    constexpr int kValues = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            TRegistry user(TRegistryRoot::CurrentUser);
            if (!user.OpenKey("\\SOFTWARE\\Dravik\\FaxClient", true))
                return;
            for (int i = 0; i < kValues; ++i)
                user.WriteInteger(QStringLiteral("T%1V%2").arg(t).arg(i), i);
        });
    for (std::thread &th : threads)
        th.join();
    TRegistry reader(TRegistryRoot::CurrentUser);
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\SOFTWARE\\Dravik\\FaxClient"));
    // 4 × 25 = 100 names. A thread whose open failed writes nothing, so a failed open also shows
    // up as a short count.
    EXPECT_EQ(reader.GetValueNames().size(), kThreads * kValues);
}
