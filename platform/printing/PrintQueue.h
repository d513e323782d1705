#pragma once

#include <QString>

// The fax printer's CUPS queue: created by the installer switch, removed by the uninstaller switch.
// Nothing is done where CUPS is not installed or its scheduler does not answer.
class TPrintQueue
{
public:
    static inline const QString DeviceUri = QStringLiteral("quorvaneclientprinter:/");
    static inline const QString BackendFolder = QStringLiteral("/usr/lib/cups/backend/");
    static inline const QString PpdName = QStringLiteral("QuorvaneClientPrinter.ppd");
    // Only jobs whose user the scheduler authenticated reach a user's client (see the backend).
    static inline const QString OperationPolicy = QStringLiteral("authenticated");
    static constexpr int ToolTimeoutMs = 30000;

    // The backend program that belongs to the client in `binaryFolder`: beside it in a build tree,
    // "<prefix>/lib/cups/backend/" when installed.
    static QString BackendProgramFor(const QString &binaryFolder);
    // The printer description shipped with the client in `binaryFolder`: "ppd/" beside it in a
    // build tree, "<prefix>/share/quorvane/ppd/" when installed.
    static QString PpdFileFor(const QString &binaryFolder);
    // lpadmin is installed and the scheduler answers.
    static bool CupsAvailable();
    // Puts the backend program into CUPS's backend folder (root only; run as root so that it can
    // continue as each job's user) and creates or updates the queue with our device URI, the
    // printer description `ppdFile` (CUPS's filters then turn text, pictures and PostScript into
    // PDF) and the operation policy that makes clients authenticate.
    static bool Install(const QString &queueName, const QString &backendProgram, const QString &ppdFile,
                        QString &error);
    // Puts a copy of `backendProgram` at `target`, mode 0700, in one step: the target stays the
    // old program until the new one is complete, and stays as it was when the copy fails.
    static bool ReplaceBackend(const QString &backendProgram, const QString &target, QString &error);
    // Removes the queue, and the backend program from CUPS's folder when it is the copy Install
    // made of `backendProgram` (never the program an installed package put there itself).
    static bool Remove(const QString &queueName, const QString &backendProgram, QString &error);
    // The scheduler answers and knows no queue of that name.
    static bool QueueMissing(const QString &queueName);
    // Makes `options` the calling user's defaults for the queue (starts lpoptions, without waiting
    // for it); not for root, whose lpoptions would change every user's defaults.
    static bool SetUserDefaults(const QString &queueName, const QStringList &options, QString &error);
};
