#include "platform/printing/PrinterBackend.h"

#include "platform/printing/CaptureRenderer.h"
#include "platform/system/UserFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

void report(const char *level, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", level, text.toLocal8Bit().constData());
}

int renderAndAnnounce(const QString &file, const QString &title)
{
    QString error;
    const QString spool = TCaptureRenderer::SpoolFolder();
    if (spool.isEmpty()) {
        report("ERROR", QStringLiteral("no private spool folder for this user"));
        return TPrinterBackend::Failed;
    }
    TCaptureJob job;
    if (!TCaptureRenderer::Render(file, spool, title, job, error)) {
        report("ERROR", error);
        return TPrinterBackend::Failed;
    }
    if (!TCaptureRenderer::Announce(job, QString(), error)) {
        // Nobody takes the pages: they go with the spool folder's daily clean-up.
        report("ERROR", error);
        return TPrinterBackend::Failed;
    }
    report("INFO", QStringLiteral("%1 pages captured").arg(job.pages));
    return TPrinterBackend::Ok;
}

} // namespace

bool TPrinterBackend::BecomeUser(const QString &user, QString &error)
{
    if (geteuid() != 0)
        return true;
    const passwd *account = getpwnam(user.toLocal8Bit().constData());
    if (!account) {
        error = QStringLiteral("unknown user %1").arg(user);
        return false;
    }
    if (account->pw_uid == 0)
        return true;
    if (initgroups(account->pw_name, account->pw_gid) != 0 || setgid(account->pw_gid) != 0 ||
        setuid(account->pw_uid) != 0) {
        error = QStringLiteral("cannot run as %1").arg(user);
        return false;
    }
    qputenv("HOME", account->pw_dir);
    qputenv("USER", account->pw_name);
    return true;
}

int TPrinterBackend::Run(const QStringList &arguments)
{
    if (arguments.isEmpty()) {
        std::printf("%s\n", DeviceLine.toLocal8Bit().constData());
        return Ok;
    }
    if (arguments.first() == QLatin1String("--render")) {
        if (arguments.size() < 2) {
            report("ERROR", QStringLiteral("usage: quorvaneclientprinter --render file [title]"));
            return Failed;
        }
        return renderAndAnnounce(arguments.at(1), arguments.value(2, QFileInfo(arguments.at(1)).completeBaseName()));
    }
    if (arguments.size() != 5 && arguments.size() != 6) {
        report("ERROR", QStringLiteral("usage: quorvaneclientprinter job user title copies options [file]"));
        return Failed;
    }
    // CUPS gives the backend its own temp folder; the user's client looks in the usual one.
    if (qEnvironmentVariable("TMPDIR").startsWith(QLatin1String("/var/spool/cups")))
        qunsetenv("TMPDIR");
    QString error;
    if (!BecomeUser(arguments.at(1), error)) {
        report("ERROR", error);
        return Failed;
    }
    const QString title = arguments.at(2);
    if (arguments.size() == 6)
        return renderAndAnnounce(arguments.at(5), title);
    // The document comes on standard input.
    QTemporaryFile document(UserFolders::UserTempFolder() + QStringLiteral("job-XXXXXX"));
    QFile input;
    if (!document.open() || !input.open(stdin, QIODevice::ReadOnly)) {
        report("ERROR", QStringLiteral("cannot take the document"));
        return Failed;
    }
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(1 << 16);
        if (chunk.isEmpty() || document.write(chunk) != chunk.size())
            break;
    }
    document.flush();
    return renderAndAnnounce(document.fileName(), title);
}
