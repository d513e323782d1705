/*
 * Runs TFaxTCPClient's template refresh against a FakeFaxServer that answers each command from a
 * reply file below the temporary dir's replies folder. The tests then check which commands went
 * out and what ended up in the local templates folder. SetUp loads a first template list and three
 * template bodies. Each test changes replies between refreshes, either with SetReply or by
 * removing a plain reply file and adding a ".reset" one, which the cases below use for cut-off
 * replies. Log lines are caught with LogCapture on the client log category, and the last two tests
 * pass explicit count and size bounds.
 */
#include "client/faxserver/ClientLog.h"
#include "client/faxserver/FaxTCPClient.h"
#include "tests/client/common/FakeFaxServer.h"
#include "tests/client/common/TemplateListData.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads a fixture from the source tree by name. The same bytes feed the server and are compared
// with what the client saved.
QByteArray fixture(const char *name)
{
    return qvtest::readFile(qvtest::sourcePath(QString("tests/client/fixtures/") + name));
}

class TemplateRefreshTest : public ::testing::Test
{
protected:
    // The looped test also calls this by hand to restore the first list and the three bodies after
    // it clears the reply folder. The ASSERT ends the test at once if the fake server did not
    // start.
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning());
        server.SetReply("GETTEMPLATEXML", fixture("FaxTemplates-v1.xml"));
        // A reply key is a path below the replies folder, GETTEMPLATE/name, while the command the
        // client sends reads GETTEMPLATE|name, as the expected lists show.
        server.SetReply("GETTEMPLATE/letterhead.rtf", "L1");
        server.SetReply("GETTEMPLATE/note.rtf", "N1");
        server.SetReply("GETTEMPLATE/terms.rtf", "T1");
    }

    // Runs one refresh and returns the command lines it sent.
    QStringList refresh(bool expected)
    {
        // Counting the commands already received lets mid(before) cut the returned list down to
        // this run's commands alone.
        const int before = server.Received().size();
        EXPECT_EQ(TFaxTCPClient::GetNewTemplatesFromServer(folder(), server.Host(), server.Port()), expected);
        return server.Received(before + 1).mid(before);
    }

    // The folder lies two levels below the temporary dir, so a template name that climbs one level
    // would land in work/, where the escape check looks.
    QString folder() const { return dir.path() + "/work/templates"; }
    QByteArray local(const QString &name) const { return qvtest::readFile(folder() + "/" + name); }

    // Must stay declared before server: members are built in declaration order, so the dir exists
    // before server's initializer reads its path, and the server is destroyed before the dir.
    QTemporaryDir dir;
    FakeFaxServer server{dir.path() + "/replies"};
};

} // namespace

TEST_F(TemplateRefreshTest, FetchesOnlyNewChangedOrMissingTemplates)
{
    // With no local files yet, every listed template is fetched, in list order.
    EXPECT_EQ(refresh(true), (QStringList{"GETTEMPLATEXML", "GETTEMPLATE|letterhead.rtf", "GETTEMPLATE|note.rtf",
                                          "GETTEMPLATE|terms.rtf"}));
    EXPECT_EQ(local("letterhead.rtf"), "L1");
    EXPECT_EQ(local("FaxTemplates.xml"), fixture("FaxTemplates-v1.xml"));
    // After a good run only FaxTemplates.xml remains; no _NEW list file is left beside it.
    EXPECT_FALSE(QFile::exists(folder() + "/FaxTemplates_NEW.xml"));

    // The same dates written in ISO form count as unchanged; a later date and a new id are fetched;
    // names that would leave the folder are refused.
    server.SetReply("GETTEMPLATEXML", fixture("FaxTemplates-v2.xml"));
    server.SetReply("GETTEMPLATE/note.rtf", "N2");
    server.SetReply("GETTEMPLATE/prices.rtf", "P1");
    // letterhead.rtf and terms.rtf keep their dates and are skipped, note.rtf has a later date and
    // prices.rtf is a new id, so only those two are asked for.
    EXPECT_EQ(refresh(true), (QStringList{"GETTEMPLATEXML", "GETTEMPLATE|note.rtf", "GETTEMPLATE|prices.rtf"}));
    EXPECT_EQ(local("note.rtf"), "N2");
    EXPECT_EQ(local("prices.rtf"), "P1");
    // Neither a file one level up nor a sub folder may appear, whatever the list names.
    EXPECT_FALSE(QFile::exists(dir.path() + "/work/escape.rtf"));
    EXPECT_FALSE(QFile::exists(folder() + "/sub"));

    // A template that vanished locally is fetched again although unchanged.
    QFile::remove(folder() + "/terms.rtf");
    // Only terms.rtf is requested again. The other two still exist locally with matching dates.
    EXPECT_EQ(refresh(true), (QStringList{"GETTEMPLATEXML", "GETTEMPLATE|terms.rtf"}));
    EXPECT_EQ(local("terms.rtf"), "T1");
}

TEST_F(TemplateRefreshTest, FailedListKeepsThePreviousList)
{
    refresh(true);
    const QByteArray previous = local("FaxTemplates.xml");
    // With the plain reply gone, the .reset reply sends only the first 200 bytes of the second
    // list. The refresh fails after the list command and fetches no template.
    QFile::remove(dir.path() + "/replies/GETTEMPLATEXML");
    server.SetReply("GETTEMPLATEXML.reset", fixture("FaxTemplates-v2.xml").left(200));
    EXPECT_EQ(refresh(false), QStringList{"GETTEMPLATEXML"});
    EXPECT_EQ(local("FaxTemplates.xml"), previous);

    QFile::remove(dir.path() + "/replies/GETTEMPLATEXML.reset");
    // A reply that is not a template list fails the same way and also leaves the stored list as it
    // was.
    server.SetReply("GETTEMPLATEXML", "<html>Service unavailable</html>");
    EXPECT_EQ(refresh(false), QStringList{"GETTEMPLATEXML"});
    EXPECT_EQ(local("FaxTemplates.xml"), previous);
    EXPECT_FALSE(QFile::exists(folder() + "/FaxTemplates_NEW.xml"));
}

TEST_F(TemplateRefreshTest, FailedTemplateFetchKeepsTheLocalFile)
{
    refresh(true);
    // The same list with note's modified date one day later, so note.rtf counts as changed.
    server.SetReply("GETTEMPLATEXML", fixture("FaxTemplates-v1.xml")
                                          .replace("ID=\"2\" description=\"Short note\" isEnclosure=\"FALSE\" "
                                                   "isStandardTemplate=\"FALSE\" modifieddate=\"20240105",
                                                   "ID=\"2\" description=\"Short note\" isEnclosure=\"FALSE\" "
                                                   "isStandardTemplate=\"FALSE\" modifieddate=\"20240106"));
    // Replaces note's good reply with a cut-off one. The refresh as a whole still returns true.
    QFile::remove(dir.path() + "/replies/GETTEMPLATE/note.rtf");
    server.SetReply("GETTEMPLATE/note.rtf.reset", "N2 but cut");
    EXPECT_EQ(refresh(true), (QStringList{"GETTEMPLATEXML", "GETTEMPLATE|note.rtf"}));
    EXPECT_EQ(local("note.rtf"), "N1");
    // No partial or temporary file is left next to the templates.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files),
              (QStringList{"FaxTemplates.xml", "letterhead.rtf", "note.rtf", "terms.rtf"}));
}

// A template reply that is empty or cut off is no template: the earlier file stays (or none is
// made) and the log names the template. An empty file left by older versions is fetched again.
TEST_F(TemplateRefreshTest, AnEmptyOrCutOffTemplateIsNoTemplate)
{
    // The first list with note's date moved one day on. It is used by every case marked changed.
    const QByteArray changedList = fixture("FaxTemplates-v1.xml")
                                       .replace("ID=\"2\" description=\"Short note\" isEnclosure=\"FALSE\" "
                                                "isStandardTemplate=\"FALSE\" modifieddate=\"20240105",
                                                "ID=\"2\" description=\"Short note\" isEnclosure=\"FALSE\" "
                                                "isStandardTemplate=\"FALSE\" modifieddate=\"20240106");
    const struct
    {
        const char *name;
        bool changed;       // the list names note.rtf with a later date
        const char *reply;  // below GETTEMPLATE/; none: the server closes without data
        QByteArray content; // of the reply
        QByteArray earlier; // the local note.rtf before; null: none
        QByteArray after;   // null: none
        const char *logged; // empty: no line
    } cases[] = {
        {"nothing, no earlier file", true, nullptr, "", QByteArray(), QByteArray(),
         "arrived empty - there is no local copy"},
        {"nothing, earlier file", true, nullptr, "", "N1", "N1", "arrived empty - the earlier file is kept"},
        {"empty reply, earlier file", true, "note.rtf", "", "N1", "N1", "arrived empty - the earlier file is kept"},
        {"cut off, no earlier file", true, "note.rtf.reset", "N2 but cut", QByteArray(), QByteArray(),
         "did not arrive whole - there is no local copy"},
        {"cut off, earlier file", true, "note.rtf.reset", "N2 but cut", "N1", "N1",
         "did not arrive whole - the earlier file is kept"},
        {"empty file of an older version", false, "note.rtf", "N2", "", "N2", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir(dir.path() + "/replies/GETTEMPLATE").removeRecursively();
        SetUp();
        refresh(true);
        // A null earlier removes note.rtf. The empty but non-null "" of the last case writes an
        // empty file instead, as older versions left it.
        if (c.earlier.isNull())
            QFile::remove(folder() + "/note.rtf");
        else
            ASSERT_TRUE(qvtest::writeFile(folder() + "/note.rtf", c.earlier));
        // In the last case the list is left unchanged, so note.rtf is fetched only because its
        // local file is empty.
        if (c.changed)
            server.SetReply("GETTEMPLATEXML", changedList);
        // The reply file is always removed first. A case with reply nullptr adds none, so the
        // server has nothing to send for note.rtf.
        QFile::remove(dir.path() + "/replies/GETTEMPLATE/note.rtf");
        if (c.reply)
            server.SetReply(QString("GETTEMPLATE/") + c.reply, c.content);

        const qvtest::LogCapture log(lcClient().categoryName());
        // note.rtf is asked for in every case: it is either changed or empty locally.
        EXPECT_EQ(refresh(true), (QStringList{"GETTEMPLATEXML", "GETTEMPLATE|note.rtf"}));
        EXPECT_EQ(QFile::exists(folder() + "/note.rtf"), !c.after.isNull());
        EXPECT_EQ(local("note.rtf"), c.after);
        // Only failing cases log a line naming the template and the server address. The last case
        // logs nothing.
        EXPECT_EQ(log.Joined().contains("template note.rtf from 127.0.0.1"), *c.logged != 0);
        // contains("") is true, so for the last case this passes on any log, and it checks the
        // text only where a line is expected.
        EXPECT_TRUE(log.Joined().contains(c.logged)) << log.Joined().toStdString();
        // a single fetch holds to the same rule
        const QString single = dir.path() + "/single.rtf";
        // GetTemplateFromServer succeeds and creates the file only in the last case, where the
        // reply holds N2. Every failing reply leaves no file.
        EXPECT_EQ(TFaxTCPClient::GetTemplateFromServer(single, "note.rtf", server.Host(), server.Port()),
                  *c.logged == 0);
        EXPECT_EQ(QFile::exists(single), *c.logged == 0);
        QFile::remove(single);
    }
}

// A server that answers every template with nothing still meets the count bound.
TEST_F(TemplateRefreshTest, EmptyRepliesCountTowardsTheCountBound)
{
    // Twenty templates, none with a reply file, so every fetch gets nothing.
    server.SetReply("GETTEMPLATEXML", qvtest::templateListData(20));
    const int before = server.Received().size();
    const qvtest::LogCapture log(lcClient().categoryName());
    // The count bound of 2 stops the run after t1 and t2 even though both came back empty. The
    // refresh still returns true.
    EXPECT_TRUE(TFaxTCPClient::GetNewTemplatesFromServer(folder(), server.Host(), server.Port(), {2, 1024 * 1024}));
    EXPECT_EQ(server.Received(before + 3).mid(before),
              (QStringList{"GETTEMPLATEXML", "GETTEMPLATE|t1.rtf", "GETTEMPLATE|t2.rtf"}));
    // Empty replies save nothing, so only the list file is in the folder.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"FaxTemplates.xml"});
    EXPECT_TRUE(log.Joined().contains("MaxTemplateCount is 2")) << log.Joined().toStdString();
}

TEST_F(TemplateRefreshTest, ARefreshStopsAtItsTotalAndCountBoundsWithALogLine)
{
    // Twenty templates of 32 MiB each (one file on the server's side).
    constexpr qint64 kMiB = 1024 * 1024;
    // The list names t1.rtf to t20.rtf.
    server.SetReply("GETTEMPLATEXML", qvtest::templateListData(20));
    {
        QFile big(dir.path() + "/big.rtf");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // The single 32 MiB file that every reply links to, so twenty replies take the disk space
        // of one file.
        ASSERT_TRUE(big.resize(32 * kMiB));
    }
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(QFile::link(dir.path() + "/big.rtf", dir.path() + QString("/replies/GETTEMPLATE/t%1.rtf").arg(i)));

    const struct
    {
        const char *name;
        TFaxTCPClient::TTemplateLimits limits;
        int fetched;
        const char *logged;
    } cases[] = {
        {"total bound", {1000, 100 * kMiB}, 3, "MaxTemplatesTotalMB is 100"},
        {"count bound", {2, 1024 * kMiB}, 2, "MaxTemplateCount is 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        const qvtest::LogCapture log(lcClient().categoryName());
        EXPECT_TRUE(TFaxTCPClient::GetNewTemplatesFromServer(folder(), server.Host(), server.Port(), c.limits));
        QStringList files = QDir(folder()).entryList({"t*.rtf"}, QDir::Files);
        EXPECT_EQ(files.size(), c.fetched) << files.join(' ').toStdString();
        for (const QString &file : files)
            EXPECT_EQ(QFileInfo(folder() + "/" + file).size(), 32 * kMiB);
        EXPECT_TRUE(log.Joined().contains(c.logged)) << log.Joined().toStdString();
    }
}
