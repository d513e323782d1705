#include "client/capture/CapturedFaxRoute.h"

#include <algorithm>

namespace {

constexpr int JoinOpenFormOption = 0;
constexpr int NewFormOption = 1;
constexpr int AskOption = 2;

} // namespace

bool TCapturedFaxRoute::MayJoin(const TOpenForm &form)
{
    // None that is sent or going out, waits for its own print or is being filled by another job.
    const ICaptureForms::TFormState &s = form.state;
    return !s.faxWasSent && !s.sending && !s.printedFromDragDrop && !s.printedAsAttachment &&
           !form.waitsForItsOwnPrint && !form.filledByAnotherJob;
}

qsizetype TCapturedFaxRoute::openFormsThatMayJoin(const TFacts &facts)
{
    return std::count_if(facts.openForms.cbegin(), facts.openForms.cend(), MayJoin);
}

bool TCapturedFaxRoute::printingFormTakes(const TFacts &facts)
{
    // A fax in doubt is offered on its own, never joined to a form.
    return facts.printingForm && !facts.inDoubt && !facts.printingState.faxWasSent;
}

bool TCapturedFaxRoute::TakesAttachmentPrint(const TFacts &facts)
{
    return printingFormTakes(facts) && !facts.printingState.printedFromDragDrop &&
           facts.printingState.printedAsAttachment;
}

int TCapturedFaxRoute::option(const TFacts &facts)
{
    // Several faxes of one job, a scan file's and one in doubt each get a form of their own.
    int option = facts.faxesInJob > 1 || facts.scanJob || facts.inDoubt ? NewFormOption : facts.newFaxOption;
    if (TakesAttachmentPrint(facts))
        option = JoinOpenFormOption;
    // A fax with its own number or send command is a fax of its own: it joins no other form.
    const bool printing = facts.printingForm && !facts.inDoubt;
    if (!printing && (facts.ownNumber || facts.sendNow))
        option = NewFormOption;
    return option;
}

TCapturedFaxRoute::TRoute TCapturedFaxRoute::Decide(const TFacts &facts)
{
    if (facts.sentBefore)
        return AlreadySent;
    if (facts.keptBefore)
        return KeptBefore;
    if (!facts.written)
        return facts.ending ? CutOff : WriteFax;
    if (!*facts.written)
        return facts.ending ? CutOff : NotWritten;
    if (facts.toCallerOnly)
        return ToCaller;
    if (printingFormTakes(facts) && facts.printingState.printedFromDragDrop)
        return JoinDroppedOnForm;
    int chosen = option(facts);
    if (!facts.connected)
        return CheckConnection;
    if (!*facts.connected)
        return facts.callersPrint ? NoConnection : KeepForConnection;
    if (chosen == AskOption) {
        if (!facts.answer)
            return AskUser;
        // Nobody answered: the end of the program closed the question.
        if (facts.ending)
            return CutOff;
        if (facts.askedWithOpenForms && *facts.answer == ICaptureForms::aCancel)
            return Declined;
        if (!facts.askedWithOpenForms && *facts.answer != ICaptureForms::aYes)
            return Declined;
        chosen = facts.askedWithOpenForms && *facts.answer == ICaptureForms::aYes ? JoinOpenFormOption : NewFormOption;
    }
    const bool printing = facts.printingForm && !facts.inDoubt;
    if (chosen == JoinOpenFormOption && printing)
        return JoinPrintingForm;
    if (chosen == JoinOpenFormOption && openFormsThatMayJoin(facts) > 0)
        return JoinOpenForm;
    if (facts.inDoubt)
        return OfferInDoubt;
    return facts.sendNow ? SendAtOnce : NewForm;
}
