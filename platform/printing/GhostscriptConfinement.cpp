/*
 * Makes a unique folder inside the job folder, named FolderPrefix plus six random characters that
 * QTemporaryDir fills in when it creates the folder. Folder, Arguments and Environment all derive
 * from that one folder. Folder is empty when the folder could not be made, so callers check
 * IsValid first.
 */
#include "platform/printing/GhostscriptConfinement.h"

#include <QDir>

namespace {

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

TGhostscriptConfinement::TGhostscriptConfinement(const QString &jobFolder)
    : m_folder(withSlash(QDir(jobFolder).absolutePath()) + QLatin1String(FolderPrefix) + QStringLiteral("XXXXXX"))
{
}

QString TGhostscriptConfinement::Folder() const { return m_folder.isValid() ? withSlash(m_folder.path()) : QString(); }

QStringList TGhostscriptConfinement::Arguments() const
{
    const QString folder = Folder();
    // Ghostscript gets read, write and control rights to the private folder alone.
    return {QStringLiteral("--permit-file-read=") + folder, QStringLiteral("--permit-file-write=") + folder,
            QStringLiteral("--permit-file-control=") + folder};
}

QProcessEnvironment TGhostscriptConfinement::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString folder = Folder();
    // Ghostscript takes TMPDIR first, then TEMP.
    environment.insert(QStringLiteral("TMPDIR"), folder);
    environment.insert(QStringLiteral("TEMP"), folder);
    // GS_OPTIONS is dropped so that options from outside cannot loosen the command line.
    environment.remove(QStringLiteral("GS_OPTIONS"));
    return environment;
}
