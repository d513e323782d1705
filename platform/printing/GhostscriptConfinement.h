#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What keeps one Ghostscript to its job: a private temporary folder inside the job's own folder,
// made its temporary folder, and SAFER's permissions for that folder alone. Without it SAFER
// leaves Ghostscript's temporary folder (all of /tmp when TMPDIR is not set) open to a document.
// The folder and everything in it go with this object.
class TGhostscriptConfinement
{
public:
    // Prefix of the temporary folders, so that a sweep can tell one a killed process left.
    static constexpr char FolderPrefix[] = ".gs-";

    explicit TGhostscriptConfinement(const QString &jobFolder);

    bool IsValid() const { return m_folder.isValid(); }
    // The private folder, ending in a slash; empty when it could not be made.
    QString Folder() const;
    // SAFER's permissions for the folder (the input and output named on the command line are
    // Ghostscript's own).
    QStringList Arguments() const;
    // The environment the process runs in: its temporary folder is the private one, and options
    // from outside (GS_OPTIONS) cannot loosen what the command line sets.
    QProcessEnvironment Environment() const;

private:
    QTemporaryDir m_folder;
};
