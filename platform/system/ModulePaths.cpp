#include "platform/system/ModulePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

QString withSlash(const QString &folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

} // namespace

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    // Before the application object exists the kernel still knows the program file.
    return withSlash(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath());
}

QString ModuleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ModuleFolder), &info) != 0 && info.dli_fname) {
        const QString file = QString::fromLocal8Bit(info.dli_fname);
        // dladdr names the main program as it was started, which need not be a full path; only a
        // shared library's name is taken from it.
        if (file.startsWith(u'/') && (file.endsWith(QLatin1String(".so")) || file.contains(QLatin1String(".so."))))
            return withSlash(QFileInfo(file).absolutePath());
    }
    return ProgramFolder();
}

QString DataFolderOf(const QString &binaryFolder)
{
    const QString folder = withSlash(binaryFolder);
    const QString installed = QDir::cleanPath(folder + QStringLiteral("../share/quorvane"));
    if (QDir(folder).dirName() == QLatin1String("bin") && QFileInfo(installed).isDir())
        return withSlash(installed);
    return folder;
}

QString DataFolder() { return DataFolderOf(ProgramFolder()); }

QString ModuleDataFolder() { return DataFolderOf(ModuleFolder()); }

QString DefaultInstallationFolder() { return withSlash(QStringLiteral(QV_INSTALL_BINDIR)); }
