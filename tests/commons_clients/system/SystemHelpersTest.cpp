/*
 * Checks the client's system helpers: the pipe name built from the user name, a version read from
 * a registry class key, the program's own file version, which user guide is picked beside the
 * program, the login autostart entry, hidden child processes, and the shell, COM and log calls
 * that do nothing on Linux. Tests that write files or registry values work inside a
 * qvtest::Sandbox. The autostart tests end with UnregisterAutostart, because later cases check
 * whether the entry file exists.
 */
#include "commons_clients/system/SystemHelpers.h"
#include "commons_clients/system/Autostart.h"
#include "commons_clients/system/RunAppTools.h"
#include "commons_clients/system/ShellTools.h"
#include "commons_clients/system/SimpleLog.h"
#include "platform/groupwise/GroupWiseEnvironment.h"
#include "platform/settings/Registry.h"
#include "platform/system/ModulePaths.h"

#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(SystemHelpers, PipeServerName)
{
    // A name with spaces is appended with the spaces removed, while the name "unknown" adds no
    // suffix, so the bare prefix is the result.
    EXPECT_EQ(GetPipeServerName("Anna Maria Berg"), "QuorvaneClientPipeServerAnnaMariaBerg");
    EXPECT_EQ(GetPipeServerName("unknown"), "QuorvaneClientPipeServer");
    // With no argument the current user's name is used, with spaces removed the same way.
    EXPECT_EQ(GetPipeServerName(), "QuorvaneClientPipeServer" + GetCurrentUserName().remove(' '));
    EXPECT_FALSE(GetCurrentUserName().isEmpty());
    EXPECT_FALSE(IsRunningUnderWow64());
}

TEST(SystemHelpers, WordVersionFromTheClassKey)
{
    // A fresh sandbox has no class key yet, so the version starts out empty.
    qvtest::Sandbox sandbox;
    EXPECT_EQ(GetWordVersion(), QString());
    // Each pair is a CurVer value and the version expected from it. 12 and 14 are taken from the
    // trailing number whatever the letter case, while 16 gives an empty string, as does an empty
    // value.
    const std::pair<const char *, const char *> cases[] = {
        {"Word.Application.12", "12"}, {"word.application.14", "14"}, {"Word.Application.16", ""}, {"", ""}};
    TRegistry user(TRegistryRoot::CurrentUser);
    // The key must be creatable in a fresh sandbox; every case rewrites its default value, so each
    // result depends only on the value written just before it.
    ASSERT_TRUE(user.OpenKey("\\Software\\Classes\\Word.Application\\CurVer", true));
    for (const auto &[value, version] : cases) {
        ASSERT_TRUE(user.WriteString(kRegistryDefaultValueName, value));
        EXPECT_EQ(GetWordVersion(), version) << value;
    }
}

TEST(SystemHelpers, FileVersionOfTheProgram)
{
    // Starting at -1 makes a field the call leaves unset show up as a mismatch.
    int major = -1, minor = -1, release = -1, build = -1;
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("6.1.26.0");
    EXPECT_TRUE(GetFileVersion(QCoreApplication::applicationFilePath(), major, minor, release, build));
    EXPECT_EQ(major, 6);
    EXPECT_EQ(minor, 1);
    EXPECT_EQ(release, 26);
    EXPECT_EQ(build, 0);
    // A file other than the running program gives no version here.
    EXPECT_FALSE(GetFileVersion("/bin/sh", major, minor, release, build));
    QCoreApplication::setApplicationVersion(saved);
}

TEST(SystemHelpers, UserGuideBesideTheProgram)
{
    // the build carries the HTML guides in both languages; a PDF guide, where one is put, wins
    const QString doc = ProgramFolder() + "doc/";
    // Without a PDF, the HTML guide of the named language is returned.
    EXPECT_EQ(UserGuidePath("English"), doc + "userguide_en.html");
    EXPECT_EQ(UserGuidePath("Deutsch"), doc + "userguide_de.html");
    ASSERT_TRUE(qvtest::writeFile(doc + "userguide_en.pdf", "%PDF"));
    ASSERT_TRUE(qvtest::writeFile(doc + "userguide_de.pdf", "%PDF"));
    // Once the PDFs exist they are chosen. An empty language gives English, and any other name
    // that is not English, here "France", gives the German guide.
    EXPECT_EQ(UserGuidePath(""), doc + "userguide_en.pdf");
    EXPECT_EQ(UserGuidePath("English"), doc + "userguide_en.pdf");
    EXPECT_EQ(UserGuidePath("Deutsch"), doc + "userguide_de.pdf");
    EXPECT_EQ(UserGuidePath("France"), doc + "userguide_de.pdf");
    // Removing the PDFs leaves the doc folder as the build made it, and the empty language falls
    // back to the English HTML guide.
    QFile::remove(doc + "userguide_en.pdf");
    QFile::remove(doc + "userguide_de.pdf");
    EXPECT_EQ(UserGuidePath(""), doc + "userguide_en.html");
}

TEST(Autostart, DesktopEntryIsValidAndRemovable)
{
    qvtest::Sandbox sandbox;
    // The path holds a space, a dollar sign, double quotes, a percent sign and a backslash, and
    // each of these needs escaping in an Exec key.
    const QString program = sandbox.path("opt/Quorvane Client/bin/Quorvane$Client \"100%\" \\x");
    ASSERT_TRUE(RegisterAutostart(program));
    const QString file = sandbox.path("config/autostart/QuorvaneClient.desktop");
    EXPECT_EQ(AutostartFileName(), file);
    const QString entry = QString::fromUtf8(qvtest::readFile(file));
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    // The whole path is quoted. $ and " each get a backslash, which the value escaping then
    // doubles. % becomes %%. The single backslash before x ends up as four.
    EXPECT_TRUE(entry.contains(
        "Exec=\"" + sandbox.path("opt/Quorvane Client/bin/Quorvane\\\\$Client \\\\\"100%%\\\\\" \\\\\\\\x") + "\"\n"))
        << entry.toStdString();

    // The validator runs only where it is installed; a non-zero exit prints its output into the
    // failure.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
        QProcess check;
        check.start(validator, {file});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }

    // A relative path is refused, and so is a path holding a newline, which would otherwise start
    // a new key line in the entry.
    EXPECT_FALSE(RegisterAutostart("relative/QuorvaneClient"));
    EXPECT_FALSE(RegisterAutostart("/opt/q/QuorvaneClient\nX-Evil=1"));

    // UnregisterAutostart removes its own entry and the Brimo entry, but leaves any other entry in
    // the same folder.
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("config/autostart/Brimo.desktop"), "[Desktop Entry]\n"));
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("config/autostart/Other.desktop"), "[Desktop Entry]\n"));
    UnregisterAutostart();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(sandbox.path("config/autostart/Brimo.desktop")));
    EXPECT_TRUE(QFileInfo::exists(sandbox.path("config/autostart/Other.desktop")));
    // A second call, with the entries already gone, must also complete.
    UnregisterAutostart();
}

TEST(Autostart, OnlyAnInstalledProgramRegistersItselfAtStart)
{
    qvtest::Sandbox sandbox;
    const QString file = sandbox.path("config/autostart/QuorvaneClient.desktop");
    // A program under build/bin counts as not installed, so no entry is written.
    ASSERT_TRUE(QDir().mkpath(sandbox.path("build/bin")));
    EXPECT_FALSE(RegisterAutostartAtStart(sandbox.path("build/bin/QuorvaneClient")));
    EXPECT_FALSE(QFileInfo::exists(file));

    // With the usr/share folder created next to usr/bin, the program counts as installed and the
    // entry carries its path.
    ASSERT_TRUE(QDir().mkpath(sandbox.path("usr/bin")));
    ASSERT_TRUE(QDir().mkpath(sandbox.path("usr/share/quorvane")));
    EXPECT_TRUE(RegisterAutostartAtStart(sandbox.path("usr/bin/QuorvaneClient")));
    EXPECT_TRUE(QString::fromUtf8(qvtest::readFile(file)).contains(sandbox.path("usr/bin/QuorvaneClient")));
    UnregisterAutostart();
}

// What the start does with the setting, and what the setting is to say afterwards (the settings
// window shows it): a build tree nobody asked to start at login does not, whatever the default.
TEST(Autostart, TheStartSaysWhetherTheProgramStartsAtLogin)
{
    qvtest::Sandbox sandbox;
    ASSERT_TRUE(QDir().mkpath(sandbox.path("build/bin")));
    ASSERT_TRUE(QDir().mkpath(sandbox.path("usr/bin")));
    ASSERT_TRUE(QDir().mkpath(sandbox.path("usr/share/quorvane")));
    const QString build = sandbox.path("build/bin/QuorvaneClient");
    const QString installed = sandbox.path("usr/bin/QuorvaneClient");
    const struct
    {
        // Label printed with a failing case.
        const char *what;
        // The autostart setting handed to ApplyAutostartAtStart.
        bool on;
        QString program;
        // Whether an entry already exists before the start, as it does after the user ticked the
        // option.
        bool entryBefore;
        bool startsAtLogin; // the answer, and whether the entry is there afterwards
    } cases[] = {
        {"installed, on", true, installed, false, true},
        {"installed, off", false, installed, true, false},
        {"build tree, on by default", true, build, false, false},
        {"build tree, ticked by the user", true, build, true, true},
        {"build tree, off", false, build, true, false},
    };
    // Each case starts from no entry, so no case sees the previous case's file.
    for (const auto &c : cases) {
        UnregisterAutostart();
        if (c.entryBefore) {
            ASSERT_TRUE(RegisterAutostart(c.program));
        }
        // A build-tree program with the setting on but no entry stays off. The same program with
        // an entry keeps it. An installed program follows the setting either way.
        EXPECT_EQ(ApplyAutostartAtStart(c.on, c.program), c.startsAtLogin) << c.what;
        EXPECT_EQ(QFileInfo::exists(AutostartFileName()), c.startsAtLogin) << c.what;
    }
    UnregisterAutostart();
}

TEST(Autostart, AStartThatChangesNothingLeavesTheEntryAlone)
{
    // Every start registers; only a changed program path writes (and syncs) the file again.
    qvtest::Sandbox sandbox;
    // Returns the entry file's inode, or 0 when the file is missing. A rewrite replaces the file
    // and so changes the inode, which means an unchanged inode shows the file was left alone.
    const auto inode = [] {
        struct stat info
        {
        };
        return ::stat(QFile::encodeName(AutostartFileName()).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    ASSERT_TRUE(RegisterAutostart(sandbox.path("bin/QuorvaneClient")));
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    // Registering the same path again must not touch the file.
    ASSERT_TRUE(RegisterAutostart(sandbox.path("bin/QuorvaneClient")));
    EXPECT_EQ(inode(), first);
    // A different path rewrites the entry.
    ASSERT_TRUE(RegisterAutostart(sandbox.path("other/QuorvaneClient")));
    EXPECT_NE(inode(), first);
    EXPECT_TRUE(qvtest::readFile(AutostartFileName()).contains("other/QuorvaneClient"));
}

TEST(RunAppTools, StartWaitAndKillOnTimeOut)
{
    // A program that cannot start gives -1, and there is then nothing to wait for.
    EXPECT_EQ(RunHidden("/nonexistent/program", {}), -1);
    EXPECT_FALSE(WaitForRunHidden(100));

    // A started process gives its positive pid. Its exit code stays readable until
    // CloseRunHandles, after which -1 is reported.
    EXPECT_GT(RunHidden("/bin/sh", {"-c", "exit 3"}), 0);
    EXPECT_TRUE(WaitForRunHidden(30000));
    EXPECT_EQ(RunHiddenExitCode(), 3);
    CloseRunHandles();
    EXPECT_EQ(RunHiddenExitCode(), -1);

    // A process that outlives the 200 ms wait has no exit code yet; CloseRunHandles is expected to
    // end it.
    const qint64 pid = RunHidden("/bin/sleep", {"30"});
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(WaitForRunHidden(200));
    EXPECT_EQ(RunHiddenExitCode(), -1);
    CloseRunHandles();
    // The pid may already belong to another process, so this fails only if that pid still runs
    // /bin/sleep.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1/cmdline").arg(pid)) &&
                 qvtest::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).startsWith("/bin/sleep"));
}

TEST(ShellTools, LinksWithoutLinuxMeaningAreNotDone)
{
    qvtest::Sandbox sandbox;
    // Even an existing file is not registered, and neither is a missing one.
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("Lindor.dll"), "MZ"));
    EXPECT_FALSE(RegisterComServer(sandbox.path("Lindor.dll"), false));
    EXPECT_FALSE(RegisterComServer(sandbox.path("missing.dll"), true));
    QString link = "stale";
    // A failed call clears the out-parameter, so a stale value does not survive.
    EXPECT_FALSE(CreateShellLink("QuorvaneClientPrinter", 2, link));
    EXPECT_TRUE(link.isEmpty());
    EXPECT_FALSE(DeleteShellLink("QuorvaneClientPrinter", 2));
    // Folder kinds 1, 2 and 7 give no path here; kind 0 gives a folder path ending in a slash.
    EXPECT_EQ(GetShellFolderPath(1), QString());
    EXPECT_EQ(GetShellFolderPath(2), QString());
    EXPECT_EQ(GetShellFolderPath(7), QString());
    EXPECT_TRUE(GetShellFolderPath(0).endsWith('/'));
    // The log calls must run through; nothing is checked about output.
    InitLog();
    LogMethod("TFaxForm", "Send", "nothing is written");
    LogProcedure("uMain", "Start", "nothing is written");
}

} // namespace
