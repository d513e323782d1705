#include "client/ipc/PipeCommandDispatcher.h"

#include <exception>

std::optional<QByteArray> TPipeCommandDispatcher::Handle(const QByteArray &request)
{
    TPipeDocument document;
    if (!document.Parse(request))
        return std::nullopt;
    const TPipeCommand command = StrToPipeCommand(document.Command());
    TPipeMessageParametrs answer;
    // Answers go to every connected add-in; the echoed id tells each whether it is its own.
    const QString requestId = document.Value(kPipeRequestIdElement);
    try {
        if (command == pcCheckStatus) {
            answer.Status = m_target.IsTransportReady() ? kPipeStatusReady : kPipeStatusNotReady;
            return BuildPipeAnswer(pakStatusAnswer, answer, requestId);
        }
        runAction(command, document);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    answer.Status = kPipeStatusComplete;
    return BuildPipeAnswer(pakResponseAnswer, answer, requestId);
}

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
    case pcPrintFile:
        m_target.PrintFile(value("PrintFile_FileName"));
        break;
    case pcSendTiffAndTagsFromPrinter:
        m_target.SendTiffAndTagsFromPrinter(value("TiffFilename"), value("TagsFilename"));
        break;
    case pcCheckStatus:
    case pcStatusAnswer:
    case pcResponseAnswer:
    case pcForwardFax:
    case pcUnknown:
        break;
    }
}
