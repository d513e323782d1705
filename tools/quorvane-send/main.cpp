// Sends one pipe command or one registered window message to the running client of this user
// and prints the answer, as the add-ins and the file-manager extension do.
#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/PipeMessage.h"
#include "client/ipc/WindowMessageDispatcher.h"
#include "client/ipc/WindowMessages.h"
#include "platform/ipc/LocalFrameClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

enum ExitCode { Answered = 0, Usage = 1, NoConnection = 2, NoAnswer = 3 };

int usage(FILE *out = stderr)
{
    std::fputs(
        "usage: quorvane-send [--timeout MS] [--socket PATH] pipe COMMAND [NAME=VALUE ...]\n"
        "       quorvane-send [--timeout MS] [--socket PATH] message NAME [--wparam N] [--lparam N] [--data TEXT]\n"
        "       quorvane-send [--timeout MS] [--socket PATH] raw FILE   (the file's bytes as one pipe document)\n"
        "Prints the answer document (pipe, raw) or the message result. Exit status: 0 answered,\n"
        "1 usage, 2 no client listening, 3 no answer in time.\n",
        out);
    return Usage;
}

int help()
{
    usage(stdout);
    std::fputs("\nPipe commands:\n", stdout);
    for (int number = pcCheckStatus; number <= pcSendTiffAndTagsFromPrinter; ++number) {
        // The answer words are the client's, not commands.
        const QString word = PipeCommandToStr(TPipeCommand(number));
        if (!word.isEmpty() && number != pcStatusAnswer && number != pcResponseAnswer)
            std::printf("  %s\n", qPrintable(word));
    }
    std::fputs("\nWindow messages:\n", stdout);
    for (const QString &name :
         {kWmQuorvaneCheckStatus, kWmQuorvaneNewFax, kWmQuorvaneSendFaxEx, kWmQuorvaneContextAddAtach,
          kWmQuorvaneLoadTemplatesAndExtensions, kWmQuorvaneTerminate, kWmTaskbarCreated})
        std::printf("  %s\n", qPrintable(name));
    return Answered;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h")))
        return help();
    int timeoutMs = 10000;
    QString socketPath;
    while (args.size() >= 2 && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--timeout"))
            timeoutMs = value.toInt();
        else if (option == QLatin1String("--socket"))
            socketPath = value;
        else
            return usage();
    }
    if (args.size() < 2 || timeoutMs <= 0)
        return usage();
    const QString mode = args.takeFirst();

    QByteArray request;
    if (mode == QLatin1String("pipe")) {
        const QString command = args.takeFirst();
        QList<QPair<QString, QString>> parameters;
        for (const QString &argument : std::as_const(args)) {
            const qsizetype at = argument.indexOf(QLatin1Char('='));
            if (at <= 0)
                return usage();
            parameters.append({argument.left(at), argument.mid(at + 1)});
        }
        request = BuildPipeRequest(command, parameters);
    } else if (mode == QLatin1String("raw")) {
        QFile file(args.takeFirst());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return Usage;
        }
        request = file.read(kMaxLocalFrameSize + 1);
    } else if (mode == QLatin1String("message")) {
        const QString name = args.takeFirst();
        qint64 wParam = 0;
        qint64 lParam = 0;
        QString data;
        while (args.size() >= 2) {
            const QString option = args.takeFirst();
            const QString value = args.takeFirst();
            if (option == QLatin1String("--wparam"))
                wParam = value.toLongLong();
            else if (option == QLatin1String("--lparam"))
                lParam = value.toLongLong();
            else if (option == QLatin1String("--data"))
                data = value;
            else
                return usage();
        }
        if (!args.isEmpty())
            return usage();
        request = TWindowMessageDispatcher::BuildRequest(name, wParam, lParam, data);
    } else {
        return usage();
    }

    QString error;
    if (socketPath.isEmpty())
        socketPath = mode == QLatin1String("message") ? ClientMessageSocketPath(&error) : ClientPipeSocketPath(&error);
    if (socketPath.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return NoConnection;
    }
    TLocalFrameClient client;
    if (!client.Connect(socketPath, timeoutMs, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return NoConnection;
    }
    QByteArray reply;
    if (!client.SendFrame(request, timeoutMs, &error) || !client.ReadFrame(reply, timeoutMs, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return NoAnswer;
    }
    client.Disconnect();
    if (mode == QLatin1String("message")) {
        qint64 result = 0;
        if (!TWindowMessageDispatcher::ParseReply(reply, result)) {
            std::fprintf(stderr, "not a message reply: %s\n", reply.constData());
            return NoAnswer;
        }
        std::printf("%lld\n", static_cast<long long>(result));
    } else {
        // Answers start with <?xml version="1" ...?>, which the document reader takes as it is.
        TPipeDocument answer;
        if (!answer.Parse(reply, &error)) {
            std::fprintf(stderr, "not a pipe answer (%s): %s\n", qPrintable(error), reply.constData());
            return NoAnswer;
        }
        std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
        std::fputs("\n", stdout);
    }
    return Answered;
}
