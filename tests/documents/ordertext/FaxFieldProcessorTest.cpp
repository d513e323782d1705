/*
 * Tests for TFaxFieldProcessor and FaxFieldCommandOf, which find commands inside page text and
 * turn them into TFaxFields records. The fixture writes each page as its own sandbox file.
 * ReadTXTFiles loads the files and records where each page starts. ParseFaxFields then fills
 * FaxFields, IgnoredPage and PageToFaxAssociation, either from that loaded text or from text
 * passed in directly. Page results exist only after a ReadTXTFiles call, and each parse replaces
 * the results of the one before.
 */
#include "documents/ordertext/FaxFieldProcessor.h"
#include "commons_clients/settings/Settings.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes one text file per page and reads them as the processor's input.
class FaxFieldProcessorTest : public ::testing::Test
{
protected:
    // Names come from a counter that keeps running across calls, so files written earlier in a
    // test stay intact; ReadTextFiles reuses files[2] after several later writes.
    QStringList WritePages(const QList<QByteArray> &pages)
    {
        QStringList files;
        for (const QByteArray &page : pages) {
            const QString name = sandbox.path(QStringLiteral("page%1.txt").arg(++m_fileCount));
            EXPECT_TRUE(qvtest::writeFile(name, page));
            files << name;
        }
        return files;
    }

    // Loads the pages in forward line order, then parses that text; the result is the number of
    // recognised commands.
    qint32 ParsePages(const QList<QByteArray> &pages)
    {
        processor.ReadTXTFiles(WritePages(pages), false);
        return processor.ParseFaxFields();
    }

    qvtest::Sandbox sandbox;
    TFaxFieldProcessor processor;
    int m_fileCount = 0;
};

} // namespace

// Each kind is listed with its German name, English name and abbreviations, and each must also
// resolve in upper case, so lookup ignores case.
TEST(FaxFieldCommand, EveryNameSelectsItsKind)
{
    using C = TFaxFieldCommand;
    const QList<QPair<C, QStringList>> table = {
        {C::FaxNumber, {"FaxNummer", "FaxNumber", "fn"}},
        {C::SenderName, {"SenderName", "sn"}},
        {C::SenderPhone, {"SenderTelefon", "SenderPhone", "st", "sp"}},
        {C::SenderFax, {"SenderFax", "sfa", "sf"}},
        {C::SenderCompany, {"SenderFirma", "SenderCompany", "sfi", "sc"}},
        {C::ReceiverName, {"EmpfaengerName", "ReceiverName", "en", "rn"}},
        {C::ReceiverPhone, {"EmpfaengerTelefon", "ReceiverPhone", "et", "rp"}},
        {C::ReceiverCompany, {"EmpfaengerFirma", "ReceiverCompany", "efi", "rc"}},
        {C::Subject, {"Betreff", "Subject", "be", "su"}},
        {C::Body, {"Text", "Body", "te", "bo"}},
        {C::Template, {"Deckblatt", "Template", "db", "tem"}},
        {C::Quality, {"Qualitaet", "Quality", "qu"}},
        {C::SendDelay, {"Zustellverzoegerung", "Sentdelay", "zv", "sd"}},
        {C::NotificationSent, {"Nachrichtversand", "Notificationsent", "nv", "ns"}},
        {C::NotificationSentCopy, {"Nachrichtversandkopie", "Notificationsentcopy", "nvk", "nsc"}},
        {C::NotificationError, {"NachrichtFehler", "NotificationError", "nf", "ne"}},
        {C::SendImmediately, {"SofortSenden", "Sendimmediatly", "ss", "si"}},
        {C::IgnorePage, {"IgnoriereSeite", "IgnorePage", "is", "ip"}},
        {C::AttachFile, {"DateiAnhaengen", "AttachFile", "da", "af"}},
        {C::WatermarkFile, {"WasserzeichenDatei", "WatermarkFile", "wd", "wf"}},
        {C::WatermarkBrightness, {"WasserzeichenHelligkeit", "WatermarkBrightness", "wh", "wb"}},
        {C::Enclosure, {"Folgeblatt", "Enclosure", "fb", "enc"}},
        {C::NewFax, {"NeuesFax", "NewFax", "new"}},
        {C::Originator, {"Erzeuger", "Originator", "ez", "or"}},
    };
    int names = 0;
    for (const auto &[kind, words] : table)
        for (const QString &word : words) {
            SCOPED_TRACE(word.toStdString());
            EXPECT_EQ(FaxFieldCommandOf(word), kind);
            EXPECT_EQ(FaxFieldCommandOf(word.toUpper()), kind);
            ++names;
        }
    // The total guards the table itself: an entry dropped from it would otherwise go unnoticed.
    EXPECT_EQ(names, 90);
    EXPECT_EQ(FaxFieldCommandOf("hello"), C::Unknown);
    EXPECT_EQ(FaxFieldCommandOf(""), C::Unknown);
    // Only the exact spellings in the table match; "Sendimmediatly" is accepted, but the correctly
    // spelled word is not.
    EXPECT_EQ(FaxFieldCommandOf("SendImmediately"), C::Unknown);
}

TEST_F(FaxFieldProcessorTest, DelimitersAndValues)
{
    struct Case
    {
        const char *text;
        qint32 count;
        QString faxnumbers;
        QString subject;
    };
    // The cases show the syntax: @@ pairs, or ##~~ / ##** opened and ~~ / ** closed; spaces before
    // the name are skipped; the value keeps trailing spaces; unknown names are not counted; an
    // unclosed command counts nothing; "@@@@" is consumed as an empty pair, which leaves "fn 2@@"
    // without an opener.
    const Case cases[] = {
        {"Dear @@fn 0301234567@@ see ##~~Subject Offer~~ end", 2, "0301234567", "Offer"},
        {"##~~su Offer**@@fn 1@@", 2, "1", "Offer"},
        {"##**su a b ~~", 1, "", "a b "},
        {"@@   fn 5@@", 1, "5", ""},
        {"@@hello world@@ @@fn 7@@", 1, "7", ""},
        {"@@fn@@", 1, "", ""},
        {"@@fn 1", 0, "", ""},
        {"@@@@fn 2@@", 0, "", ""},
        {"no commands", 0, "", ""},
        {"@@FN 3@@ @@Betreff x@@", 2, "3", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Only recognised commands add to the count, as "@@hello world@@" shows.
        EXPECT_EQ(processor.ParseFaxFields(QString::fromUtf8(c.text)), c.count);
        // Every parse leaves exactly one record, even text with no commands, so no case sees the
        // previous case's values.
        ASSERT_EQ(processor.FaxFields.size(), 1);
        EXPECT_EQ(processor.FaxFields[0].Faxnumbers, c.faxnumbers);
        EXPECT_EQ(processor.FaxFields[0].Subject, c.subject);
    }
}

TEST_F(FaxFieldProcessorTest, DecodedValues)
{
    // Seventeen commands with no gaps between them: a closing @@ followed directly by an opening
    // @@ is still read as two delimiters.
    const qint32 count = processor.ParseFaxFields(
        "@@qu Hoch@@@@nv@@@@nvk nein@@@@nf maybe@@@@tem Ohne@@@@enc Standard Letter@@@@wb 50@@"
        "@@te Line 1&&Line%%2$$end@@@@sn A@@@@sp B@@@@sf C@@@@sc D@@@@rn E@@@@rp F@@@@rc G@@@@or H@@@@si@@");
    EXPECT_EQ(count, 17);
    const TFaxFields &f = processor.FaxFields[0];
    EXPECT_EQ(f.SendQuality, 1);
    // A yes/no command with no value means yes, "nein" means no, and an unknown word such as
    // "maybe" leaves -1.
    EXPECT_EQ(f.SendNotification, 1);
    EXPECT_EQ(f.SendNotificationPDF, 0);
    EXPECT_EQ(f.ErrorNotification, -1);
    // "Ohne" selects template -4 and leaves the name empty, while a non-numeric enclosure keeps ID
    // -1 and stores the text as its name.
    EXPECT_EQ(f.TemplateID, -4);
    EXPECT_EQ(f.TemplateName, "");
    EXPECT_EQ(f.EnclosureID, -1);
    EXPECT_EQ(f.EnclosureName, "Standard Letter");
    EXPECT_EQ(f.WatermarkBrightness, 50);
    // In the body, && becomes CRLF, %% becomes a tab and $$ becomes a space.
    EXPECT_EQ(f.Text, "Line 1\r\nLine\t2 end");
    EXPECT_EQ(f.SenderName + f.SenderTelephone + f.SenderFax + f.SenderCompany, "ABCD");
    EXPECT_EQ(f.ReceiverName + f.ReceiverTelephone + f.ReceiverCompany + f.Originator, "EFGH");
    EXPECT_TRUE(f.SendFaxEmmidiatelly);

    struct Case
    {
        QString value;
        qint32 quality, yesNo, templateId, brightness;
    };
    // Defaults show through for unrecognised values: quality -1, yes/no -1, template -1 and
    // brightness 30. Brightness accepts 0 through 100, so 101 and -1 fall back to 30. "-" means no
    // and template -4, while "*" and "vorgabe" give template -5.
    const Case cases[] = {
        {"+", 1, 1, -1, 30},        {"high", 1, -1, -1, 30},    {"-", 0, 0, -4, 30},      {"LOW", 0, -1, -1, 30},
        {"niedrig", 0, -1, -1, 30}, {"mittel", -1, -1, -1, 30}, {"ja", -1, 1, -1, 30},    {"YES", -1, 1, -1, 30},
        {"No", -1, 0, -1, 30},      {"", -1, 1, -1, 30},        {"*", -1, -1, -5, 30},    {"vorgabe", -1, -1, -5, 30},
        {"none", -1, -1, -4, 30},   {"0", -1, -1, -1, 0},       {"100", -1, -1, -1, 100}, {"101", -1, -1, -1, 30},
        {"-1", -1, -1, -1, 30},     {" yes", -1, -1, -1, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // An empty value gives the bare command "@@qu@@". Other values get one separating space,
        // so " yes" arrives with two spaces and is not recognised.
        const QString v = c.value.isEmpty() ? QString() : " " + c.value;
        processor.ParseFaxFields("@@qu" + v + "@@@@ns" + v + "@@@@db" + v + "@@@@wb" + v + "@@");
        const TFaxFields &g = processor.FaxFields[0];
        EXPECT_EQ(g.SendQuality, c.value.isEmpty() ? -1 : c.quality);
        EXPECT_EQ(g.SendNotification, c.yesNo);
        EXPECT_EQ(g.TemplateID, c.templateId);
        EXPECT_EQ(g.WatermarkBrightness, c.brightness);
    }
}

TEST_F(FaxFieldProcessorTest, SendDelay)
{
    struct Case
    {
        const char *value;
        bool valid;
        QDate date;
        QString time;
        bool pending;
    };
    const QDate none(1900, 1, 1);
    // The format is yyyyMMdd;H:mm. SendDelayDateTime is true only when both parts parse. A valid
    // date survives a bad time (time "0"), and a valid time survives a bad date, which leaves the
    // `none` value. A date equal to `none` is refused like an invalid one.
    const Case cases[] = {
        {"20301231;18:30", true, QDate(2030, 12, 31), "18:30", false},
        {"20301231;8:30", true, QDate(2030, 12, 31), "8:30", false},
        {"2030-12-31 18:30", false, none, "0", false},
        {"20300231;18:30", false, none, "18:30", false},
        {"19000101;18:30", false, none, "18:30", false},
        {"20301231;25:00", false, QDate(2030, 12, 31), "0", false},
        {"20301231;6:7pm", false, QDate(2030, 12, 31), "0", false},
        {"20301231;6 pm", false, none, "0", false},
        {"2030123;18:30", false, none, "18:30", false},
        {"hold", false, QDate(), "", true},
        {"Wartend", false, QDate(), "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        processor.ParseFaxFields(QStringLiteral("@@sd %1@@").arg(QString::fromUtf8(c.value)));
        const TFaxFields &f = processor.FaxFields[0];
        EXPECT_EQ(f.SendDelayDateTime, c.valid);
        EXPECT_EQ(f.SendDelayDate, c.date);
        EXPECT_EQ(f.SendDelayTime, c.time);
        EXPECT_EQ(f.Pending, c.pending);
    }
}

TEST_F(FaxFieldProcessorTest, IgnoredPagesAndPageAssignment)
{
    // Only the page holding @@ip@@ is marked; empty pages still take a slot in IgnoredPage.
    EXPECT_EQ(ParsePages({"page one", "", "third @@ip@@ page", "four"}), 1);
    EXPECT_EQ(processor.IgnoredPage, QList<bool>({false, false, true, false}));

    // Five commands make only two records. A NewFax before any field, and a second NewFax right
    // after another, open no further record. Pages without commands stay with the current fax,
    // which gives 0,1,1,1.
    EXPECT_EQ(ParsePages({"@@new@@ @@fn 1@@", "@@new@@@@new@@ @@fn 2@@", "more", "end"}), 5);
    ASSERT_EQ(processor.FaxFields.size(), 2);
    EXPECT_EQ(processor.FaxFields[0].Faxnumbers, "1");
    EXPECT_EQ(processor.FaxFields[1].Faxnumbers, "2");
    EXPECT_EQ(processor.PageToFaxAssociation, QList<qint32>({0, 1, 1, 1}));

    // An empty page shares its start with the next one; the command belongs to the later page.
    ParsePages({"@@fn 1@@", "", "@@new@@@@ip@@"});
    // The empty second page stays with fax 0, and both the NewFax and the IgnorePage apply to the
    // third page.
    EXPECT_EQ(processor.PageToFaxAssociation, QList<qint32>({0, 0, 1}));
    EXPECT_EQ(processor.IgnoredPage, QList<bool>({false, false, true}));
}

TEST_F(FaxFieldProcessorTest, CommandsWithoutPagesAreBounded)
{
    TFaxFieldProcessor fresh;
    // Without a loaded page list, IgnorePage and NewFax are still counted, and NewFax still splits
    // records, but no per-page lists are built.
    EXPECT_EQ(fresh.ParseFaxFields("@@fn 1@@ @@ip@@ @@new@@ @@fn 2@@"), 4);
    EXPECT_TRUE(fresh.IgnoredPage.isEmpty());
    EXPECT_TRUE(fresh.PageToFaxAssociation.isEmpty());
    EXPECT_EQ(fresh.FaxFields.size(), 2);

    // A missing page file still counts as a page.
    ParsePages({"x"});
    // This replaces the one-page list loaded just above. A missing file yields no text, yet it
    // still fills a page slot, so @@ip@@ marks that slot.
    processor.ReadTXTFiles({sandbox.path("missing.txt")}, false);
    EXPECT_EQ(processor.ParseFaxFields("@@ip@@"), 1);
    EXPECT_EQ(processor.IgnoredPage, QList<bool>({true}));
}

TEST_F(FaxFieldProcessorTest, ReadTextFiles)
{
    const QStringList files = WritePages({"a1\r\na2\r\n", "b1\nb2", "c1"});
    // Line ends are dropped and lines are joined. With reverse on, the lines inside each file are
    // reversed, but the files keep their order.
    EXPECT_EQ(processor.ReadTXTFiles(files, false), "a1a2b1b2c1");
    EXPECT_EQ(processor.ReadTXTFiles(files, true), "a2a1b2b1c1");

    // A document printed upside down: its lines come in reverse order.
    const QStringList reversed = WritePages({"5678@@\r\n@@fn 01234\r\n", "@@x@@"});
    // Even with reverse off, this page comes out with its second line first, which rejoins the
    // number split across the lines; the next file follows unchanged.
    EXPECT_EQ(processor.ReadTXTFiles(reversed, false), "@@fn 012345678@@@@x@@");
    // With no argument, the text from the last ReadTXTFiles is parsed; "@@x@@" is unknown and so
    // not counted.
    EXPECT_EQ(processor.ParseFaxFields(), 1);
    EXPECT_EQ(processor.FaxFields[0].Faxnumbers, "012345678");

    // A document drawn with ligatures: a path and a subject read as the letters typed.
    const QString offer = sandbox.path("Offer.pdf");
    // The file must really exist, because attachment paths are checked before they are accepted
    // (see the tests below).
    ASSERT_TRUE(qvtest::writeFile(offer, "%PDF"));
    // Both the path and the subject are written with ligature characters. The asserts show each
    // ligature expanded to its letters before parsing, so the path matches the real file.
    const QStringList ligatures = WritePages({"@@af " + QString(offer).replace("ff", QChar(0xFB00)).toUtf8() +
                                              "@@\n@@su O\xEF\xAC\x83"
                                              "ce \xEF\xAC\x81"
                                              "les@@"});
    processor.ReadTXTFiles(ligatures, false);
    EXPECT_EQ(processor.ParseFaxFields(), 2);
    EXPECT_EQ(processor.FaxFields[0].Subject, "Office files");
    EXPECT_EQ(processor.FaxFields[0].AdditionalFiles, QStringList{offer});

    // Every common line end ends a line, so reversed reading reverses the lines of any file.
    struct Case
    {
        QByteArray page;
        QString forward, reverse;
    };
    // A lone CR, a lone LF and CRLF each end a line; an empty line between two line ends adds
    // nothing, and an empty file gives empty text both ways.
    const Case cases[] = {
        {"l1\rl2\rl3", "l1l2l3", "l3l2l1"},
        {"l1\nl2\rl3\r\n", "l1l2l3", "l3l2l1"},
        {"l1\r\rl2", "l1l2", "l2l1"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        const QStringList page = WritePages({c.page});
        EXPECT_EQ(processor.ReadTXTFiles(page, false), c.forward);
        EXPECT_EQ(processor.ReadTXTFiles(page, true), c.reverse);
    }

    const QString fifo = sandbox.path("fifo.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The FIFO is not read and yields no text, and neither does the missing file, but each still
    // takes a page slot; the only text comes from page two, so @@ip@@ marks page two.
    EXPECT_EQ(processor.ReadTXTFiles({fifo, files[2], sandbox.path("missing.txt")}, false), "c1");
    EXPECT_EQ(processor.ParseFaxFields("@@ip@@"), 1);
    EXPECT_EQ(processor.IgnoredPage, QList<bool>({false, true, false}));
}

TEST_F(FaxFieldProcessorTest, AttachedFilesAreCheckedAndLogged)
{
    QStringList log;
    // The sink receives one line per attachment decision, as the size check below shows.
    processor.SetLogSink([&log](const QString &line) { log << line; });
    const QString doc = sandbox.path("doc.pdf");
    ASSERT_TRUE(qvtest::writeFile(doc, "%PDF"));
    const QString fifo = sandbox.path("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString unreadable = sandbox.path("secret.pdf");
    ASSERT_TRUE(qvtest::writeFile(unreadable, "x"));
    // With write permission only, the file cannot be read by a normal user; root ignores this,
    // hence the expected list depends on runsAsRoot.
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    const bool runsAsRoot = geteuid() == 0;

    // A regular file, a FIFO, a directory, a missing file and an unreadable file; only the regular
    // file is accepted in every run.
    const QString text = QStringLiteral("@@af %1@@@@af %2@@@@af %3@@@@af %4@@@@af %5@@")
                             .arg(doc, fifo, sandbox.root(), sandbox.path("missing.pdf"), unreadable);
    EXPECT_EQ(processor.ParseFaxFields(text), 5);
    QStringList expected = {doc};
    if (runsAsRoot)
        expected << unreadable;
    EXPECT_EQ(processor.FaxFields[0].AdditionalFiles, expected);
    ASSERT_EQ(log.size(), 5);
    EXPECT_TRUE(log[0].contains(doc) && log[0].contains("accepted"));
    EXPECT_TRUE(log[1].contains(fifo) && log[1].contains("refused"));
    EXPECT_TRUE(log[3].contains("refused"));
}

TEST_F(FaxFieldProcessorTest, NamedFilesMustBeTheUsersOwnWithinTheSizeLimit)
{
    // What a printed document names is taken only when the user could have chosen it in the form
    // and nobody else can swap it.
    SetMaxDocumentSizeMB(1);
    // Creates any parent directories, writes the data, then sets the permissions, so files inside
    // "sticky" and "open" can be made in one call.
    const auto file = [&](const QString &name, const QByteArray &data, QFile::Permissions mode) {
        const QString path = sandbox.path(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(qvtest::writeFile(path, data));
        QFile::setPermissions(path, mode);
        return path;
    };
    const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner;
    QDir().mkpath(sandbox.path("open"));
    QDir().mkpath(sandbox.path("sticky"));
    ::chmod(QFile::encodeName(sandbox.path("open")).constData(), 0777);
    ::chmod(QFile::encodeName(sandbox.path("sticky")).constData(), 01777);
    const QString mine = file("mine.pdf", "%PDF", own);
    const QString link = sandbox.path("link.pdf");
    QFile::link(mine, link);
    const QString big = file("big.pdf", "%PDF", own);
    // 2097152 bytes, above a 1 MB limit whether MB means 10^6 or 2^20 bytes.
    QFile(big).resize(2 * 1024 * 1024);
    const QString theirs = file("theirs.pdf", "%PDF", own | QFile::ReadOther);
    const bool runsAsRoot = geteuid() == 0;
    if (runsAsRoot) { // as root the other user can be made
        // As root the file is handed to uid 65534, so it belongs to someone else and must be
        // refused; as an ordinary user it stays the runner's own.
        EXPECT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    }
    // Accepted: the runner's own file, a symlink to it, and a file in a sticky directory. Refused:
    // a world-writable file, a file in a world-writable directory without the sticky bit, and a
    // file over the size limit.
    const struct
    {
        QString path;
        bool accepted;
    } cases[] = {
        {mine, true},
        {link, true},
        {file("sticky/shared.pdf", "%PDF", own), true},
        {file("everyone.pdf", "%PDF", own | QFile::WriteOther | QFile::ReadOther), false},
        {file("open/swappable.pdf", "%PDF", own), false},
        {big, false},
        {theirs, !runsAsRoot}, // not root: a file of one's own, as ordinary users make it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // A fresh processor per case keeps the log to exactly the one line of that case.
        TFaxFieldProcessor fresh;
        QStringList log;
        fresh.SetLogSink([&log](const QString &line) { log << line; });
        fresh.ParseFaxFields("@@af " + c.path + "@@");
        EXPECT_EQ(fresh.FaxFields[0].AdditionalFiles, c.accepted ? QStringList{c.path} : QStringList());
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0].contains("accepted"), c.accepted) << log[0].toStdString();
    }
}

TEST_F(FaxFieldProcessorTest, Watermarks)
{
    const QString picture = sandbox.path("mark.png");
    ASSERT_TRUE(qvtest::writeFile(picture, "png"));
    struct Case
    {
        QString value;
        QStringList pages;
    };
    // After the semicolon come pages and ranges, with spaces allowed around numbers and dashes. A
    // reversed range, "*", a negative number or any bad item empties the whole list, and the huge
    // range does too, while 1-9998 is still expanded.
    const Case cases[] = {
        {picture, {}},
        {picture + ";1,3-5", {"1", "3", "4", "5"}},
        {picture + "; 2 , 7 - 8 ", {"2", "7", "8"}},
        {picture + ";5-3", {}},
        {picture + ";*", {}},
        {picture + ";1,x", {}},
        {picture + ";-2", {}},
        {picture + ";0", {"0"}},
        {picture + ";1-2000000000", {}},
        {picture + ";1-9998", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        processor.ParseFaxFields("@@wf " + c.value + "@@");
        ASSERT_EQ(processor.FaxFields[0].WatermarkFields.size(), 1);
        EXPECT_EQ(processor.FaxFields[0].WatermarkFields[0].WatermarkFilename, picture);
        // The 9998-page case checks only the count rather than spelling out every page.
        if (c.value.endsWith("9998"))
            EXPECT_EQ(processor.FaxFields[0].WatermarkFields[0].WatermarkPages.size(), 9998);
        else
            EXPECT_EQ(processor.FaxFields[0].WatermarkFields[0].WatermarkPages, c.pages);
    }
    // A watermark whose file does not exist adds no watermark entry at all.
    processor.ParseFaxFields("@@wf " + sandbox.path("none.png") + ";1@@");
    EXPECT_TRUE(processor.FaxFields[0].WatermarkFields.isEmpty());
}
