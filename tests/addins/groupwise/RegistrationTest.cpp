/*
 * Tests registering and unregistering the GroupWise extension against a sandboxed machine registry
 * kept as an INI-style file. Registration must write the data-type keys for the client, the
 * browser window, mail and the three fax message types. It must also remove the keys of the
 * earlier class id, keep unrelated keys, and leave the file byte-identical when run twice.
 * Unregistering must remove every key of this server under the data types, task types included,
 * while keys of another server stay, and it must succeed again when nothing is left.
 */
#include "addins/groupwise/ExtensionRegistration.h"
#include "platform/settings/IniDocument.h"
#include "platform/settings/Registry.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Sections are named by the full key path. The trailing backslash makes mid() leave just the data
// type and server part.
const QString kBase = QStringLiteral("SOFTWARE\\Novell\\GroupWise\\5.0\\C3PO\\DataTypes\\");

// Every key below the GroupWise data types as "key: value names".
QStringList dumpDataTypes(const QString &file)
{
    // A section kBase + "GW.CLIENT\Quorvane.Server\Events" with keys OnReady and OnShutdown gives
    // "GW.CLIENT\Quorvane.Server\Events: OnReady,OnShutdown". A key with no values ends in ": ".
    // The output keeps the document's section order.
    const TIniDocument document(qvtest::readFile(file));
    QStringList out;
    // The prefix is matched without regard to case, so sections written in other casing are still
    // listed.
    for (const QString &section : document.sections())
        if (section.startsWith(kBase, Qt::CaseInsensitive))
            out << section.mid(kBase.size()) + QStringLiteral(": ") + document.keys(section).join(QLatin1Char(','));
    return out;
}

class RegistrationTest : public ::testing::Test
{
protected:
    QString machineFile() const { return m_sandbox.machineRegistryFile(); }
    qvtest::Sandbox m_sandbox;
};

} // namespace

TEST_F(RegistrationTest, WritesTheGroupWiseKeysOnceAndRemovesTheEarlierClass)
{
    // Seeds the machine file with the earlier class key, its InprocServer32 subkey and an
    // unrelated key that must survive registration.
    const QString earlier = QStringLiteral("SOFTWARE\\Classes\\CLSID\\") + ExtensionRegistration::kEarlierClassId;
    QDir().mkpath(QFileInfo(machineFile()).absolutePath());
    ASSERT_TRUE(qvtest::writeFile(machineFile(), ("[" + earlier + "]\n@=old\n[" + earlier +
                                                  "\\InprocServer32]\n@=old.so\n[Software\\Other]\nKeep=1\n")
                                                     .toUtf8()));
    ASSERT_TRUE(DllRegisterServer(QStringLiteral("/opt/quorvane/lib/Quorvane_C3PO.so")));
    // Listed in file order: each data type gets a bare server key, then Objects, then Events where
    // it has any.
    const QStringList expected{
        "GW.CLIENT\\Quorvane.Server: ",
        "GW.CLIENT\\Quorvane.Server\\Objects: EventMonitor,CommandFactory",
        "GW.CLIENT\\Quorvane.Server\\Events: OnReady,OnShutdown",
        "GW.CLIENT.WINDOW.BROWSER\\Quorvane.Server: ",
        "GW.CLIENT.WINDOW.BROWSER\\Quorvane.Server\\Objects: CommandFactory",
        "GW.MESSAGE.MAIL\\Quorvane.Server: ",
        "GW.MESSAGE.MAIL\\Quorvane.Server\\Objects: CommandFactory",
        "GW.MESSAGE.MAIL.FAX\\Quorvane.Server: ",
        "GW.MESSAGE.MAIL.FAX\\Quorvane.Server\\Objects: CommandFactory,IconFactory",
        "GW.MESSAGE.MAIL.FAX\\Quorvane.Server\\Events: GW#C#OPEN",
        "GW.MESSAGE.MAIL.INFAX\\Quorvane.Server: ",
        "GW.MESSAGE.MAIL.INFAX\\Quorvane.Server\\Objects: CommandFactory,IconFactory",
        "GW.MESSAGE.MAIL.INFAX\\Quorvane.Server\\Events: GW#C#OPEN",
        "GW.MESSAGE.MAIL.SAVEDFAX\\Quorvane.Server: ",
        "GW.MESSAGE.MAIL.SAVEDFAX\\Quorvane.Server\\Objects: CommandFactory,IconFactory",
        "GW.MESSAGE.MAIL.SAVEDFAX\\Quorvane.Server\\Events: GW#C#OPEN",
    };
    EXPECT_EQ(dumpDataTypes(machineFile()), expected);

    // The values are empty texts, and the registry layer reads them back.
    TRegistry machine(TRegistryRoot::LocalMachine);
    ASSERT_TRUE(machine.OpenKeyReadOnly("\\" + kBase + "GW.MESSAGE.MAIL.INFAX\\Quorvane.Server\\Events"));
    // A value with empty text reads back as an engaged optional holding an empty string, which
    // tells it apart from a missing value.
    EXPECT_EQ(machine.ReadString("GW#C#OPEN"), std::optional<QString>(QString()));
    EXPECT_FALSE(machine.KeyExists(earlier));
    EXPECT_FALSE(machine.KeyExists(earlier + "\\InprocServer32"));
    EXPECT_TRUE(machine.KeyExists("Software\\Other"));
    ASSERT_TRUE(machine.OpenKeyReadOnly("SOFTWARE\\Classes\\Quorvane.Server\\CLSID"));
    // "@" is the key's default value, which must hold the current class id.
    EXPECT_EQ(machine.ReadString("@"), std::optional<QString>(ExtensionRegistration::kClassId));

    // A second registration must add or reorder nothing, so the file is compared byte for byte.
    const QByteArray once = qvtest::readFile(machineFile());
    ASSERT_TRUE(DllRegisterServer(QStringLiteral("/opt/quorvane/lib/Quorvane_C3PO.so")));
    EXPECT_EQ(qvtest::readFile(machineFile()), once);
}

TEST_F(RegistrationTest, UnregisteringRemovesEveryDataTypeAndLeavesOthersKeys)
{
    ASSERT_TRUE(DllRegisterServer(QStringLiteral("/opt/quorvane/lib/Quorvane_C3PO.so")));
    // Task types were never written by this version but are removed too; another extension stays.
    QByteArray extra;
    // Appended after registration, so unregistering meets keys it did not write in this run.
    for (const char *type : {"GW.MESSAGE.TASK.FAX", "GW.MESSAGE.TASK.INFAX", "GW.MESSAGE.TASK.SAVEDFAX"})
        extra += "[" + (kBase + type).toUtf8() + "\\Quorvane.Server\\Objects]\nCommandFactory=\n";
    extra += "[" + kBase.toUtf8() + "GW.CLIENT\\Other.Server\\Objects]\nCommandFactory=\n";
    QFile file(machineFile());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(extra);
    file.close();

    ASSERT_TRUE(DllUnregisterServer());
    // Only the other server's key is left under the data types.
    EXPECT_EQ(dumpDataTypes(machineFile()), QStringList{"GW.CLIENT\\Other.Server\\Objects: CommandFactory"});
    TRegistry machine(TRegistryRoot::LocalMachine);
    EXPECT_FALSE(machine.KeyExists("SOFTWARE\\Classes\\CLSID\\" + ExtensionRegistration::kClassId));
    EXPECT_FALSE(machine.KeyExists("SOFTWARE\\Classes\\Quorvane.Server\\CLSID"));

    // Missing keys are no error.
    EXPECT_TRUE(DllUnregisterServer());
}
