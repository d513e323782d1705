// Sends a fax mail with a 1 MB TIFF attachment 100 times through the SMTP transport, then the same
// encoded message 100 times from ONE curl process (a process per send would only time process
// start), first to a discard sink that drops the data, then to aiosmtpd. Prints wall and CPU time
// of both sides and their ratios; the sink's counts show both sides delivered the same bytes.

#include "commons_clients/settings/Settings.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "transports/mime/MimeMessage.h"
#include "transports/smtp/SMTPTransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

// Sends per side; also the count that run.sent is checked against at the end.
constexpr int kSends = 100;

QString peerScript(const QString &name)
{
    const QString source = qEnvironmentVariable("QV_SOURCE_DIR");
    // Without QV_SOURCE_DIR, the directory three levels above the executable's is taken as the
    // source root.
    const QString root = source.isEmpty() ? QCoreApplication::applicationDirPath() + "/../../.." : source;
    return QDir(root).absoluteFilePath("tests/peers/" + name);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // False when the file cannot be opened or the write is short.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// who is RUSAGE_SELF or RUSAGE_CHILDREN; the latter counts only children that have ended and been
// waited for.
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    // User plus system time in ms, e.g. 1 s 500000 us user and 0 s 250000 us system give 1000 +
    // 750 = 1750 ms.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Peer
{
    QProcess process;
    QString port;

    bool start(const QString &script)
    {
        process.start("/usr/bin/python3", {peerScript(script)});
        static const QRegularExpression portLine("PORT (\\d+)");
        QString output;
        // Output is gathered until a "PORT <digits>" line appears, since it can arrive in pieces;
        // each wait allows 20 s, and a silent peer fails the start.
        while (!portLine.match(output).hasMatch()) {
            if (!process.waitForReadyRead(20000)) {
                std::fprintf(stderr, "%s did not start: %s\n", qPrintable(script),
                             process.readAllStandardError().constData());
                return false;
            }
            output += QString::fromUtf8(process.readAllStandardOutput());
        }
        port = portLine.match(output).captured(1);
        return true;
    }

    // The peer's closing line (the sink's counts), empty for aiosmtpd.
    QString stop()
    {
        // The peer's output is read only after it has been asked to end and has finished, so its
        // closing line is included.
        process.terminate();
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
};

struct Run
{
    int sent = 0;
    double wallMs = 0, cpuMs = 0;
};

Run sendOurs(const TMailObject &mail, const QString &port)
{
    // The transport is given the port through the settings.
    SetSMTPPort(port);
    TSMTPTransport transport;
    Run run;
    // Only this process's CPU: the transport does its work in-process.
    const double cpuBefore = cpuMs(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSends; ++i) {
        QString messageId;
        TErrorObject error;
        // One transport serves all sends, and each successful send adds one.
        run.sent += transport.SendMail(messageId, mail, error) ? 1 : 0;
    }
    run.wallMs = timer.nsecsElapsed() / 1e6;
    run.cpuMs = cpuMs(RUSAGE_SELF) - cpuBefore;
    return run;
}

// One curl process, one transfer per message (--next between them).
Run sendCurl(const QString &messagePath, const QString &port)
{
    QStringList args;
    // 9 arguments per transfer with "--next" before all but the first, so kSends = 100 gives 99
    // separators in one command line.
    for (int i = 0; i < kSends; ++i) {
        if (i > 0)
            args << "--next";
        args << "--silent"
             << "--show-error"
             << "--url"
             << "smtp://127.0.0.1:" + port << "--mail-from"
             << "fax@example.test"
             << "--mail-rcpt"
             << "faxserver@example.test"
             << "--upload-file" << messagePath;
    }
    Run run;
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start("curl", args);
    // Waits up to 300 s; RUSAGE_CHILDREN includes curl's time only once it has finished and been
    // reaped.
    curl.waitForFinished(300000);
    run.wallMs = timer.nsecsElapsed() / 1e6;
    run.cpuMs = cpuMs(RUSAGE_CHILDREN) - cpuBefore;
    // All or nothing: exit code 0 counts all kSends as sent, anything else counts none.
    run.sent = curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0 ? kSends : 0;
    return run;
}

void print(const char *what, const Run &run)
{
    // Per-send figures divide by kSends, not by the number actually sent.
    std::printf("  %-22s %3d/%d sent, wall %8.1f ms (%6.2f ms/send), CPU %8.1f ms (%6.2f ms/send)\n", what, run.sent,
                kSends, run.wallMs, run.wallMs / kSends, run.cpuMs, run.cpuMs / kSends);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir work;
    // Keep the settings of this run away from the user's own.
    qputenv("HOME", work.path().toUtf8());
    // These are set before the application object exists and before any setting is written, so
    // everything lands inside the temporary directory.
    qputenv("XDG_CONFIG_HOME", work.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", work.filePath("data").toUtf8());
    qputenv("TMPDIR", work.path().toUtf8());
    qputenv("QUORVANE_USER_REGISTRY", work.filePath("user.ini").toUtf8());
    qputenv("QUORVANE_MACHINE_REGISTRY", work.filePath("machine.ini").toUtf8());
    QCoreApplication app(argc, argv);

    // 1 << 20 = 1048576 bytes, filled with 262144 random 4-byte words, so the attachment has no
    // regular content.
    QByteArray tiff(1 << 20, '\0');
    for (qsizetype i = 0; i + 4 <= tiff.size(); i += 4) {
        const quint32 word = QRandomGenerator::global()->generate();
        std::memcpy(tiff.data() + i, &word, sizeof word);
    }
    const QString tiffPath = work.filePath("fax.tif");
    writeFile(tiffPath, tiff);

    // Plain SMTP to the local peer: no authentication, TLS or proxy.
    SetSMTPHost("127.0.0.1");
    SetSMTPSenderEmail("fax@example.test");
    SetSMTPAuthenticationEnabled(false);
    SetSMTPSSLEnabled(false);
    SetProxyEnabled(false);

    TMailObject mail;
    mail.Subject = "Fax";
    mail.Recipients = "faxserver@example.test";
    mail.BodyText = "<Faxtext>Bench</Faxtext>\r\n<Faxnummer>030 123456</Faxnummer>";
    mail.Attachments = {tiffPath};

    // Built from the same fields as the mail, so curl uploads an equivalent message; the message
    // ID is fixed.
    TMimeMessage message;
    message.From = "fax@example.test";
    message.To = mail.Recipients;
    message.Subject = mail.Subject;
    message.XMailer = "QuorvaneClient 6.0";
    message.MessageId = "{00000000-0000-0000-0000-000000000000}";
    message.BodyText = mail.BodyText;
    message.AttachmentFiles = mail.Attachments;
    QByteArray encoded;
    QString failure;
    message.Encode(encoded, failure);
    const QString messagePath = work.filePath("message.eml");
    writeFile(messagePath, encoded);
    std::printf("message of %lld bytes (attachment %lld bytes), %d sends per side\n", qlonglong(encoded.size()),
                qlonglong(tiff.size()), kSends);

    bool allSent = true;
    // Each side gets a peer process of its own, so the sink's counts for the two sides stay
    // separate.
    for (const char *script : {"smtp_discard_sink.py", "smtp_peer.py"}) {
        std::printf("%s:\n", script);
        Peer ours;
        if (!ours.start(script))
            return 1;
        const Run transport = sendOurs(mail, ours.port);
        const QString oursCounts = ours.stop();
        Peer theirs;
        if (!theirs.start(script))
            return 1;
        const Run curl = sendCurl(messagePath, theirs.port);
        const QString curlCounts = theirs.stop();
        print("SMTP transport", transport);
        print("one curl process", curl);
        // Only the discard sink prints counts.
        if (!oursCounts.isEmpty())
            std::printf("  sink saw: transport %s; curl %s\n", qPrintable(oursCounts), qPrintable(curlCounts));
        // A ratio above 1 means the transport took more than curl.
        std::printf("  ratio transport/curl: wall %.2f, CPU %.2f\n", transport.wallMs / curl.wallMs,
                    transport.cpuMs / curl.cpuMs);
        // Success requires every send on both sides against both peers.
        allSent = allSent && transport.sent == kSends && curl.sent == kSends;
    }
    return allSent ? 0 : 1;
}
