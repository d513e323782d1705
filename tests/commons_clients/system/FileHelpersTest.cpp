/*
 * Tests the file helpers. They check unique temp files (a '~', eight hex digits and the extension,
 * owner-only mode, a counter that wraps, and an ETempFileError after 10001 refused tries). They
 * check removal of a file with its .tmp twin and of a folder tree without following links, and
 * removal of old files at the top of a folder. They also check name cleaning, extensions, sizes
 * and picture detection. Each fixture test writes only below paths from its own qvtest::Sandbox.
 */
#include "commons_clients/system/FileHelpers.h"
#include "commons_clients/system/FolderHelpers.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

class FileHelpersTest : public ::testing::Test
{
protected:
    // Paths for the test's files come from sandbox.path(...), so no two tests share files.
    qvtest::Sandbox sandbox;
};

TEST_F(FileHelpersTest, UniqueTempFilesAreCreatedPrivate)
{
    const QString a = CreateUniqueTempFile(".tif");
    const QString b = CreateUniqueTempFile(".tif");
    EXPECT_NE(a, b);
    for (const QString &file : {a, b}) {
        // The file lands in the system temp folder, which ends in a slash, so the name itself
        // starts with '~'.
        EXPECT_TRUE(file.startsWith(GetSystemTempPath() + "~")) << file.toStdString();
        EXPECT_TRUE(file.endsWith(".tif"));
        // 1 + 8 + 4 is the '~', eight hex digits of the counter, and ".tif".
        EXPECT_EQ(QFileInfo(file).fileName().size(), 1 + 8 + 4);
        EXPECT_TRUE(QFileInfo(file).isFile());
        EXPECT_EQ(QFileInfo(file).size(), 0);
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        // Only the owner's read and write bits may be set, so group and others cannot read a file
        // that may hold a fax.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    // A folder that does not exist: every attempt fails.
    EXPECT_THROW(CreateUniqueTempFile("preview.pdf", sandbox.path("out")), ETempFileError);
}

TEST_F(FileHelpersTest, UniqueTempFileCountsInHexAndGivesUpAfter10001Tries)
{
    QStringList tried;
    // The callback takes the place of file creation and reports success, and the last argument is
    // the first counter value. Starting at 0xFFFFFFFE, the names go FFFFFFFE, FFFFFFFF, then wrap
    // to 00000000, which the callback accepts on its third call.
    const QString file = CreateUniqueTempFile(
        ".txt", "/spool/",
        [&](const QString &path) {
            tried << path;
            return tried.size() == 3;
        },
        0xFFFFFFFEu);
    EXPECT_EQ(tried, QStringList({"/spool/~FFFFFFFE.txt", "/spool/~FFFFFFFF.txt", "/spool/~00000000.txt"}));
    EXPECT_EQ(file, "/spool/~00000000.txt");

    int attempts = 0;
    try {
        // The folder has no trailing slash, yet the message shows one was added before the name.
        CreateUniqueTempFile(
            ".txt", "/spool",
            [&](const QString &) {
                ++attempts;
                return false;
            },
            1);
        FAIL() << "no error";
    } catch (const ETempFileError &e) {
        EXPECT_EQ(e.Message(), "Temporary file \"/spool/~{UniqueID}.txt\" could not be created.");
    }
    // With every attempt refused, creation stops after exactly 10001 tries and throws, even when
    // started at 1.
    EXPECT_EQ(attempts, 10001);
}

TEST_F(FileHelpersTest, UniqueTempFileNeverTakesAnExistingFile)
{
    const QString folder = sandbox.path("spool/");
    QDir().mkpath(folder);
    ASSERT_TRUE(qvtest::writeFile(folder + "~00000010.txt", "keep"));
    // Counting starts at 0x10, where a file already exists. Exclusive creation refuses it, so the
    // counter moves on to 0x11.
    const QString file = CreateUniqueTempFile(".txt", folder, &CreateFileExclusively, 0x10);
    EXPECT_EQ(file, folder + "~00000011.txt");
    EXPECT_EQ(qvtest::readFile(folder + "~00000010.txt"), "keep");
}

TEST_F(FileHelpersTest, TempFileNameWithExtension)
{
    // The extension may be given with or without its dot. Either way the file gets exactly one dot
    // before it.
    for (const char *ext : {".txt", "pcl"}) {
        const QString file = GetTempFileNameWithExt(ext);
        ASSERT_FALSE(file.isEmpty());
        EXPECT_TRUE(QFileInfo(file).isFile());
        EXPECT_EQ(QFileInfo(file).suffix(), QString(ext).remove('.'));
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith('~'));
    }
}

TEST_F(FileHelpersTest, DeletingFilesAndFolders)
{
    const QString root = sandbox.path("gone");
    ASSERT_TRUE(qvtest::writeFile(root + "/a.tif", "1"));
    ASSERT_TRUE(qvtest::writeFile(root + "/a.tmp", "2"));
    ASSERT_TRUE(qvtest::writeFile(root + "/sub/deep/b.txt", "3"));
    ASSERT_TRUE(qvtest::writeFile(root + "/sub/readonly.txt", "4"));
    // A read-only file and a folder without write permission must not stop the folder from being
    // deleted.
    QFile::setPermissions(root + "/sub/readonly.txt", QFileDevice::ReadOwner);
    QFile::setPermissions(root + "/sub/deep", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A link to a folder outside is removed, never followed.
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("outside/keep.txt"), "keep"));
    ASSERT_TRUE(QFile::link(sandbox.path("outside"), root + "/sub/link"));

    // Removes "a.tif" and also "a.tmp", the file with the same base name and a .tmp extension.
    DeleteFileAndTmpTwin(root + "/a.tif");
    EXPECT_FALSE(QFileInfo::exists(root + "/a.tif"));
    EXPECT_FALSE(QFileInfo::exists(root + "/a.tmp"));
    // A missing file is not an error: the call throws nothing.
    DeleteFileAndTmpTwin(root + "/missing.tif");

    // A trailing slash is accepted. True means the whole tree, link included, is gone.
    EXPECT_TRUE(DeleteFolder(root + "/"));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(qvtest::readFile(sandbox.path("outside/keep.txt")), "keep");
    // A folder that no longer exists gives false.
    EXPECT_FALSE(DeleteFolder(root));
}

TEST_F(FileHelpersTest, DeletingOldFiles)
{
    const QString folder = sandbox.path("old");
    ASSERT_TRUE(qvtest::writeFile(folder + "/old.tif", "1"));
    ASSERT_TRUE(qvtest::writeFile(folder + "/new.tif", "2"));
    ASSERT_TRUE(qvtest::writeFile(folder + "/sub/old.tif", "3"));
    const QDateTime cut = QDateTime::currentDateTime().addDays(-1);
    for (const char *name : {"/old.tif", "/sub/old.tif"}) {
        // Both access and modification times are set one hour before the cut-off.
        struct utimbuf times = {time_t(cut.toSecsSinceEpoch() - 3600), time_t(cut.toSecsSinceEpoch() - 3600)};
        ASSERT_EQ(::utime(QFile::encodeName(folder + name).constData(), &times), 0);
    }
    // Only files directly in the folder are checked: "sub/old.tif" stays although it is just as
    // old.
    EXPECT_TRUE(DeleteFilesOlderThan(folder, cut));
    EXPECT_FALSE(QFileInfo::exists(folder + "/old.tif"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/new.tif"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/sub/old.tif"));
    EXPECT_FALSE(DeleteFilesOlderThan(sandbox.path("nothing"), cut));
}

TEST(FileNames, ValidNamesExtensionsAndSizes)
{
    // A 60-character name: 56 'n' plus ".pdf".
    const QString sixty = QString(56, u'n') + ".pdf";
    // The limit of 40 trims the stem to 36 characters, so the ".pdf" extension survives.
    const QString cut = MakeValidFileName(sixty, "_", 40);
    EXPECT_EQ(cut, QString(36, u'n') + ".pdf");
    EXPECT_EQ(MakeValidFileName("a\\b/c:d*e?f\"g<h>i|j.tif", "_", 100), "a_b_c_d_e_f_g_h_i_j.tif");
    // An empty replacement drops the character.
    EXPECT_EQ(MakeValidFileName("x:y", "", 100), "xy");
    // Without an extension the name is simply cut to the limit.
    EXPECT_EQ(MakeValidFileName("abcdefgh", "_", 5), "abcde");

    EXPECT_EQ(GetFileExtWithoutDot("fax.page.TIF"), "TIF");
    EXPECT_EQ(GetFileExtWithoutDot("noext"), "");
    EXPECT_EQ(GetFileSizeByName("/nonexistent/file"), -1);
    EXPECT_TRUE(IsPictureFile("scan.JPG"));
    EXPECT_TRUE(IsPictureFile("/a/b.tiff"));
    EXPECT_FALSE(IsPictureFile("doc.pdf"));
    // A bare "jpg" has no dot, so it has no extension and is not a picture.
    EXPECT_FALSE(IsPictureFile("jpg"));
    EXPECT_TRUE(LoadIconFromResource("  ").isNull());
    EXPECT_TRUE(LoadIconFromResource("no_such_resource").isNull());
}

TEST_F(FileHelpersTest, SizeOfAnExistingFile)
{
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("f.bin"), QByteArray(1234, 'x')));
    EXPECT_EQ(GetFileSizeByName(sandbox.path("f.bin")), 1234);
}

} // namespace
