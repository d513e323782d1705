#pragma once

#include <QString>

// The fax printer's CUPS queue: created by the installer switch, removed by the uninstaller switch.
// Nothing is done where CUPS is not installed or its scheduler does not answer.
class TPrintQueue
{
public:
    static inline const QString DeviceUri = QStringLiteral("quorvaneclientprinter:/");
    static inline const QString BackendFolder = QStringLiteral("/usr/lib/cups/backend/");
    static constexpr int ToolTimeoutMs = 30000;

    // lpadmin is installed and the scheduler answers.
    static bool CupsAvailable();
    // Puts the backend program into CUPS's backend folder (root only; run as root so that it can
    // continue as each job's user) and creates or updates the queue with our device URI.
    static bool Install(const QString &queueName, const QString &backendProgram, QString &error);
    static bool Remove(const QString &queueName, QString &error);
};
