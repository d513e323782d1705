#include "client/compose/KeptFaxStore.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace qvtest;

namespace {

class KeptFaxStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandbox = std::make_unique<Sandbox>();
        store = TKeptFaxStore(sandbox->path("data/quorvane/KeptFaxes"));
        QFile page(sandbox->path("page.tif"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("II*\0pages");
    }

    TKeptFax fax(const QString &subject) const
    {
        TKeptFax kept;
        kept.subject = subject;
        kept.pages << sandbox->path("page.tif");
        kept.pageNames << "Order.tif";
        return kept;
    }

    QStringList entries() const
    {
        return QDir(store.Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<Sandbox> sandbox;
    TKeptFaxStore store{QStringLiteral("/nonexistent")};
};

// A crash between the steps of a keeping that could not exchange the folders in one leaves the
// old folder aside: the next start finds the fax under its id again, and the half-written new
// one goes.
TEST_F(KeptFaxStoreTest, AFaxMovedAsideWhenTheProgramEndedIsFoundAgain)
{
    QString id;
    ASSERT_TRUE(store.Keep(id, fax("Order 4711")));
    ASSERT_TRUE(store.MarkInDoubt(id, "{ASIDE-1}"));
    ASSERT_TRUE(QDir().rename(store.Folder() + "/" + id, store.Folder() + "/.old-" + id));
    ASSERT_TRUE(QDir().mkpath(store.Folder() + "/.new-abc123/pages"));

    const TKeptFaxStore next(store.Folder());
    ASSERT_EQ(next.Ids(), QStringList{id});
    TKeptFax kept;
    ASSERT_TRUE(next.Load(id, kept));
    EXPECT_EQ(kept.subject, "Order 4711");
    EXPECT_EQ(kept.inDoubtMessageId, "{ASIDE-1}");
    ASSERT_EQ(kept.pages.size(), 1);
    EXPECT_TRUE(QFileInfo(kept.pages.first()).isFile());
    EXPECT_EQ(entries(), QStringList{id});
}

// Keeping the same fax again replaces it in one step: the new fields, the record of its send,
// nothing left beside it.
TEST_F(KeptFaxStoreTest, KeepingAgainReplacesTheFaxAndKeepsWhatItsSendRecorded)
{
    QString id;
    ASSERT_TRUE(store.Keep(id, fax("first")));
    ASSERT_TRUE(store.MarkInDoubt(id, "{AGAIN-1}"));
    ASSERT_TRUE(store.Keep(id, fax("second")));
    TKeptFax kept;
    ASSERT_TRUE(store.Load(id, kept));
    EXPECT_EQ(kept.subject, "second");
    EXPECT_EQ(kept.inDoubtMessageId, "{AGAIN-1}");
    EXPECT_TRUE(kept.inDoubtSince.isValid());
    EXPECT_EQ(entries(), QStringList{id});
}

// What a form knows of its fax when it is kept comes back at the next start: that it may have
// arrived (when, with which Message-ID) and why its last send failed. A send recorded under the
// fax's id before it was ever kept is kept with it.
TEST_F(KeptFaxStoreTest, WhatTheFormKnowsOfItsSendsIsKept)
{
    const QDateTime since = QDateTime::currentDateTime().addSecs(-3600);
    struct Case
    {
        const char *name;
        bool formInDoubt;
        bool recordedBeforeKeeping;
        bool failed;
    };
    for (const Case &c : {Case{"offered in doubt", true, false, false}, Case{"cut off before kept", false, true, false},
                          Case{"refused", false, false, true}}) {
        SCOPED_TRACE(c.name);
        TKeptFax form = fax("Order 4711");
        if (c.formInDoubt) {
            form.inDoubtSince = since;
            form.inDoubtMessageId = "{FORM-1}";
        }
        if (c.failed) {
            form.failedAt = since;
            form.failure = "554 refused";
        }
        QString id = QStringLiteral("id-%1").arg(qHash(QByteArray(c.name)));
        if (c.recordedBeforeKeeping) {
            ASSERT_TRUE(store.MarkInDoubt(id, "{SEND-1}"));
        }
        ASSERT_TRUE(store.Keep(id, form));
        TKeptFax kept;
        ASSERT_TRUE(TKeptFaxStore(store.Folder()).Load(id, kept));
        EXPECT_EQ(kept.inDoubtSince.isValid(), c.formInDoubt || c.recordedBeforeKeeping);
        if (c.formInDoubt) {
            EXPECT_EQ(kept.inDoubtSince, since);
            EXPECT_EQ(kept.inDoubtMessageId, "{FORM-1}");
        }
        if (c.recordedBeforeKeeping) {
            EXPECT_EQ(kept.inDoubtMessageId, "{SEND-1}");
        }
        EXPECT_EQ(kept.failedAt, c.failed ? since : QDateTime());
        EXPECT_EQ(kept.failure, c.failed ? "554 refused" : "");
        EXPECT_FALSE(store.WasSent(id));
    }
}

// The start asks whether faxes are kept while a window may be recording its send or keeping its
// fax: the look finds the kept faxes and touches nothing of what is being written.
TEST_F(KeptFaxStoreTest, LookingForKeptFaxesTouchesNothingBeingWritten)
{
    EXPECT_FALSE(store.HasKept());
    ASSERT_TRUE(store.MarkInDoubt("sending-1", "{SENDING-1}"));
    ASSERT_TRUE(QDir().mkpath(store.Folder() + "/.new-abc123/pages"));
    EXPECT_FALSE(store.HasKept());
    const QStringList written = entries();
    QString id;
    ASSERT_TRUE(store.Keep(id, fax("Order 4711")));
    EXPECT_TRUE(store.HasKept());
    ASSERT_TRUE(QDir().rename(store.Folder() + "/" + id, store.Folder() + "/.old-" + id));
    EXPECT_TRUE(store.HasKept());
    for (const QString &entry : written)
        EXPECT_TRUE(entries().contains(entry)) << entry.toStdString();
}

// Only the record of a send whose form was never kept: its fax went with the form, nothing is
// offered and the folder goes at the next start.
TEST_F(KeptFaxStoreTest, ARecordWithoutItsFaxIsNoKeptFax)
{
    ASSERT_TRUE(store.MarkInDoubt("lone-1", "{LONE-1}"));
    EXPECT_TRUE(TKeptFaxStore(store.Folder()).Ids().isEmpty());
    EXPECT_TRUE(entries().isEmpty());
}

TEST(KeptFaxStoreReadTest, AKeptFaxNamesOnlyDocumentsOfItsOwnFolder)
{
    qvtest::Sandbox sandbox;
    const QString folder = sandbox.path("KeptFaxes/fax-1");
    ASSERT_TRUE(QDir().mkpath(folder));
    const TKeptFaxStore store(sandbox.path("KeptFaxes"));
    const struct
    {
        const char *pages;
        bool loads;
    } cases[] = {
        {R"(["pages/Offer.pdf", "Letter.pdf"])", true},
        {R"([":Offer.pdf"])", true}, // a resource's name for Qt, a file's name here
        {R"(["pages/../../x.pdf"])", false},
        {R"(["/etc/passwd"])", false},
        {R"([".hidden"])", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pages);
        ASSERT_TRUE(qvtest::writeFile(QDir(folder).filePath("fax.json"),
                                      QByteArray(R"({"subject": "Offer", "pages": )") + c.pages + "}"));
        TKeptFax fax;
        ASSERT_EQ(store.Load("fax-1", fax), c.loads);
        for (const QString &page : fax.pages)
            EXPECT_TRUE(QDir::cleanPath(page).startsWith(folder + "/")) << page.toStdString();
    }
}

} // namespace
