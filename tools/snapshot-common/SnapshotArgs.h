#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The command line the snapshot programs share: <output folder> <inputs...> [language].
struct TSnapshotArgs
{
    QString outFolder;
    QStringList inputs;
    QString language;
};

namespace SnapshotArgs {

// Reads the arguments (program name first), creates the output folder and loads the language
// (English when none is given). Returns 0, or the exit code after telling the user why: 2 for a
// wrong command line (with `usage`), 1 when the folder cannot be made.
int Parse(const QStringList &arguments, int inputCount, const char *usage, TSnapshotArgs &parsed);

// Points the settings, data and temporary folders into `root` before anything reads them, so a
// snapshot never touches the user's own settings. False when the folders cannot be made.
bool IsolateUserSettings(const QString &root);

// Shows the window, lets it lay itself out and writes it as a PNG; prints what it wrote.
bool Save(QWidget &window, const QString &file);

} // namespace SnapshotArgs
