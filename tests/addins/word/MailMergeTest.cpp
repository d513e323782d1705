#include "addins/word/MailMergeRun.h"
#include "addins/word/MailMergeTemplateLists.h"
#include "addins/word/MailMergeValues.h"
#include "addins/word/MassFaxRunFiles.h"
#include "addins/word/SendFaxThread.h"
#include "client/ipc/WindowMessages.h"
#include "commons_clients/texts/LanguageTexts.h"
#include "platform/office/ConnectionPoint.h"
#include "tests/addins/fakes/AddinFakes.h"
#include "tests/addins/fakes/FakeWordHost.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace addintest;

namespace {

// The client's side of the message socket: reads each job file the message names with the
// client's reader when the job is announced, and answers with the next result.
class ReadingMessenger : public IClientMessenger
{
public:
    explicit ReadingMessenger(QString workFolder) : m_workFolder(std::move(workFolder)) {}
    bool ClientWindowExists() override { return windowExists; }
    std::optional<qint64> Send(const QString &message, qint64 wParam, qint64 lParam, int timeoutMs,
                               const QString &data) override
    {
        messages << QStringLiteral("%1 %2/%3").arg(message).arg(wParam).arg(lParam);
        EXPECT_GT(timeoutMs, 0);
        if (message != kWmQuorvaneSendFaxEx)
            return 0;
        EXPECT_TRUE(TFaxEx::IsJobFileName(data)) << data.toStdString();
        jobFiles << data;
        const QString jobFile = m_workFolder + data;
        TFaxEx job;
        QString error;
        EXPECT_TRUE(job.LoadFaxExFromFile(jobFile, &error)) << error.toStdString();
        EXPECT_TRUE(QFile::exists(job.Attachments)) << job.Attachments.toStdString();
        jobs << job;
        if (takesJobFiles)
            QFile::remove(jobFile); // as the client takes it into its job's folder
        if (during)
            during(int(wParam));
        return results.isEmpty() ? std::optional<qint64>(1) : results.takeFirst();
    }
    bool windowExists = true;
    bool takesJobFiles = true; // false: the client ended before it read them
    QList<std::optional<qint64>> results;
    QStringList messages;
    QStringList jobFiles;
    QList<TFaxEx> jobs;
    // Called while job n is with the client.
    std::function<void(int job)> during;

private:
    QString m_workFolder;
};

class MailMergeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QByteArray lines =
            "00070=faxes handed over\n00073= Sending fax \n00083=Invalid value in fax no.\n"
            "00071=subject or fax number missing\n50058=no client\n80059=no fax server\n90704=cancelled\n"
            "90702=no answer in time\n90705=Writer ended\n90708=Writer refused record %d\n"
            "90844=%d may have been sent: check before sending again.\n";
        qvtest::writeFile(m_languages.filePath("Probe.lgx"), lines);
        ASSERT_TRUE(LoadLanguage("Probe", m_languages.path()));
        work = m_work.path() + "/";

        // Five recipients; the second and fourth are excluded in the recipient list.
        source.fields = {"ReceiverFax", "ReceiverName", "Subject", "Quality", "Delay", "Template"};
        source.records = {
            {"+49 1", "Anna", "Offer 1", "High", "20270101;08:30", "Default"},
            {"+49 2", "Bert", "Offer 2", "Low", "", "None"},
            {"+49 3", "Cleo", "Offer 3", "Low", "", "Letterhead *"},
            {"+49 4", "Dora", "Offer 4", "High", "", ""},
            {"+49 5", "Emil", "Offer 5", "+", "", "none"},
        };
        source.excluded = {2, 4};

        choices.faxNumbers = {true, {}, "ReceiverFax"};
        choices.receiverName = {true, {}, "ReceiverName"};
        choices.subject = {true, {}, "Subject"};
        choices.senderName = {false, "Sender Ltd", {}};
        choices.quality = {true, {}, "Quality"};
        choices.delay = {true, {}, "Delay"};
        choices.templateChoice = {true, {}, "Template"};
        choices.memoEnabled = true;
        choices.memoText = "Dear customer";
        choices.errorNotificationTicked = true;
        choices.templates = {{"<Default>", -5}, {"<None>", -4}, {"Letterhead *", 17}};
        choices.enclosures = {{"<None>", -4}};
        choices.qualityCaption = "Quality";
        choices.delayCaption = "Delay delivery";
        choices.templateCaption = "Template";
    }
    void TearDown() override { UnloadLanguage(); }

    QStringList workFiles() const { return QDir(work).entryList(QDir::Files); }

    // A run of `jobs` handed to `messenger`: its counts and its last status text.
    struct TRun
    {
        int sent = 0;
        int mayHaveBeenSent = 0;
        QString last;
    };
    TRun send(const QList<TFaxEx> &jobs, ReadingMessenger &messenger)
    {
        FakeProcesses processes;
        VirtualClock clock;
        TSendFaxThread thread(jobs, TMassFaxRunFiles(work, "run1"), processes, messenger, clock);
        TRun run;
        QObject::connect(&thread, &TSendFaxThread::StatusText, [&run](const QString &text) { run.last = text; });
        thread.Execute();
        run.sent = thread.SentCount();
        run.mayHaveBeenSent = thread.MayHaveBeenSentCount();
        return run;
    }

    QTemporaryDir m_languages;
    QTemporaryDir m_work;
    QString work;
    FakeDataSource source;
    TMailMergeChoices choices;
};

} // namespace

TEST(MailMergeValues, Parsers)
{
    using namespace MailMergeValues;
    const struct
    {
        const char *value;
        int quality, sent, error, templ;
    } rows[] = {
        {"High", 1, -1, -1, 0}, {"hoch", 1, -1, -1, 0}, {"+", 1, 1, 1, 0},        {"LOW", 0, -1, -1, 0},
        {"-", 0, 0, 0, -4},     {"PDF", -1, 2, -1, 0},  {"kopie", -1, 2, -1, 0},  {"++", -1, 2, -1, 0},
        {"yes", -1, 1, 1, 0},   {"Nein", -1, 0, 0, 0},  {"None", -1, -1, -1, -4}, {"vorgabe", -1, -1, -1, -5},
        {"*", -1, -1, -1, -5},  {"", -1, -1, -1, 0},    {"2", -1, 2, -1, 0},      {"maybe", -1, -1, -1, 0},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(ParseQualityValue(row.value), row.quality) << row.value;
        EXPECT_EQ(ParseSentNotificationValue(row.value), row.sent) << row.value;
        EXPECT_EQ(ParseErrorNotificationValue(row.value), row.error) << row.value;
        EXPECT_EQ(ParseTemplateValue(row.value), row.templ) << row.value;
    }
}

TEST_F(MailMergeTest, IncludedRecordsBecomeJobsTheClientReadsBack)
{
    const TMailMergeRun::TResult merged = TMailMergeRun::Merge(source, choices, work, "{MASS-1}");
    ASSERT_TRUE(merged.ok) << merged.error.toStdString();
    ASSERT_EQ(merged.jobs.size(), 3);
    EXPECT_EQ(workFiles(), QStringList({"bmSerienfaxTemp0.doc", "bmSerienfaxTemp1.doc", "bmSerienfaxTemp2.doc"}));
    EXPECT_EQ(qvtest::readFile(work + "bmSerienfaxTemp1.doc"), "merged record 3");

    ReadingMessenger messenger(work);
    messenger.results = {1, 1, 1};
    FakeProcesses processes;
    VirtualClock clock;
    TSendFaxThread thread(merged.jobs, TMassFaxRunFiles(work, "run1"), processes, messenger, clock);
    QStringList statuses;
    QObject::connect(&thread, &TSendFaxThread::StatusText, [&statuses](const QString &text) { statuses << text; });
    thread.Execute();

    EXPECT_EQ(statuses, QStringList({"Sending fax 1/3", "Sending fax 2/3", "Sending fax 3/3", "3 faxes handed over"}));
    EXPECT_EQ(messenger.messages,
              QStringList({"WM_QUORVANE_LOAD_TEMPLATES_AND_EXTENSIONS 0/0", "WM_QUORVANE_SEND_FAX_EX 1/3",
                           "WM_QUORVANE_SEND_FAX_EX 2/3", "WM_QUORVANE_SEND_FAX_EX 3/3"}));
    EXPECT_EQ(clock.sleeps, QList<int>({200, 200, 200}));
    // Each job comes in the run's own job file.
    EXPECT_EQ(messenger.jobFiles, QStringList({"FaxEx-run1.xml", "FaxEx-run1.xml", "FaxEx-run1.xml"}));
    ASSERT_EQ(messenger.jobs.size(), 3);
    const struct
    {
        const char *fax, *name, *subject;
        TPrintQuality quality;
        const char *delay;
        int templateId;
    } expected[] = {{"+49 1", "Anna", "Offer 1", HighPrintQuality, "20270101;08:30", -5},
                    {"+49 3", "Cleo", "Offer 3", LowPrintQuality, "", 17},
                    {"+49 5", "Emil", "Offer 5", HighPrintQuality, "", -4}};
    for (int j = 0; j < 3; ++j) {
        const TFaxEx &job = messenger.jobs[j];
        EXPECT_EQ(job.FaxNumbers, expected[j].fax) << j;
        EXPECT_EQ(job.ReceiverName, expected[j].name) << j;
        EXPECT_EQ(job.Subject, expected[j].subject) << j;
        EXPECT_EQ(job.PrintQuality, expected[j].quality) << j;
        EXPECT_EQ(job.Delay, expected[j].delay) << j;
        EXPECT_EQ(job.TemplateID, expected[j].templateId) << j;
        EXPECT_EQ(job.EnclosureID, -4) << j;
        EXPECT_EQ(job.SenderName, "Sender Ltd") << j;
        EXPECT_EQ(job.BodyText, "Dear customer") << j;
        EXPECT_EQ(job.ErrorNotification, 1) << j;
        EXPECT_EQ(job.SentNotification, 0) << j;
        EXPECT_EQ(job.MassFaxID, "{MASS-1}") << j;
        EXPECT_EQ(job.Attachments, work + QString("bmSerienfaxTemp%1.doc").arg(j)) << j;
    }
    // Documents and job file are gone once handed over.
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

// A host that merges several records at once gets the included records in merges of as many as
// it takes, each record into the document of its job, of the type the host writes. A record no
// option accepts ends the run before it is merged, also inside such a merge; a merge the host
// refuses names the record the host names.
TEST_F(MailMergeTest, RecordsGoToTheHostInMergesOfItsSize)
{
    const struct
    {
        int perMerge;
        QList<QList<int>> merges;
    } rows[] = {{1, {{1}, {3}, {5}}}, {2, {{1, 3}, {5}}}, {10, {{1, 3, 5}}}};
    for (const auto &row : rows) {
        FakeDataSource host = source;
        host.recordsPerMerge = row.perMerge;
        host.suffix = "pdf";
        QList<int> progress;
        const TMailMergeRun::TResult merged = TMailMergeRun::Merge(
            host, choices, work, "id", {}, [&progress](int done, int total) { progress << done * 10 + total; });
        ASSERT_TRUE(merged.ok) << row.perMerge << ": " << merged.error.toStdString();
        EXPECT_EQ(host.merges, row.merges) << row.perMerge;
        EXPECT_EQ(progress, QList<int>({13, 23, 33})) << row.perMerge;
        ASSERT_EQ(merged.jobs.size(), 3) << row.perMerge;
        const char *names[] = {"Anna", "Cleo", "Emil"};
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(merged.jobs[j].ReceiverName, names[j]) << row.perMerge;
            EXPECT_EQ(merged.jobs[j].Attachments, work + QString("bmSerienfaxTemp%1.pdf").arg(j)) << row.perMerge;
            EXPECT_EQ(qvtest::readFile(merged.jobs[j].Attachments), "merged record " + QByteArray::number(2 * j + 1))
                << row.perMerge;
        }
        for (const TFaxEx &job : merged.jobs)
            QFile::remove(job.Attachments);
    }

    FakeDataSource invalid = source;
    invalid.recordsPerMerge = 10;
    invalid.records[2][3] = "medium";
    TMailMergeRun::TResult merged = TMailMergeRun::Merge(invalid, choices, work, "id");
    EXPECT_EQ(merged.error, "Invalid value in fax no.2 (Quality \"medium\")");
    EXPECT_EQ(invalid.merges, QList<QList<int>>({{1}}));
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();

    FakeDataSource refusing = source;
    refusing.recordsPerMerge = 10;
    // Writer's one merge of all three fails at its start; it names the record it refused again.
    refusing.onMerge = [](int record) {
        if (record == 1)
            throw THostError("Writer refused the merge of record 3", THostError::MergeRefused, 3);
    };
    merged = TMailMergeRun::Merge(refusing, choices, work, "id");
    EXPECT_EQ(merged.error, "Writer refused record 3");
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

// Only the client's 1 counts as sent: 0 (nothing done), -1 and no answer at all are failures. A job
// whose fax may have gone (the client says so, or took its file and never answered) is counted
// apart, so that nobody sends it again unchecked.
TEST_F(MailMergeTest, OnlyTheClientsOneCountsAsSent)
{
    const struct
    {
        const char *name;
        QList<std::optional<qint64>> results;
        bool taken;
        int sent;
        int mayHaveBeenSent;
        QString summary;
    } cases[] = {
        {"nothing done, no answer after taking",
         {0, std::nullopt, 1},
         true,
         1,
         1,
         "1 faxes handed over 1 may have been sent: check before sending again."},
        {"no answer before taking", {std::nullopt, -1, 1}, false, 1, 0, "1 faxes handed over"},
        {"the client's own word",
         {-2, -2, -1000},
         true,
         0,
         2,
         "0 faxes handed over 2 may have been sent: check before sending again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TMailMergeRun::TResult merged = TMailMergeRun::Merge(source, choices, work, "id");
        ASSERT_EQ(merged.jobs.size(), 3);
        ReadingMessenger messenger(work);
        messenger.results = c.results;
        messenger.takesJobFiles = c.taken;
        const TRun run = send(merged.jobs, messenger);
        EXPECT_EQ(run.sent, c.sent);
        EXPECT_EQ(run.mayHaveBeenSent, c.mayHaveBeenSent);
        EXPECT_EQ(run.last, c.summary);
        EXPECT_TRUE(workFiles().isEmpty());
    }
}

TEST_F(MailMergeTest, NoClientWindowSendsNothingAndLeavesNoRecipientData)
{
    const TMailMergeRun::TResult merged = TMailMergeRun::Merge(source, choices, work, "id");
    ASSERT_EQ(merged.jobs.size(), 3);
    for (const bool clientRuns : {false, true}) {
        ReadingMessenger messenger(work);
        messenger.windowExists = !clientRuns; // no client, or a client without its message window
        FakeProcesses processes;
        processes.ownRunning = clientRuns;
        VirtualClock clock;
        TSendFaxThread thread(merged.jobs, TMassFaxRunFiles(work, "run1"), processes, messenger, clock);
        QStringList statuses;
        QObject::connect(&thread, &TSendFaxThread::StatusText, [&statuses](const QString &text) { statuses << text; });
        thread.Execute();
        EXPECT_EQ(statuses, QStringList{"no client"});
        EXPECT_TRUE(messenger.messages.isEmpty());
    }
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(' ').toStdString();
}

// A record value that no option accepts ends the run before anything is handed over, naming the
// job and the value, and the documents merged so far are deleted.
TEST_F(MailMergeTest, InvalidRecordValueEndsTheRun)
{
    struct Row
    {
        const char *name;
        int record;
        int column;
        const char *value;
        const char *message;
    };
    const Row rows[] = {
        {"delay with dashes", 3, 4, "2027-01-01", "Invalid value in fax no.2 (Delay delivery \"2027-01-01\")"},
        {"unknown quality", 5, 3, "medium", "Invalid value in fax no.3 (Quality \"medium\")"},
        {"unknown template", 1, 5, "Letterhead", "Invalid value in fax no.1 (Template \"Letterhead\")"},
    };
    for (const Row &row : rows) {
        FakeDataSource bad = source;
        bad.records[row.record - 1][row.column] = row.value;
        const TMailMergeRun::TResult merged = TMailMergeRun::Merge(bad, choices, work, "id");
        EXPECT_FALSE(merged.ok) << row.name;
        EXPECT_EQ(merged.error, row.message) << row.name;
        EXPECT_TRUE(merged.jobs.isEmpty()) << row.name;
        EXPECT_TRUE(workFiles().isEmpty()) << row.name << ": " << workFiles().join(' ').toStdString();
    }
}

// Writer fails under the third record (the fifth of the source): a refused merge names the
// record in the user's language, never Writer's own words; a Writer that ended or stopped
// answering ends the run for this window. Nothing merged stays.
TEST_F(MailMergeTest, HostFailureNamesTheRecordOrEndsTheRun)
{
    const struct
    {
        THostError::TReason reason;
        const char *message;
        bool hostLost;
    } rows[] = {
        {THostError::MergeRefused, "Writer refused record 5", false},
        {THostError::Ended, "Writer ended", true},
        {THostError::NoAnswer, "no answer in time", true},
    };
    for (const auto &row : rows) {
        source.onMerge = [&row](int record) {
            if (record == 5)
                throw THostError("at ./sw/source/uibase/uno/unomailmerge.cxx:592", row.reason);
        };
        const TMailMergeRun::TResult merged = TMailMergeRun::Merge(source, choices, work, "id");
        EXPECT_FALSE(merged.ok) << row.message;
        EXPECT_EQ(merged.error, row.message);
        EXPECT_EQ(merged.hostLost, row.hostLost) << row.message;
        EXPECT_TRUE(merged.jobs.isEmpty()) << row.message;
        EXPECT_TRUE(workFiles().isEmpty()) << row.message << ": " << workFiles().join(' ').toStdString();
    }
}

// Cancel ends the merge before the next record and the hand-over before the next job; what was
// merged and not handed over is deleted, the run's folder with it.
TEST_F(MailMergeTest, CancelEndsTheRunBetweenRecordsAndLeavesNothing)
{
    const TMassFaxRunFiles files = TMassFaxRunFiles::Create(work);
    ASSERT_FALSE(files.IsEmpty());
    EXPECT_TRUE(QFileInfo(files.MergedFolder()).isDir());
    bool cancel = false;
    QList<int> progress;
    source.onMerge = [&cancel](int record) { cancel = record == 3; };
    TMailMergeRun::TResult merged = TMailMergeRun::Merge(
        source, choices, files.MergedFolder(), "id", [&cancel] { return cancel; },
        [&progress](int done, int total) { progress << done * 10 + total; });
    EXPECT_FALSE(merged.ok);
    EXPECT_TRUE(merged.cancelled);
    EXPECT_EQ(merged.error, "cancelled");
    EXPECT_TRUE(merged.jobs.isEmpty());
    EXPECT_EQ(progress, QList<int>({13, 23}));
    EXPECT_TRUE(QDir(files.MergedFolder()).isEmpty());

    source.onMerge = nullptr;
    merged = TMailMergeRun::Merge(source, choices, files.MergedFolder(), "id");
    ASSERT_EQ(merged.jobs.size(), 3);
    ReadingMessenger messenger(work);
    FakeProcesses processes;
    VirtualClock clock;
    TSendFaxThread thread(merged.jobs, files, processes, messenger, clock);
    messenger.during = [&thread](int job) {
        if (job == 1)
            thread.Cancel();
    };
    QString last;
    QObject::connect(&thread, &TSendFaxThread::StatusText, [&last](const QString &text) { last = text; });
    thread.Execute();
    EXPECT_EQ(messenger.jobs.size(), 1);
    EXPECT_EQ(last, "cancelled 1 faxes handed over");
    EXPECT_FALSE(QFileInfo::exists(files.MergedFolder()));
    EXPECT_TRUE(QDir(work).isEmpty())
        << QDir(work).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(' ').toStdString();
}

// A run's files name the program that made them. The next run removes those of programs that have
// ended (killed in the middle of a run), with the recipients' letters in them; those of running
// programs stay, and so does everything else in the work folder. Files of older versions, which
// name no program, go once they have not changed for an hour.
TEST_F(MailMergeTest, TheNextRunRemovesWhatRunsOfEndedProgramsLeft)
{
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const TMassFaxRunFiles running = TMassFaxRunFiles::Create(work);
    ASSERT_FALSE(running.IsEmpty());
    // This program, as another of its runs names it.
    const QString owner = running.Run().mid(16);
    ASSERT_TRUE(owner.startsWith(QString("p%1t").arg(::getpid()))) << running.Run().toStdString();
    const QString elsewhere = m_languages.path() + "/elsewhere";
    QDir().mkpath(elsewhere);
    qvtest::writeFile(elsewhere + "/keep.txt", "not a run's");

    const QString hex = "0123456789abcdef";
    const time_t twoHoursAgo = time_t(QDateTime::currentSecsSinceEpoch() - 7200);
    const struct
    {
        const char *what;
        QString name;
        bool folder;
        bool old;
        bool stays;
    } rows[] = {
        {"a run of a program that has ended", "bmSerienfax-" + hex + QString("p%1t1").arg(ended), true, false, false},
        {"its job file", "FaxEx-" + hex + QString("p%1t1").arg(ended) + ".xml", false, false, false},
        {"a run of an ended program whose number runs again", "bmSerienfax-" + hex + QString("p%1t1").arg(::getpid()),
         true, false, false},
        {"another run of a running program", "bmSerienfax-fedcba9876543210" + owner, true, false, true},
        {"its job file", "FaxEx-fedcba9876543210" + owner + ".xml", false, false, true},
        {"an older version's run unchanged for two hours", "bmSerienfax-" + hex, true, true, false},
        {"an older version's job file unchanged for two hours", "FaxEx-" + hex + ".xml", false, true, false},
        {"an older version's recent run", "bmSerienfax-aaaaaaaaaaaaaaaa", true, false, true},
        {"another job file", "FaxEx.xml", false, true, true},
        {"another folder", "bmSerienfax-notes", true, true, true},
        {"a document", "bmSerienfaxTemp0.doc", false, true, true},
    };
    for (const auto &row : rows) {
        const QString path = work + row.name;
        if (row.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
            qvtest::writeFile(path + "/bmSerienfaxTemp0.pdf", "Dear Anna");
        } else {
            qvtest::writeFile(path, "FaxNumbers = '0301111'");
        }
        if (row.old) {
            const timespec times[2] = {{twoHoursAgo, 0}, {twoHoursAgo, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << row.what;
        }
    }
    // A link in a run's name is not followed.
    const QString link = work + "bmSerienfax-" + hex + QString("p%1t2").arg(ended);
    ASSERT_TRUE(QFile::link(elsewhere, link));

    const TMassFaxRunFiles next = TMassFaxRunFiles::Create(work);
    ASSERT_FALSE(next.IsEmpty());
    for (const auto &row : rows)
        EXPECT_EQ(QFileInfo::exists(work + row.name), row.stays) << row.what;
    EXPECT_TRUE(QFileInfo::exists(running.MergedFolder()));
    EXPECT_TRUE(QFileInfo::exists(next.MergedFolder()));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep.txt"));
}

TEST_F(MailMergeTest, RecordCountsWithoutRecords)
{
    source.reportedCount = 0;
    TMailMergeRun::TResult merged = TMailMergeRun::Merge(source, choices, work, "id");
    EXPECT_TRUE(merged.ok);
    EXPECT_TRUE(merged.nothingToDo);

    // A count the host cannot give runs without jobs: the client reloads its lists, 0 are sent.
    source.reportedCount = -1;
    merged = TMailMergeRun::Merge(source, choices, work, "id");
    ASSERT_TRUE(merged.ok);
    EXPECT_FALSE(merged.nothingToDo);
    EXPECT_TRUE(merged.jobs.isEmpty());
    ReadingMessenger messenger(work);
    EXPECT_EQ(send(merged.jobs, messenger).last, "0 faxes handed over");
    EXPECT_EQ(messenger.messages, QStringList{"WM_QUORVANE_LOAD_TEMPLATES_AND_EXTENSIONS 0/0"});
}

TEST_F(MailMergeTest, ChecksBeforeSending)
{
    TMailMergeChoices fixed;
    fixed.subject.fixed = "Offer";
    fixed.faxNumbers.fixed = "+49 1";
    const struct
    {
        const char *name;
        bool subjectMissing, faxMissing, client;
        const char *server;
        bool host;
        const char *message;
    } rows[] = {
        {"all there", false, false, true, "fax.example", true, ""},
        {"subject missing", true, false, true, "fax.example", true, "subject or fax number missing"},
        {"fax missing", false, true, false, "", false, "subject or fax number missing"},
        {"no client", false, false, false, "", false, "no client"},
        {"no fax server", false, false, true, " ", false, "no fax server"},
        {"no host", false, false, true, "fax.example", false, "0!"},
    };
    for (const auto &row : rows) {
        TMailMergeChoices c = fixed;
        if (row.subjectMissing)
            c.subject.fixed.clear();
        if (row.faxMissing)
            c.faxNumbers.fixed.clear();
        EXPECT_EQ(TMailMergeRun::CheckBeforeSend(c, row.client, row.server, row.host), row.message) << row.name;
    }
    // A mapped field needs no fixed text.
    TMailMergeChoices mapped;
    mapped.subject.mapped = mapped.faxNumbers.mapped = true;
    EXPECT_EQ(TMailMergeRun::CheckBeforeSend(mapped, true, "fax.example", true), "");
}

TEST(MailMergeTemplateLists, FileEntriesAndDefaults)
{
    const QString file = QString(QV_SOURCE_DIR) + "/tests/client/fixtures/FaxTemplates-v2.xml";
    TMailMergeTemplateLists lists = TMailMergeTemplateLists::Load(file, -5, -4);
    QStringList templates;
    for (const TTemplateEntry &entry : lists.templates)
        templates << QString("%1=%2").arg(entry.id).arg(entry.text);
    EXPECT_EQ(templates.mid(2), QStringList({"1=Letterhead *", "2=Short note", "5=Escape", "6=Nested"}));
    EXPECT_EQ(lists.templates.first().id, -5);
    EXPECT_EQ(lists.templates[1].id, -4);
    ASSERT_EQ(lists.enclosures.size(), 3);
    EXPECT_EQ(lists.enclosures[2].text, "Price list *");
    EXPECT_EQ(lists.defaultTemplatesID, 1);
    EXPECT_EQ(lists.defaultEnclosuresID, 4);

    const struct
    {
        const char *name;
        bool withFile;
        int settingTemplate, settingEnclosure;
        int expectedTemplate, expectedEnclosure;
    } rows[] = {
        {"settings name listed ids", true, 2, 3, 2, 3},
        {"enclosure id not listed", true, -5, 99, 1, -4},
        {"no file", false, 2, 3, -5, -4},
    };
    for (const auto &row : rows) {
        lists = TMailMergeTemplateLists::Load(row.withFile ? file : QString(QV_SOURCE_DIR) + "/no-such.xml",
                                              row.settingTemplate, row.settingEnclosure);
        EXPECT_EQ(lists.defaultTemplatesID, row.expectedTemplate) << row.name;
        EXPECT_EQ(lists.defaultEnclosuresID, row.expectedEnclosure) << row.name;
    }
}

// Without a cover sheet of the user's choice the mass-fax window preselects what the fax window
// does: the cover sheet named in the program's language, before the server's default ("Cover
// sheet *" was preselected in German while the fax window showed "Deckblatt").
TEST(MailMergeTemplateLists, TheProgramsLanguageNamesTheDefaultCoverSheet)
{
    const QString file = qvtest::sourcePath("data/templates/FaxTemplates.xml");
    const struct
    {
        const char *language;
        int settingTemplate;
        int expected;
    } rows[] = {
        {"English", -5, 1}, {"Deutsch", -5, 2}, {"Deutsch", 1, 1}, // the user's choice wins
    };
    for (const auto &row : rows) {
        ASSERT_TRUE(LoadLanguage(row.language, qvtest::sourcePath("data/Languages")));
        EXPECT_EQ(TMailMergeTemplateLists::Load(file, row.settingTemplate, -4).defaultTemplatesID, row.expected)
            << row.language << " " << row.settingTemplate;
    }
    ASSERT_TRUE(LoadLanguage("English", qvtest::sourcePath("data/Languages")));
}
