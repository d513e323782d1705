#include "addins/common/ClientProcesses.h"
#include "commons_clients/settings/Settings.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

void writeProcess(const QString &root, int pid, const QByteArray &comm, const QByteArray &cmdline, qint64 uid)
{
    const QString folder = root + "/" + QString::number(pid);
    QDir().mkpath(folder);
    qvtest::writeFile(folder + "/comm", comm + "\n");
    qvtest::writeFile(folder + "/cmdline", cmdline);
    qvtest::writeFile(folder + "/status", "Name:\t" + comm + "\nUid:\t" + QByteArray::number(uid) + "\t" +
                                              QByteArray::number(uid) + "\t0\t0\n");
}

} // namespace

// A process list as the system shows it: the executable name must match exactly, and with the
// owner check the process must belong to this user.
TEST(ClientProcesses, NameAndOwnerOfAProcess)
{
    QTemporaryDir proc;
    const qint64 me = qint64(::getuid());
    const qint64 other = me + 1;
    writeProcess(proc.path(), 10, "QuorvaneClient", QByteArray("/usr/bin/QuorvaneClient\0", 24), me);
    writeProcess(proc.path(), 11, "QuorvaneClient", QByteArray("/usr/bin/QuorvaneClient\0", 24), other);
    writeProcess(proc.path(), 12, "QuorvaneClientX", QByteArray("/usr/bin/QuorvaneClientX\0", 25), me);
    writeProcess(proc.path(), 13, "quorvaneclient", QByteArray("quorvaneclient\0", 15), me);
    // Started through a loader: the first command-line word names the client.
    writeProcess(proc.path(), 14, "ld-linux", QByteArray("/opt/q/QuorvaneClient\0-x\0", 25), me);
    struct Row
    {
        int pid;
        qint64 owner;
        bool expected;
    };
    const Row rows[] = {{10, me, true},  {10, -1, true},  {11, me, false}, {11, -1, true},
                        {12, me, false}, {13, me, false}, {14, me, true},  {99, -1, false}};
    for (const Row &row : rows)
        EXPECT_EQ(TClientProcesses::IsClientProcess(proc.path(), row.pid, row.owner), row.expected)
            << row.pid << " " << row.owner;
}

TEST(ClientProcesses, ProgramPathFromTheSettingOrTheDefaultFolder)
{
    qvtest::Sandbox sandbox;
    SetQuorvaneClientPath("/opt/quorvane");
    EXPECT_EQ(TClientProcesses::ClientProgramPath(), "/opt/quorvane/QuorvaneClient");
    SetQuorvaneClientPath("");
    EXPECT_TRUE(TClientProcesses::ClientProgramPath().endsWith("/bin/QuorvaneClient"))
        << TClientProcesses::ClientProgramPath().toStdString();

    TClientProcesses processes;
    SetQuorvaneClientPath(sandbox.path("nowhere"));
    EXPECT_FALSE(processes.StartClientProcess());
    // A file that is not executable is not started either.
    qvtest::writeFile(sandbox.path("plain/QuorvaneClient"), "#!/bin/sh\n");
    SetQuorvaneClientPath(sandbox.path("plain"));
    EXPECT_FALSE(processes.StartClientProcess());
}

// The lock in this user's runtime folder names the client; a lock held by a process that is not
// the client (here: this test program) does not count.
TEST(ClientProcesses, RunningTestFollowsTheInstanceLock)
{
    qvtest::Sandbox sandbox;
    TClientProcesses processes;
    EXPECT_FALSE(processes.IsClientRunningForCurrentUser());
    QLockFile lock(sandbox.path("runtime/quorvane/Dravik Quorvane Client.lock"));
    QDir().mkpath(sandbox.path("runtime/quorvane"));
    QFile::setPermissions(sandbox.path("runtime/quorvane"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(lock.tryLock());
    EXPECT_FALSE(processes.IsClientRunningForCurrentUser());
}
