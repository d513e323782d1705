#pragma once

#include "documents/capture/SendRecord.h"

#include <QString>
#include <QStringList>

// A mass-fax job file's fax from the moment the client takes the file to the end of its job: the
// file moves into the job's own folder beside the fax's send record, so a client killed meanwhile
// finds at its next start which jobs were under way and what became of each. None is sent again:
// its caller was told it failed or may have gone when the connection to the client broke.
namespace MassFaxJobRecord {

// Moves `jobFile` into `jobFolder` and records its fax as taken. False when either cannot be done
// (the fax must not go without its record); the file is gone either way. `taken` is the file's
// new place.
bool Take(const QString &jobFile, const QString &jobFolder, QString &taken, TSendRecord &record);

// The jobs runs that have ended left under way in `workFolder`: one line per job for the user, each
// also logged. Their folders stay for the caller to remove.
QStringList ListLeftBehind(const QString &workFolder);

// Texts of the list.
constexpr int LeftBehindText = 90840;
constexpr int LeftSentText = 90841;
constexpr int LeftInDoubtText = 90842;
constexpr int LeftNotSentText = 90843;

} // namespace MassFaxJobRecord
