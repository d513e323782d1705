#pragma once

// Runs a program as a process of its own and measures it: the CPU time of every process it starts
// (user and system, from the kernel's accounting of reaped children), its wall time, and the
// resident memory of all its processes at once (sampled from /proc).
#include "bench/ProcessMemory.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace MeasuredProcess {

inline qint64 nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline qint64 cpuUs(const rusage &usage)
{
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// 0 for a process that has ended meanwhile.
inline long residentKb(pid_t pid) { return std::max(0L, residentKilobytes(pid)); }

// The live descendants of a process.
inline std::vector<pid_t> children(pid_t pid)
{
    std::vector<pid_t> found;
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + QStringLiteral("/children")));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : list.readAll().split(' '))
            if (!child.trimmed().isEmpty())
                found.push_back(pid_t(child.trimmed().toInt()));
    }
    return found;
}

// The resident memory of a process and all its descendants at this moment.
inline long treeResidentKb(pid_t pid)
{
    long total = residentKb(pid);
    for (const pid_t child : children(pid))
        total += treeResidentKb(child);
    return total;
}

// The CPU time, in seconds, a running process and all its descendants have spent so far: their
// own and that of the children they reaped.
inline double treeCpuSeconds(pid_t pid)
{
    double total = 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray data = stat.readAll();
        const qsizetype name = data.lastIndexOf(')');
        const QList<QByteArray> fields = name < 0 ? QList<QByteArray>() : data.mid(name + 2).split(' ');
        // utime, stime, cutime, cstime are fields 14 to 17 (the state, field 3, comes first here).
        if (fields.size() > 14)
            for (int i = 11; i <= 14; ++i)
                total += double(fields[i].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    for (const pid_t child : children(pid))
        total += treeCpuSeconds(child);
    return total;
}

struct TRun
{
    bool ok = false;
    double cpu = 0;  // seconds, all processes of the side
    double wall = 0; // seconds
    double peakMb = 0;
};

// Runs a program, sampling its process tree's memory until it ends. `report` receives what the
// program wrote to its standard output.
inline TRun runMeasured(const std::vector<std::string> &command, std::string *report = nullptr)
{
    TRun run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char *> argv;
    for (const std::string &arg : command)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const qint64 start = nowNs();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    long peak = 0;
    int status = 0;
    std::string text;
    char buffer[4096];
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        peak = std::max(peak, treeResidentKb(pid));
        usleep(3000);
    }
    const qint64 end = nowNs();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(out[0]);
    if (report)
        *report = text;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpu = double(cpuUs(after) - cpuUs(before)) / 1e6;
    run.wall = double(end - start) / 1e9;
    run.peakMb = double(peak) / 1024.0;
    return run;
}

} // namespace MeasuredProcess
