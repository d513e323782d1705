#pragma once

#include <QString>

#include <QStringList>

// Where the running client listens (in the runtime folder). Empty with `error` filled when the
// runtime folder is unusable.
QString ClientPipeSocketPath(QString *error = nullptr);
QString ClientMessageSocketPath(QString *error = nullptr);
// The files of the single-instance lock, one in each of the user's instance folders; the client
// holds them all, and each names it. Empty with `error` filled when no folder can be used.
QStringList ClientInstanceLockPaths(QString *error = nullptr);
// The first of them.
QString ClientInstanceLockPath(QString *error = nullptr);

inline const QString kClientMessageServerName = QStringLiteral("QuorvaneClientMessages");
inline const QString kClientInstanceLockName = QStringLiteral("Dravik Quorvane Client.lock");
