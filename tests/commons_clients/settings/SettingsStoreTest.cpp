/*
 * Exercises the settings store only through its public getters, setters and batch types, against
 * the fixture's sandboxed user, machine and shared-INI files. Tests check what a read answers and
 * also what it leaves behind in the user key or the files. Some tests count durable writes to
 * check how TSettingsWriteBatch groups write-backs. Others make the files unreadable, oversized or
 * not regular files to check that reads still answer. Unwritable-mode cases run in a forked child
 * that drops root, because root would ignore the file modes.
 */
#include "tests/commons_clients/settings/SettingsFixture.h"

#include "platform/settings/AtomicFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <functional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One row of the read-rule table for ServerPort: what is planted, what the getter answers and what
// the user key holds afterwards.
struct ReadRuleCase
{
    const char *what;
    const char *machine; // nullptr: no machine value
    const char *user;    // nullptr: no user value
    int expected;
    // Each row expects a user value afterwards, because every read stores what it answered unless
    // a user value was already there.
    const char *userAfter;
};

} // namespace

TEST_F(SettingsTest, ReadRuleTakesUserThenMachineThenDefaultAndWritesBack)
{
    // Example: machine "abc" cannot be parsed, so the default 13000 answers and is written back.
    // User "abc" is passed over for the machine's 4000 but is left in place, not overwritten.
    const ReadRuleCase cases[] = {
        {"nothing stored", nullptr, nullptr, 13000, "13000"},
        {"machine value only", "4000", nullptr, 4000, "4000"},
        {"user value wins", "4000", "5000", 5000, "5000"},
        {"user value only", nullptr, "5000", 5000, "5000"},
        {"machine value of the wrong type", "abc", nullptr, 13000, "13000"},
        {"user value of the wrong type is kept", "4000", "abc", 4000, "abc"},
    };
    for (const ReadRuleCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed so a row does not inherit the previous row's write-back.
        QFile::remove(sandbox.userRegistryFile());
        QFile::remove(sandbox.machineRegistryFile());
        if (c.machine)
            setMachineValues(QByteArray("ServerPort=") + c.machine + "\n");
        if (c.user)
            setUserValue("ServerPort", c.user);
        EXPECT_EQ(GetServerPort(), c.expected);
        EXPECT_EQ(userValue("ServerPort").value_or("<none>"), c.userAfter);
    }
    // Once copied, later changes of the machine value no longer reach this user.
    setMachineValues("Language=German\n");
    EXPECT_EQ(GetLanguage(), "German");
    setMachineValues("Language=French\n");
    EXPECT_EQ(GetLanguage(), "German");
}

TEST_F(SettingsTest, BooleansReadTrueForAnyNonZeroNumber)
{
    // "7" is non-zero and so reads as true; the setter then stores the canonical "1".
    setUserValue("Splash", "7");
    EXPECT_TRUE(GetSplash());
    setUserValue("Splash", "0");
    EXPECT_FALSE(GetSplash());
    SetSplash(true);
    EXPECT_EQ(userValue("Splash").value_or(""), "1");
}

TEST_F(SettingsTest, MachineOnlyKeyNeverReadsOrCreatesUserValue)
{
    // A machine-only key answers its default 0 without writing anything back for the user.
    EXPECT_EQ(GetSetupPrinterType(), 0);
    EXPECT_FALSE(userValue("SetupPrinterType").has_value());
    // A user value planted under the same name is ignored by the read.
    setUserValue("SetupPrinterType", "9");
    EXPECT_EQ(GetSetupPrinterType(), 0);
    setMachineValues("SetupPrinterType=3\n");
    EXPECT_EQ(GetSetupPrinterType(), 3);
    // The read of the machine value leaves the planted user value untouched.
    EXPECT_EQ(userValue("SetupPrinterType").value_or(""), "9");
}

TEST_F(SettingsTest, FailingUserKeyRaisesTheOperationsText)
{
    QDir().mkpath(sandbox.userRegistryFile()); // a folder where the file belongs: cannot be opened
    const struct
    {
        std::function<void()> call;
        const char *text;
    } cases[] = {
        {[] { GetLanguage(); }, "ClientRegValueString: Init failed"},
        {[] { GetAutostart(); }, "ClientRegValueBool: Init failed"},
        {[] { GetCacheInterval(); }, "ClientRegValueInteger: Init failed"},
        {[] { SetLanguage("German"); }, "ClientRegWriteString: Init failed"},
        {[] { SetAutostart(false); }, "ClientRegWriteBool: Init failed"},
        {[] { SetCacheInterval(3); }, "ClientRegWriteInteger: Init failed"},
    };
    // Every call must throw; ADD_FAILURE is reached only when it returns normally.
    for (const auto &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ERegistryException &e) {
            // The message names the typed operation that failed, so reads and writes of each type
            // are told apart.
            EXPECT_EQ(e.Message(), c.text);
        }
    }
}

TEST_F(SettingsTest, ValueThatCannotBeStoredIsRefusedAndLosesNothing)
{
    SetExchangeUrl("https://mail.example.org/EWS/Exchange.asmx");
    const QByteArray before = qvtest::readFile(sandbox.userRegistryFile());
    // The value holds a line break followed by a section header line; the store refuses it instead
    // of writing it.
    EXPECT_THROW(SetExchangeUrl("https://x\n[SOFTWARE\\Dravik\\FaxClient]\nIsIP=1"), ERegistryException);
    // The file is byte-identical, so the refusal happens before anything is written.
    EXPECT_EQ(qvtest::readFile(sandbox.userRegistryFile()), before);
    EXPECT_EQ(GetExchangeUrl(), "https://mail.example.org/EWS/Exchange.asmx");
}

TEST_F(SettingsTest, GarbageUserFileGivesDefaultsAndKeepsItsContent)
{
    static const char raw[] = "\x01\x02garbage\n[SOFTWARE\\Dravik\\FaxClient]\nCacheInterval=x\nOwn=kept\n";
    // sizeof minus one leaves out the terminating NUL of the literal.
    ASSERT_TRUE(qvtest::writeFile(sandbox.userRegistryFile(), QByteArray(raw, sizeof(raw) - 1)));
    // "x" cannot be parsed, so the default 7 answers; as in the read-rule table, the bad user text
    // is kept.
    EXPECT_EQ(GetCacheInterval(), 7);
    EXPECT_EQ(GetAttachView(), 4);
    const QByteArray after = qvtest::readFile(sandbox.userRegistryFile());
    // The original bytes stay as a prefix; the AttachView default is added without rewriting them.
    EXPECT_TRUE(after.startsWith(QByteArray(raw, sizeof(raw) - 1)));
    EXPECT_TRUE(after.contains("AttachView=4"));
}

TEST_F(SettingsTest, SharedIniServesIniCapableKeysWhileInUse)
{
    setAdmin(true);
    setSharedIni("[Main]\r\nIsUseIni=1\r\nServerPort=4000\r\n");
    setUserValue("ServerPort", "5000");
    setUserValue("Faxserver", "user@example.org");
    setUserValue("Language", "German");
    EXPECT_TRUE(GetIsUseIni());
    // With IsUseIni on, the shared 4000 wins over the user's 5000.
    EXPECT_EQ(GetServerPort(), 4000);
    EXPECT_EQ(GetFaxserver(), ""); // missing entry: the default, not the user's value
    // Language is not served from the INI, so the user value answers even while the INI is in use.
    EXPECT_EQ(GetLanguage(), "German");

    // An administrator writes the shared file and the own key.
    SetServerPort(4100);
    // The CRLF line endings are kept and only the ServerPort line changes.
    EXPECT_EQ(qvtest::readFile(sharedIniPath()), QByteArray("[Main]\r\nIsUseIni=1\r\nServerPort=4100\r\n"));
    EXPECT_EQ(userValue("ServerPort").value_or(""), "4100");

    // Switched off, the registry rule applies again.
    ASSERT_TRUE(SetIsUseIni(false));
    // 4100 now comes from the user key that the administrator's write also updated.
    EXPECT_EQ(GetServerPort(), 4100);
    EXPECT_EQ(GetFaxserver(), "user@example.org");
}

TEST_F(SettingsTest, NonAdministratorWritesOnlyItsPrivateCopyAndOwnKey)
{
    setAdmin(false);
    const QByteArray shared = "[Main]\nIsUseIni=1\nServerPort=4000\nFaxprinter=Fax\n";
    setSharedIni(shared);
    EXPECT_EQ(GetServerPort(), 4000);
    // For a non-administrator, the write goes only to the user key; the shared file keeps its
    // bytes and reads still answer 4000 from the INI.
    SetServerPort(4100);
    EXPECT_EQ(qvtest::readFile(sharedIniPath()), shared);
    EXPECT_EQ(userValue("ServerPort").value_or(""), "4100");
    EXPECT_EQ(GetServerPort(), 4000);
    EXPECT_TRUE(QFileInfo::exists(sandbox.path("runtime/quorvane/QuorvaneClientSettings.ini")));

    // The copy without its shared file means the INI is not in use.
    QFile::remove(sharedIniPath());
    EXPECT_FALSE(GetIsUseIni());
    EXPECT_EQ(GetServerPort(), 4100);
    // SetIsUseIni reports the refusal as false, not by throwing.
    EXPECT_FALSE(SetIsUseIni(true));
}

TEST_F(SettingsTest, ReadingNeverChangesTheSharedFile)
{
    setAdmin(true);
    setSharedIni("[Main]\nIsUseIni=1\nPrinterType=1\n");
    const QDateTime modified = QFileInfo(sharedIniPath()).lastModified();
    const QByteArray before = qvtest::readFile(sharedIniPath());
    EXPECT_EQ(GetPrinterType(), 1);
    EXPECT_TRUE(IsSettingsIniWritable());
    EXPECT_TRUE(TestIniWritable(sharedIniPath()));
    EXPECT_EQ(qvtest::readFile(sharedIniPath()), before);
    EXPECT_EQ(QFileInfo(sharedIniPath()).lastModified(), modified);
    // Hidden files are listed too, so a probe or temporary file left next to the shared file would
    // fail this.
    EXPECT_EQ(QDir(QFileInfo(sharedIniPath()).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"QuorvaneClientSettings.ini"});
}

TEST_F(SettingsTest, LockedPrinterSettingsChangeTheTempFolderRules)
{
    setAdmin(true);
    setSharedIni("[Main]\nIsUseIni=1\nIsUseSystemTemp=1\nTempFolder=/shared/tmp\n");
    setUserValue("TempFolder", "/user/tmp");
    EXPECT_TRUE(GetIsUseSystemTemp());
    EXPECT_EQ(GetTempFolder(), "/shared/tmp");

    // With this user flag set, IsUseSystemTemp reads false despite the shared and user 1, and
    // TempFolder comes from the user key.
    setUserValue("NoRightsToChangePrintersSettings", "1");
    setUserValue("IsUseSystemTemp", "1");
    EXPECT_FALSE(GetIsUseSystemTemp());
    EXPECT_EQ(GetTempFolder(), "/user/tmp");
    SetTempFolder("/user/other");
    EXPECT_EQ(userValue("TempFolder").value_or(""), "/user/other");
    // The write reached only the user key; the shared file keeps its folder.
    EXPECT_TRUE(qvtest::readFile(sharedIniPath()).contains("TempFolder=/shared/tmp"));
}

TEST_F(SettingsTest, FolderValuesExpandOneMacroAndKeepTheStoredText)
{
    // This is the value %TEMP% expands to in the sandbox, trailing slash included.
    const QString temp = sandbox.path("runtime/quorvane/");
    const struct
    {
        const char *stored;
        // A macro expands only when it is the whole value after trimming and its name is
        // non-empty. Matching ignores case; an unset variable gives an empty string, and anything
        // else is returned as stored.
        QString read;
    } cases[] = {
        {"%TEMP%", temp},
        {" %temp% ", temp},
        {"%QV_SURELY_UNSET_VARIABLE%", QString()},
        {"%TEMP%/sub", "%TEMP%/sub"},
        {"/srv/scan", "/srv/scan"},
        {"%%", "%%"},
    };
    for (const auto &c : cases) {
        SetScanDir(c.stored);
        EXPECT_EQ(GetScanDir(), c.read) << c.stored;
        // The user key holds the text as given, never its expansion.
        EXPECT_EQ(userValue("ScanDir").value_or(""), QString(c.stored).trimmed().isEmpty() ? "" : c.stored);
    }
    sandbox.setEnv("QV_SCAN", "/data/scan/");
    SetErrorDir("%QV_SCAN%");
    // The variable's value is returned as is, keeping its trailing slash.
    EXPECT_EQ(GetErrorDir(), "/data/scan/");

    EXPECT_TRUE(IsEnvironmentMacro("%A%"));
    EXPECT_FALSE(IsEnvironmentMacro("%%"));
    EXPECT_FALSE(IsEnvironmentMacro("%TEMP"));
    EXPECT_EQ(ExpandEnvironmentMacro(""), "");
    EXPECT_EQ(ExpandPathMacro("%QV_SURELY_UNSET_VARIABLE%"), ""); // never a lone "/"
}

TEST_F(SettingsTest, ProfileListEndsAtFirstEmptyName)
{
    const QStringList names{"Office", "Home"};
    for (int i = 0; i < names.size(); ++i) {
        SetProfileSenderProfil(i + 1, names[i]);
        SetProfileSenderFax(i + 1, QString("+49 %1").arg(i));
    }
    SetProfileSenderProfil(names.size() + 1, QString()); // the writer's closing empty record
    QStringList read;
    // Reading stops at the first record whose name is empty.
    for (int i = 1; !GetProfileSenderProfil(i).isEmpty(); ++i)
        read << GetProfileSenderProfil(i);
    EXPECT_EQ(read, names);
    EXPECT_EQ(GetProfileSenderFax(2), "+49 1");
    // Unset profile IDs and templates answer "0" and an unset mobile answers "".
    EXPECT_EQ(GetProfileSenderProfileID(1), "0");
    EXPECT_EQ(GetProfileDefaultTemplate(1), "0");
    EXPECT_EQ(GetProfileEnclosuTemplate(2), "0");
    EXPECT_EQ(GetProfileSenderMobile(1), "");
    EXPECT_EQ(userValue("SenderProfil2", ssProfile).value_or(""), "Home");
    // Profile values live in the profile section under the value name followed by the record
    // number.
    EXPECT_EQ(userValue("senderfax1", ssProfile).value_or(""), "+49 0");
    EXPECT_FALSE(userValue("SenderProfil1").has_value()); // not in section Main
}

TEST_F(SettingsTest, AddressBookSelectionPerMailbox)
{
    QString list;
    // With no stored list, the call returns false, fills the out parameter with ";_;" and stores
    // that for the mailbox.
    EXPECT_FALSE(GetListOfSelectedAddressBooksValue("owner@example.org", list));
    EXPECT_EQ(list, ";_;");
    EXPECT_EQ(userValue("owner@example.org", ssListOfSelectedAddressBooks).value_or(""), ";_;");

    SetListOfSelectedAddressBooksValue("owner@example.org", "Contacts;Frequent Contacts;");
    // The mailbox name is matched without regard to case.
    EXPECT_TRUE(GetListOfSelectedAddressBooksValue("OWNER@example.org", list));
    EXPECT_EQ(list, "Contacts;Frequent Contacts;");
    EXPECT_FALSE(GetListOfSelectedAddressBooksValue("other@example.org", list));
}

// A first start reads many values that are not stored yet: they are stored together, in one write,
// and a value set meanwhile is not overwritten by its default.
TEST_F(SettingsTest, WriteBacksOfOneStartAreStoredInOneWrite)
{
    // The durable-write counter is compared before and after, so only the change in it matters.
    const qint64 before = AtomicFile::durableWriteCount();
    {
        TSettingsWriteBatch batch;
        EXPECT_EQ(GetLanguage(), "English");
        EXPECT_EQ(GetCacheInterval(), 7);
        EXPECT_TRUE(GetAutostart());
        EXPECT_EQ(GetDefaultProfil(), "0");
        EXPECT_EQ(GetLanguage(), "English");
        // Several defaults were written back, yet none was flushed inside the batch.
        EXPECT_EQ(AtomicFile::durableWriteCount(), before);
        EXPECT_TRUE(batch.Commit());
    }
    // Commit stores all collected write-backs in exactly one durable write.
    EXPECT_EQ(AtomicFile::durableWriteCount(), before + 1);
    EXPECT_EQ(userValue("Language").value_or(""), "English");
    EXPECT_EQ(userValue("CacheInterval").value_or(""), "7");
    EXPECT_EQ(userValue("Autostart").value_or(""), "1");
    EXPECT_EQ(userValue("DefaultProfil", ssProfile).value_or(""), "0");

    {
        TSettingsWriteBatch batch;
        EXPECT_EQ(GetAttachView(), 4);
        // The batch ends without Commit; the set 2 is still stored and the collected default 4
        // does not overwrite it.
        SetAttachView(2);
    }
    EXPECT_EQ(userValue("AttachView").value_or(""), "2");
    EXPECT_EQ(GetAttachView(), 2);

    // Values written during a start join the collected ones; reads see them at once.
    {
        TSettingsWriteBatch batch;
        const qint64 flushes = AtomicFile::durableWriteCount();
        EXPECT_TRUE(GetSplash());
        SetQuorvaneClientPath("/opt/moved/");
        SetSplash(false);
        SetQuorvaneClientPath("/opt/moved-again/");
        EXPECT_EQ(GetQuorvaneClientPath(), "/opt/moved-again/");
        EXPECT_FALSE(GetSplash());
        EXPECT_EQ(AtomicFile::durableWriteCount(), flushes);
        // A value that cannot be stored is refused inside a batch as outside it.
        EXPECT_THROW(SetExchangeUrl("two\nlines"), ERegistryException); // refused at once as ever
        EXPECT_TRUE(batch.Commit());
        EXPECT_EQ(AtomicFile::durableWriteCount(), flushes + 1);
    }
    EXPECT_EQ(userValue("QuorvaneClientPath").value_or(""), "/opt/moved-again/");
    EXPECT_EQ(userValue("Splash").value_or(""), "0");

    // Reading stored values and writing them unchanged flushes nothing.
    const QString clientPath = GetQuorvaneClientPath();
    const qint64 settled = AtomicFile::durableWriteCount();
    GetLanguage();
    GetCacheInterval();
    SetLanguage("English");
    SetAutostart(true);
    SetQuorvaneClientPath(clientPath);
    // Values already stored, written again unchanged, cause no flush.
    EXPECT_EQ(AtomicFile::durableWriteCount(), settled);
    EXPECT_FALSE(SettingsNotWritable());
}

namespace {

// Runs `body` in a child process for which the user's settings are not writable by their modes:
// as an ordinary user when the suite runs as root (root writes anything). The body returns what
// went wrong, or nothing.
void runWithoutRoot(const QString &sandboxRoot, const std::function<QString()> &body)
{
    // The pipe carries the child's failure text back to the parent.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The body runs in a forked child so that dropping root cannot affect the test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        // Only root changes identity; any other user already feels the file modes.
        if (::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            // The cases set owner-only modes, so the whole sandbox is given to the id the child
            // becomes.
            QDirIterator it(sandboxRoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            (void)!::lchown(QFile::encodeName(sandboxRoot).constData(), kNobody, kNobody);
            while (it.hasNext())
                (void)!::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody);
            // Groups and gid are dropped before uid, because once uid is dropped they can no
            // longer be changed; exit code 2 then fails the parent's status check.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(2);
        }
        // An empty result writes zero bytes, which the parent reads as success.
        const QByteArray failure = body().toUtf8();
        (void)!::write(report[1], failure.constData(), size_t(failure.size()));
        ::_exit(0);
    }
    ::close(report[1]);
    QByteArray failure;
    char buffer[512];
    // The parent closed its write end first, so the read reaches end-of-file once the child exits.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        failure.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that exits non-zero or dies by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

} // namespace

// Settings that cannot be written do not stop the program: reads answer (stored values, else the
// defaults), unchanged values are not written again, and the program can tell the user.
TEST_F(SettingsTest, UnwritableSettingsStillAnswerReads)
{
    const QString file = sandbox.userRegistryFile();
    const QString folder = QFileInfo(file).absolutePath();
    const struct
    {
        const char *what;
        std::function<void()> prepare;
        const char *language; // what a read answers
    } cases[] = {
        {"file mode 0400", [&] { QFile::setPermissions(file, QFileDevice::ReadOwner); }, "German"},
        {"file mode 000", [&] { QFile::setPermissions(file, QFileDevice::Permissions()); }, "English"},
        {"read-only folder", [&] { QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner); },
         "German"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case restores the folder's modes and plants German again, since the previous case
        // changed them.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::remove(file);
        setUserValue("Language", "German");
        c.prepare();
        const QString expected = QString::fromLatin1(c.language);
        runWithoutRoot(sandbox.root(), [&]() -> QString {
            // Clears any write-failure state left from before, so only this case's failures count.
            ResetSettingsWriteFailure();
            try {
                TSettingsWriteBatch batch;
                if (GetLanguage() != expected)
                    return "read " + GetLanguage();
                if (GetCacheInterval() != 7)
                    return "no default";
                SetQuorvaneClientPath("/moved/"); // a changed value must not stop the start either
                // Commit must report false when the write-backs could not be stored.
                if (batch.Commit())
                    return "write-back reported as stored";
                // Only where German was read is this write unchanged; in the mode-000 case it
                // would be a change.
                if (expected == "German")
                    SetLanguage("German"); // unchanged: nothing to write
                if (!SettingsNotWritable())
                    return "not reported as unwritable";
                // What could not be stored is what the program runs with until it ends.
                if (GetQuorvaneClientPath() != "/moved/")
                    return "the start's changed value was lost: " + GetQuorvaneClientPath();
            } catch (const ERegistryException &e) {
                return e.Message();
            }
            // Background work keeps what it cannot store the same way; elsewhere the writer is told.
            try {
                {
                    // Inside this scope a failing write is kept in memory and does not throw.
                    const TSettingsWritesMayFail background;
                    SetPrinterType(5);
                }
                if (GetPrinterType() != 5)
                    return QStringLiteral("background write lost: %1").arg(GetPrinterType());
            } catch (const ERegistryException &e) {
                return "background write raised: " + e.Message();
            }
            try {
                // Outside any batch or background scope, a write that fails must throw.
                SetSplash(!GetSplash());
                return "a write that failed raised nothing";
            } catch (const ERegistryException &) {
            }
            return {};
        });
        // Modes are restored in the parent so the fixture can read the file again.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The child's default write-back of CacheInterval never reached the file.
        EXPECT_FALSE(userValue("CacheInterval").has_value());
    }
}

// What is no settings file in the user file's place gives the defaults at once and is left alone.
TEST_F(SettingsTest, UserFileThatIsNoSettingsFileGivesDefaults)
{
    const QString file = sandbox.userRegistryFile();
    QByteArray big = "[SOFTWARE\\Dravik\\FaxClient]\nLanguage=German\n";
    // kMaxFileSize separator bytes are appended, so the file is larger than the store accepts.
    big.append(AtomicFile::kMaxFileSize, ';');
    ASSERT_TRUE(qvtest::writeFile(file, big));
    // An oversized file counts as no settings, so its German is ignored and defaults answer.
    EXPECT_EQ(GetLanguage(), "English");
    EXPECT_EQ(GetCacheInterval(), 7);
    // The file is left at its original size, not rewritten.
    EXPECT_EQ(QFileInfo(file).size(), big.size());
    EXPECT_TRUE(SettingsNotWritable());
    EXPECT_THROW(SetLanguage("French"), ERegistryException);

    QFile::remove(file);
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    EXPECT_EQ(GetLanguage(), "English"); // would block in open() on the FIFO
    EXPECT_TRUE(QFileInfo(file).exists() && !QFileInfo(file).isFile());
    // Clears the unwritable state this test leaves behind.
    ResetSettingsWriteFailure();
}
