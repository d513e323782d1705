#pragma once

#include <QString>

class QWidget;

// Handing files to the programs of the desktop: which files may go, and whether a program is set
// for a type. The compose form's documents and the fax viewer share it.
namespace DesktopOpening {

// Whether the desktop has a default program for the MIME type (`xdg-mime query default`); false
// when none is set or the tool does not answer in time.
bool HasDefaultProgram(const QString &mimeType);

// A file the desktop would run rather than show (a program, a script, a launcher) is refused with
// a message naming it by `shownName`. True when the file may be opened.
bool MayOpen(QWidget *owner, const QString &file, const QString &shownName);

} // namespace DesktopOpening
