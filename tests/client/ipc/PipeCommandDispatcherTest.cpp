/*
 * Tests the pipe command dispatcher, which reads an XML request document, runs the matching action
 * on a fake command target and answers with an XML document through a callback. The handle helper
 * turns that callback into a return value by running the event loop until it fires, so actions
 * that run as jobs are covered too. The tests cover the mapping from command words to numbers,
 * which action each command calls with which parameters, the answer's layout and the echoed
 * request id. They also cover which documents are accepted, UTF-16 input, and answers withheld
 * after a failing action or given after a print.
 */
#include "client/ipc/PipeCommandDispatcher.h"
#include "tests/client/common/FakeCommandTarget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray request(const QString &command, const QList<QPair<QString, QString>> &parameters = {})
{
    return BuildPipeRequest(command, parameters);
}

// The answer the dispatcher gives, once the request's job (if it has one) has ended.
std::optional<QByteArray> handle(TPipeCommandDispatcher &dispatcher, const QByteArray &bytes)
{
    // The flag and the answer sit in a shared object held by the callback itself, so a callback
    // that fires after this function has given up still writes to live memory.
    auto state = std::make_shared<std::pair<bool, std::optional<QByteArray>>>();
    dispatcher.Handle(bytes, [state](const std::optional<QByteArray> &answer) { *state = {true, answer}; });
    const QDeadlineTimer deadline(10000);
    // Polls the event loop in 20 ms slices for up to 10 seconds; a withheld answer and a timeout
    // both return an empty optional, and only the flag tells them apart.
    while (!state->first && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(state->first) << "no reply";
    return state->second;
}

// The two values every answer is checked for: the Status element and the document's command.
struct Answer
{
    QString status;
    QString command;
};

Answer readAnswer(const QByteArray &bytes)
{
    TPipeDocument document;
    // A parse failure is reported with the raw bytes, and the empty values are returned anyway.
    EXPECT_TRUE(document.Parse(bytes)) << bytes.constData();
    return {document.Value("Status"), document.Command()};
}

} // namespace

TEST(PipeWords, EveryWordInAnyCaseGivesItsNumber)
{
    // Matching ignores case but nothing else: a leading space or a trailing digit gives 0, as do
    // the empty and unknown words.
    const QList<QPair<QString, int>> table{
        {"CheckStatus", 1},
        {"checkstatus", 1},
        {"STATUSANSWER", 2},
        {"ResponseAnswer", 3},
        {"newfax", 4},
        {"NewFaxToSender", 5},
        {"SendAsFax", 7},
        {"ShowConfig", 8},
        {"ShowJournal", 9},
        {"ShowPending", 10},
        {"ViewOutgoingFax", 11},
        {"ViewIncomingFax", 12},
        {"ViewSavedFax", 13},
        {"ResentFax", 14},
        {"ForwardFax", 15},
        {"FaxStatus", 16},
        {"QuorvaneTerminate", 17},
        {"printfile", 18},
        {"SendTiffAndTagsFromPrinter", 19},
        {"", 0},
        {"Unknown", 0},
        {" CheckStatus", 0},
        {"NewFax2", 0},
    };
    for (const auto &[word, number] : table)
        EXPECT_EQ(int(StrToPipeCommand(word)), number) << word.toStdString();
}

TEST(PipeDispatcher, ActionsAndTheirParameters)
{
    // The fake records each call as its name, a space and its arguments joined by |, and an absent
    // parameter becomes an empty argument. The three flags after a ViewFax id and account tell the
    // views apart: incoming sets the first, saved and resent the second, status the third.
    const struct
    {
        QString command;
        QList<QPair<QString, QString>> parameters;
        QString expectedCall; // empty: no action
    } table[] = {
        {"NewFax", {}, "NewFax"},
        {"NEWFAXTOSENDER",
         {{"NewFaxToSender_Email", "a@b.c"}, {"NewFaxToSender_SenderName", "Ann"}},
         "NewFaxToSender a@b.c|Ann"},
        {"NewFaxToSender", {}, "NewFaxToSender |"},
        {"SendAsFax", {{"SendAsFax_MessageID", "m1"}, {"SendAsFax_ProxyAccountID", "p1"}}, "SendMessageAsFax m1|p1"},
        {"ShowConfig", {}, "ShowConfigForm"},
        {"ShowJournal", {}, "ShowJournalForm"},
        {"ShowPending", {}, "ShowPendingFaxes"},
        {"ViewOutgoingFax",
         {{"ViewOutgoingFax_MessageID", "m"}, {"ViewOutgoingFax_ProxyAccountID", "p"}},
         "ViewFax m|p|0|0|0"},
        {"ViewIncomingFax",
         {{"ViewIncomingFax_MessageID", "m"}, {"ViewIncomingFax_ProxyAccountID", "p"}},
         "ViewFax m|p|1|0|0"},
        {"ViewSavedFax", {{"ViewSavedFax_MessageID", "m"}, {"ViewSavedFax_ProxyAccountID", "p"}}, "ViewFax m|p|0|1|0"},
        {"ResentFax", {{"ResentFax_MessageID", "m"}, {"ResentFax_ProxyAccountID", "p"}}, "ViewFax m|p|0|1|0"},
        {"FaxStatus", {{"FaxStatus_MessageID", "m"}, {"FaxStatus_ProxyAccountID", "p"}}, "ViewFax m|p|0|0|1"},
        {"QuorvaneTerminate", {}, "ExitCommand"},
        {"PrintFile", {{"PrintFile_FileName", "/tmp/x.pdf"}}, "PrintFile /tmp/x.pdf"},
        {"SendTiffAndTagsFromPrinter",
         {{"TiffFilename", "a.tif"}, {"TagsFilename", "a.txt"}},
         "SendTiffAndTagsFromPrinter a.tif|a.txt"},
        {"ForwardFax", {{"ForwardFax_MessageID", "m"}, {"ForwardFax_ProxyAccountID", "p"}}, ""},
        {"StatusAnswer", {}, ""},
        {"ResponseAnswer", {}, ""},
        {"Nonsense", {}, ""},
    };
    // Each row gets a new fake and dispatcher, so the recorded calls are only that row's; every
    // command is answered ResponseAnswer and Complete, including those that call nothing.
    for (const auto &row : table) {
        TFakeCommandTarget target;
        TPipeCommandDispatcher dispatcher(target);
        const auto answer = handle(dispatcher, request(row.command, row.parameters));
        ASSERT_TRUE(answer.has_value()) << row.command.toStdString();
        const Answer read = readAnswer(*answer);
        EXPECT_EQ(read.command, "ResponseAnswer") << row.command.toStdString();
        EXPECT_EQ(read.status, "Complete") << row.command.toStdString();
        EXPECT_EQ(target.calls, row.expectedCall.isEmpty() ? QStringList() : QStringList{row.expectedCall})
            << row.command.toStdString();
    }
}

TEST(PipeDispatcher, CheckStatusAnswersStatusOnly)
{
    // In both transport states the answer's command is StatusAnswer, not ResponseAnswer, and
    // IsTransportReady is the only call made.
    for (const bool ready : {true, false}) {
        TFakeCommandTarget target;
        target.ready = ready;
        TPipeCommandDispatcher dispatcher(target);
        const auto answer = handle(dispatcher, request("checkSTATUS"));
        ASSERT_TRUE(answer.has_value());
        const Answer read = readAnswer(*answer);
        EXPECT_EQ(read.command, "StatusAnswer");
        EXPECT_EQ(read.status, ready ? "Ready" : "Not Ready");
        EXPECT_EQ(target.calls, QStringList{"IsTransportReady"});
    }
}

TEST(PipeDispatcher, AnswerDocumentLayout)
{
    TFakeCommandTarget target;
    TPipeCommandDispatcher dispatcher(target);
    const QByteArray answer = *handle(dispatcher, request("NewFax"));
    // The prolog must give version "1" and UTF-8 as its encoding, and the root must hold exactly
    // Status and then Command.
    EXPECT_TRUE(answer.startsWith("<?xml version=\"1\" encoding=\"UTF-8\"?>")) << answer.constData();
    TPipeDocument document;
    ASSERT_TRUE(document.Parse(answer));
    ASSERT_EQ(document.Elements().size(), 2);
    EXPECT_EQ(document.Elements()[0].first, "Status");
    EXPECT_EQ(document.Elements()[1].first, "Command");
    EXPECT_TRUE(answer.contains("<QuorvaneClientPipeMessage>"));
}

// Answers go to every connected client; the id tells an add-in which answer is to its request.
TEST(PipeDispatcher, RequestIdIsEchoedAfterCommand)
{
    // A status query, an action and an unknown word: each answer carries the id as a third
    // element, after Status and Command.
    for (const char *word : {"CheckStatus", "NewFax", "NoSuchWord"}) {
        TFakeCommandTarget target;
        TPipeCommandDispatcher dispatcher(target);
        const auto answer = handle(dispatcher, BuildPipeRequest(word, {{"RequestID", "a-7"}}));
        ASSERT_TRUE(answer.has_value()) << word;
        TPipeDocument document;
        ASSERT_TRUE(document.Parse(*answer));
        ASSERT_EQ(document.Elements().size(), 3) << word;
        EXPECT_EQ(document.Elements()[1].first, "Command");
        EXPECT_EQ(document.Elements()[2], qMakePair(QString("RequestID"), QString("a-7"))) << word;
    }
}

TEST(PipeDispatcher, DocumentsThatParseAndDocumentsThatDoNot)
{
    const struct
    {
        QByteArray bytes;
        // A single-quoted prolog, a UTF-8 byte order mark, no prolog at all and an empty root are
        // accepted; unclosed, mismatched, non-XML and empty input are not.
        bool answered;
    } table[] = {
        {"<?xml version=\"1\" "
         "encoding=\"UTF-8\"?><QuorvaneClientPipeMessage><Command>NewFax</Command></QuorvaneClientPipeMessage>",
         true},
        {"<?xml version='1'?><QuorvaneClientPipeMessage><Command>NewFax</Command></QuorvaneClientPipeMessage>", true},
        {"\xEF\xBB\xBF<?xml "
         "version=\"1.0\"?><QuorvaneClientPipeMessage><Command>NewFax</Command></QuorvaneClientPipeMessage>",
         true},
        {"<QuorvaneClientPipeMessage><Command>NewFax</Command></QuorvaneClientPipeMessage>", true},
        {"<QuorvaneClientPipeMessage/>", true},
        {"<QuorvaneClientPipeMessage><Command>NewFax</Command>", false},
        {"not xml at all", false},
        {"", false},
        {"<a><b></a>", false},
    };
    // Rejected documents must still invoke the callback, with no answer; if it never fired, handle
    // would wait out its deadline and report no reply.
    for (const auto &row : table) {
        TFakeCommandTarget target;
        TPipeCommandDispatcher dispatcher(target);
        EXPECT_EQ(handle(dispatcher, row.bytes).has_value(), row.answered) << row.bytes.constData();
    }
}

TEST(PipeDispatcher, Utf16DocumentWithByteOrderMark)
{
    const QString text = QStringLiteral("<?xml version=\"1\" encoding=\"UTF-16\"?><QuorvaneClientPipeMessage>"
                                        "<Command>NewFaxToSender</Command><NewFaxToSender_SenderName>J\u00fcrgen"
                                        "</NewFaxToSender_SenderName></QuorvaneClientPipeMessage>");
    // Little-endian byte order mark, then the string's UTF-16 units copied from memory, two bytes
    // each.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    TFakeCommandTarget target;
    TPipeCommandDispatcher dispatcher(target);
    ASSERT_TRUE(handle(dispatcher, bytes).has_value());
    // The non-ASCII name must come through decoded, and the absent e-mail parameter leaves an
    // empty first argument.
    EXPECT_EQ(target.calls, QStringList{QStringLiteral("NewFaxToSender |J\u00fcrgen")});
}

TEST(PipeDispatcher, FailingActionGetsNoAnswer)
{
    TFakeCommandTarget target;
    // The fake throws from its action; the dispatcher then calls back with no answer rather than
    // Complete.
    target.throwOnAction = true;
    TPipeCommandDispatcher dispatcher(target);
    EXPECT_FALSE(handle(dispatcher, request("NewFax")).has_value());
}

// A print answers after its job: Complete only when it became a fax; one that did not (it failed,
// or the end of the program cut it off) is told with the protocol's "Not Ready".
TEST(PipeDispatcher, APrintIsAnsweredCompleteOnlyWhenItWasDone)
{
    // A print's answer is ResponseAnswer either way; only its status follows whether the fake
    // reports the file as printed.
    for (const bool printed : {true, false}) {
        TFakeCommandTarget target;
        target.printed = printed;
        TPipeCommandDispatcher dispatcher(target);
        const auto answer = handle(dispatcher, BuildPipeRequest("PrintFile", {{"PrintFile_FileName", "/tmp/x.pdf"}}));
        ASSERT_TRUE(answer.has_value()) << printed;
        const Answer read = readAnswer(*answer);
        EXPECT_EQ(read.command, "ResponseAnswer");
        EXPECT_EQ(read.status, printed ? kPipeStatusComplete : kPipeStatusNotReady);
    }
}
