/*
 * Parses a pipe request document, runs its command on the client target and answers with a
 * document that echoes the request id. CheckStatus is answered with the transport's state.
 * PrintFile and SendTiffAndTagsFromPrinter are answered only when their job on the queue ends.
 * Every other command goes through runAction and is answered Complete at once, including the
 * commands runAction ignores. A malformed document or a thrown exception gives no answer.
 */
#include "client/ipc/PipeCommandDispatcher.h"

#include "commons_clients/system/JobQueue.h"

#include <exception>

void TPipeCommandDispatcher::Handle(const QByteArray &request, const ReplyFunction &reply)
{
    TPipeDocument document;
    if (!document.Parse(request))
        return reply(std::nullopt);
    const TPipeCommand command = StrToPipeCommand(document.Command());
    // Answers go to every connected add-in; the echoed id tells each whether it is its own.
    const QString requestId = document.Value(kPipeRequestIdElement);
    // reply and requestId are captured by value because the queued job may call respond after
    // Handle has returned.
    const auto respond = [reply, requestId](const QString &status) {
        TPipeMessageParametrs values;
        values.Status = status;
        reply(BuildPipeAnswer(pakResponseAnswer, values, requestId));
    };
    const auto complete = [respond] { respond(kPipeStatusComplete); };
    const auto answerAfter = [reply, respond](const QString &name, auto job) {
        // A job of the queue: the caller waits for its own job alone. A job that gives false did
        // not do its work (it failed, or the end of the program cut it off): its caller is not told
        // it is complete.
        TJobQueue::Instance().Enqueue(name, JobThen(std::move(job), [reply, respond](std::optional<bool> done) {
                                          // An empty result from JobThen leads to no answer at
                                          // all, while false still answers, with Not Ready.
                                          if (!done)
                                              reply(std::nullopt);
                                          else
                                              respond(*done ? kPipeStatusComplete : kPipeStatusNotReady);
                                      }));
    };
    auto value = [&document](const char *name) { return document.Value(QLatin1String(name)); };
    try {
        if (command == pcCheckStatus) {
            TPipeMessageParametrs answer;
            answer.Status = m_target.IsTransportReady() ? kPipeStatusReady : kPipeStatusNotReady;
            // Gets a StatusAnswer rather than the ResponseAnswer the other commands get, and never
            // touches the queue.
            return reply(BuildPipeAnswer(pakStatusAnswer, answer, requestId));
        }
        if (command == pcPrintFile)
            return answerAfter(QStringLiteral("pipe PrintFile"), m_target.PrintFile(value("PrintFile_FileName")));
        if (command == pcSendTiffAndTagsFromPrinter)
            return answerAfter(QStringLiteral("pipe SendTiffAndTagsFromPrinter"),
                               m_target.SendTiffAndTagsFromPrinter(value("TiffFilename"), value("TagsFilename")));
        runAction(command, document);
    } catch (const std::exception &) {
        return reply(std::nullopt);
    }
    complete();
}

// Maps each remaining command to the target call with the element values it needs. An element that
// is missing from the document comes through as an empty string.
void TPipeCommandDispatcher::runAction(TPipeCommand command, const TPipeDocument &document)
{
    auto value = [&document](const char *name) { return document.Value(QLatin1String(name)); };
    switch (command) {
    case pcNewFax:
        m_target.NewFax();
        break;
    case pcNewFaxToSender:
        m_target.NewFaxToSender(value("NewFaxToSender_Email"), value("NewFaxToSender_SenderName"));
        break;
    case pcSendAsFax:
        m_target.SendMessageAsFax(value("SendAsFax_MessageID"), value("SendAsFax_ProxyAccountID"));
        break;
    case pcShowConfig:
        m_target.ShowConfigForm();
        break;
    case pcShowJournal:
        m_target.ShowJournalForm();
        break;
    case pcShowPending:
        m_target.ShowPendingFaxes();
        break;
    case pcViewOutgoingFax:
        // Only the three booleans tell the ViewFax cases apart: outgoing sets none, incoming sets
        // the first, saved and resent set the second, and status sets the third.
        m_target.ViewFax(value("ViewOutgoingFax_MessageID"), value("ViewOutgoingFax_ProxyAccountID"), false, false,
                         false);
        break;
    case pcViewIncomingFax:
        m_target.ViewFax(value("ViewIncomingFax_MessageID"), value("ViewIncomingFax_ProxyAccountID"), true, false,
                         false);
        break;
    case pcViewSavedFax:
        m_target.ViewFax(value("ViewSavedFax_MessageID"), value("ViewSavedFax_ProxyAccountID"), false, true, false);
        break;
    case pcResentFax:
        m_target.ViewFax(value("ResentFax_MessageID"), value("ResentFax_ProxyAccountID"), false, true, false);
        break;
    case pcFaxStatus:
        m_target.ViewFax(value("FaxStatus_MessageID"), value("FaxStatus_ProxyAccountID"), false, false, true);
        break;
    case pcQuorvaneTerminate:
        m_target.ExitCommand();
        break;
    // These are handled before runAction, or are answers and unknown words. They do nothing here,
    // yet Handle still answers Complete if one of them arrives.
    case pcCheckStatus:
    case pcPrintFile:
    case pcSendTiffAndTagsFromPrinter:
    case pcStatusAnswer:
    case pcResponseAnswer:
    case pcForwardFax:
    case pcUnknown:
        break;
    }
}
