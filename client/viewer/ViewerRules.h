#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Decisions of the fax viewer that need no window: which files may be opened, texts it builds and
// where its neighbours are.
namespace ViewerRules {

// Files the viewer shows itself; everything else goes to the desktop's program.
bool IsShownInViewer(const QString &path);
bool IsTiff(const QString &path);
// False for programs, scripts, desktop entries and other files whose "opening" runs code: by
// name, by the MIME type the name and the content give, and by the first bytes.
bool IsSafeToOpen(const QString &path);

// The extension of an attachment's file name as a temporary file may carry it: letters and
// digits only, at most 16, no folder parts; empty when nothing is left.
QString SafeExtension(const QString &attachmentName);
// The name a save dialog offers: the file part of the attachment's name (no folders of either
// separator); "fax" when nothing is left.
QString DefaultSaveName(const QString &caption);
// The caption of an attachment item: its own file name, or "Fax" + the saved file's extension.
QString AttachmentCaption(const QString &originalFileName, const QString &savedFile);

// GroupWise Commander commands with their string arguments quoted and escaped, so an id stays
// one argument.
QString ItemOpenCommand(const QString &messageId, const QString &userId);

// "%8.0n KB" (size / 1024) from 1024 bytes up, else "%8.0n Byte".
QString SizeText(qint64 bytes);

// The first line of a body less everything up to its first ":", untrimmed.
QString FirstLineRemainder(const QString &bodyText);

// Caption and value of each header line up to the first empty line: the caption is the text
// before the first ":" (trimmed) with ":", the value the other parts trimmed and joined by ":".
QList<QPair<QString, QString>> HeaderPairs(const QString &memoText);

// Positions of the neighbours of a message id in the folder's id list.
struct TNeighbours
{
    int Current = -1;
    int Next = -1;
    int Previous = -1;
    bool HasNext = false;
    bool HasPrevious = false;
};
TNeighbours Neighbours(const QStringList &ids, const QString &messageId);

// The message text with its leading empty lines removed.
QString WithoutLeadingEmptyLines(const QString &text);

} // namespace ViewerRules
