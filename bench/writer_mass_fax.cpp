// A mass fax from a real Writer, from merged record to fax pages, per record, on the run's path
// and on the path it had before, against Ghostscript making G4 fax pages from each record's PDF
// in the same run.
//
// Path now: Writer merges the records as PDF, ten a merge; the client prints each record's PDF
// through its fax printer's render path. Path before: Writer merged each record into a Word
// document of its own; the client turned each into PDF with an office program of its own (a new
// profile each time), then printed it the same way. Writer is one headless Writer with a private
// profile, reached by the extension's bridge module as a process beside it; the merge counts the
// CPU time of Writer's processes, of the bridge and of this program's merge; the fax pages count
// every process of a capture run (this program started with "--capture", its start-up left out).
// Office programs the capture starts are counted by stand-ins that go first on its PATH.
//
//     bench_writer_mass_fax [--records N] [--busy N] [--now-only] [--gs-per-record] [--two-runs]
//
// --busy N keeps N processes busy with endless loops while it measures, as a loaded machine.
// --now-only leaves out the path before, whose office program per record takes minutes.
// --gs-per-record draws each record with a Ghostscript of its own instead of the run's one.
// --two-runs hands the records to the capture as two runs at once do: from two run folders, in turn.
#include "addins/word/MailMergeRun.h"
#include "bench/BenchClientProcess.h"
#include "bench/CaptureAsClient.h"
#include "bench/MeasuredProcess.h"
#include "platform/office/MailMergeDataSource.h"
#include "platform/office/writer/WriterHost.h"
#include "platform/system/UsableCores.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using MeasuredProcess::cpuUs;
using MeasuredProcess::runMeasured;
using MeasuredProcess::TRun;

namespace {

const char *kPython = "/usr/bin/python3";
const char *kSoffice = "/usr/lib/libreoffice/program/soffice";

// Whether the capture run draws the records with one Ghostscript for the run.
bool g_oneGhostscript = true;
// Whether the records come as two runs at once.
bool g_twoRuns = false;

QString sourcePath(const char *relative) { return QStringLiteral(QV_SOURCE_DIR "/") + QLatin1String(relative); }

// The data source as the run met it before: one merge per record, into a Word document.
class TOneRecordAMerge : public IMailMergeDataSource
{
public:
    explicit TOneRecordAMerge(std::shared_ptr<IMailMergeDataSource> inner) : m_inner(std::move(inner)) {}
    QString Name() const override { return m_inner->Name(); }
    QStringList FieldNames() const override { return m_inner->FieldNames(); }
    int RecordCount() const override { return m_inner->RecordCount(); }
    int ActiveRecord() const override { return m_inner->ActiveRecord(); }
    void SetActiveRecord(int record) override { m_inner->SetActiveRecord(record); }
    bool Included() const override { return m_inner->Included(); }
    QString FieldValue(int index) const override { return m_inner->FieldValue(index); }
    void MergeActiveRecordTo(const QString &fileName) override { m_inner->MergeActiveRecordTo(fileName); }

private:
    std::shared_ptr<IMailMergeDataSource> m_inner;
};

// Processes that only burn CPU time, until the object goes.
class TBusyProcesses
{
public:
    explicit TBusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~TBusyProcesses()
    {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_pids;
};

// A headless Writer with a private profile, in a process group of its own.
class TWriter
{
public:
    explicit TWriter(const QString &folder) : m_pipe(QStringLiteral("qvbench-writer-%1").arg(::getpid()))
    {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start(kSoffice, {"--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
                                   "-env:UserInstallation=" + QUrl::fromLocalFile(folder + "/profile").toString(),
                                   "--accept=pipe,name=" + m_pipe + ";urp;"});
    }
    ~TWriter()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(-pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(10000);
        }
    }
    bool Fixture(const QStringList &arguments) const
    {
        QProcess fixture;
        fixture.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fixture.start(kPython,
                      QStringList{sourcePath("tests/addins/e2e/writer_fixture.py"), "--uno", m_pipe} + arguments);
        return fixture.waitForFinished(600000) && fixture.exitStatus() == QProcess::NormalExit &&
               fixture.exitCode() == 0;
    }
    QString Pipe() const { return m_pipe; }
    pid_t Pid() const { return pid_t(m_process.processId()); }

private:
    QString m_pipe;
    QProcess m_process;
};

struct TSide
{
    double mergeCpu = 0, mergeWall = 0;
    double pagesCpu = 0, pagesWall = 0;
    int officeStarts = 0;
    int records = 0;
    bool ok = false;
};

double seconds(qint64 ns) { return double(ns) / 1e9; }

// Merges the records as the run does over `source`, then makes each document fax pages in a
// capture run of its own.
TSide measure(IMailMergeDataSource &source, pid_t writer, pid_t bridge, const QString &folder, const std::string &self,
              const QString &officeLog, QStringList &documents)
{
    TSide side;
    TMailMergeChoices choices;
    choices.faxNumbers = {true, {}, QStringLiteral("ReceiverFax")};
    choices.receiverName = {true, {}, QStringLiteral("ReceiverName")};
    choices.subject = {true, {}, QStringLiteral("Subject")};
    QDir().mkpath(folder + "/merged");
    const double writerBefore = MeasuredProcess::treeCpuSeconds(writer);
    const double bridgeBefore = MeasuredProcess::treeCpuSeconds(bridge);
    rusage selfBefore{};
    getrusage(RUSAGE_SELF, &selfBefore);
    const qint64 start = MeasuredProcess::nowNs();
    const TMailMergeRun::TResult merged =
        TMailMergeRun::Merge(source, choices, folder + "/merged/", QStringLiteral("bench"));
    const qint64 end = MeasuredProcess::nowNs();
    rusage selfAfter{};
    getrusage(RUSAGE_SELF, &selfAfter);
    if (!merged.ok) {
        std::fprintf(stderr, "the merge failed: %s\n", qPrintable(merged.error));
        return side;
    }
    side.records = int(merged.jobs.size());
    side.mergeCpu = MeasuredProcess::treeCpuSeconds(writer) - writerBefore + MeasuredProcess::treeCpuSeconds(bridge) -
                    bridgeBefore + double(cpuUs(selfAfter) - cpuUs(selfBefore)) / 1e6;
    side.mergeWall = seconds(end - start);

    documents.clear();
    std::vector<std::string> command{self, g_oneGhostscript ? "--capture-run" : "--capture",
                                     (folder + "/capture").toStdString()};
    for (const TFaxEx &job : merged.jobs) {
        QString document = job.Attachments;
        if (g_twoRuns) {
            const QString run = folder + (documents.size() % 2 == 0 ? "/runA/" : "/runB/");
            QDir().mkpath(run);
            if (QFile::rename(document, run + QFileInfo(document).fileName()))
                document = run + QFileInfo(document).fileName();
        }
        documents << document;
        command.push_back(document.toStdString());
    }
    QDir().mkpath(folder + "/capture");
    QFile::remove(officeLog);
    std::string report;
    TRun run = runMeasured(command, &report);
    long long baseCpu = 0, startNs = 0, endNs = 0, pages = 0;
    if (!run.ok || std::sscanf(report.c_str(), "%lld %lld %lld %lld", &baseCpu, &startNs, &endNs, &pages) != 4 ||
        pages != side.records) {
        std::fprintf(stderr, "the capture failed: %s\n", report.c_str());
        return side;
    }
    side.pagesCpu = run.cpu - double(baseCpu) / 1e6;
    side.pagesWall = seconds(endNs - startNs);
    QFile log(officeLog);
    side.officeStarts = log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
    side.ok = true;
    return side;
}

// Ghostscript's own G4 fax pages of each document, one process each.
TRun ghostscript(const QStringList &documents, const QString &folder)
{
    TRun total;
    total.ok = true;
    for (const QString &document : documents) {
        const TRun run = runMeasured({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg4", "-r204x196",
                                      "-g1728x2200", "-dFIXEDMEDIA", "-dPDFFitPage",
                                      "-sOutputFile=" + (folder + "/gs.tif").toStdString(), document.toStdString()});
        total.ok = total.ok && run.ok;
        total.cpu += run.cpu;
        total.wall += run.wall;
    }
    return total;
}

// The capture side: prints "<cpu us at its start> <start ns> <end ns> <documents with pages>".
int capture(const QString &work, const QStringList &documents, bool runRecords)
{
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const qint64 start = MeasuredProcess::nowNs();
    const QList<int> pages = CaptureAsClient::Capture(documents, work, runRecords);
    const qint64 end = MeasuredProcess::nowNs();
    const long long withPages = std::count_if(pages.begin(), pages.end(), [](int count) { return count > 0; });
    std::printf("%lld %lld %lld %lld\n", static_cast<long long>(cpuUs(self)), static_cast<long long>(start),
                static_cast<long long>(end), withPages);
    return 0;
}

void print(const char *what, const TSide &side, const TRun &gs)
{
    const double n = side.records;
    std::printf("  %s\n", what);
    std::printf("    merge:      CPU %6.3f s  wall %6.3f s\n", side.mergeCpu / n, side.mergeWall / n);
    std::printf("    fax pages:  CPU %6.3f s  wall %6.3f s\n", side.pagesCpu / n, side.pagesWall / n);
    std::printf("    together:   CPU %6.3f s  wall %6.3f s   office programs started: %d\n",
                (side.mergeCpu + side.pagesCpu) / n, (side.mergeWall + side.pagesWall) / n, side.officeStarts);
    std::printf("    ratio to Ghostscript: CPU %.2f  wall %.2f\n", (side.mergeCpu + side.pagesCpu) / gs.cpu,
                (side.mergeWall + side.pagesWall) / gs.wall);
    std::printf("    fax pages alone to Ghostscript: CPU %.2f  wall %.2f\n", side.pagesCpu / gs.cpu,
                side.pagesWall / gs.wall);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && (std::string(argv[1]) == "--capture" || std::string(argv[1]) == "--capture-run")) {
        QCoreApplication app(argc, argv);
        QStringList documents;
        for (int i = 3; i < argc; ++i)
            documents << QString::fromLocal8Bit(argv[i]);
        return capture(QString::fromLocal8Bit(argv[2]), documents, std::string(argv[1]) == "--capture-run");
    }
    int records = 30;
    int busy = 0;
    bool nowOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--now-only")
            nowOnly = true;
        else if (option == "--gs-per-record")
            g_oneGhostscript = false;
        else if (option == "--two-runs")
            g_twoRuns = true;
        else if (option == "--records" && i + 1 < argc)
            records = std::atoi(argv[++i]);
        else if (option == "--busy" && i + 1 < argc)
            busy = std::atoi(argv[++i]);
    }
    if (!QFile::exists(kSoffice)) {
        std::fprintf(stderr, "LibreOffice is not installed\n");
        return 1;
    }
    TBenchSandbox sandbox;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    // The office programs a capture could start note their starts.
    const QString officeLog = folder + "/office-starts";
    QDir().mkpath(folder + "/office");
    for (const char *name : {"soffice", "libreoffice"}) {
        QFile script(folder + "/office/" + name);
        if (!script.open(QIODevice::WriteOnly))
            return 1;
        script.write("#!/bin/sh\necho \"$@\" >> '" + officeLog.toUtf8() + "'\nexec '" + kSoffice + "' \"$@\"\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    qputenv("PATH", (folder + "/office:" + qEnvironmentVariable("PATH")).toLocal8Bit());

    TWriter writer(folder);
    if (!writer.Fixture({"ready"}) ||
        !writer.Fixture({"letter", folder + "/letter", QStringLiteral("qvbench_%1").arg(::getpid()), "--records",
                         QString::number(records)})) {
        std::fprintf(stderr, "Writer does not start or make the letter\n");
        return 1;
    }
    QProcess bridgeProcess;
    bridgeProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString socket = folder + "/bridge";
    bridgeProcess.start(kPython, {sourcePath("addins/writer-extension/pythonpath/quorvane_writer_bridge.py"), "--uno",
                                  writer.Pipe(), "--document", folder + "/letter/letter.odt", "--socket", socket});
    if (!bridgeProcess.waitForReadyRead(120000) || !bridgeProcess.readLine().startsWith("listening")) {
        std::fprintf(stderr, "the bridge does not listen\n");
        return 1;
    }
    TSide now, before;
    TRun gs;
    {
        auto bridge = std::make_shared<TWriterBridge>();
        QString error;
        if (!bridge->Connect(socket, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        TWriterHost host(bridge);
        const std::shared_ptr<IMailMergeDataSource> source = host.MailMergeDataSource();
        if (!source || source->RecordCount() != records) {
            std::fprintf(stderr, "the letter has no data source of %d records\n", records);
            return 1;
        }
        const pid_t bridgePid = pid_t(bridgeProcess.processId());
        QStringList pdfs, documents;
        const TBusyProcesses loaded(busy);
        now = measure(*source, writer.Pid(), bridgePid, folder + "/now", self, officeLog, pdfs);
        gs = ghostscript(pdfs, folder);
        if (!nowOnly) {
            TOneRecordAMerge oneAMerge(host.MailMergeDataSource());
            before = measure(oneAMerge, writer.Pid(), bridgePid, folder + "/before", self, officeLog, documents);
        }
    }
    // The bridge ends once its connection is closed.
    bridgeProcess.waitForFinished(30000);
    if (!now.ok || (!nowOnly && !before.ok) || !gs.ok) {
        std::fprintf(stderr, "a side failed\n");
        return 1;
    }
    std::printf("Writer mass fax of %d records, %d cores usable, %d busy processes, %s%s; per record:\n", records,
                UsableCores::Count(), busy,
                g_oneGhostscript ? "one Ghostscript for the run" : "a Ghostscript per record",
                g_twoRuns ? ", as two runs at once" : "");
    print("now: Writer merges the records as PDF, ten a merge; the client's print path", now, gs);
    if (!nowOnly)
        print("before: a Word document per record, which the client converts with an office program", before, gs);
    std::printf("  gs -sDEVICE=tiffg4 -r204x196 on each record's PDF: CPU %6.3f s  wall %6.3f s\n", gs.cpu / records,
                gs.wall / records);
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("machine load average: %s", loadAverage.readAll().constData());
    return 0;
}
