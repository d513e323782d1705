#include "platform/printing/PrinterBackend.h"

#include "platform/printing/CaptureRenderer.h"
#include "platform/system/ProcessRunner.h"
#include "platform/system/UserFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

void report(const char *level, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", level, text.toLocal8Bit().constData());
}

QString spoolFolder()
{
    QString error;
    const QString spool = TCaptureRenderer::SpoolFolder(QString(), &error);
    if (spool.isEmpty())
        report("ERROR", QStringLiteral("no private spool folder for this user: %1").arg(error));
    return spool;
}

// `handedOver`: a file that exists once this job's pages were handed to the user (empty: none),
// holding `markText`. `pageOptions` lay the pages out as the queue would (for text, which the
// queue passes as it is).
int renderAndAnnounce(const QString &file, const QString &spool, const QString &title,
                      const QString &handedOver = QString(), const QByteArray &markText = QByteArray(),
                      const QStringList &pageOptions = {})
{
    QString error;
    TCaptureJob job;
    if (!TCaptureRenderer::Render(file, spool, title, job, error, pageOptions)) {
        report("ERROR", error);
        return TPrinterBackend::Failed;
    }
    // From here on the job is the user's: complete in the spool folder, where the client finds it.
    if (!handedOver.isEmpty()) {
        QFile mark(handedOver);
        if (!mark.open(QIODevice::WriteOnly | QIODevice::NewOnly) || mark.write(markText) != markText.size())
            report("WARNING", QStringLiteral("cannot mark the job as handed over: %1").arg(mark.errorString()));
    }
    if (!TCaptureRenderer::Announce(job, QString(), error)) {
        report("INFO", QStringLiteral("%1 pages wait in %2 for the client (%3)").arg(job.pages).arg(spool, error));
        return TPrinterBackend::Ok;
    }
    report("INFO", QStringLiteral("%1 pages captured").arg(job.pages));
    return TPrinterBackend::Ok;
}

// Copies the document that was opened before the identity changed into a private file; `digest`
// receives its hash.
bool takeDocument(int source, QTemporaryFile &document, QByteArray &digest)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QFile input;
    if (!input.open(source, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(source);
        return false;
    }
    if (!document.open())
        return false;
    for (;;) {
        const QByteArray chunk = input.read(1 << 16);
        if (chunk.isEmpty()) {
            digest = hash.result();
            return input.error() == QFileDevice::NoError && document.flush();
        }
        hash.addData(chunk);
        if (document.write(chunk) != chunk.size())
            return false;
    }
}

// The mark a run leaves once the job's pages are the user's: one per job of one scheduler's
// queue and document, so that a retry of the same job finds it and a new job never does.
QString handedOverMark(const QString &spool, const QString &jobId, const QByteArray &digest)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray &part : {qgetenv("CUPS_SERVERROOT"), qgetenv("PRINTER"), jobId.toUtf8(), digest}) {
        hash.addData(part);
        hash.addData(QByteArrayView("\0", 1));
    }
    return spool + QStringLiteral(".handed-") + QString::fromLatin1(hash.result().toHex().left(32));
}

// What a mark says of its job: the scheduler and queue that ran it, and its number there.
QByteArray markText(const QString &jobId)
{
    return qgetenv("CUPS_SERVERROOT") + '\n' + qgetenv("PRINTER") + '\n' + jobId.toUtf8() + '\n';
}

// A mark guards against a second run of its job, which only the scheduler that still holds the job
// can start. Marks of jobs this scheduler has finished go; those of jobs it still holds (this
// run's own, one waiting for a retry) or of other schedulers stay, and so does every mark when it
// gives no answer, or one that does not list this run's job (then another scheduler answered).
void removeFinishedMarks(const QString &spool, const QString &jobId)
{
    const QString printer = qEnvironmentVariable("PRINTER");
    const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
    const QFileInfoList marks =
        QDir(spool).entryInfoList({QStringLiteral(".handed-*")}, QDir::Files | QDir::Hidden | QDir::System);
    if (printer.isEmpty() || lpstat.isEmpty() || marks.isEmpty())
        return;
    const TProcessResult held = TProcessRunner::Run(
        lpstat, {QStringLiteral("-W"), QStringLiteral("not-completed"), QStringLiteral("-o"), printer}, 30000);
    if (!held.ok())
        return;
    // "QUEUE-ID user size date"
    QSet<QString> heldJobs;
    for (const QByteArray &line : held.standardOutput.split('\n')) {
        const QByteArray job = line.trimmed().split(' ').value(0);
        if (!job.isEmpty())
            heldJobs.insert(QString::fromLocal8Bit(job.mid(job.lastIndexOf('-') + 1)));
    }
    if (!heldJobs.contains(jobId))
        return;
    const QList<QByteArray> ours = markText(QString()).split('\n');
    for (const QFileInfo &mark : marks) {
        if (mark.isSymLink() || mark.size() > 4096)
            continue;
        QFile file(mark.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> said = file.readAll().split('\n');
        if (said.size() < 3 || said.at(0) != ours.at(0) || said.at(1) != ours.at(1) || said.at(2).isEmpty())
            continue;
        if (!heldJobs.contains(QString::fromUtf8(said.at(2))))
            QFile::remove(mark.filePath());
    }
}

} // namespace

bool TPrinterBackend::JobUserTrusted(const QString &user, QString &error)
{
    const QString refused = QStringLiteral("job of user \"%1\" refused: ").arg(user);
    // With backend credentials asked of the client, AUTH_USERNAME is what the client sent.
    const QString infoRequired = qEnvironmentVariable("AUTH_INFO_REQUIRED");
    if (!infoRequired.isEmpty() && infoRequired != QLatin1String("none")) {
        error = refused + QStringLiteral("the queue asks clients for credentials (auth-info-required %1), so "
                                         "the user cannot be told")
                              .arg(infoRequired);
        return false;
    }
    if (qEnvironmentVariable("AUTH_USERNAME") != user) {
        error = refused + QStringLiteral("the scheduler did not authenticate the user; give the queue the policy "
                                         "that asks for it (lpadmin -p %1 -o printer-op-policy=authenticated)")
                              .arg(qEnvironmentVariable("PRINTER", QStringLiteral("QUEUE")));
        return false;
    }
    const QString uid = qEnvironmentVariable("AUTH_UID");
    const passwd *account = getpwnam(user.toLocal8Bit().constData());
    if (!uid.isEmpty() && (!account || uid != QString::number(account->pw_uid))) {
        error = refused + QStringLiteral("it was sent by user id %1").arg(uid);
        return false;
    }
    return true;
}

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

int TPrinterBackend::Run(const QStringList &arguments, const TTextLayout &textLayout,
                         const std::function<void()> &startApplication)
{
    const auto start = [&] {
        if (startApplication)
            startApplication();
    };
    if (arguments.isEmpty()) {
        std::printf("%s\n", DeviceLine.toLocal8Bit().constData());
        return Ok;
    }
    if (arguments.first() == QLatin1String("--render")) {
        if (arguments.size() < 2) {
            report("ERROR", QStringLiteral("usage: quorvaneclientprinter --render file [title]"));
            return Failed;
        }
        const QString spool = spoolFolder();
        if (spool.isEmpty())
            return Failed;
        start();
        return renderAndAnnounce(arguments.at(1), spool,
                                 arguments.value(2, QFileInfo(arguments.at(1)).completeBaseName()));
    }
    if (arguments.size() != 5 && arguments.size() != 6) {
        report("ERROR", QStringLiteral("usage: quorvaneclientprinter job user title copies options [file]"));
        return Failed;
    }
    QString error;
    if (!JobUserTrusted(arguments.at(1), error)) {
        report("ERROR", error);
        return Cancel;
    }
    // CUPS's spool file is readable only by root and lp: the document is opened before the
    // identity changes, and read as the job's user from the open descriptor.
    const int source = arguments.size() == 6
                           ? ::open(QFile::encodeName(arguments.at(5)).constData(), O_RDONLY | O_CLOEXEC)
                           : ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (source < 0) {
        report("ERROR", QStringLiteral("cannot open the document"));
        return Failed;
    }
    if (!BecomeUser(arguments.at(1), error)) {
        ::close(source);
        report("ERROR", error);
        return Cancel;
    }
    const QString spool = spoolFolder();
    if (spool.isEmpty()) {
        ::close(source);
        return Failed;
    }
    // The tools' own temporary files, and the runtime files of the GUI library, go to the user's
    // private folder, not to CUPS's TempDir, which the user may not write to.
    const QByteArray capture = QFile::encodeName(UserFolders::CaptureFolder());
    qputenv("TMPDIR", capture);
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", capture.endsWith('/') ? capture.chopped(1) : capture);
    start();
    QTemporaryFile document(spool + QStringLiteral("job-XXXXXX"));
    QByteArray digest;
    if (!takeDocument(source, document, digest)) {
        report("ERROR", QStringLiteral("cannot take the document"));
        return Failed;
    }
    removeFinishedMarks(spool, arguments.at(0));
    const QString handedOver = handedOverMark(spool, arguments.at(0), digest);
    if (QFileInfo::exists(handedOver)) {
        report("INFO", QStringLiteral("job %1 was handed over before").arg(arguments.at(0)));
        return Ok;
    }
    const QByteArray mark = markText(arguments.at(0));
    if (!qEnvironmentVariable("CONTENT_TYPE").startsWith(QLatin1String("text/plain")))
        return renderAndAnnounce(document.fileName(), spool, arguments.at(2), handedOver, mark);
    // Text comes as it was printed: laid out here on the job's paper and in its orientation, and
    // then as the client lays out its own prints, so that both give the same pages.
    const TPrinterPageSetup page = TPrinterPageSetup::FromJobOptions(arguments.at(4));
    QTemporaryFile pdf(spool + QStringLiteral("job-XXXXXX.pdf"));
    if (!textLayout || !pdf.open() || !textLayout(document.fileName(), pdf.fileName(), page)) {
        report("ERROR", QStringLiteral("cannot lay out the text"));
        return Failed;
    }
    return renderAndAnnounce(pdf.fileName(), spool, arguments.at(2), handedOver, mark, page.JobOptions());
}
