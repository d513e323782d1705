#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace qvtest {

class RealCaptureFolderLock;

// Points every per-user and machine location of the program (home, XDG folders, temp folder,
// registry files) into a fresh temporary folder for the lifetime of the object, and restores the
// environment afterwards, so tests never touch the real user's files or each other's.
class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString root() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString machineRegistryFile() const;
    QString userRegistryFile() const;
    // Sets (or with a null string unsets) a variable until the sandbox ends.
    void setEnv(const char *name, const QString &value);
    // From now until the sandbox ends, the programs meet in this user's real capture folder, as
    // installed ones do (the printer backend knows no other); the folder is this test's alone
    // for as long (RealCaptureFolderLock). The programs using it must end before the sandbox.
    void useRealCaptureFolder();

private:
    void setVar(const char *name, const QString &value);

    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
    QList<QByteArray> m_unset;
    std::unique_ptr<RealCaptureFolderLock> m_realCaptureFolder;
};

// Held by a test that meets this user's real capture folder (prints through a scheduler): two
// such tests at once would each take the other's jobs, so they wait for one another, also across
// test programs.
class RealCaptureFolderLock
{
public:
    RealCaptureFolderLock();
    ~RealCaptureFolderLock();
    RealCaptureFolderLock(const RealCaptureFolderLock &) = delete;
    RealCaptureFolderLock &operator=(const RealCaptureFolderLock &) = delete;

private:
    static void removeLeftJobs();

    int m_fd = -1;
};

// Folder of the source tree and of the build tree, for fixtures and built programs.
QString sourcePath(const QString &relative);
QString binaryPath(const QString &relative);
// A program of the product: from the folder QV_PROGRAM_DIR names (another build of the same
// sources, e.g. the optimised one), else from this build's bin folder.
QString programPath(const QString &name);

// Reads a whole file; an empty array when it cannot be read.
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &data);
// Copies the files of a folder (hidden ones too, no subfolders) into another, made if needed.
bool copyFolder(const QString &from, const QString &to);

} // namespace qvtest
