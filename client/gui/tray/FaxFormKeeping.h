#pragma once

#include <QString>

class TFaxClientController;
class TFaxFormCollection;
class TFaxForm;
class TKeptFaxStore;

// Unsent faxes outlive an end of the program that nobody answered about them (the desktop
// session ends, another program's terminate command, a quit while a question is open, a send cut
// off): each compose form is kept in the user's data folder and opened again at the next start.
namespace FaxFormKeeping {

// Keeps the form's fax when it holds unsent work, else lets go of what was kept of it. False
// (with the reason) when it could not be kept.
bool Keep(TFaxForm &form, QString *error = nullptr);
bool Keep(TFaxForm &form, TKeptFaxStore &store, QString *error = nullptr);
// Keeps every compose form of the collection that holds unsent work; the number kept.
int KeepUnsentForms(TFaxFormCollection &collection);
// Kept faxes wait to be opened again.
bool KeptFaxesWaiting();
// Opens a compose form for each kept fax, with a notice for one that may have been sent or whose
// send failed; the number opened. `startFailure` (why the start's sign-in failed) is told above
// the last of them, which would cover it otherwise.
int OfferKeptFaxes(TFaxClientController &controller, const QString &startFailure = QString());
// "This fax could not be sent at %s: ..." with the reason it was given then.
constexpr int KeptFailedFaxText = 90820;

} // namespace FaxFormKeeping
