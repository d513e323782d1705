/*
 * Tests how the folder helpers choose, create and guard the temp, work, outgoing fax, template and
 * signature folders. The system temp path is a per-user "quorvane-<euid>/" under the sandbox's
 * tmp, and the work folder is "Brimo/" below it unless the settings name another folder. Folders
 * are created with mode 0700. A folder that is a link or is open to group or others is refused. A
 * refused system folder makes the helpers return empty strings. A refused or unusable chosen
 * folder falls back to the system work folder and switches the setting back to system temp.
 * Further tests cover macro-aware path comparison and the listing and naming of signatures.
 */
#include "commons_clients/system/FolderHelpers.h"
#include "commons_clients/settings/Settings.h"
#include "platform/system/ModulePaths.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Keeps only the nine permission bits, owner, group and other rwx, so 0700 means owner only.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// The temp folder under TMPDIR, as a session without a runtime folder has it.
class FolderHelpersTest : public ::testing::Test
{
protected:
    // Every test starts with the runtime folder variable emptied, so the path tests below depend
    // on the sandbox's tmp alone.
    FolderHelpersTest() { sandbox.setEnv("XDG_RUNTIME_DIR", QString()); }

    qvtest::Sandbox sandbox;
    // For example, effective uid 1000 gives "<sandbox>/tmp/quorvane-1000/", always with a trailing
    // slash.
    QString userTemp() const { return sandbox.path("tmp") + QStringLiteral("/quorvane-%1/").arg(::geteuid()); }
};

TEST_F(FolderHelpersTest, SystemWorkFolderIsPrivate)
{
    EXPECT_EQ(GetSystemTempPath(), userTemp());
    EXPECT_EQ(GetSystemTempWorkFolder(), userTemp() + "Brimo/");
    // A fresh sandbox uses the system temp folder.
    ASSERT_TRUE(GetIsUseSystemTemp());
    const QString work = GetWorkTempFolder();
    EXPECT_EQ(work, userTemp() + "Brimo/");
    EXPECT_TRUE(QFileInfo(work).isDir());
    // The work folder and its per-user parent are both owner-only (0700).
    EXPECT_EQ(modeOf(work), 0700u);
    EXPECT_EQ(modeOf(userTemp()), 0700u);

    // Asking for the outgoing fax folder also creates it, as the next check shows.
    EXPECT_EQ(GetOutgoingFaxFolder(), work + "OutgoingFax/");
    EXPECT_TRUE(QFileInfo(work + "OutgoingFax").isDir());
    EXPECT_EQ(GetLocalTemplatesFolder(), work + "templates/");
}

TEST_F(FolderHelpersTest, ForeignOrOpenTempFolderIsRefused)
{
    QDir().mkpath(userTemp());
    // Mode 0755 lets others read and enter the folder. The helpers then refuse it and return empty
    // strings instead of using it.
    ASSERT_TRUE(QFile::setPermissions(userTemp(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
    EXPECT_EQ(GetSystemTempPath(), QString());
    EXPECT_EQ(GetWorkTempFolder(), QString());
    EXPECT_EQ(GetOutgoingFaxFolder(), QString());
}

TEST_F(FolderHelpersTest, ChosenTempFolderIsUsedAndCreated)
{
    SetIsUseSystemTemp(false);
    SetTempFolder(sandbox.path("work/faxes"));
    EXPECT_EQ(GetWorkTempFolder(), sandbox.path("work/faxes/"));
    EXPECT_TRUE(QFileInfo(sandbox.path("work/faxes")).isDir());
    // A folder chosen by the user is created owner-only as well.
    EXPECT_EQ(modeOf(sandbox.path("work/faxes")), 0700u);
    EXPECT_FALSE(GetIsUseSystemTemp());

    qputenv("FAXWORK", sandbox.path("macro").toUtf8());
    // "%FAXWORK%" is expanded from the environment, and the result gets a trailing slash.
    SetTempFolder("%FAXWORK%");
    EXPECT_EQ(GetWorkTempFolder(), sandbox.path("macro/"));
    qunsetenv("FAXWORK");
}

TEST_F(FolderHelpersTest, UnusableTempFolderFallsBackAndSwitchesToSystemTemp)
{
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("plainfile"), "x"));
    // Three unusable choices: a path below a plain file, an empty path, and a macro whose variable
    // is unset.
    const QString cases[] = {sandbox.path("plainfile/sub"), QString(), QStringLiteral("%QV_UNSET_VARIABLE%")};
    for (const QString &temp : cases) {
        SCOPED_TRACE(temp.toStdString());
        SetIsUseSystemTemp(false);
        SetTempFolder(temp);
        EXPECT_EQ(GetWorkTempFolder(), userTemp() + "Brimo/");
        // Falling back also switches the setting back to system temp.
        EXPECT_TRUE(GetIsUseSystemTemp());
    }
}

// A work folder that others may write to, or a link to one, would let them plant job files that
// run with this user's account.
TEST_F(FolderHelpersTest, WorkFolderThatIsNotPrivateIsRefused)
{
    const QString brimo = userTemp() + "Brimo";
    const QString elsewhere = sandbox.path("elsewhere");
    const QString shared = sandbox.path("shared");
    const QString sharedLink = sandbox.path("sharedlink");
    // The system-temp rows have no fallback left and expect empty strings. The chosen-folder rows
    // expect the system work folder.
    const struct
    {
        const char *what;
        std::function<void()> prepare;
        bool useSystemTemp;
        QString tempFolder;
        QString expected;
    } table[] = {
        {"system work folder is a link", [&] { QFile::link(elsewhere, brimo); }, true, QString(), QString()},
        {"system work folder open to all", [&] { QDir().mkpath(brimo), ::chmod(QFile::encodeName(brimo), 0777); }, true,
         QString(), QString()},
        {"shared temp folder (1777)", [&] { QDir().mkpath(shared), ::chmod(QFile::encodeName(shared), 01777); }, false,
         shared, userTemp() + "Brimo/"},
        {"temp folder readable by the group", [&] { QDir().mkpath(shared), ::chmod(QFile::encodeName(shared), 0750); },
         false, shared, userTemp() + "Brimo/"},
        {"temp folder is a link to a private folder", [&] { QFile::link(elsewhere, sharedLink); }, false, sharedLink,
         userTemp() + "Brimo/"},
    };
    // Each row starts from the same state: a fresh owner-only per-user temp folder, a private
    // "elsewhere", and no shared folder or link.
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        QDir(userTemp()).removeRecursively();
        QDir(shared).removeRecursively();
        QFile::remove(sharedLink);
        QDir().mkpath(userTemp());
        ::chmod(QFile::encodeName(userTemp()), 0700);
        QDir().mkpath(elsewhere);
        ::chmod(QFile::encodeName(elsewhere), 0700);
        row.prepare();
        SetIsUseSystemTemp(row.useSystemTemp);
        SetTempFolder(row.tempFolder);
        EXPECT_EQ(GetWorkTempFolder().toStdString(), row.expected.toStdString());
        EXPECT_EQ(GetOutgoingFaxFolder().toStdString(),
                  (row.expected.isEmpty() ? QString() : row.expected + "OutgoingFax/").toStdString());
        // Every row ends with the setting on system temp.
        EXPECT_TRUE(GetIsUseSystemTemp());
        // Nothing is created inside a refused folder or behind a link.
        EXPECT_FALSE(QFileInfo::exists(elsewhere + "/OutgoingFax"));
        EXPECT_FALSE(QFileInfo::exists(shared + "/OutgoingFax"));
    }
}

TEST_F(FolderHelpersTest, TemplatesFolder)
{
    // In this mode the templates sit in the work folder.
    SetIsIP(true);
    EXPECT_EQ(GetTemplatesFolder(), userTemp() + "Brimo/templates/");
    EXPECT_TRUE(QFileInfo(userTemp() + "Brimo/templates").isDir());

    SetIsIP(false);
    // Otherwise the shared folder setting gives the templates folder, which is created on demand.
    SetSharedFolder(sandbox.path("shared/templates"));
    EXPECT_EQ(GetTemplatesFolder(), sandbox.path("shared/templates/"));
    EXPECT_TRUE(QFileInfo(sandbox.path("shared/templates")).isDir());

    SetSharedFolder(QString());
    // With no shared folder the templates come from beside the program.
    EXPECT_EQ(GetTemplatesFolder(), ProgramFolder() + "templates/");
    // the folder of this program is no choice of the user's: an installed program started later
    // must not inherit a build tree's folder
    EXPECT_EQ(GetSharedFolder(), QString());
}

TEST_F(FolderHelpersTest, PathChanges)
{
    qputenv("QV_FOLDER", "/data/faxes");
    struct Case
    {
        const char *stored, *typed;
        bool changed;
    };
    // A stored macro is compared with the typed text without regard to case. A stored plain path
    // is compared with the typed text after expansion, trimming and case folding. A typed plain
    // path always counts as a change.
    const Case cases[] = {
        {"%QV_FOLDER%", "%qv_folder%", false}, // a stored macro compares as text
        {"%QV_FOLDER%", "/data/faxes/", true},
        {"/data/faxes/", "%QV_FOLDER%", false}, // the macro expands to the stored path
        {"/DATA/FAXES/", " %QV_FOLDER% ", false},
        {"/data/faxes/", "/data/faxes/", true}, // a plain path always counts as changed
        {"/data/other/", "%QV_FOLDER%", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " <- " + c.typed);
        EXPECT_EQ(IsPathChanged(c.stored, c.typed), c.changed);
    }
    qunsetenv("QV_FOLDER");
}

TEST_F(FolderHelpersTest, Signatures)
{
    const QString folder = GetSignaturesFolder();
    // The signatures folder lies under the sandbox's data folder and is created when asked for.
    EXPECT_EQ(folder, sandbox.path("data/Dravik/Quorvane/Signatures/"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // With no signature files yet, the first name is Signature_1.
    EXPECT_EQ(NewSignatureName(), "Signature_1");
    for (const char *name : {"signature_1.RTF", "Signature_2.rtf", "Business.rtf", "notes.txt"})
        ASSERT_TRUE(qvtest::writeFile(folder + name, "{\\rtf1}"));
    // Only .rtf files count, whatever the case of the extension. They are listed without the
    // extension and sorted without regard to case, and "notes.txt" is left out.
    EXPECT_EQ(GetSignatureList(), QStringList({"Business", "signature_1", "Signature_2"}));
    // With signature_1 and Signature_2 present, the next name offered is Signature_3.
    EXPECT_EQ(NewSignatureName(), "Signature_3");
}

} // namespace
