#include "platform/printing/PrintQueue.h"
#include "tests/common/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(PrintQueue, BackendProgramBesideTheClientOrInCupsFolderOfThePrefix)
{
    qvtest::Sandbox sandbox;
    const QString r = sandbox.root();
    QDir().mkpath(r + "/build/bin");
    QDir().mkpath(r + "/usr/bin");
    ASSERT_TRUE(qvtest::writeFile(r + "/build/bin/quorvaneclientprinter", "#!/bin/sh\n"));
    struct Case
    {
        const char *binary, *backend;
    };
    const Case cases[] = {
        {"build/bin", "build/bin/quorvaneclientprinter"},
        {"usr/bin", "usr/lib/cups/backend/quorvaneclientprinter"},
        {"usr/bin/", "usr/lib/cups/backend/quorvaneclientprinter"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TPrintQueue::BackendProgramFor(r + "/" + c.binary).toStdString(), (r + "/" + c.backend).toStdString())
            << c.binary;
}
