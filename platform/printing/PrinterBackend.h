#pragma once

#include <QString>
#include <QStringList>

// The fax printer's backend program: CUPS calls it with "job user title copies options [file]"
// (the document on standard input when no file is given); without arguments it names the device
// it serves. "--render file [title]" prints a file for the calling user without CUPS.
class TPrinterBackend
{
public:
    // CUPS backend exit codes.
    static constexpr int Ok = 0;
    static constexpr int Failed = 1;

    static inline const QString DeviceLine =
        QStringLiteral("direct quorvaneclientprinter \"Unknown\" \"Quorvane Client fax printer\"");

    // Runs one invocation; messages for CUPS go to standard error.
    static int Run(const QStringList &arguments);

    // When started as root for a job, continues as the job's user (so the pages land in that
    // user's folders); false when the user is unknown or the switch fails.
    static bool BecomeUser(const QString &user, QString &error);
};
