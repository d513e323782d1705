#pragma once

#include <QString>

// Where the running client listens and keeps its single-instance lock (all in the runtime
// folder). Empty with `error` filled when the runtime folder is unusable.
QString ClientPipeSocketPath(QString *error = nullptr);
QString ClientMessageSocketPath(QString *error = nullptr);
QString ClientInstanceLockPath(QString *error = nullptr);

inline const QString kClientMessageServerName = QStringLiteral("QuorvaneClientMessages");
inline const QString kClientInstanceLockName = QStringLiteral("Dravik Quorvane Client.lock");
