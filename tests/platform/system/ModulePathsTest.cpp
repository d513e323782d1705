/*
 * Checks how DataFolderOf maps a binary's folder to its data folder, and that
 * DefaultInstallationFolder is an absolute path ending in a bin folder.
 */
#include "platform/system/ModulePaths.h"
#include "tests/common/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(ModulePaths, DataFolderBesideTheBinaryOrUnderTheInstalledPrefix)
{
    qvtest::Sandbox sandbox;
    const QString r = sandbox.root();
    for (const char *folder : {"usr/bin", "usr/share/quorvane", "build/bin", "opt/tools", "opt/share/quorvane"})
        QDir().mkpath(r + "/" + folder);
    struct Case
    {
        const char *binary, *data;
    };
    // Only a folder named bin with a share folder of the program beside it maps there. Otherwise
    // the result is the binary's own folder, and every result ends in a slash.
    const Case cases[] = {
        {"usr/bin", "usr/share/quorvane/"}, // installed to a prefix
        {"usr/bin/", "usr/share/quorvane/"},
        {"build/bin", "build/bin/"}, // build tree: no share folder beside it
        {"opt/tools", "opt/tools/"}, // only a bin folder belongs to a prefix
    };
    for (const Case &c : cases)
        EXPECT_EQ(DataFolderOf(r + "/" + c.binary).toStdString(), (r + "/" + c.data).toStdString()) << c.binary;
}

TEST(ModulePaths, DefaultInstallationFolderIsThePrefixBin)
{
    const QString folder = DefaultInstallationFolder();
    EXPECT_TRUE(QDir::isAbsolutePath(folder));
    // The trailing slash is part of the returned path.
    EXPECT_TRUE(folder.endsWith("/bin/")) << folder.toStdString();
}
