#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

// Handing files to the programs of the desktop: which files may go, which program the desktop
// names for a type, and showing a file so that the user always sees something. The compose
// form's documents, its preview, the user guide and the fax viewer share it.
namespace DesktopOpening {

// The desktop file the desktop names for the MIME type (`xdg-mime query default`); empty when
// none is set or the tool does not answer in time.
QString DefaultProgram(const QString &mimeType);

// Whether the desktop has a default program for the MIME type other than this program itself.
bool HasDefaultProgram(const QString &mimeType);

// Whether a desktop file id is one of this program's own entries, of this or an earlier version:
// handing a file to it would only hand it back to the client.
bool IsOwnEntry(const QString &desktopId);

// Opens the file in the desktop's program for its type. `fallback` runs instead, once and only
// while `context` lives, when the desktop names no program or names this one, when its opener
// cannot start, or when it fails within its first seconds.
void Open(const QString &file, QObject *context, std::function<void()> fallback);

// Shows a PDF: in the desktop's program, else in the program's own page window, else (with
// `showMessages`) a box saying that no program can show it.
void ShowPdf(QWidget *owner, const QString &pdf, bool showMessages);

// Shows the user guide in the language: in the desktop's program, else in the program's own help
// window. Returns why it cannot be shown (no guide installed), empty when it is on its way.
QString ShowUserGuide(QWidget *owner, const QString &language);

// A file the desktop would run rather than show (a program, a script, a launcher) is refused with
// a message naming it by `shownName`. True when the file may be opened.
bool MayOpen(QWidget *owner, const QString &file, const QString &shownName);

} // namespace DesktopOpening
