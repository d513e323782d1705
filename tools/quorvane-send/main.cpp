// Sends one pipe command or one registered window message to the running client of this user
// and prints the answer, as the add-ins and the file-manager extension do.
#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/PipeMessage.h"
#include "client/ipc/WindowMessageDispatcher.h"
#include "client/ipc/WindowMessages.h"
#include "platform/ipc/LocalFrameClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTextStream>
#include <QUuid>

#include <cstdio>

namespace {

enum ExitCode { Answered = 0, Usage = 1, NoConnection = 2, NoAnswer = 3 };

// Defaults to stderr for errors; help passes stdout so the full help can be piped.
int usage(FILE *out = stderr)
{
    std::fputs(
        "usage: quorvane-send [--timeout MS] [--socket PATH] pipe COMMAND [NAME=VALUE ...]\n"
        "       quorvane-send [--timeout MS] [--socket PATH] message NAME [--wparam N] [--lparam N] [--data TEXT]\n"
        "       quorvane-send [--timeout MS] [--socket PATH] raw FILE   (the file's bytes as one pipe document)\n"
        "Prints the answer document (pipe, raw) or the message result. A pipe command carries a\n"
        "RequestID (one is made unless given) and only the answer echoing it is printed.\n"
        "Exit status: 0 answered, 1 usage, 2 no client listening, 3 no answer in time.\n",
        out);
    return Usage;
}

int help()
{
    usage(stdout);
    std::fputs("\nPipe commands:\n", stdout);
    // The loop walks every enum value from pcCheckStatus to pcSendTiffAndTagsFromPrinter
    // inclusive; values without a word are skipped.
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

// The client sends every pipe answer to every connected client; the id it echoes tells which is
// ours. A request without an id (a raw document) takes the first answer that carries none.
bool isOurAnswer(const QByteArray &reply, const QString &requestId)
{
    TPipeDocument answer;
    // A reply that does not parse counts as ours only when no id is expected; with an empty
    // requestId, only an answer whose id value is empty matches.
    if (!answer.Parse(reply))
        return requestId.isEmpty();
    return answer.Value(kPipeRequestIdElement) == requestId;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Help wins wherever it appears, before any option parsing, and exits 0.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h")))
        return help();
    int timeoutMs = 10000;
    QString socketPath;
    // Options are read as pairs before the mode: "--timeout 500 pipe X" sets 500 ms; an unknown
    // "--" word gives usage.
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
    // The mode plus at least one argument is required; a non-numeric timeout becomes 0 through
    // toInt and is rejected here.
    if (args.size() < 2 || timeoutMs <= 0)
        return usage();
    const QString mode = args.takeFirst();

    QByteArray request;
    QString requestId;
    if (mode == QLatin1String("pipe")) {
        const QString command = args.takeFirst();
        QList<QPair<QString, QString>> parameters;
        for (const QString &argument : std::as_const(args)) {
            const qsizetype at = argument.indexOf(QLatin1Char('='));
            // -1 (no '=') and 0 (empty name) are rejected; only the first '=' splits, so "A=b=c"
            // gives name A and value "b=c".
            if (at <= 0)
                return usage();
            parameters.append({argument.left(at), argument.mid(at + 1)});
        }
        // A RequestID given by the user is kept (the last wins if it is given twice); otherwise a
        // fresh one is appended.
        for (const auto &parameter : std::as_const(parameters))
            if (parameter.first == kPipeRequestIdElement)
                requestId = parameter.second;
        if (requestId.isEmpty()) {
            requestId = QStringLiteral("quorvane-send-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            parameters.append({kPipeRequestIdElement, requestId});
        }
        request = BuildPipeRequest(command, parameters);
    } else if (mode == QLatin1String("raw")) {
        QFile file(args.takeFirst());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return Usage;
        }
        // Reading one byte past the frame limit keeps an oversized file oversized instead of
        // cutting it to exactly the limit.
        request = file.read(kMaxLocalFrameSize + 1);
        TPipeDocument document;
        // Without a parsable id, requestId stays empty, and isOurAnswer then waits for an answer
        // without one.
        if (document.Parse(request))
            requestId = document.Value(kPipeRequestIdElement);
    } else if (mode == QLatin1String("message")) {
        const QString name = args.takeFirst();
        qint64 wParam = 0;
        qint64 lParam = 0;
        QString data;
        // Message options are read as pairs; a single leftover word fails the check below, and
        // non-numeric text becomes 0.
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
    // One deadline covers the send and every read, while Connect used its own full timeout.
    const QDeadlineTimer deadline(timeoutMs);
    // Clamped to at least 1 ms, so an expired deadline passes 1 rather than 0.
    const auto remaining = [&deadline] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    QByteArray reply;
    if (!client.SendFrame(request, remaining(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return NoAnswer;
    }
    // Window messages are answered on their own connection; pipe answers reach every client.
    for (;;) {
        // Foreign answers are dropped and reading goes on; each read gets only what is left of the
        // deadline, so the loop ends with NoAnswer once time runs out.
        if (!client.ReadFrame(reply, remaining(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return NoAnswer;
        }
        if (mode == QLatin1String("message") || isOurAnswer(reply, requestId))
            break;
    }
    client.Disconnect();
    if (mode == QLatin1String("message")) {
        qint64 result = 0;
        // A message reply must parse into a number, which is printed in decimal.
        if (!TWindowMessageDispatcher::ParseReply(reply, result)) {
            std::fprintf(stderr, "not a message reply: %s\n", reply.constData());
            return NoAnswer;
        }
        std::printf("%lld\n", static_cast<long long>(result));
    } else {
        // Answers start with <?xml version="1" ...?>, which the document reader takes as it is.
        TPipeDocument answer;
        // The answer is only checked as a document; the bytes printed are the ones received, not a
        // re-serialized form.
        if (!answer.Parse(reply, &error)) {
            std::fprintf(stderr, "not a pipe answer (%s): %s\n", qPrintable(error), reply.constData());
            return NoAnswer;
        }
        std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
        std::fputs("\n", stdout);
    }
    return Answered;
}
