/*
 * Runs copies of scripts/install-deps and scripts/run in a temporary tree whose bin folder holds
 * shell fakes for dpkg-query, apt-get, sudo, id and cmake. setState writes the state file that the
 * fake dpkg-query prints. run points the scripts at the fakes through QV_* variables and PATH,
 * then collects the exit code, the output and the calls log that the fakes append to. Each table
 * row sets its own state and options before a single run, so no row depends on an earlier one.
 */
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// What scripts/install-deps and scripts/run decide from the package state: which packages count as
// present, whether and how they install the rest, and whether the client still starts. The
// package database, apt-get, sudo, the user id and cmake are fakes, so no package is installed.
namespace {

// Result of one script run. exitCode stays -1 when the script was killed or did not exit normally.
// calls holds one line per fake invocation, such as "sudo" followed by "apt-get update -qq".
struct ScriptRun
{
    int exitCode = -1;
    QString out;
    QString err;
    QStringList calls; // what the fakes were asked to do, in order
};

class InstallDepsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString scripts = m_dir.filePath("tree/scripts");
        QDir().mkpath(scripts);
        // Each file is copied with its source permissions, so run and install-deps stay executable
        // in the copy.
        for (const char *name : {"run", "install-deps", "packages.txt"}) {
            ASSERT_TRUE(QFile::copy(qvtest::sourcePath(QStringLiteral("scripts/") + name), scripts + '/' + name));
            QFile::setPermissions(scripts + '/' + name,
                                  QFile::permissions(qvtest::sourcePath(QStringLiteral("scripts/") + name)));
        }
        QDir().mkpath(m_dir.filePath("bin"));
        // Every fake takes its behaviour from variables set in run. dpkg-query prints the state
        // file, apt-get logs its arguments and exits with QV_FAKE_APT_STATUS, sudo logs itself and
        // then runs its arguments, and id prints QV_FAKE_UID.
        fake("dpkg-query", "cat \"$QV_FAKE_DIR/state\"\n");
        fake("apt-get", "echo \"apt-get $*\" >>\"$QV_FAKE_DIR/calls\"\nexit \"${QV_FAKE_APT_STATUS:-0}\"\n");
        fake("sudo", "echo sudo >>\"$QV_FAKE_DIR/calls\"\nexec \"$@\"\n");
        fake("id", "echo \"$QV_FAKE_UID\"\n");
        // The build: "cmake --build BUILD" leaves a client that says it started.
        fake("cmake", "echo \"cmake $1\" >>\"$QV_FAKE_DIR/calls\"\n"
                      "[ \"${QV_FAKE_CMAKE_STATUS:-0}\" = 0 ] || exit 1\n"
                      "if [ \"$1\" = --build ]; then\n"
                      "  mkdir -p \"$2/bin\"\n"
                      "  printf '#!/bin/sh\\necho \"client started $*\"\\n' >\"$2/bin/QuorvaneClient\"\n"
                      "  chmod +x \"$2/bin/QuorvaneClient\"\n"
                      "fi\n");
    }

    // Writes a /bin/sh script into bin and gives the owner read, write and execute rights, so the
    // scripts can run it.
    void fake(const QString &name, const QByteArray &body)
    {
        const QString path = m_dir.filePath("bin/" + name);
        ASSERT_TRUE(qvtest::writeFile(path, "#!/bin/sh\n" + body));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The package database: the first choice of every line of packages.txt installed, then these
    // changes (name: "status provides", or an empty text for a package the database does not know).
    void setState(const QMap<QString, QString> &changes)
    {
        QMap<QString, QString> state;
        const QString list = QString::fromUtf8(qvtest::readFile(qvtest::sourcePath("scripts/packages.txt")));
        for (QString line : list.split('\n')) {
            // Keeps the text before any '#' and then the text before the first '|', so a line such
            // as "a | b # note" counts as package "a", its first choice.
            line = line.section('#', 0, 0).section('|', 0, 0).trimmed();
            if (!line.isEmpty())
                state[line] = QStringLiteral("install ok installed");
        }
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            // An empty change deletes the package, which leaves no line for it in the fake
            // dpkg-query output; any other text replaces the package's value.
            if (it.value().isEmpty())
                state.remove(it.key());
            else
                state[it.key()] = it.value();
        }
        QByteArray text;
        // QMap iterates in key order, so the state file is sorted by package name.
        for (auto it = state.begin(); it != state.end(); ++it) {
            // dpkg-query's line: "want flag status name provides".
            const QString status = it.value().section(' ', 0, 2);
            const QString provides = it.value().section(' ', 3);
            text += (status + ' ' + it.key() + ' ' + provides).trimmed().toUtf8() + '\n';
        }
        ASSERT_TRUE(qvtest::writeFile(m_dir.filePath("state"), text));
    }

    struct Options
    {
        // The user id the fake id prints; the root row uses 0.
        int uid = 1000;
        QString sudo; // "fake" for the fake sudo, else the command named (empty: none)
        // Exit status of every fake apt-get call, update and install alike.
        int aptStatus = 0;
        // A nonzero value makes the fake cmake exit 1 before it builds anything.
        int cmakeStatus = 0;
    };

    ScriptRun run(const QString &script, const Options &options)
    {
        // Removing the log keeps the calls of an earlier run out of this result.
        QFile::remove(m_dir.filePath("calls"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString bin = m_dir.filePath("bin/");
        env.insert("QV_FAKE_DIR", m_dir.path());
        env.insert("QV_DPKG_QUERY", bin + "dpkg-query");
        env.insert("QV_APT_GET", bin + "apt-get");
        env.insert("QV_ID", bin + "id");
        // With "fake" the scripts get the logging sudo. Any other text, such as
        // "/nonexistent/sudo" or an empty one, is passed through as it is.
        env.insert("QV_SUDO", options.sudo == "fake" ? bin + "sudo" : options.sudo);
        env.insert("QV_FAKE_UID", QString::number(options.uid));
        env.insert("QV_FAKE_APT_STATUS", QString::number(options.aptStatus));
        env.insert("QV_FAKE_CMAKE_STATUS", QString::number(options.cmakeStatus));
        // bin comes first in PATH, so the fakes, cmake among them, shadow any real command of the
        // same name.
        env.insert("PATH", bin + ':' + env.value("PATH"));
        env.insert("DISPLAY", ":0"); // the client starts directly, not under xvfb-run
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(m_dir.filePath("tree/scripts/" + script), {});
        ScriptRun result;
        // A script still running after 60 seconds is killed and waited for. Its exit is then not
        // normal, so exitCode becomes -1.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        // SkipEmptyParts drops the empty part after the last newline, so each element is one fake
        // call.
        result.calls = QString::fromUtf8(qvtest::readFile(m_dir.filePath("calls"))).split('\n', Qt::SkipEmptyParts);
        return result;
    }

    QTemporaryDir m_dir;
};

// The status of a fully installed package in the fake database; some rows append a provides list
// to it.
const QString kInstalled = QStringLiteral("install ok installed");

TEST_F(InstallDepsTest, DecidesWhatCountsAsPresentAndHowToInstallTheRest)
{
    const struct
    {
        const char *what;
        QMap<QString, QString> changes;
        Options options;
        int exitCode;
        QStringList calls;
        QString errNames; // a text standard error must hold; empty: nothing on it
    } table[] = {
        {"everything installed", {}, {}, 0, {}, {}},
        {"Writer with its desktop instead of the headless one, no sudo",
         {{"libreoffice-writer-nogui", {}}, {"libreoffice-writer", kInstalled}},
         {1000, {}},
         0,
         {},
         {}},
        {"a package provided by another one",
         {{"python3-aiosmtpd", {}}, {"python3-aiosmtpd-backport", kInstalled + " python3-aiosmtpd (= 1.4), other"}},
         {},
         0,
         {},
         {}},
        {"a held package is installed", {{"lintian", "hold ok installed"}}, {}, 0, {}, {}},
        {"only the configuration of a removed package is left, no sudo at all",
         {{"lintian", "deinstall ok config-files"}},
         {1000, "/nonexistent/sudo"},
         3,
         {},
         "apt-get install lintian"},
        {"missing, ordinary user without sudo",
         {{"lintian", {}}, {"libreoffice-writer-nogui", {}}},
         {1000, {}},
         3,
         {},
         "apt-get install lintian libreoffice-writer-nogui"},
        {"missing, ordinary user with sudo",
         {{"lintian", {}}},
         {1000, "fake"},
         0,
         {"sudo", "apt-get update -qq", "sudo", "apt-get install -y -qq --no-install-recommends lintian"},
         {}},
        {"missing, root",
         {{"lintian", {}}},
         {0, {}},
         0,
         {"apt-get update -qq", "apt-get install -y -qq --no-install-recommends lintian"},
         {}},
        {"missing, the installation fails",
         {{"lintian", {}}},
         {1000, "fake", 100},
         3,
         {"sudo", "apt-get update -qq"},
         "apt-get install lintian"},
    };
    // Each row rewrites the state and runs install-deps once. In "missing, the installation fails"
    // the fake apt-get already exits 100 on update. The calls therefore stop at "apt-get update
    // -qq" with no install line, and the script exits 3.
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        setState(row.changes);
        const ScriptRun result = run("install-deps", row.options);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err.toStdString();
        EXPECT_EQ(result.calls, row.calls);
        // An empty errNames demands a silent standard error; otherwise the text, such as "apt-get
        // install lintian", must appear in it.
        if (row.errNames.isEmpty())
            EXPECT_EQ(result.err, QString());
        else
            EXPECT_TRUE(result.err.contains(row.errNames)) << result.err.toStdString();
        // Rules out any shell "not found" complaint, which a command that cannot be located would
        // print.
        EXPECT_FALSE(result.err.contains("not found")) << result.err.toStdString();
    }
}

// The case met first: scripts/run a second time as an ordinary user on a machine without sudo.
TEST_F(InstallDepsTest, RunStartsTheClientWhenPackagesCannotBeInstalled)
{
    const struct
    {
        const char *what;
        QMap<QString, QString> changes;
        int cmakeStatus;
        int exitCode;
        bool started;
        QString err;
    } table[] = {
        {"an equivalent installed",
         {{"libreoffice-writer-nogui", {}}, {"libreoffice-writer", kInstalled}},
         0,
         0,
         true,
         {}},
        {"a package missing", {{"lintian", {}}}, 0, 0, true, "apt-get install lintian"},
        {"a package missing that the build needs",
         {{"qt6-base-dev", {}}},
         1,
         1,
         false,
         "cannot be built without the missing packages"},
    };
    // Runs scripts/run with default options, so no sudo is set and the user is 1000. A missing
    // package still lets the client start unless the fake build fails.
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        setState(row.changes);
        Options options;
        // With cmakeStatus 1 the fake cmake exits before creating bin/QuorvaneClient, so "client
        // started" never appears and run exits 1.
        options.cmakeStatus = row.cmakeStatus;
        const ScriptRun result = run("run", options);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err.toStdString();
        // The fake client prints "client started" followed by its arguments, so this shows whether
        // scripts/run reached it.
        EXPECT_EQ(result.out.contains("client started"), row.started) << result.out.toStdString();
        EXPECT_TRUE(result.err.contains(row.err)) << result.err.toStdString();
        // QV_SUDO is empty here, so no row may record a sudo call.
        EXPECT_FALSE(result.calls.contains("sudo"));
    }
}

} // namespace
