#pragma once

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <memory>

namespace qvtest {

// A private CUPS scheduler on a socket inside the sandbox, whose backend folder holds the fax
// printer's backend program of this build; the sandbox's CUPS_SERVER points the CUPS tools at it.
// It knows the stock "authenticated" policy, and the backend (which CUPS starts as root and which
// continues as the job's user) meets the clients in the users' real capture folders, as installed:
// Start() points the sandbox there too. Runs as root only; an ordinary user's run uses the
// scheduler root started for it (qv_private_cups), named by QV_TEST_CUPS_SERVER.
class PrivateCups
{
public:
    explicit PrivateCups(Sandbox &sandbox);
    ~PrivateCups();
    PrivateCups(const PrivateCups &) = delete;
    PrivateCups &operator=(const PrivateCups &) = delete;

    // Empty when the scheduler answers; otherwise why it cannot run here (a reason to skip).
    QString Start();
    // The scheduler's error log, for failure messages.
    QByteArray ErrorLog() const;
    // The scheduler's own folders (its TempDir, printer descriptions, requests), for what a job or
    // a queue may leave behind.
    QStringList Folders() const;
    // The scheduler root started for this user's run: its queue exists, and only root changes it.
    bool Shared() const { return m_shared; }
    // Installs the fax printer's queue with its printer description from the build tree; a shared
    // scheduler already has it and is left alone. False with `error` filled when it fails.
    bool InstallFaxQueue(QString &error);

private:
    Sandbox &m_sandbox;
    QString m_root;
    QProcess m_scheduler;
    bool m_shared = false;
};

} // namespace qvtest

// Declares `cups`, a private scheduler with the fax printer's queue; skips the test where no
// scheduler can run here.
#define QV_PRIVATE_CUPS_WITH_FAX_QUEUE(cups, sandbox)                                                                  \
    qvtest::PrivateCups cups(sandbox);                                                                                 \
    if (const QString cupsWhy = cups.Start(); !cupsWhy.isEmpty())                                                      \
        GTEST_SKIP() << cupsWhy.toStdString();                                                                         \
    if (QString cupsError; !cups.InstallFaxQueue(cupsError))                                                           \
    FAIL() << cupsError.toStdString()
