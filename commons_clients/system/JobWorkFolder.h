#pragma once

#include <QString>
#include <QStringList>

// The folder of one job's files inside the work folder: made when first asked for (mode 0700),
// named after this process, and removed with everything in it when the job lets it go, on every
// path. A start removes the folders of runs whose process has ended (a client killed mid-job), so
// that nothing of a job outlives it and a document's fax keeps the document's name.
class TJobWorkFolder
{
public:
    explicit TJobWorkFolder(QString workFolder) : m_workFolder(std::move(workFolder)) {}
    ~TJobWorkFolder();
    TJobWorkFolder(const TJobWorkFolder &) = delete;
    TJobWorkFolder &operator=(const TJobWorkFolder &) = delete;

    // The folder with a trailing slash, made now if needed; empty when it cannot be made.
    QString Path();

    // The job folders of runs that have ended (with a trailing slash).
    static QStringList Leftovers(const QString &workFolder);
    // Removes the job folders of runs that have ended; how many.
    static int RemoveLeftovers(const QString &workFolder);

private:
    QString m_workFolder;
    QString m_path;
};
