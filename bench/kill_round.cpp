// The kill round: every way a fax reaches the mail server (a print through the fax printer, a pipe
// PrintFile, a scan file, a mass-fax job file, a kept fax sent from its window at the next start,
// a new fax sent from its window) against a real SMTP peer, the client killed (SIGKILL) at moments
// spread over 0-100 ms after the server's 250 and over 0-50 ms after the end of the mail's data
// (the server answers it 25 ms later, so both sides of the answer are met). The client is started
// again and left to finish; each fax must have been mailed once, or be offered as "in doubt" with
// the Message-ID of its mail. Then a fax open in its window after a refusal (554) or as in doubt,
// while the program is killed or quit: the next start must offer it again and send nothing.
//
//   bench_kill_round [tries]     tries per path and range of moments, and per open-window case
//                                (default 2: the two ends of each range, some 6 minutes)
//   QV_KILL_PATHS=print,scan     only these paths (print, pipe, scan, job, kept, compose, forms)
//
// Optimised programs of another build: QV_PROGRAM_DIR. Prints one table per path.
#include "client/compose/InDoubtNotice.h"
#include "client/compose/KeptFaxStore.h"
#include "client/core/MassFaxJobRecord.h"
#include "client/gui/tray/InputRemote.h"
#include "client/gui/tray/ModalBoxRemote.h"
#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/PipeMessage.h"
#include "commons_clients/records/FaxEx.h"
#include "commons_clients/settings/Settings.h"
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "commons_clients/texts/TextFormat.h"
#include "platform/ipc/LocalFrameClient.h"
#include "tests/client/e2e/InputRemoteClient.h"
#include "tests/client/e2e/RunningClient.h"
#include "tests/common/PeerMaildir.h"
#include "tests/common/PeerProcess.h"
#include "tests/common/PlainSmtpAccount.h"
#include "tests/common/TestPdf.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QRandomGenerator>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <signal.h>

namespace {

enum class Path { Print, PipePrint, ScanFile, JobFile, KeptFax, Compose };

const struct
{
    Path path;
    const char *key;
    const char *name;
} kPaths[] = {{Path::Print, "print", "print with @@ss@@"},     {Path::PipePrint, "pipe", "pipe PrintFile"},
              {Path::ScanFile, "scan", "scan file"},           {Path::JobFile, "job", "job file"},
              {Path::KeptFax, "kept", "kept fax, next start"}, {Path::Compose, "compose", "compose window"}};

// Where the kill's moment is counted from: the peer kills the client this long after it.
const struct
{
    const char *peerFile;
    const char *name;
    int spanMs;
} kRanges[] = {{"kill-after-accept", "after the 250", 100}, {"kill-after-end", "after the final \".\"", 50}};

// The peer answers the end of a mail this late: a kill 0-50 ms after the end meets both sides.
constexpr const char *kAnswerDelaySeconds = "0.025";
constexpr int kStartMs = 60000;
constexpr int kSettleMs = 60000;
// After what a start does with a fax is seen, the time in which it must send nothing more.
constexpr int kQuietMs = 3000;

struct Tally
{
    int tries = 0;
    int once = 0;
    int inDoubt = 0;
    int doubled = 0;
    int lost = 0;
    int otherId = 0;   // offered in doubt under another Message-ID than its mail's
    int notKilled = 0; // the moment never came (no mail reached the peer)
};

// What the next start did with a fax.
struct Outcome
{
    QList<PeerMaildir::TMail> mails;
    bool offeredInDoubt = false;
    QString offeredMessageId; // empty where the path does not show one
};

void wait(const std::function<bool()> &done, int timeoutMs) { InputRemoteClient::waitFor(done, timeoutMs); }

class KillRound
{
public:
    bool SetUp()
    {
        for (const QString &folder : {m_mail, m_hold, m_boxes, m_scan, m_scanErrors})
            QDir().mkpath(folder);
        if (!m_peer.startPython("smtp_peer.py",
                                {"--maildir", m_mail, "--hold", m_hold, "--answer-data-after", kAnswerDelaySeconds})) {
            std::fprintf(stderr, "the SMTP peer did not start: %s\n", qPrintable(m_peer.output()));
            return false;
        }
        PlainSmtpAccount::StoreForClient("<TO>@fax.example", m_peer.port());
        SetNewFaxOption(1); // each print a fax of its own
        SetScanEngineEnabled(true);
        SetScanDir(m_scan);
        SetErrorDir(m_scanErrors);
        m_sandbox.setEnv(TModalBoxRemote::kEnvironmentName, m_boxes);
        if (!LoadLanguage("English", QFileInfo(qvtest::programPath("QuorvaneClient")).absolutePath() + "/Languages")) {
            std::fprintf(stderr, "no English texts beside the client\n");
            return false;
        }
        return true;
    }

    // One path, killed at `tries` moments spread over each range.
    void RunPath(Path path, const char *name, int tries)
    {
        for (const auto &range : kRanges) {
            Tally tally;
            for (int i = 0; i < tries; ++i) {
                const int afterMs = tries > 1 ? range.spanMs * i / (tries - 1) : 0;
                killTry(path, range.peerFile, afterMs, tally);
            }
            std::printf("%-22s %-22s %5d %9d %9d %8d %5d %9d %10d\n", name, range.name, tally.tries, tally.once,
                        tally.inDoubt, tally.doubled, tally.lost, tally.otherId, tally.notKilled);
            std::fflush(stdout);
        }
    }

    // A fax open in its window, refused or in doubt, when the program is killed or quit.
    void RunOpenWindows(int tries)
    {
        const struct
        {
            const char *name;
            int signal; // 0: the terminate command
        } ends[] = {{"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM}, {"terminate command", 0}};
        for (const bool refused : {true, false})
            for (const auto &end : ends) {
                int again = 0, lost = 0, sentAlone = 0;
                for (int i = 0; i < tries; ++i) {
                    const int before = int(PeerMaildir::Mails(m_mail).size());
                    const bool offered = openWindowTry(refused, end.signal);
                    const bool sent = PeerMaildir::Mails(m_mail).size() > before;
                    again += offered && !sent ? 1 : 0;
                    lost += offered ? 0 : 1;
                    sentAlone += sent ? 1 : 0;
                }
                std::printf("%-22s %-22s %5d %13d %5d %16d\n", refused ? "refused (554)" : "in doubt", end.name, tries,
                            again, lost, sentAlone);
                std::fflush(stdout);
            }
    }

private:
    // A number of this try: the peer's mails to it are its own.
    QString newNumber() { return QStringLiteral("0309%1").arg(QRandomGenerator::global()->bounded(100000, 999999)); }
    static QString address(const QString &number) { return number + "@fax.example"; }
    QString pdfFor(const QString &number) const
    {
        const QString pdf = m_sandbox.path("Order-" + number + ".pdf");
        qvtest::writeTextPdf(pdf, {QString("@@fn %1@@ @@ss@@ ordered").arg(number)});
        return pdf;
    }

    std::unique_ptr<RunningClient> start()
    {
        m_remote.reset();
        const QString input = m_sandbox.path("input");
        QLocalServer::removeServer(input);
        m_remote = std::make_unique<InputRemoteClient>(input);
        m_sandbox.setEnv(TInputRemote::kEnvironmentName, m_remote->path());
        auto client = std::make_unique<RunningClient>(0, false, m_sandbox.path("client.log"));
        QProcess &process = client->process;
        m_remote->accept([&] { return process.state() != QProcess::NotRunning; }, kStartMs);
        client->waitUntilAnswering();
        // signed in at its mail server
        wait(
            [] {
                QByteArray reply;
                TPipeDocument document;
                return TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("CheckStatus"), 1000,
                                                  reply) &&
                       document.Parse(reply.trimmed()) && document.Value("Status") == kPipeStatusReady;
            },
            30000);
        return client;
    }

    QString shownBoxes() const { return QString::fromUtf8(qvtest::readFile(m_boxes + "/shown")); }
    bool windowShown(const QString &name) const
    {
        return QString::fromUtf8(qvtest::readFile(m_boxes + "/windows")).split('\n').contains(name);
    }
    static QString textStart(int id) { return GetLanguageText(id).section("%s", 0, 0); }

    // The ids of the kept faxes, read while a client runs: the store's own list tidies what it takes
    // for a keeping cut short, which a running client may be writing.
    static QStringList keptIds() { return QDir(TKeptFaxStore().Folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    // The fax to this number the store keeps, if any.
    static bool keptFax(const QString &number, TKeptFax &found)
    {
        TKeptFaxStore store;
        for (const QString &id : keptIds())
            if (store.Load(id, found) && (found.recipientsText + found.typedNumbers).contains(number))
                return true;
        return false;
    }
    static bool keptInDoubt(const QString &number, QString *messageId = nullptr)
    {
        TKeptFax fax;
        if (!keptFax(number, fax) || !fax.inDoubtSince.isValid())
            return false;
        if (messageId)
            *messageId = fax.inDoubtMessageId;
        return true;
    }
    static bool keptFailed(const QString &number)
    {
        TKeptFax fax;
        return keptFax(number, fax) && fax.failedAt.isValid();
    }

    static void sendFromOpenWindow(InputRemoteClient &remote)
    {
        wait([&] { return remote.get("FaxForm").value("visible").toBool(); }, kStartMs);
        // Without a cover sheet in the program's language none is chosen; the user takes the next.
        if (!remote.get("FaxForm/btnSend").value("enabled").toBool())
            remote.key("FaxForm/cmbTemplate", "Down");
        remote.click("FaxForm/btnSend");
    }

    QString jobName(const QString &number) const { return "FaxEx-" + number + ".xml"; }

    // Starts the fax on its way; `callers` are the programs that wait for the client's answer.
    void begin(Path path, const QString &number, std::vector<std::unique_ptr<QProcess>> &callers)
    {
        const auto call = [&](const QStringList &arguments) {
            auto &caller = callers.emplace_back(std::make_unique<QProcess>());
            caller->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            caller->start(qvtest::programPath("quorvane-send"), arguments);
        };
        switch (path) {
        case Path::Print: {
            QProcess printer;
            printer.start(qvtest::programPath("quorvaneclientprinter"), {"--render", pdfFor(number), "Order"});
            printer.waitForFinished(60000);
            break;
        }
        case Path::PipePrint:
            call({"pipe", "PrintFile", "PrintFile_FileName=" + pdfFor(number)});
            break;
        case Path::ScanFile:
            QFile::copy(pdfFor(number), m_scan + "order-" + number + ".pdf");
            break;
        case Path::JobFile: {
            TFaxEx faxEx;
            faxEx.FaxNumbers = number;
            faxEx.Subject = "Offer";
            faxEx.SaveFaxExToFile(GetWorkTempFolder() + jobName(number));
            call({"--timeout", "300000", "message", "WM_QUORVANE_SEND_FAX_EX", "--data", jobName(number)});
            break;
        }
        case Path::KeptFax:
            sendFromOpenWindow(*m_remote);
            break;
        case Path::Compose:
            call({"pipe", "NewFax"});
            wait([&] { return m_remote->get("FaxForm").value("visible").toBool(); }, kStartMs);
            m_remote->keys("FaxForm/txtFaxNr", number);
            m_remote->keys("FaxForm/TxtSubject", "Order " + number);
            sendFromOpenWindow(*m_remote);
            break;
        }
    }

    // What the next start showed of the fax as in doubt; true once it has dealt with the fax.
    bool dealtWith(Path path, const QString &number, Outcome &outcome) const
    {
        outcome.mails = PeerMaildir::MailsTo(m_mail, address(number));
        switch (path) {
        case Path::Print:
        case Path::PipePrint:
        case Path::KeptFax:
        case Path::Compose:
            outcome.offeredInDoubt = keptInDoubt(number, &outcome.offeredMessageId) && windowShown("FaxForm") &&
                                     shownBoxes().contains(InDoubtNotice::Caption());
            return !outcome.mails.isEmpty() || outcome.offeredInDoubt;
        case Path::ScanFile: {
            const QString file = "order-" + number + ".pdf";
            const QString log = QString::fromUtf8(qvtest::readFile(m_scanErrors + "ScanEngineLog.txt"));
            outcome.offeredInDoubt = QFile::exists(m_scanErrors + file) &&
                                     log.contains(textStart(InDoubtNotice::kScanFileLogLine)) && log.contains(file);
            return !QFile::exists(m_scan + file);
        }
        case Path::JobFile: {
            const QString boxes = shownBoxes();
            const auto listed = [&](int line) {
                return boxes.contains(
                    FormatText(GetLanguageText(line), {jobName(number), number, "", ""}).section(" at ", 0, 0));
            };
            outcome.offeredInDoubt = listed(MassFaxJobRecord::LeftInDoubtText);
            // A job whose answer went before the kill is not listed at all.
            return !outcome.mails.isEmpty() || (boxes.contains(GetLanguageText(MassFaxJobRecord::LeftBehindText)) &&
                                                (outcome.offeredInDoubt || listed(MassFaxJobRecord::LeftNotSentText)));
        }
        }
        return false;
    }

    // What the user was shown and the store keeps, for a try that lost or doubled its fax.
    QString seen() const
    {
        QString text = "  shown: " + shownBoxes().replace('\n', " | ") +
                       "\n  windows: " + QString::fromUtf8(qvtest::readFile(m_boxes + "/windows")).replace('\n', ' ') +
                       "\n";
        TKeptFaxStore store;
        for (const QString &id : keptIds()) {
            TKeptFax fax;
            store.Load(id, fax);
            text += QStringLiteral("  kept %1: to \"%2%3\", in doubt since \"%4\" (%5), failed \"%6\"\n")
                        .arg(id, fax.recipientsText, fax.typedNumbers, fax.inDoubtSince.toString(Qt::ISODate),
                             fax.inDoubtMessageId, fax.failedAt.toString(Qt::ISODate));
        }
        const QStringList log = QString::fromUtf8(qvtest::readFile(m_sandbox.path("client.log"))).split('\n');
        text += "  client log: " + log.mid(std::max<qsizetype>(0, log.size() - 12)).join("\n    ") + "\n";
        return text;
    }

    // What a try left for the next: nothing.
    void tidy()
    {
        QFile::remove(m_sandbox.path("client.log"));
        TKeptFaxStore store;
        for (const QString &id : store.Ids())
            store.Forget(id);
        for (const QString &folder : {m_scan, m_scanErrors, m_boxes})
            for (const QString &file : QDir(folder).entryList(QDir::Files))
                QFile::remove(folder + "/" + file);
        for (const QString &file : QDir(m_hold).entryList(QDir::Files))
            QFile::remove(m_hold + "/" + file);
    }

    void killTry(Path path, const char *peerFile, int afterMs, Tally &tally)
    {
        ++tally.tries;
        const QString number = newNumber();
        if (path == Path::KeptFax) {
            TKeptFax fax;
            fax.typedNumbers = number;
            fax.subject = "Kept " + number;
            fax.plainBody = "Please call back.";
            QString id;
            TKeptFaxStore().Keep(id, fax);
        }
        std::vector<std::unique_ptr<QProcess>> callers;
        {
            std::unique_ptr<RunningClient> killed = start();
            qvtest::writeFile(m_hold + "/" + peerFile,
                              QByteArray::number(killed->process.processId()) + ' ' + QByteArray::number(afterMs));
            begin(path, number, callers);
            if (!killed->process.waitForFinished(kSettleMs) || killed->process.exitStatus() != QProcess::CrashExit) {
                ++tally.notKilled;
                std::fprintf(stderr, "%s: the client was not killed at its moment\n", qPrintable(number));
            }
        }
        QFile::remove(m_hold + "/" + peerFile);
        for (const auto &caller : callers)
            caller->waitForFinished(30000);
        // The fax went from the user's hands with the kill: the kept fax path's fax is the store's.
        Outcome outcome;
        // what the killed client showed is not the next one's
        QFile::remove(m_boxes + "/windows");
        QFile::remove(m_boxes + "/shown");
        {
            std::unique_ptr<RunningClient> next = start();
            wait([&] { return dealtWith(path, number, outcome); }, kSettleMs);
            QThread::msleep(kQuietMs);
            dealtWith(path, number, outcome);
        }
        const qsizetype mails = outcome.mails.size();
        if (mails >= 2)
            ++tally.doubled;
        else if (outcome.offeredInDoubt)
            ++tally.inDoubt;
        else if (mails == 1)
            ++tally.once;
        else
            ++tally.lost;
        if (outcome.offeredInDoubt && mails == 1 && path != Path::ScanFile && path != Path::JobFile &&
            outcome.offeredMessageId != outcome.mails.first().messageId)
            ++tally.otherId;
        if (mails != 1 && !(mails == 0 && outcome.offeredInDoubt))
            std::fprintf(stderr, "%s killed %d ms %s: %lld mails, %s\n%s", qPrintable(number), afterMs, peerFile,
                         static_cast<long long>(mails), outcome.offeredInDoubt ? "offered in doubt" : "not offered",
                         qPrintable(seen()));
        tidy();
    }

    // Ends the client as `signal` says (0: the terminate command) and waits for its end.
    static void end(RunningClient &client, int signal)
    {
        if (signal != 0) {
            ::kill(pid_t(client.process.processId()), signal);
        } else {
            QByteArray answer;
            TLocalFrameClient::Request(ClientPipeSocketPath(), BuildPipeRequest("QuorvaneTerminate"), 5000, answer);
        }
        client.process.waitForFinished(30000);
    }

    // True when the next start offers the fax again (kept, its window open).
    bool openWindowTry(bool refused, int signal)
    {
        const QString number = newNumber();
        const auto offered = [&] {
            return (refused ? keptFailed(number) : keptInDoubt(number)) && windowShown("FaxForm");
        };
        if (refused) {
            qvtest::writeFile(m_hold + "/refuse-data", {});
            std::unique_ptr<RunningClient> client = start();
            std::vector<std::unique_ptr<QProcess>> none;
            begin(Path::Print, number, none);
            wait([&] { return windowShown("FaxForm"); }, kSettleMs);
            end(*client, signal);
            QFile::remove(m_hold + "/refuse-data");
        } else {
            // In doubt: killed while the server holds its answer to the end of the mail, never taken.
            qvtest::writeFile(m_hold + "/data", {});
            {
                std::unique_ptr<RunningClient> killed = start();
                std::vector<std::unique_ptr<QProcess>> none;
                begin(Path::Print, number, none);
                wait([&] { return QFile::exists(m_hold + "/data.held"); }, kSettleMs);
                end(*killed, SIGKILL);
            }
            QFile::remove(m_hold + "/data");
            QFile::remove(m_boxes + "/windows");
            std::unique_ptr<RunningClient> client = start();
            if (!InputRemoteClient::waitFor(offered, kSettleMs))
                std::fprintf(stderr, "%s: not offered in doubt after the first kill\n%s", qPrintable(number),
                             qPrintable(seen()));
            end(*client, signal);
        }
        QFile::remove(m_boxes + "/windows");
        bool again = false;
        {
            std::unique_ptr<RunningClient> next = start();
            again = InputRemoteClient::waitFor(offered, kSettleMs / 4);
            QThread::msleep(kQuietMs);
            if (!again)
                std::fprintf(stderr, "%s: not offered again\n%s", qPrintable(number), qPrintable(seen()));
        }
        tidy();
        return again;
    }

    qvtest::Sandbox m_sandbox;
    qvtest::PeerProcess m_peer;
    std::unique_ptr<InputRemoteClient> m_remote;
    const QString m_mail = m_sandbox.path("mail");
    const QString m_hold = m_sandbox.path("hold");
    const QString m_boxes = m_sandbox.path("boxes");
    const QString m_scan = m_sandbox.path("scan/");
    const QString m_scanErrors = m_sandbox.path("scan-errors/");
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int tries = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 2;
    const QStringList only = qEnvironmentVariable("QV_KILL_PATHS").split(',', Qt::SkipEmptyParts);
    KillRound round;
    if (!round.SetUp())
        return 1;
    std::printf("%-22s %-22s %5s %9s %9s %8s %5s %9s %10s\n", "path", "killed", "tries", "sent once", "in doubt",
                "doubled", "lost", "other id", "not killed");
    for (const auto &path : kPaths)
        if (only.isEmpty() || only.contains(path.key))
            round.RunPath(path.path, path.name, tries);
    if (only.isEmpty() || only.contains("forms")) {
        std::printf("\n%-22s %-22s %5s %13s %5s %16s\n", "window open", "ended by", "tries", "offered again", "lost",
                    "sent by itself");
        round.RunOpenWindows(tries);
    }
    return 0;
}
