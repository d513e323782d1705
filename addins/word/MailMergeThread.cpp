/*
 * Runs the merge on a worker thread. run fetches the host's data source and records whether it is
 * missing or unreadable; otherwise it hands it to TMailMergeRun::Merge with callbacks bound to the
 * cancel flag and the Progress signal.
 */
#include "addins/word/MailMergeThread.h"

#include "addins/common/AddinHost.h"
#include "platform/office/ConnectionPoint.h"
#include "platform/office/MailMergeDataSource.h"
#include "platform/office/WordHost.h"

#include <exception>
#include <memory>

TMailMergeThread::TMailMergeThread(IWordHost &host, TMailMergeChoices choices, TMassFaxRunFiles files,
                                   QString massFaxId, QObject *parent)
    : QThread(parent), m_host(host), m_choices(std::move(choices)), m_files(std::move(files)),
      m_massFaxId(std::move(massFaxId))
{
}

void TMailMergeThread::Cancel()
{
    // The flag is set before the abort, so Merge sees it at its next check.
    m_cancel = true;
    m_host.AbortCalls();
}

void TMailMergeThread::run()
{
    std::shared_ptr<IMailMergeDataSource> source;
    try {
        // The document may have been closed while the window was open.
        source = m_host.MailMergeDataSource();
        // Read only so an unreadable source throws here, inside the try; the count itself is
        // discarded.
        if (source)
            source->RecordCount();
    } catch (const std::exception &error) {
        m_sourceError = HostErrorText(error);
        const auto *hostError = dynamic_cast<const THostError *>(&error);
        // Only a THostError that reports HostLost sets this; other exceptions leave it false.
        m_sourceHostLost = hostError && hostError->HostLost();
        return;
    }
    if (!source) {
        m_noSource = true;
        return;
    }
    m_result = TMailMergeRun::Merge(
        *source, m_choices, m_files.MergedFolder(), m_massFaxId, [this] { return bool(m_cancel); },
        [this](int done, int total) { emit Progress(done, total); });
}
