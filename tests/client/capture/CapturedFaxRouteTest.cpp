/*
 * Table test for TCapturedFaxRoute::Decide, which maps a set of facts about one captured fax to a
 * single route. Each case starts from the same base facts, changes only the fields it names
 * through a lambda, and expects one route. Cases that reach a later rule keep every earlier fact
 * at its base value; this shows which facts take precedence, for example that being sent before
 * beats being in doubt. Written and connected can be cleared as well as set false, and the cases
 * show that cleared means "not yet known" (WriteFax, CheckConnection) while false means a known
 * "no" (NotWritten, KeepForConnection).
 */
#include "client/capture/CapturedFaxRoute.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using R = TCapturedFaxRoute;
using F = R::TFacts;
using S = ICaptureForms::TFormState;

// A print of another program, written, with the connection there; no form is open, and new prints
// join the open form.
F written()
{
    // With every other fact at its default, these facts alone lead to NewForm, as the case with
    // the empty lambda shows.
    F facts;
    facts.written = true;
    facts.connected = true;
    return facts;
}

// Clears both trailing flags, which by the cases below mark a form waiting for its own print at
// arrival and a form another job fills. Either flag stops the form from taking the fax.
R::TOpenForm open(S state = {}) { return R::TOpenForm{state, false, false}; }

} // namespace

// Where each fax of a captured job goes, from what its record says, its fields, the forms, the
// connection and the user's options.
TEST(CapturedFaxRoute, EachFaxGoesWhereItsFactsSay)
{
    // The states are named by how the cases use them: the first flag marks a form the fax was
    // dropped on, the second a form printing it as an attachment. In the other cases the third
    // flag marks a sent form and a fifth value marks a form going out.
    const S dropped{true, false, false, 1};
    const S attachment{false, true, false, 1};
    const struct
    {
        const char *name;
        // Written as a std::function so that cases can capture dropped and attachment by
        // reference.
        std::function<void(F &)> facts;
        R::TRoute route;
    } cases[] = {
        // What the job's record says comes first.
        {"the server took it before the program ended", [](F &f) { f.sentBefore = true; }, R::AlreadySent},
        {"taken, though once in doubt", [](F &f) { f.sentBefore = f.inDoubt = true; }, R::AlreadySent},
        {"the user holds it as a kept fax", [](F &f) { f.keptBefore = true; }, R::KeptBefore},
        {"the program ends before it is written", [](F &f) { f.written.reset(), f.ending = true; }, R::CutOff},
        {"its pages are to be written", [](F &f) { f.written.reset(); }, R::WriteFax},
        {"its pages gave no fax file", [](F &f) { f.written = false; }, R::NotWritten},
        {"the end of the program stopped the writing", [](F &f) { f.written = false, f.ending = true; }, R::CutOff},
        {"the program ends once it is written: it goes on", [](F &f) { f.ending = true; }, R::NewForm},
        {"the caller takes the file alone", [](F &f) { f.toCallerOnly = true, f.openForms = {open()}; }, R::ToCaller},
        // The form that printed it.
        {"the form it was dropped on takes it, asking nothing of the connection",
         [&](F &f) { f.printingForm = true, f.printingState = dropped, f.connected.reset(); }, R::JoinDroppedOnForm},
        {"in doubt, it never joins a form, not even the one it was dropped on",
         [&](F &f) { f.inDoubt = f.printingForm = true, f.printingState = dropped, f.openForms = {open()}; },
         R::OfferInDoubt},
        {"the form that printed it as an attachment takes it, whatever the option",
         [&](F &f) { f.printingForm = true, f.printingState = attachment, f.newFaxOption = 1; }, R::JoinPrintingForm},
        {"the printing form takes each fax of several",
         [&](F &f) { f.printingForm = true, f.printingState = attachment, f.faxesInJob = 2; }, R::JoinPrintingForm},
        {"the printing form takes one with its own number",
         [&](F &f) { f.printingForm = true, f.printingState = attachment, f.ownNumber = f.sendNow = true; },
         R::JoinPrintingForm},
        // The connection.
        {"the connection is looked at first", [](F &f) { f.connected.reset(); }, R::CheckConnection},
        {"no connection keeps a print of another program", [](F &f) { f.connected = false; }, R::KeepForConnection},
        {"no connection ends the caller's print", [](F &f) { f.connected = false, f.callersPrint = true; },
         R::NoConnection},
        // The open forms and the option.
        {"option 0 joins the open form", [](F &f) { f.openForms = {open()}; }, R::JoinOpenForm},
        {"option 0 without an open form opens a new one", [](F &) {}, R::NewForm},
        {"option 1 opens a new form", [](F &f) { f.openForms = {open()}, f.newFaxOption = 1; }, R::NewForm},
        {"a sent form takes nothing",
         [](F &f) {
             // A form that is already sent makes the fax fall through to the option, where option
             // 0 without a usable form gives NewForm.
             f.openForms = {open(S{false, false, true, 1})};
         },
         R::NewForm},
        {"a form going out takes nothing",
         [](F &f) {
             f.openForms = {open(S{false, false, false, 1, true})};
         },
         R::NewForm},
        {"a form waiting for its own print at arrival takes nothing",
         [](F &f) {
             // The form has a default state but waits for its own print at arrival.
             f.openForms = {R::TOpenForm{S{}, true, false}};
         },
         R::NewForm},
        {"a form another job fills takes nothing",
         [](F &f) {
             f.openForms = {R::TOpenForm{S{}, false, true}};
         },
         R::NewForm},
        {"a fax with its own number joins no form", [](F &f) { f.openForms = {open()}, f.ownNumber = true; },
         R::NewForm},
        {"@@ss@@ joins no form and goes at once", [](F &f) { f.openForms = {open()}, f.sendNow = true; },
         R::SendAtOnce},
        {"several faxes in one job each get a form of their own",
         [](F &f) { f.openForms = {open()}, f.faxesInJob = 3; }, R::NewForm},
        {"a scan job's fax always gets a form of its own",
         [](F &f) { f.openForms = {open()}, f.scanJob = f.callersPrint = true, f.newFaxOption = 2; }, R::NewForm},
        {"in doubt it is offered on its own", [](F &f) { f.openForms = {open()}, f.inDoubt = true; }, R::OfferInDoubt},
        {"in doubt without a connection it waits", [](F &f) { f.inDoubt = true, f.connected = false; },
         R::KeepForConnection},
        // The user's answer.
        {"option 2 asks the user", [](F &f) { f.newFaxOption = 2; }, R::AskUser},
        {"a fax with its own number is not asked about",
         [](F &f) { f.newFaxOption = 2, f.ownNumber = true, f.openForms = {open()}; }, R::NewForm},
        {"asked with open forms, yes: it joins the newest",
         [](F &f) {
             // Here the user was asked while forms were open and said yes, so the fax joins the
             // newest open form. The next case shows that this only works if a form is still open.
             f.newFaxOption = 2, f.openForms = {open()}, f.askedWithOpenForms = true, f.answer = ICaptureForms::aYes;
         },
         R::JoinOpenForm},
        {"asked with open forms, no: a new form",
         [](F &f) {
             f.newFaxOption = 2, f.openForms = {open()}, f.askedWithOpenForms = true, f.answer = ICaptureForms::aNo;
         },
         R::NewForm},
        {"asked with open forms, cancel: nowhere",
         [](F &f) {
             f.newFaxOption = 2, f.openForms = {open()}, f.askedWithOpenForms = true, f.answer = ICaptureForms::aCancel;
         },
         R::Declined},
        {"asked with open forms, yes, but they went meanwhile: a new form",
         [](F &f) { f.newFaxOption = 2, f.askedWithOpenForms = true, f.answer = ICaptureForms::aYes; }, R::NewForm},
        {"asked without open forms, yes: a new form", [](F &f) { f.newFaxOption = 2, f.answer = ICaptureForms::aYes; },
         R::NewForm},
        {"asked without open forms, no: nowhere", [](F &f) { f.newFaxOption = 2, f.answer = ICaptureForms::aNo; },
         R::Declined},
        {"the end of the program closed the question",
         [](F &f) { f.newFaxOption = 2, f.answer = ICaptureForms::aCancel, f.ending = true; }, R::CutOff},
    };
    // Each case starts from fresh base facts, so one case's changes never leak into the next.
    for (const auto &c : cases) {
        F facts = written();
        c.facts(facts);
        // The case name is printed on failure to identify the row.
        EXPECT_EQ(R::Decide(facts), c.route) << c.name;
    }
}
