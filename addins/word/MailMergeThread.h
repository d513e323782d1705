#pragma once

#include "addins/word/MailMergeChoices.h"
#include "addins/word/MailMergeRun.h"
#include "addins/word/MassFaxRunFiles.h"

#include <QThread>

#include <atomic>

class IWordHost;

// The merge of a mass-fax run off the window's thread: reads the document's data source and
// merges every included record into the run's folder, so the window keeps answering while the
// host works (or does not answer at all). Cancel ends the run before the next record, and breaks
// off a call the host is busy with; the documents merged so far are deleted.
class TMailMergeThread : public QThread
{
    Q_OBJECT
public:
    TMailMergeThread(IWordHost &host, TMailMergeChoices choices, TMassFaxRunFiles files, QString massFaxId,
                     QObject *parent = nullptr);

    // From any thread.
    void Cancel();
    // Read once the thread has finished.
    const TMailMergeRun::TResult &Result() const { return m_result; }
    // The document has no data source (any more).
    bool NoSource() const { return m_noSource; }
    // The data source could not be read; the host's message.
    QString SourceError() const { return m_sourceError; }
    // Reading it failed because the host ended or stopped answering.
    bool SourceHostLost() const { return m_sourceHostLost; }

signals:
    void Progress(int done, int total);

protected:
    void run() override;

private:
    IWordHost &m_host;
    TMailMergeChoices m_choices;
    TMassFaxRunFiles m_files;
    QString m_massFaxId;
    TMailMergeRun::TResult m_result;
    bool m_noSource = false;
    QString m_sourceError;
    bool m_sourceHostLost = false;
    std::atomic<bool> m_cancel{false};
};
