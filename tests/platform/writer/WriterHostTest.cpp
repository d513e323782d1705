#include "platform/office/writer/WriterHost.h"
#include "platform/office/ConnectionPoint.h"
#include "platform/office/MailMergeDataSource.h"
#include "tests/common/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

// Plays the bridge module in Writer: answers each call with the next scripted answer and closes
// the connection when the script ends. Records the calls.
class ScriptedBridge
{
public:
    // The socket is bound and listening before the serving thread starts, so a Connect right after
    // construction finds it; the thread accepts exactly one connection.
    explicit ScriptedBridge(QList<QByteArray> answers) : m_answers(std::move(answers))
    {
        m_path = m_dir.filePath("bridge");
        m_server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = m_path.toLocal8Bit();
        ::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(m_server, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(m_server, 1), 0);
        m_thread = std::thread([this] { serve(); });
    }
    // Joining waits until serve() has run out of script or the client has gone, and only then is
    // the listening socket closed.
    ~ScriptedBridge()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_server);
    }
    QString Path() const { return m_path; }
    // The calls as "name [args]" once the script has ended.
    QStringList Calls()
    {
        // Joining first means m_calls is complete and the serving thread no longer writes to it.
        if (m_thread.joinable())
            m_thread.join();
        return m_calls;
    }

private:
    // A stream read may return fewer bytes than asked, so it loops; end of stream (0) or an error
    // gives false.
    static bool readAll(int fd, char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t got = ::read(fd, data, size);
            if (got <= 0)
                return false;
            data += got;
            size -= size_t(got);
        }
        return true;
    }
    void serve()
    {
        const int connection = ::accept(m_server, nullptr, nullptr);
        // One answer per request, in order; once the answers run out the connection is closed,
        // which is how tests make the host see an ended bridge.
        for (const QByteArray &answer : std::as_const(m_answers)) {
            unsigned char header[4];
            if (!readAll(connection, reinterpret_cast<char *>(header), 4))
                break;
            // Four-byte big-endian length, e.g. bytes 00 00 01 02 give a 258-byte request.
            QByteArray request(int(header[0]) << 24 | int(header[1]) << 16 | int(header[2]) << 8 | int(header[3]),
                               '\0');
            if (!readAll(connection, request.data(), size_t(request.size())))
                break;
            // A call {"call":"fieldValue","args":[3,2]} is recorded as "fieldValue [3,2]".
            const QJsonObject call = QJsonDocument::fromJson(request).object();
            m_calls << call["call"].toString() + " " +
                           QString::fromUtf8(QJsonDocument(call["args"].toArray()).toJson(QJsonDocument::Compact));
            // Answers are framed the same way as requests: a big-endian length, then the JSON
            // bytes.
            const quint32 size = quint32(answer.size());
            const unsigned char length[4] = {uchar(size >> 24), uchar(size >> 16), uchar(size >> 8), uchar(size)};
            (void)::write(connection, length, 4);
            (void)::write(connection, answer.constData(), size_t(answer.size()));
        }
        ::close(connection);
    }

    // Holds the socket file; it goes away together with the object.
    QTemporaryDir m_dir;
    QString m_path;
    int m_server = -1;
    QList<QByteArray> m_answers;
    QStringList m_calls;
    std::thread m_thread;
};

// A successful answer carrying value.
QByteArray ok(const QJsonValue &value) { return QJsonDocument(QJsonObject{{"ok", true}, {"value", value}}).toJson(); }

// Three records, the second left out by the user's filter.
const QJsonObject kThreeRecordsSecondExcluded{{"name", "people"},
                                              {"fields", QJsonArray{"ReceiverName", "ReceiverFax"}},
                                              {"count", 3},
                                              {"included", QJsonArray{true, false, true}}};

// Shared ownership lets a test keep calling the connection directly while a host also uses it.
std::shared_ptr<TWriterBridge> connectTo(ScriptedBridge &bridge)
{
    auto connection = std::make_shared<TWriterBridge>();
    EXPECT_TRUE(connection->Connect(bridge.Path()));
    return connection;
}

} // namespace

// The add-in's record positions over Writer's data source: data-source positions walk every
// record, merge positions only those the user's filter keeps; values and merges name the record.
TEST(WriterHost, DataSourceCursorSkipsExcludedRecordsInMergePositions)
{
    // Answers come in the order of the calls that need the bridge; Version and CommandBar never
    // appear in Calls, so they answer without a call.
    ScriptedBridge bridge({ok(kThreeRecordsSecondExcluded), ok("0303333"), ok(QJsonValue()), ok("Generic Printer")});
    TWriterHost host(connectTo(bridge));
    EXPECT_EQ(host.Version(), "12.0.0.0");
    EXPECT_EQ(host.CommandBar("Standard"), nullptr);
    const std::shared_ptr<IMailMergeDataSource> source = host.MailMergeDataSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Name(), "people");
    EXPECT_EQ(source->FieldNames(), QStringList({"ReceiverName", "ReceiverFax"}));
    EXPECT_EQ(source->RecordCount(), 3);

    // Positions are 1-based. Data-source stepping visits 1, 2, 3 and stays on 3 at the end, while
    // merge stepping goes from 1 straight to 3, skipping excluded record 2, and also stays on 3.
    const struct
    {
        int position;
        int active;
        bool included;
    } steps[] = {
        {IMailMergeDataSource::FirstDataSourceRecord, 1, true}, {IMailMergeDataSource::NextDataSourceRecord, 2, false},
        {IMailMergeDataSource::NextDataSourceRecord, 3, true},  {IMailMergeDataSource::NextDataSourceRecord, 3, true},
        {IMailMergeDataSource::FirstMergeRecord, 1, true},      {IMailMergeDataSource::NextMergeRecord, 3, true},
        {IMailMergeDataSource::NextMergeRecord, 3, true},
    };
    for (const auto &step : steps) {
        source->SetActiveRecord(step.position);
        EXPECT_EQ(source->ActiveRecord(), step.active) << step.position;
        EXPECT_EQ(source->Included(), step.included) << step.position;
    }
    // Record 4 is beyond the count of 3 and is refused locally; no call reaches the bridge.
    EXPECT_THROW(source->SetActiveRecord(4), THostError);
    // The call carries the active record (3) and the field index as given (2).
    EXPECT_EQ(source->FieldValue(2), "0303333");
    source->MergeActiveRecordTo("/work/bmSerienfaxTemp1.doc");
    EXPECT_EQ(host.ActivePrinter(), "Generic Printer");
    EXPECT_EQ(bridge.Calls(), QStringList({"dataSource []", "fieldValue [3,2]",
                                           "merge [3,\"/work/bmSerienfaxTemp1.doc\"]", "activePrinter []"}));
}

// Writer merges several records in one call, as PDF; a merge it refuses names its record, and a
// record the source does not have is never asked for.
TEST(WriterHost, SeveralRecordsAreMergedInOneCall)
{
    ScriptedBridge bridge({ok(kThreeRecordsSecondExcluded), ok(QJsonValue()),
                           QJsonDocument(QJsonObject{{"ok", false},
                                                     {"error", "Writer refused the merge of record 3"},
                                                     {"reason", "merge"},
                                                     {"record", 3}})
                               .toJson()});
    TWriterHost host(connectTo(bridge));
    const std::shared_ptr<IMailMergeDataSource> source = host.MailMergeDataSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->MergedDocumentSuffix(), "pdf");
    // More than one record per merge is what allows the two-record call below.
    EXPECT_GT(source->RecordsPerMerge(), 1);
    source->MergeRecordsTo({1, 3}, {"/work/bmSerienfaxTemp0.pdf", "/work/bmSerienfaxTemp1.pdf"});
    // After a merge the active record is the last one merged.
    EXPECT_EQ(source->ActiveRecord(), 3);
    // Rejected before sending, which is why only two mergeRecords calls are recorded.
    EXPECT_THROW(source->MergeRecordsTo({4}, {"/work/bmSerienfaxTemp2.pdf"}), THostError);
    try {
        // A "merge" reason becomes MergeRefused and carries the refused record number.
        source->MergeRecordsTo({3}, {"/work/bmSerienfaxTemp2.pdf"});
        ADD_FAILURE() << "no error";
    } catch (const THostError &error) {
        EXPECT_EQ(error.Reason(), THostError::MergeRefused);
        EXPECT_EQ(error.Record(), 3);
    }
    EXPECT_EQ(bridge.Calls(),
              QStringList({"dataSource []",
                           "mergeRecords [[1,3],[\"/work/bmSerienfaxTemp0.pdf\",\"/work/bmSerienfaxTemp1.pdf\"]]",
                           "mergeRecords [[3],[\"/work/bmSerienfaxTemp2.pdf\"]]"}));
}

TEST(WriterHost, DocumentWithoutDataSourceHasNone)
{
    // An empty name and a count of 0 mean no data source, so the host returns null and not an
    // empty source.
    ScriptedBridge bridge({ok(QJsonObject{{"name", ""}, {"fields", QJsonArray()}, {"count", 0}})});
    TWriterHost host(connectTo(bridge));
    EXPECT_EQ(host.MailMergeDataSource(), nullptr);
}

// Writer's failures, a broken answer and a bridge that went away are host errors; after the
// connection broke every further call fails at once.
TEST(WriterHost, BridgeFailuresAreHostErrors)
{
    // Three answers: a document-closed failure, a merge refusal for record 2, and an answer that
    // is not JSON.
    ScriptedBridge bridge(
        {QJsonDocument(QJsonObject{{"ok", false}, {"error", "The document was closed"}, {"reason", "closed"}}).toJson(),
         QJsonDocument(
             QJsonObject{
                 {"ok", false}, {"error", "Writer refused the merge of record 2"}, {"reason", "merge"}, {"record", 2}})
             .toJson(),
         "not json"});
    const std::shared_ptr<TWriterBridge> connection = connectTo(bridge);
    TWriterHost host(connection);
    try {
        host.SetActivePrinter("QuorvaneClientPrinter");
        ADD_FAILURE() << "no error";
    } catch (const THostError &error) {
        // The host error's message is Writer's error text, and the "closed" reason becomes
        // DocumentClosed.
        EXPECT_STREQ(error.what(), "The document was closed");
        EXPECT_EQ(error.Reason(), THostError::DocumentClosed);
    }
    try {
        connection->Call("merge", {2, "/tmp/merged.doc"});
        ADD_FAILURE() << "no error";
    } catch (const THostError &error) {
        EXPECT_EQ(error.Reason(), THostError::MergeRefused);
        // A refusal leaves the host usable: it does not count as the host being lost.
        EXPECT_FALSE(error.HostLost());
    }
    // The "not json" answer also surfaces as a host error.
    EXPECT_THROW(host.PrintActiveDocument(), THostError);
    // The script has ended and the bridge closed the connection; after that nothing is sent.
    const auto reason = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const THostError &error) {
            return error.Reason();
        }
        return THostError::Other;
    };
    // Writer's end closes the bridge's connection; a request on its way meets a reset one.
    const THostError::TReason ended = reason([&host] { host.ActivePrinter(); });
    EXPECT_TRUE(ended == THostError::Ended || ended == THostError::Broken) << ended;
    // Once the connection is known to be broken, calls fail as Disconnected without sending, so
    // Calls holds only three entries.
    EXPECT_EQ(reason([&host] { host.MailMergeDataSource(); }), THostError::Disconnected);
    EXPECT_EQ(bridge.Calls(), QStringList({"setActivePrinter [\"QuorvaneClientPrinter\"]",
                                           "merge [2,\"/tmp/merged.doc\"]", "print []"}));

    // Connecting to a path with no bridge fails and explains why, and calling on a bridge that
    // never connected throws.
    TWriterBridge nobody;
    QString why;
    EXPECT_FALSE(nobody.Connect(qvtest::binaryPath("no-such-bridge"), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_THROW(nobody.Call("activePrinter"), THostError);
}

// The bridge module's own rules for its socket, checked without Writer.
TEST(WriterBridgeModule, RefusesOversizedStalledAndBrokenCallsAndOtherUsers)
{
    // The script runs against the module's own Python path; the test allows it up to 60 seconds,
    // then needs exit code 0, no "FAILED" line, and the oversize-frame line.
    QProcess python;
    python.start("/usr/bin/python3", {qvtest::sourcePath("tests/platform/writer/bridge_limits.py"),
                                      qvtest::sourcePath("addins/writer-extension/pythonpath")});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QByteArray out = python.readAllStandardOutput();
    EXPECT_EQ(python.exitCode(), 0) << out.toStdString() << python.readAllStandardError().toStdString();
    EXPECT_FALSE(out.contains("FAILED")) << out.toStdString();
    EXPECT_TRUE(out.contains("ok a frame over 1 MiB ends the connection unanswered")) << out.toStdString();
}
