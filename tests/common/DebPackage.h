#pragma once

#include "platform/system/ProcessRunner.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QString>

#include <memory>

namespace qvtest {

// Held while the package is installed on this machine, and by tests whose premise is that it is
// not (nothing of it on the search path): other build trees and suites run meanwhile. False when
// it could not be had in time.
inline bool lockMachinePackage(std::unique_ptr<QLockFile> &lock, int timeoutMs = 1800000)
{
    lock = std::make_unique<QLockFile>(QStringLiteral("/tmp/quorvane-system-install-test.lock"));
    lock->setStaleLockTime(0);
    return lock->tryLock(timeoutMs);
}

// Newest change among what goes into the package.
inline QDateTime newestPackageInput()
{
    QDateTime newest;
    const auto consider = [&newest](const QString &path) {
        const QDateTime changed = QFileInfo(path).lastModified();
        if (!newest.isValid() || changed > newest)
            newest = changed;
    };
    for (const char *built :
         {"bin/QuorvaneClient", "bin/quorvane-send", "bin/quorvaneclientprinter", "CPackConfig.cmake"})
        consider(binaryPath(QString::fromLatin1(built)));
    for (const char *source : {"packaging", "data"}) {
        QDirIterator it(sourcePath(QString::fromLatin1(source)), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            consider(it.next());
    }
    return newest;
}

// The Debian package of this build tree, made with CPack into the build tree's packages/test
// folder once and shared by the test programs until its inputs change. Empty with `error` set when
// it cannot be made.
inline QString buildDebPackage(QString &error)
{
    const QString folder = binaryPath(QStringLiteral("packages/test"));
    QDir().mkpath(folder);
    QLockFile lock(folder + QStringLiteral("/.lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(900000)) {
        error = QStringLiteral("the package folder stays locked");
        return QString();
    }
    const auto existing = [&folder] {
        return QDir(folder).entryInfoList({QStringLiteral("quorvane-client_*.deb")}, QDir::Files, QDir::Name);
    };
    QFileInfoList found = existing();
    if (found.size() == 1 && found.first().lastModified() > newestPackageInput())
        return found.first().absoluteFilePath();
    for (const QFileInfo &old : found)
        QFile::remove(old.absoluteFilePath());
    const QString cpack = QStandardPaths::findExecutable(QStringLiteral("cpack"));
    if (cpack.isEmpty()) {
        error = QStringLiteral("cpack not found");
        return QString();
    }
    const TProcessResult run =
        TProcessRunner::Run(cpack,
                            {QStringLiteral("--config"), binaryPath(QStringLiteral("CPackConfig.cmake")),
                             QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), folder},
                            600000, binaryPath(QString()));
    found = existing();
    if (!run.ok() || found.size() != 1) {
        error = QString::fromLocal8Bit(run.standardOutput + run.standardError);
        return QString();
    }
    return found.first().absoluteFilePath();
}

} // namespace qvtest
