/*
 * Checks that TScanEngineMemory keeps processed file states in a text store across instances. Each
 * test writes through one object, or writes the store by hand, and then asks a fresh object opened
 * on the same path, so only what reached the store counts.
 */
#include "documents/capture/ScanEngineMemory.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const TScanEngineMemory::TFileState kState{18342, QDateTime::fromMSecsSinceEpoch(1765000000000)};

} // namespace

TEST(ScanEngineMemoryTest, AFileHandedOnIsKnownAfterAStartUnderAnyNameAScanFolderMayHold)
{
    qvtest::Sandbox sandbox;
    const QString store = sandbox.path("ScanMemory.txt");
    const QString injected = QStringLiteral("/s/other.pdf");
    // The names hold a blank, a tab, a line break, a percent sign and a line shaped like a whole
    // store entry for another file, so splitting raw names into fields or lines would lose a name
    // or add an entry.
    for (const QString &name :
         {QStringLiteral("/s/a b.pdf"), QStringLiteral("/s/tab\t.pdf"), QStringLiteral("/s/line\nend.pdf"),
          QStringLiteral("/s/100%25.pdf"), QStringLiteral("/s/x\n5\t1765000000000\t") + injected}) {
        SCOPED_TRACE(name.toStdString());
        TScanEngineMemory(store).SetProcessed(name, kState);
        const TScanEngineMemory again(store);
        EXPECT_TRUE(again.WasProcessed(name, kState));
        // A name never adds another file to the memory.
        EXPECT_FALSE(again.WasProcessed(injected, {5, kState.modified}));
    }
}

TEST(ScanEngineMemoryTest, AStoreWrittenBeforeIsRead)
{
    qvtest::Sandbox sandbox;
    const QString store = sandbox.path("ScanMemory.txt");
    // Each line holds tab-separated state fields and then the name. A percent sequence in a
    // hand-written name is read as it stands, and the malformed last line must not stop the two
    // valid ones from being found.
    ASSERT_TRUE(qvtest::writeFile(store, "18342\t1765000000000\t/s/letter.pdf\n"
                                         "1\t2\t/s/%41.pdf\n"
                                         "garbage\n"));
    const TScanEngineMemory memory(store);
    EXPECT_TRUE(memory.WasProcessed(QStringLiteral("/s/letter.pdf"), kState));
    EXPECT_TRUE(memory.WasProcessed(QStringLiteral("/s/%41.pdf"), {1, QDateTime::fromMSecsSinceEpoch(2)}));
}
