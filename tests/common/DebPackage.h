#pragma once

#include "platform/system/ProcessRunner.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

namespace qvtest {

// Builds the Debian package of this build tree with CPack into `outputFolder`; returns the
// package's path, or an empty string with `error` set.
inline QString buildDebPackage(const QString &outputFolder, QString &error)
{
    const QString cpack = QStandardPaths::findExecutable(QStringLiteral("cpack"));
    if (cpack.isEmpty()) {
        error = QStringLiteral("cpack not found");
        return QString();
    }
    QDir().mkpath(outputFolder);
    const TProcessResult run =
        TProcessRunner::Run(cpack,
                            {QStringLiteral("--config"), binaryPath(QStringLiteral("CPackConfig.cmake")),
                             QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), outputFolder},
                            300000, binaryPath(QString()));
    const QStringList found =
        QDir(outputFolder).entryList({QStringLiteral("quorvane-client_*.deb")}, QDir::Files, QDir::Name);
    if (!run.ok() || found.size() != 1) {
        error = QString::fromLocal8Bit(run.standardOutput + run.standardError);
        return QString();
    }
    return QDir(outputFolder).filePath(found.first());
}

} // namespace qvtest
