#pragma once

#include "addins/word/MailMergeChoices.h"
#include "commons_clients/records/FaxEx.h"

#include <QList>
#include <QString>

#include <functional>

class IMailMergeDataSource;

// The merge of a mass-fax run: every included record of the data source becomes a document of its
// own in the work folder and a job with the 18 values, in merges of as many records as the host
// takes at once. An invalid record value ends the run; the documents merged until then are
// deleted, since they hold recipient data.
class TMailMergeRun
{
public:
    struct TResult
    {
        bool ok = false;
        // The record count was 0: nothing was done.
        bool nothingToDo = false;
        // Ended by the user between records.
        bool cancelled = false;
        // The host ended or stopped answering: the run cannot go on in this window.
        bool hostLost = false;
        QString error;
        QList<TFaxEx> jobs;
    };

    // The first check that fails, as the window shows it in its header; empty when all pass.
    static QString CheckBeforeSend(const TMailMergeChoices &choices, bool clientRunning, const QString &faxServer,
                                   bool hasHost);

    // Asked before each merge of records: the run is to end.
    using TCancelled = std::function<bool()>;
    // After each merged record: records done and the number of included records.
    using TProgress = std::function<void(int done, int total)>;

    // `workFolder` (the run's folder) ends with "/". `massFaxId` is shared by every job of the run.
    static TResult Merge(IMailMergeDataSource &source, const TMailMergeChoices &choices, const QString &workFolder,
                         const QString &massFaxId, const TCancelled &cancelled = {}, const TProgress &progress = {});

    // "bmSerienfaxTemp<j>.doc" in the work folder, or of the type the host writes.
    static QString MergedDocumentName(const QString &workFolder, int job,
                                      const QString &suffix = QStringLiteral("doc"));
};
