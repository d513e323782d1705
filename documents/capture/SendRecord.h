#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// What became of the faxes of one captured job, kept on disk: a client killed mid-send finds at
// its next start which faxes the mail server had already taken, and sends only the others. A fax
// is taken (the job began), in doubt (the end of its mail went to the server, whose answer was not
// recorded: it may have arrived) or sent; a fax in doubt is shown to the user, never sent again
// on its own. A
// record lives in the job's own folder, or, for a scan file's job, in the user's data folder
// under the file's name and state (the file stays in the scan folder until its job is done, so
// the file and its record are one unit of work). Every change is written to a new file that
// reaches the disk and then replaces the record.
class TSendRecord
{
public:
    // Without a path: records nothing, every fax is unsent.
    TSendRecord() = default;
    // The record of the job whose pages wait in `jobFolder`.
    static TSendRecord ForJobFolder(const QString &jobFolder);
    // The record of the scan file as it is now (size and time of its last change): a new file of
    // the same name has none.
    static TSendRecord ForScanFile(const QString &scanFile, const QString &recordFolder = DefaultScanRecordFolder());
    // Where the records of scan files are kept: the user's data folder.
    static QString DefaultScanRecordFolder();
    // Removes the records of scan files that have gone or changed since (their job is over).
    static void RemoveFinishedScanRecords(const QString &recordFolder = DefaultScanRecordFolder());

    bool IsNull() const { return m_path.isEmpty(); }
    // Removes the record and what a writer killed in the middle of a change left beside it (its
    // lock file, a copy not yet renamed), so that its job's folder can go.
    void Remove() const;
    QString Path() const { return m_path; }

    // The job has begun in this run of the program. What an earlier run recorded of the same job
    // stays (it ended during the job); a record of this run is a job handed on again, which
    // starts afresh.
    bool MarkTaken() const;
    // The end of fax `fax`'s mail, whose Message-ID is `messageId`, goes to the server now. Safe
    // on any thread.
    bool MarkInDoubt(int fax, int faxes, const QString &messageId) const;
    // The same for an end that went at `since` (a fax recorded again elsewhere).
    bool MarkInDoubt(int fax, int faxes, const QString &messageId, const QDateTime &since) const;
    // The mail server has taken fax `fax` (counted from 0) of `faxes`. Safe on any thread.
    bool MarkSent(int fax, int faxes) const;
    bool WasSent(int fax) const;
    // Fax `fax` is the user's now, kept on disk apart from the job (its form was shown after its
    // send failed or as in doubt): a later run of the job leaves it alone. Safe on any thread.
    bool MarkKept(int fax, int faxes) const;
    bool WasKept(int fax) const;
    struct TDoubt
    {
        int fax = -1;
        QDateTime since; // when its end went to the server
        QString messageId;
    };
    // The faxes in doubt (none once sent), by number.
    QList<TDoubt> InDoubt() const;
    // Fax `fax` in doubt: true with what is known of it.
    bool IsInDoubt(int fax, TDoubt *doubt = nullptr) const;
    // The number of faxes is known and every one of them went out.
    bool AllSent() const;
    bool Exists() const;
    // Written by an earlier run of the program, which ended during the job.
    bool FromEarlierRun() const;

private:
    struct TContent
    {
        QString file;
        qint64 size = -1;
        qint64 modified = -1;
        int faxes = -1;
        QList<int> sent;
        QList<int> kept;
        QList<TDoubt> doubts;
        QByteArray run;
        bool valid = false;
    };
    TContent read() const;
    bool write(const TContent &content) const;
    // The record belongs to the scan file as it is now.
    bool matches(const TContent &content) const;

    QString m_path;
    QString m_scanFile;
    qint64 m_size = -1;
    qint64 m_modified = -1;
};
