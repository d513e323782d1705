#pragma once

#include "platform/printing/PrinterPageSetup.h"

#include <QString>
#include <QStringList>

#include <functional>

// The fax printer's backend program: CUPS calls it with "job user title copies options [file]"
// (the document on standard input when no file is given); without arguments it names the device
// it serves. "--render file [title]" prints a file for the calling user without CUPS.
// A rendered job is handed over once and the job reported done: the client takes it from the
// block at once, or from the user's spool folder at its next start when none runs. A retry of a
// job that was handed over already hands over nothing more.
class TPrinterBackend
{
public:
    // CUPS backend exit codes.
    static constexpr int Ok = 0;
    // Retried by the scheduler as its error policy says: nothing was handed to the user yet.
    static constexpr int Failed = 1;
    // A job that can never be delivered (a user the backend cannot trust): not retried.
    static constexpr int Cancel = 5;

    static inline const QString DeviceLine =
        QStringLiteral("direct quorvaneclientprinter \"Unknown\" \"Quorvane Client fax printer\"");

    // Lays plain text out as PDF pages of `page`, whose text layer reads back as the text.
    using TTextLayout = std::function<bool(const QString &text, const QString &pdf, const TPrinterPageSetup &page)>;

    // Runs one invocation; messages for CUPS go to standard error. The queue hands plain text
    // over as it is (CUPS's text filter makes pages whose text cannot be read back, so the fax
    // commands in it would be lost): `textLayout` makes its pages. `startApplication` starts the
    // GUI library the layout needs, once a job runs as its user in that user's folders: started
    // as root, it would make a runtime folder for root in CUPS's temp folder.
    static int Run(const QStringList &arguments, const TTextLayout &textLayout = {},
                   const std::function<void()> &startApplication = {});

    // Whether the scheduler vouches for the job's user. CUPS names whatever user the client asked
    // for (`lp -U`); only when the queue's policy made the client authenticate (peer credentials
    // on the local socket, or a password) does the scheduler pass AUTH_USERNAME (and AUTH_UID for
    // a local peer) to the backend. False with `error` saying why otherwise.
    static bool JobUserTrusted(const QString &user, QString &error);

    // When started as root for a job, continues as the job's user (so the pages land in that
    // user's folders); false when the user is unknown or the switch fails.
    static bool BecomeUser(const QString &user, QString &error);
};
