#pragma once

#include <QString>

// The files of one mass-fax run in the work folder: a folder of its own for the merged documents
// and a job file named after the run, so that two runs at once (two Writer documents, each with
// its own add-in program) never read, send or delete each other's files. The run's name carries
// the process that made it (its id and start time), so that the files of a run whose program was
// killed are known as left behind: they hold recipients' data, and the next run removes them.
class TMassFaxRunFiles
{
public:
    TMassFaxRunFiles() = default;
    // `workFolder` ends with "/"; `run` is letters and digits.
    TMassFaxRunFiles(QString workFolder, QString run) : m_workFolder(std::move(workFolder)), m_run(std::move(run)) {}

    // A new run with a name no other run has; its folder is made (mode 0700). What runs of ended
    // programs left in the work folder is removed first. Empty when the folder cannot be made.
    static TMassFaxRunFiles Create(const QString &workFolder);
    // Removes the run folders and job files of runs whose program no longer runs; those of older
    // versions, which name no program, once nothing has changed in them for an hour.
    static void RemoveLeftBehind(const QString &workFolder);

    bool IsEmpty() const { return m_workFolder.isEmpty() || m_run.isEmpty(); }
    QString WorkFolder() const { return m_workFolder; }
    QString Run() const { return m_run; }
    // Holds the run's "bmSerienfaxTemp<j>.<type>"; ends with "/".
    QString MergedFolder() const;
    // "FaxEx-<run>.xml", handed to the client with each job.
    QString JobFileName() const;
    QString JobFilePath() const;
    // Removes the job file and the merged folder with whatever is left in it.
    void Remove() const;

private:
    QString m_workFolder;
    QString m_run;
};
