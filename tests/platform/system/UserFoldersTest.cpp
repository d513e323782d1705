/*
 * Checks how UserFolders picks, creates, refuses and cleans up the user's private folders, how it
 * maps folder macros to paths, and how the administrator answer in UserRights can be replaced.
 * Every test builds a qvtest::Sandbox first, so the environment variables it points at sandbox
 * paths shape each expected path, and the tests change single variables through setEnv. Most tests
 * use modeOf to check that what they get back was made with mode 0700. Tables of cases each plant
 * one bad state, such as a folder open to others, a symlink or a folder owned by someone else, and
 * then check the error that names it. A plant that returns false, like giving a folder away when
 * not running as root, skips its case.
 */
#include "platform/system/UserFolders.h"
#include "platform/system/UserRights.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Owner read, write and search only, the 0700 bits; tests add "other" bits to it to build folders
// that must be refused.
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// Returns the permission bits plus setuid, setgid and sticky (mask 07777), so a sticky folder
// reads as 01777 and not 0777; stat follows symlinks, and a missing path gives 0, which never
// equals 0700.
unsigned modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

// With XDG_RUNTIME_DIR set, the temp folder and the runtime folder both resolve to the same
// quorvane folder under it; without it they split apart.
TEST(UserFolders, TempAndRuntimeFoldersArePrivate)
{
    qvtest::Sandbox sandbox;
    // The session's folder where the desktop keeps it; the temp folder without one.
    EXPECT_EQ(UserFolders::UserTempFolder(), sandbox.path("runtime/quorvane/"));
    EXPECT_EQ(UserFolders::RuntimeFolder(), sandbox.path("runtime/quorvane/"));

    // Once the runtime variable is cleared, the temp folder falls back to a per-user name under
    // the sandbox's tmp, and the runtime folder moves to run/ inside the sandbox's capture folder.
    sandbox.setEnv("XDG_RUNTIME_DIR", QString());
    const QString temp = UserFolders::UserTempFolder();
    // The per-user name carries the effective uid, e.g. tmp/quorvane-1000/ for uid 1000.
    EXPECT_EQ(temp, sandbox.path("tmp/quorvane-%1/").arg(::geteuid()));
    EXPECT_EQ(modeOf(temp), 0700u);
    EXPECT_EQ(UserFolders::RuntimeFolder(), sandbox.path("capture/run/"));
    EXPECT_EQ(modeOf(sandbox.path("capture/run")), 0700u);
}

// Clearing QUORVANE_CAPTURE_FOLDER makes CaptureFolder use the real /run/user or /tmp paths, so
// this test reads and may create folders outside the sandbox.
TEST(UserFolders, CaptureFolderIsTheSameWhateverTheTempAndRuntimeVariables)
{
    // The printer backend runs without the user's environment: the client must not depend on it.
    qvtest::Sandbox sandbox;
    sandbox.setEnv("QUORVANE_CAPTURE_FOLDER", QString());
    const QString runtime = QStringLiteral("/run/user/%1").arg(::geteuid());
    // Same rule the code is expected to apply: /run/user/<uid> counts only as a folder owned by
    // this uid; for uid 1000 that gives /run/user/1000/quorvane/, or else /tmp/quorvane-1000/.
    const QString expected = QFileInfo(runtime).isDir() && QFileInfo(runtime).ownerId() == ::geteuid()
                                 ? runtime + "/quorvane/"
                                 : QStringLiteral("/tmp/quorvane-%1/").arg(::geteuid());
    QString error;
    EXPECT_EQ(UserFolders::CaptureFolder(&error), expected) << error.toStdString();
    // Moving TMPDIR and dropping XDG_RUNTIME_DIR must not change the answer, because only the
    // fixed system paths above are consulted.
    sandbox.setEnv("TMPDIR", sandbox.path("other-tmp"));
    sandbox.setEnv("XDG_RUNTIME_DIR", QString());
    EXPECT_EQ(UserFolders::CaptureFolder(&error), expected) << error.toStdString();
    EXPECT_EQ(modeOf(expected), 0700u);
}

// Instance folders are the lock location shared by every start of one user, so they must not
// follow per-session variables.
TEST(UserFolders, InstanceFoldersAreTheSameWhateverTheTempAndRuntimeVariables)
{
    // Two starts of one user meet at the same lock, from whatever session they come.
    qvtest::Sandbox sandbox;
    // Under the sandbox's instance scope there is exactly one folder; clearing the scope switches
    // to the real system paths.
    EXPECT_EQ(UserFolders::InstanceFolders(), QStringList{sandbox.path("instance/")});
    sandbox.setEnv("QUORVANE_INSTANCE_SCOPE", QString());
    const QString temp = QStringLiteral("/tmp/quorvane-%1/").arg(::geteuid());
    const QString login = QStringLiteral("/run/user/%1").arg(::geteuid());
    // With the login's runtime folder the one under /tmp is used only when an earlier start made it.
    const bool loginFolder = QFileInfo(login).isDir() && QFileInfo(login).ownerId() == ::geteuid();
    // Computed before InstanceFolders runs, because that call may create the /tmp folder: without
    // an owned login folder /tmp is always used, and with one it is used only if it already
    // exists.
    const bool tempUsed = !loginFolder || QFileInfo(temp).isDir();
    QString error;
    const QStringList folders = UserFolders::InstanceFolders(&error);
    ASSERT_FALSE(folders.isEmpty()) << error.toStdString();
    // When the /tmp folder is used it is the last entry of the list.
    EXPECT_EQ(folders.last() == temp, tempUsed) << folders.join(", ").toStdString();
    // Checks that the call created the /tmp folder only when it had to, and never next to a login
    // folder when it was absent before.
    EXPECT_EQ(QFileInfo(temp).isDir(), tempUsed);
    // The empty name clears XDG_RUNTIME_DIR, and each pass also points TMPDIR somewhere new
    // (tmp-runtime, tmp-other-runtime, tmp-); the list must stay identical every time.
    for (const char *runtime : {"runtime", "other-runtime", ""}) {
        sandbox.setEnv("XDG_RUNTIME_DIR", *runtime ? sandbox.path(runtime) : QString());
        sandbox.setEnv("TMPDIR", sandbox.path(QStringLiteral("tmp-%1").arg(runtime)));
        EXPECT_EQ(UserFolders::InstanceFolders(), folders) << runtime;
    }
    for (const QString &folder : folders)
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
}

TEST(UserFolders, CaptureFolderTakenBySomeoneElseIsNamedInTheError)
{
    qvtest::Sandbox sandbox;
    const QString folder = sandbox.path("taken");
    sandbox.setEnv("QUORVANE_CAPTURE_FOLDER", folder);
    // Each case plants one kind of squatter on the capture folder's path and gives the phrase the
    // error must contain.
    const struct
    {
        const char *what;
        std::function<bool()> plant;
        const char *error;
    } cases[] = {
        {"open folder",
         [&] { return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0; },
         "open to other users"},
        {"link", [&] { return QFile::link(sandbox.path("home"), folder); }, "is not a folder"},
        {"other owner",
         [&] {
             // chown to another id needs root, so for other users this plant returns false and the
             // case is skipped.
             return ::geteuid() == 0 && QDir().mkpath(folder) &&
                    ::chmod(QFile::encodeName(folder).constData(), 0700) == 0 &&
                    ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
         },
         "belongs to another user"},
    };
    for (const auto &c : cases) {
        // The previous case may have left a link or file (remove) or an empty folder (rmdir), so
        // both are tried.
        QFile::remove(folder);
        QDir().rmdir(folder);
        if (!c.plant())
            continue; // only root can give a folder away
        QString error;
        // A bad capture folder gives an empty path and an error naming both the reason and the
        // folder.
        EXPECT_EQ(UserFolders::CaptureFolder(&error), QString()) << c.what;
        EXPECT_TRUE(error.contains(c.error) && error.contains(folder)) << c.what << ": " << error.toStdString();
        // Nothing falls back silently to another folder.
        EXPECT_EQ(UserFolders::RuntimeFolder(), sandbox.path("runtime/quorvane/"));
        // Without the runtime variable, the runtime folder lives inside the capture folder and
        // must fail too; the variable is set again for the next case.
        sandbox.setEnv("XDG_RUNTIME_DIR", QString());
        EXPECT_EQ(UserFolders::RuntimeFolder(&error), QString()) << c.what;
        sandbox.setEnv("XDG_RUNTIME_DIR", sandbox.path("runtime"));
    }
}

TEST(UserFolders, FoldersOthersCanReachAreRefused)
{
    qvtest::Sandbox sandbox;
    // With the runtime variable cleared, UserTempFolder uses tmp/quorvane-<uid> in the sandbox,
    // the folder planted here.
    sandbox.setEnv("XDG_RUNTIME_DIR", QString());
    const QString temp = sandbox.path("tmp/quorvane-%1").arg(::geteuid());
    ASSERT_TRUE(QDir().mkpath(temp));
    // Gives mode 0705: others may list and enter, which is enough for a refusal.
    QFile::setPermissions(temp, kPrivate | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QString error;
    EXPECT_EQ(UserFolders::UserTempFolder(&error), QString());
    EXPECT_TRUE(error.contains("open to other users")) << error.toStdString();
    // %TEMP% of a refused folder expands to nothing rather than to a root path.
    EXPECT_EQ(UserFolders::EnvironmentMacroValue("TEMP"), QString());

    // The folder must be gone first, because a symlink cannot be created over an existing path.
    QDir().rmdir(temp);
    ASSERT_TRUE(QFile::link(sandbox.path("home"), temp)); // a planted link is no folder of ours
    EXPECT_EQ(UserFolders::UserTempFolder(&error), QString());

    if (::geteuid() == 0) { // only root can give a folder away
        QFile::remove(temp);
        ASSERT_TRUE(QDir().mkpath(temp));
        QFile::setPermissions(temp, kPrivate);
        // Private mode but a foreign owner: refused only because of who owns it.
        ASSERT_EQ(::chown(QFile::encodeName(temp).constData(), 65534, 65534), 0);
        EXPECT_EQ(UserFolders::UserTempFolder(&error), QString());
        EXPECT_TRUE(error.contains("another user")) << error.toStdString();
    }
}

TEST(UserFolders, ANameSomeoneElseTookIsReplacedByAFreshPrivateFolderFoundAgain)
{
    qvtest::Sandbox sandbox;
    const QString base = sandbox.path("shared-tmp");
    // The shared base is made sticky and open to everyone (01777) so that planting squatters in it
    // looks like a real /tmp.
    QDir().mkpath(base);
    ::chmod(QFile::encodeName(base).constData(), 01777);
    // SessionTempFolderIn keeps a record file named session-folder here, which is how later calls
    // find a replacement folder again.
    const QString records = sandbox.path("home/.local/share/quorvane/");
    // The preferred name; each case puts something unusable in its place.
    const QString taken = base + QStringLiteral("/quorvane-%1").arg(::geteuid());
    const struct
    {
        const char *what;
        std::function<bool()> plant;
    } cases[] = {
        {"open folder",
         [&] { return QDir().mkpath(taken + "/Brimo") && ::chmod(QFile::encodeName(taken).constData(), 0777) == 0; }},
        {"link", [&] { return QFile::link(sandbox.path("home"), taken); }},
        {"other owner",
         [&] {
             // Root-only plant; a non-root run skips this case.
             return ::geteuid() == 0 && QDir().mkpath(taken + "/Printer") &&
                    ::chmod(QFile::encodeName(taken).constData(), 0777) == 0 &&
                    ::chown(QFile::encodeName(taken).constData(), 65534, 65534) == 0;
         }},
    };
    for (const auto &c : cases) {
        // Clears the squatter and the record from the previous case so each case starts with no
        // replacement remembered.
        QFile::remove(taken);
        QDir(taken).removeRecursively();
        QDir(records).removeRecursively();
        if (!c.plant())
            continue; // only root can give a folder away
        QString error;
        // The squatter must not cause an error: a replacement is made instead.
        const QString folder = UserFolders::SessionTempFolderIn(base, records, &error);
        ASSERT_FALSE(folder.isEmpty()) << c.what << ": " << error.toStdString();
        // Replacements take the preferred name plus "-" and a suffix, e.g. quorvane-1000-a1b2c3.
        EXPECT_TRUE(folder.startsWith(taken + "-")) << folder.toStdString();
        EXPECT_EQ(modeOf(folder), 0700u) << c.what;
        // The record that names the replacement is private too, at 0600.
        EXPECT_EQ(modeOf(records + "session-folder"), 0600u) << c.what;
        // Every later start, and the printer backend, find the same folder.
        EXPECT_EQ(UserFolders::SessionTempFolderIn(base, records), folder) << c.what;
        // Once its name is someone else's too, it is given up for a new one.
        if (::geteuid() == 0) {
            ::chown(QFile::encodeName(folder).constData(), 65534, 65534);
            // Handing the replacement to another owner makes the next call drop it and make a
            // different private folder.
            const QString next = UserFolders::SessionTempFolderIn(base, records);
            EXPECT_TRUE(!next.isEmpty() && next != folder && modeOf(next) == 0700u) << next.toStdString();
            QDir(next).removeRecursively();
        }
        QDir(folder).removeRecursively();
    }
    // A free name is simply taken, and an own private one is kept as it is.
    QFile::remove(taken);
    QDir(taken).removeRecursively();
    // With the preferred name free again, it is used as is, with a trailing slash, and the stale
    // record does not send the call back to the old replacement.
    EXPECT_EQ(UserFolders::SessionTempFolderIn(base, records), taken + "/");
    EXPECT_EQ(modeOf(taken), 0700u);
}

// What earlier sessions left under /tmp goes once nothing uses it; what a later start still takes
// from there stays, and nothing that is not this user's own folder is touched.
TEST(UserFolders, FoldersEarlierSessionsLeftGoWhenNothingUsesThem)
{
    // Each case plants leftovers, passes the inUse paths, and checks the exact list of removed
    // folders plus a kept() condition.
    qvtest::Sandbox sandbox;
    const QString base = sandbox.path("shared-tmp");
    const QString records = sandbox.path("home/.local/share/quorvane/");
    const QString shared = base + QStringLiteral("/quorvane-%1").arg(::geteuid());
    // Stands for a replacement folder under the "-suffix" scheme.
    const QString fallback = shared + "-a1b2c3";
    const QString outside = sandbox.path("outside");
    // Writes the session-folder record the way the code reads it: one path followed by a newline.
    const auto record = [&](const QString &folder) {
        return QDir().mkpath(records) && qvtest::writeFile(records + "session-folder", folder.toUtf8() + "\n");
    };
    // Builds the layout a finished session leaves: Printer, run, a template file under Brimo, a
    // lock file, and mode 0700.
    const auto leftBySession = [](const QString &folder) {
        return QDir().mkpath(folder + "/Printer") && QDir().mkpath(folder + "/run") &&
               qvtest::writeFile(folder + "/Brimo/templates/FaxTemplates.xml", "<x/>") &&
               qvtest::writeFile(folder + "/QuorvaneClient.lock", "1") &&
               ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
    };
    // Anything that still holds work (a pending print job, a cache file, a folder in inUse),
    // anything open to others or reached through a link, and any record that names a folder other
    // than a replacement all keep the folder where it is.
    const struct
    {
        const char *what;
        std::function<bool()> plant;
        QStringList inUse;
        QStringList removed;
        std::function<bool()> kept; // what must still be there afterwards
    } cases[] = {
        {"left by an earlier session", [&] { return leftBySession(shared); }, {}, {shared + "/"}, [] { return true; }},
        {"a print job not yet taken",
         [&] { return leftBySession(shared) && qvtest::writeFile(shared + "/Printer/.job-1/page.tif", "II*"); },
         {},
         {},
         [&] { return QFile::exists(shared + "/Printer/.job-1/page.tif"); }},
        {"an address-book cache of an earlier version",
         [&] { return leftBySession(shared) && qvtest::writeFile(shared + "/Brimo/AddressBooksCache.db3", "db"); },
         {},
         {},
         [&] { return QFile::exists(shared + "/Brimo/AddressBooksCache.db3"); }},
        {"the work folder of this session",
         [&] { return leftBySession(shared); },
         {shared + "/Brimo/"},
         {},
         [&] { return QFileInfo(shared + "/Brimo").isDir(); }},
        {"open to others",
         [&] { return leftBySession(shared) && ::chmod(QFile::encodeName(shared).constData(), 0755) == 0; },
         {},
         {},
         [&] { return QFileInfo(shared + "/Brimo").isDir(); }},
        {"a link in its place",
         [&] { return leftBySession(outside) && QFile::link(outside, shared); },
         {},
         {},
         [&] { return QFileInfo(shared).isSymLink() && QFileInfo(outside + "/Brimo").isDir(); }},
        {"a link inside to a folder elsewhere",
         [&] {
             // A link inside the folder is removed as a link: the folder it points to and its
             // files must survive.
             return leftBySession(shared) && qvtest::writeFile(outside + "/keep.txt", "x") &&
                    QFile::link(outside, shared + "/Brimo/elsewhere");
         },
         {},
         {shared + "/"},
         [&] { return QFile::exists(outside + "/keep.txt"); }},
        {"the private folder made in its place",
         [&] { return leftBySession(fallback) && record(fallback); },
         {},
         {fallback + "/"},
         [&] { return !QFile::exists(records + "session-folder"); }},
        {"a record of a folder already gone",
         [&] { return record(fallback); },
         {},
         {},
         [&] { return !QFile::exists(records + "session-folder"); }},
        {"a record naming another folder",
         [&] { return leftBySession(outside) && record(outside); },
         {},
         {},
         [&] { return QFileInfo(outside + "/Brimo").isDir() && QFile::exists(records + "session-folder"); }},
        {"an entry of another user inside",
         [&] {
             // Root-only: the entry owned by another id stays, the user's own entries are still
             // removed, yet the folder is not reported as removed.
             return ::geteuid() == 0 && leftBySession(shared) && qvtest::writeFile(shared + "/run/theirs", "x") &&
                    ::chown(QFile::encodeName(shared + "/run/theirs").constData(), 65534, 65534) == 0;
         },
         {},
         {},
         [&] { return QFile::exists(shared + "/run/theirs") && !QFileInfo(shared + "/Brimo").exists(); }},
    };
    // Clears every path a case may plant and the record, then recreates the base, so cases do not
    // affect each other.
    for (const auto &c : cases) {
        for (const QString &folder : {shared, fallback, outside}) {
            QFile::remove(folder);
            QDir(folder).removeRecursively();
        }
        QFile::remove(records + "session-folder");
        ASSERT_TRUE(QDir().mkpath(base));
        if (!c.plant())
            continue; // only root can give a file away
        // Removed folders come back with a trailing slash and in the order the table lists them.
        EXPECT_EQ(UserFolders::RemoveUnusedTempFoldersIn(base, records, c.inUse), c.removed) << c.what;
        for (const QString &gone : c.removed)
            EXPECT_FALSE(QFileInfo::exists(gone)) << c.what;
        EXPECT_TRUE(c.kept()) << c.what;
    }
}

// Cache and data folders follow XDG_CACHE_HOME and XDG_DATA_HOME, and fall back to ~/.cache and
// ~/.local/share when those are cleared.
TEST(UserFolders, LastingDataGoesWhereTheDesktopKeepsIt)
{
    qvtest::Sandbox sandbox;
    EXPECT_EQ(UserFolders::UserCacheFolder(), sandbox.path("cache/quorvane/"));
    EXPECT_EQ(UserFolders::UserDataFolder(), sandbox.path("data/quorvane/"));
    sandbox.setEnv("XDG_CACHE_HOME", QString());
    sandbox.setEnv("XDG_DATA_HOME", QString());
    EXPECT_EQ(UserFolders::UserCacheFolder(), sandbox.path("home/.cache/quorvane/"));
    EXPECT_EQ(UserFolders::UserDataFolder(), sandbox.path("home/.local/share/quorvane/"));
    // All four folders were created private by the calls above.
    for (const char *folder : {"cache/quorvane", "data/quorvane", "home/.cache/quorvane", "home/.local/share/quorvane"})
        EXPECT_EQ(modeOf(sandbox.path(folder)), 0700u) << folder;
    // Earlier versions made some with the usual mode: closed to others, nothing in them lost.
    ::chmod(QFile::encodeName(sandbox.path("home/.local/share/quorvane")).constData(), 0755);
    // A folder left at 0755 is narrowed to 0700 in place, and its contents remain.
    ASSERT_TRUE(qvtest::writeFile(sandbox.path("home/.local/share/quorvane/kept.txt"), "x"));
    EXPECT_EQ(UserFolders::UserDataFolder(), sandbox.path("home/.local/share/quorvane/"));
    EXPECT_EQ(modeOf(sandbox.path("home/.local/share/quorvane")), 0700u);
    EXPECT_TRUE(QFile::exists(sandbox.path("home/.local/share/quorvane/kept.txt")));
    // Refused, not made elsewhere, when someone else can write there.
    ::chmod(QFile::encodeName(sandbox.path("home/.cache/quorvane")).constData(), 0777);
    // A cache folder others can write to (0777) is refused, and the error names its path instead
    // of a new folder being made elsewhere.
    QString error;
    EXPECT_EQ(UserFolders::UserCacheFolder(&error), QString());
    EXPECT_TRUE(error.contains(sandbox.path("home/.cache/quorvane"))) << error.toStdString();
}

TEST(UserFolders, OwnFolderIsOpenedOnlyWhenNobodyElseCanWriteThere)
{
    qvtest::Sandbox sandbox;
    const QString folder = sandbox.path("logs/errors");
    // An empty error text means the case must open; otherwise it must fail with that phrase and
    // the path.
    const struct
    {
        const char *what;
        std::function<bool()> plant;
        const char *error; // empty: opened
    } cases[] = {
        {"missing (made private)", [] { return true; }, ""},
        {"own, others may read",
         [&] { return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0; }, ""},
        {"group may write",
         [&] { return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0770) == 0; },
         "Other users may write"},
        {"everyone may write",
         [&] { return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 01777) == 0; },
         "Other users may write"},
        {"link to an own folder",
         [&] { return QDir().mkpath(sandbox.path("logs/real")) && QFile::link(sandbox.path("logs/real"), folder); },
         "is not a folder"},
        {"file", [&] { return qvtest::writeFile(folder, "x"); }, "is not a folder"},
        {"other owner",
         [&] {
             // Root-only plant; a non-root run skips this case.
             return ::geteuid() == 0 && QDir().mkpath(folder) &&
                    ::chmod(QFile::encodeName(folder).constData(), 0700) == 0 &&
                    ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
         },
         "belongs to another user"},
    };
    for (const auto &c : cases) {
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        if (!c.plant())
            continue;
        QString error;
        // Each opened descriptor is closed right away so that later cases start with nothing held
        // open.
        const int fd = UserFolders::OpenOwnFolder(folder, &error);
        if (fd >= 0)
            ::close(fd);
        // Read permission for others (0755) is accepted; any write by group or others, symlinks
        // even to an own folder, and plain files are refused.
        if (*c.error) {
            EXPECT_LT(fd, 0) << c.what;
            EXPECT_TRUE(error.contains(c.error) && error.contains(folder)) << c.what << ": " << error.toStdString();
        } else {
            EXPECT_GE(fd, 0) << c.what << ": " << error.toStdString();
        }
    }
    QFile::remove(folder);
    QDir(folder).removeRecursively();
    // A missing folder is created, at 0700, and opened.
    const int fd = UserFolders::OpenOwnFolder(folder);
    EXPECT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(UserFolders, MacrosMapToTheUsersFolders)
{
    qvtest::Sandbox sandbox;
    // With ALLUSERSPROFILE and XDG_DATA_HOME cleared, the macros fall back to fixed defaults:
    // /var/lib/quorvane and home/.local/share.
    sandbox.setEnv("ALLUSERSPROFILE", QString());
    sandbox.setEnv("XDG_DATA_HOME", QString());
    const QString home = sandbox.path("home");
    const struct
    {
        const char *macro;
        QString expected;
    } cases[] = {
        {"TEMP", sandbox.path("runtime/quorvane")}, {"temp", sandbox.path("runtime/quorvane")},
        {"ALLUSERSPROFILE", "/var/lib/quorvane"},   {"LOCALAPPDATA", home + "/.local/share"},
        {"APPDATA", sandbox.path("config")},        {"USERPROFILE", home},
        {"QV_SURELY_UNSET_VARIABLE", QString()},
    };
    // Macro names match regardless of case ("temp" equals "TEMP"), TEMP comes back without the
    // trailing slash UserTempFolder has, and an unknown name gives an empty string.
    for (const auto &c : cases)
        EXPECT_EQ(UserFolders::EnvironmentMacroValue(c.macro), c.expected) << c.macro;

    // A USERPROFILE that is actually set in the environment wins over the home-folder default.
    sandbox.setEnv("USERPROFILE", "/profiles/me");
    EXPECT_EQ(UserFolders::EnvironmentMacroValue("USERPROFILE"), "/profiles/me");
}

TEST(UserRights, AdministratorAnswerCanBeReplaced)
{
    // The real answer is captured before any provider is installed, so it can be compared once the
    // provider is removed again; running as root must count as admin.
    const bool real = IsUserAdmin();
    if (::geteuid() == 0) {
        EXPECT_TRUE(real);
    }
    SetIsUserAdminProvider([] { return false; });
    EXPECT_FALSE(IsUserAdmin());
    SetIsUserAdminProvider([] { return true; });
    EXPECT_TRUE(IsUserAdmin());
    // An empty provider brings back the built-in answer.
    SetIsUserAdminProvider({});
    EXPECT_EQ(IsUserAdmin(), real);
}
