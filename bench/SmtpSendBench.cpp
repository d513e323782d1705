// Sends a fax mail with a 1 MB TIFF attachment 100 times through the SMTP transport to a local
// aiosmtpd, then the same encoded message 100 times with curl's SMTP client, and prints both
// times and their ratio.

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

namespace {

constexpr int kSends = 100;

QString peerScript()
{
    const QString source = qEnvironmentVariable("QV_SOURCE_DIR");
    const QString root = source.isEmpty() ? QCoreApplication::applicationDirPath() + "/../../.." : source;
    return QDir(root).absoluteFilePath("tests/peers/smtp_peer.py");
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir work;
    // Keep the settings of this run away from the user's own.
    qputenv("HOME", work.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", work.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", work.filePath("data").toUtf8());
    qputenv("TMPDIR", work.path().toUtf8());
    qputenv("QUORVANE_USER_REGISTRY", work.filePath("user.ini").toUtf8());
    qputenv("QUORVANE_MACHINE_REGISTRY", work.filePath("machine.ini").toUtf8());
    QCoreApplication app(argc, argv);

    QProcess peer;
    peer.start("/usr/bin/python3", {peerScript()});
    QString peerOutput;
    static const QRegularExpression portLine("PORT (\\d+)");
    while (!portLine.match(peerOutput).hasMatch()) {
        if (!peer.waitForReadyRead(20000)) {
            std::fprintf(stderr, "SMTP peer did not start: %s\n", peer.readAllStandardError().constData());
            return 1;
        }
        peerOutput += QString::fromUtf8(peer.readAllStandardOutput());
    }
    const QString port = portLine.match(peerOutput).captured(1);

    QByteArray tiff(1 << 20, '\0');
    for (qsizetype i = 0; i + 4 <= tiff.size(); i += 4)
        *reinterpret_cast<quint32 *>(tiff.data() + i) = QRandomGenerator::global()->generate();
    const QString tiffPath = work.filePath("fax.tif");
    writeFile(tiffPath, tiff);

    SetSMTPHost("127.0.0.1");
    SetSMTPPort(port);
    SetSMTPSenderEmail("fax@example.test");
    SetSMTPAuthenticationEnabled(false);
    SetSMTPSSLEnabled(false);
    SetProxyEnabled(false);

    TMailObject mail;
    mail.Subject = "Fax";
    mail.Recipients = "faxserver@example.test";
    mail.BodyText = "<Faxtext>Bench</Faxtext>\r\n<Faxnummer>030 123456</Faxnummer>";
    mail.Attachments = {tiffPath};

    TSMTPTransport transport;
    QElapsedTimer timer;
    timer.start();
    int ours = 0;
    for (int i = 0; i < kSends; ++i) {
        QString messageId;
        TErrorObject error;
        ours += transport.SendMail(messageId, mail, error) ? 1 : 0;
    }
    const double oursMs = timer.nsecsElapsed() / 1e6;

    TMimeMessage message;
    message.From = "fax@example.test";
    message.To = mail.Recipients;
    message.Subject = mail.Subject;
    message.BodyText = mail.BodyText;
    message.AttachmentFiles = mail.Attachments;
    QByteArray encoded;
    QString failure;
    message.Encode(encoded, failure);
    const QString messagePath = work.filePath("message.eml");
    writeFile(messagePath, encoded);

    timer.restart();
    int theirs = 0;
    for (int i = 0; i < kSends; ++i) {
        QProcess curl;
        curl.start("curl", {"--silent", "--show-error", "--url", "smtp://127.0.0.1:" + port, "--mail-from",
                            "fax@example.test", "--mail-rcpt", "faxserver@example.test", "--upload-file", messagePath});
        curl.waitForFinished(60000);
        theirs += curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0 ? 1 : 0;
    }
    const double curlMs = timer.nsecsElapsed() / 1e6;

    peer.terminate();
    peer.waitForFinished(5000);

    std::printf("message size        %lld bytes (attachment %lld bytes)\n", qlonglong(encoded.size()),
                qlonglong(tiff.size()));
    std::printf("SMTP transport      %d/%d sent in %.1f ms (%.2f ms per send)\n", ours, kSends, oursMs,
                oursMs / kSends);
    std::printf("curl SMTP client    %d/%d sent in %.1f ms (%.2f ms per send)\n", theirs, kSends, curlMs,
                curlMs / kSends);
    std::printf("ratio transport/curl %.3f\n", oursMs / curlMs);
    return ours == kSends && theirs == kSends ? 0 : 1;
}
