/*
 * Checks the built Debian package without installing it. The suite builds the .deb once and
 * extracts it with dpkg-deb -x into a shared temporary root; if either step fails, every case
 * fails in SetUp with the stored error. The cases check where files land and their permission
 * bits, validate the desktop entry, AppStream metadata and control fields, and run lintian. The
 * last case starts the extracted client under Xvfb and talks to it through the extracted send
 * tool. It then compares file listings taken before and after, to prove the extracted tree is
 * unchanged and that new sandbox files sit only in user folders.
 */
#include "client/ipc/ClientSocketPaths.h"
#include "client/ipc/PipeMessage.h"
#include "commons_clients/settings/Settings.h"
#include "platform/ipc/LocalFrameClient.h"
#include "platform/system/ProcessRunner.h"
#include "tests/common/DebPackage.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The package is built once and unpacked into a temporary root that the cases share.
class UnpackedPackageTest : public ::testing::Test
{
protected:
    // gtest calls this once before any case of the suite, so the static members are filled before
    // the first SetUp runs.
    static void SetUpTestSuite()
    {
        work = std::make_unique<QTemporaryDir>();
        deb = qvtest::buildDebPackage(buildError);
        // buildError has already been filled by buildDebPackage, and SetUp reports it.
        if (deb.isEmpty())
            return;
        const TProcessResult unpack = TProcessRunner::Run(
            QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, work->filePath(QStringLiteral("root"))}, 60000);
        if (!unpack.ok())
            buildError = QString::fromLocal8Bit(unpack.standardError);
    }
    // Dropping the QTemporaryDir deletes the extracted tree along with it.
    static void TearDownTestSuite() { work.reset(); }

    // Asserting rather than skipping makes a broken build fail every case.
    void SetUp() override { ASSERT_TRUE(buildError.isEmpty()) << buildError.toStdString(); }

    static QString root() { return work->filePath(QStringLiteral("root")); }
    // Joins with a plain slash and does no cleaning; callers that compare against paths the client
    // logs clean the result with QDir::cleanPath.
    static QString file(const QString &relative) { return root() + u'/' + relative; }

    // Static so that all cases share one build and one extraction.
    static std::unique_ptr<QTemporaryDir> work;
    static QString deb;
    static QString buildError;
};

std::unique_ptr<QTemporaryDir> UnpackedPackageTest::work;
QString UnpackedPackageTest::deb;
QString UnpackedPackageTest::buildError;

// Every file below `folder` with its size and time of change.
QMap<QString, QString> listing(const QString &folder)
{
    QMap<QString, QString> files;
    // Hidden and System entries are included so dotfiles and special files are counted.
    // Directories are listed too, each with its own size and time.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The value is "<bytes> <ms since epoch>", so a file of 12 bytes changed at 5000 ms gives
        // "12 5000". Two equal listings mean no entry was added, removed, resized or touched.
        files.insert(info.filePath(),
                     QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return files;
}

TEST_F(UnpackedPackageTest, FilesLandWhereTheDesktopAndCupsLookForThem)
{
    struct Case
    {
        const char *path;
        QFileDevice::Permissions mode;
    };
    // Owner rwx plus read and execute for group and others, the usual 0755. The data mask below is
    // 0644.
    const auto exec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const auto data =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const Case cases[] = {
        {"usr/bin/QuorvaneClient", exec},
        {"usr/bin/quorvane-send", exec},
        {"usr/bin/quorvane-writer-addin", exec},
        // Owner only: CUPS starts such a backend as root, and it switches to the job's user.
        {"usr/lib/cups/backend/quorvaneclientprinter",
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner},
        {"usr/share/quorvane/Languages/English.lgx", data},
        {"usr/share/quorvane/Languages/Deutsch.lgx", data},
        {"usr/share/quorvane/Images/splash_background.png", data},
        {"usr/share/quorvane/templates/FaxTemplates.xml", data},
        // The Writer extension: for unopkg, and unpacked where Writer finds its bundled extensions.
        {"usr/share/quorvane/quorvane-writer.oxt", data},
        {"usr/lib/libreoffice/share/extensions/quorvane-writer/Addons.xcu", data},
        {"usr/lib/libreoffice/share/extensions/quorvane-writer/pythonpath/quorvane_writer_bridge.py", data},
        {"usr/share/applications/quorvane-client.desktop", data},
        {"usr/share/metainfo/com.dravik.QuorvaneClient.metainfo.xml", data},
        {"usr/share/icons/hicolor/16x16/apps/quorvane-client.png", data},
        {"usr/share/icons/hicolor/48x48/apps/quorvane-client.png", data},
        {"usr/share/icons/hicolor/256x256/apps/quorvane-client.png", data},
        {"usr/share/doc/quorvane-client/copyright", data},
        {"usr/share/doc/quorvane-client/changelog.Debian.gz", data},
    };
    for (const Case &c : cases) {
        const QFileInfo info(file(QString::fromLatin1(c.path)));
        // A missing file stops the loop at once, since its permissions could not be read.
        ASSERT_TRUE(info.isFile()) << c.path;
        // Only owner, group and other bits are compared. Qt also reports the ReadUser and similar
        // flags, which depend on the user running the test.
        const auto relevant = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_EQ(info.permissions() & relevant, c.mode) << c.path;
    }
}

TEST_F(UnpackedPackageTest, DesktopEntryMetadataAndControlFieldsAreValid)
{
    const TProcessResult desktop =
        TProcessRunner::Run(QStringLiteral("desktop-file-validate"),
                            {file(QStringLiteral("usr/share/applications/quorvane-client.desktop"))}, 30000);
    // desktop-file-validate exits non-zero on errors in the entry.
    EXPECT_TRUE(desktop.ok()) << desktop.standardOutput.constData() << desktop.standardError.constData();
    // --no-net keeps appstreamcli from making network checks, so validation works offline.
    const TProcessResult appstream =
        TProcessRunner::Run(QStringLiteral("appstreamcli"),
                            {QStringLiteral("validate"), QStringLiteral("--no-net"),
                             file(QStringLiteral("usr/share/metainfo/com.dravik.QuorvaneClient.metainfo.xml"))},
                            60000);
    EXPECT_TRUE(appstream.ok()) << appstream.standardOutput.constData() << appstream.standardError.constData();

    const TProcessResult depends =
        TProcessRunner::Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}, 30000);
    ASSERT_TRUE(depends.ok());
    // The libraries found by shlibdeps and the programs the client runs.
    for (const char *wanted :
         {"libqt6core6", "libqt6widgets6", "libtiff", "ghostscript", "poppler-utils", "libtiff-tools"})
        EXPECT_TRUE(depends.standardOutput.contains(wanted)) << wanted << ": " << depends.standardOutput.constData();
    const TProcessResult recommends = TProcessRunner::Run(
        QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Recommends")}, 30000);
    EXPECT_TRUE(recommends.standardOutput.contains("libreoffice-writer-nogui"));
}

TEST_F(UnpackedPackageTest, LintianFindsNoErrors)
{
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        GTEST_SKIP() << "lintian is not installed";
    const TProcessResult lintian =
        TProcessRunner::Run(QStringLiteral("lintian"), {QStringLiteral("--no-tag-display-limit"), deb}, 300000);
    // Only started is asserted here, so each E: line can be reported on its own before the overall
    // exit status is checked.
    ASSERT_TRUE(lintian.started);
    for (const QByteArray &line : lintian.standardOutput.split('\n'))
        EXPECT_FALSE(line.startsWith("E:")) << line.constData();
    EXPECT_TRUE(lintian.ok()) << lintian.standardOutput.constData() << lintian.standardError.constData();
}

// The unpacked client under a virtual X server: it answers on its pipe, takes its texts and
// pictures from the package's data folder and leaves the package's files as they were.
TEST_F(UnpackedPackageTest, UnpackedClientRunsFromItsDataFolderAndWritesOnlyUserFolders)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    qvtest::Sandbox sandbox;
    // Both are turned on before the client starts: the end loop below has to outlast the splash,
    // and the autostart entry it writes is read later.
    SetSplash(true);
    SetAutostart(true);
    // The shared templates folder as the package's install step leaves it.
    const QString shared = sandbox.path(QStringLiteral("allusers"));
    // Only the folder is created, left empty.
    QDir().mkpath(shared + QStringLiteral("/templates"));

    QProcess display;
    display.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -displayfd 1 makes Xvfb pick a free display and print its number on standard output, so
    // parallel runs do not collide. -nolisten tcp keeps it local.
    display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1024x768x24")});
    ASSERT_TRUE(display.waitForReadyRead(30000));
    // The first line Xvfb prints is the display number, used below as ":<number>".
    const QString number = QString::fromLatin1(display.readLine().trimmed());
    ASSERT_FALSE(number.isEmpty());

    // Both listings are taken before the client starts, as the baseline for the comparisons at the
    // end.
    const QMap<QString, QString> before = listing(root());
    const QMap<QString, QString> sandboxBefore = listing(sandbox.root());
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), u':' + number);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Turns on the debug messages that the log checks below look for.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qv.commons.debug=true"));
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(sandbox.path(QStringLiteral("home")));
    client.start(file(QStringLiteral("usr/bin/QuorvaneClient")), {});
    bool listening = false;
    // Up to 600 tries, each a 100 ms connect plus a 50 ms pause. The loop stops early once the
    // pipe answers or the client has exited.
    for (int i = 0; i < 600 && !listening && client.state() != QProcess::NotRunning; ++i) {
        TLocalFrameClient probe;
        listening = probe.Connect(ClientPipeSocketPath(), 100);
        if (!listening)
            QThread::msleep(50);
    }
    ASSERT_TRUE(listening) << client.readAllStandardError().constData();

    const QString send = file(QStringLiteral("usr/bin/quorvane-send"));
    const TProcessResult status =
        TProcessRunner::Run(send, {QStringLiteral("pipe"), QStringLiteral("CheckStatus")}, 30000);
    TPipeDocument answer;
    ASSERT_TRUE(answer.Parse(status.standardOutput.trimmed())) << status.standardOutput.constData();
    EXPECT_EQ(answer.Command(), QStringLiteral("StatusAnswer"));
    // The splash ignores the end word while it is shown; it goes after about five seconds.
    for (int i = 0; i < 60 && client.state() != QProcess::NotRunning; ++i) {
        // Each try sends the end word with a 2 s timeout and then waits 1 s for the exit, up to 60
        // tries in all.
        TProcessRunner::Run(send,
                            {QStringLiteral("--timeout"), QStringLiteral("2000"), QStringLiteral("pipe"),
                             QStringLiteral("QuorvaneTerminate")},
                            10000);
        client.waitForFinished(1000);
    }
    // Kill is the fallback if the client never ended on its own.
    if (client.state() != QProcess::NotRunning) {
        client.kill();
        client.waitForFinished();
    }
    display.terminate();
    display.waitForFinished(5000);
    EXPECT_EQ(client.exitCode(), 0);

    const QString log = QString::fromLocal8Bit(client.readAllStandardError());
    // Cleaned so the path compares equal to the one the client writes in its log.
    const QString data = QDir::cleanPath(file(QStringLiteral("usr/share/quorvane")));
    EXPECT_TRUE(log.contains(QStringLiteral("Language texts loaded from ") + data + QStringLiteral("/Languages/")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Picture loaded from ") + data + QStringLiteral("/Images/")))
        << log.toStdString();
    // Any missing text or picture file would show up in the log as "not found".
    EXPECT_FALSE(log.contains(QStringLiteral("not found"))) << log.toStdString();
    // The templates folder follows from where the program runs and is not stored: another build
    // of the program started later finds its own.
    EXPECT_EQ(GetSharedFolder(), QString());
    // The add-ins start the client from the folder it stores.
    EXPECT_EQ(GetQuorvaneClientPath(), QDir::cleanPath(file(QStringLiteral("usr/bin"))) + u'/');
    const QByteArray autostart =
        qvtest::readFile(sandbox.path(QStringLiteral("config/autostart/QuorvaneClient.desktop")));
    EXPECT_TRUE(autostart.contains("Exec=\"" +
                                   QDir::cleanPath(file(QStringLiteral("usr/bin/QuorvaneClient"))).toUtf8() + "\"\n"))
        << autostart.constData();

    // The extracted tree must be unchanged by the run.
    EXPECT_EQ(listing(root()), before);
    // New files only in the user's own folders.
    const QStringList userFolders = {QStringLiteral("home/"),   QStringLiteral("config/"),  QStringLiteral("data/"),
                                     QStringLiteral("cache/"),  QStringLiteral("runtime/"), QStringLiteral("tmp/"),
                                     QStringLiteral("capture/")};
    const QMap<QString, QString> sandboxAfter = listing(sandbox.root());
    // Only entries new since the baseline are checked, and directories are skipped. A new file
    // such as config/autostart/QuorvaneClient.desktop passes because its relative path starts with
    // config/. Existing files that changed are not looked at here.
    for (auto it = sandboxAfter.cbegin(); it != sandboxAfter.cend(); ++it) {
        if (sandboxBefore.contains(it.key()) || QFileInfo(it.key()).isDir())
            continue;
        const QString relative = QDir(sandbox.root()).relativeFilePath(it.key());
        bool inside = false;
        for (const QString &folder : userFolders)
            inside = inside || relative.startsWith(folder);
        EXPECT_TRUE(inside) << relative.toStdString();
    }
}

} // namespace
