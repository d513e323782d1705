#pragma once

#include "documents/imaging/PageList.h"

#include <QString>
#include <QStringList>

#include <memory>

// One printed job on its way into faxes: its pages (fitted to the fax page), the text of each
// page, and the folder in the spool folder where its printed pages wait. Whoever handles the job
// holds it; when the last holder lets go, the job's printed pages and folder go with it, unless
// it is kept: then they stay for the next start to handle again. While a job is held, the sweep
// for jobs an earlier client left never takes its folder.
class TCapturedJob
{
public:
    // `printJob`: the number PrintFile gave the print, 0 for a job printed by another program.
    explicit TCapturedJob(quint64 printJob = 0) : PrintJob(printJob) {}
    ~TCapturedJob();
    TCapturedJob(const TCapturedJob &) = delete;
    TCapturedJob &operator=(const TCapturedJob &) = delete;

    quint64 PrintJob = 0;
    QString Caption; // the printed TIFF's name without folder and extension
    TPageList Pages;
    QStringList Texts; // one text file per page, in the job's folder
    // The print gave no pages because the document is past TDrawingLimits.
    bool PastDrawingLimit = false;

    // The job's own folder and the printed TIFF and text in it (empty: a print that gave nothing).
    void SetFolder(const QString &folder, const QString &tiff, const QString &tags);
    const QString &Folder() const { return m_folder; }
    bool IsEmpty() const { return Pages.isEmpty(); }

    // Until SetKept(false), the pages stay for the next start when the job is let go.
    void SetKept(bool kept) { m_kept = kept; }
    bool Kept() const { return m_kept; }
    // Takes the folder and everything in it away now (a print nobody will take).
    void RemoveAll();

    // A folder some job of this process holds.
    static bool IsHeld(const QString &folder);
    static void Hold(const QString &folder, bool held);

private:
    QString m_folder;
    QString m_tiff;
    QString m_tags;
    bool m_kept = false;
};

using TCapturedJobPtr = std::shared_ptr<TCapturedJob>;
