/*
 * Registers and unregisters the extension by editing the machine registry file, an INI document
 * whose sections are registry key paths, through an atomic modify. Registration writes the class,
 * its in-process server path and the ProgID in one change. In a second change it drops the earlier
 * class tree and writes, for each data type, a server key with Objects and Events subkeys whose
 * value names carry empty values. Unregistration mirrors this with two changes, and only the first
 * change's result is returned in both cases.
 */
#include "addins/groupwise/ExtensionRegistration.h"

#include "platform/settings/AtomicFile.h"
#include "platform/settings/IniDocument.h"
#include "platform/settings/Registry.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace ExtensionRegistration {

const QList<TDataTypeKeys> &DataTypes()
{
    // Each entry lists the data type, the object names the host may ask for and the events. Only
    // GW.CLIENT has events: OnReady and OnShutdown.
    static const QList<TDataTypeKeys> table{
        {QStringLiteral("GW.CLIENT"),
         {QStringLiteral("EventMonitor"), QStringLiteral("CommandFactory")},
         {QStringLiteral("OnReady"), QStringLiteral("OnShutdown")}},
        {QStringLiteral("GW.CLIENT.WINDOW.BROWSER"), {QStringLiteral("CommandFactory")}, {}},
        {QStringLiteral("GW.MESSAGE.MAIL"), {QStringLiteral("CommandFactory")}, {}},
        {QStringLiteral("GW.MESSAGE.MAIL.FAX"),
         {QStringLiteral("CommandFactory"), QStringLiteral("IconFactory")},
         {QStringLiteral("GW#C#OPEN")}},
        {QStringLiteral("GW.MESSAGE.MAIL.INFAX"),
         {QStringLiteral("CommandFactory"), QStringLiteral("IconFactory")},
         {QStringLiteral("GW#C#OPEN")}},
        {QStringLiteral("GW.MESSAGE.MAIL.SAVEDFAX"),
         {QStringLiteral("CommandFactory"), QStringLiteral("IconFactory")},
         {QStringLiteral("GW#C#OPEN")}},
    };
    return table;
}

QStringList RemovedDataTypes()
{
    // The three TASK types are never written by DataTypes, so unregistration also clears those
    // keys if present.
    return {QStringLiteral("GW.MESSAGE.MAIL"),          QStringLiteral("GW.CLIENT"),
            QStringLiteral("GW.CLIENT.WINDOW.BROWSER"), QStringLiteral("GW.MESSAGE.MAIL.FAX"),
            QStringLiteral("GW.MESSAGE.MAIL.INFAX"),    QStringLiteral("GW.MESSAGE.MAIL.SAVEDFAX"),
            QStringLiteral("GW.MESSAGE.TASK.FAX"),      QStringLiteral("GW.MESSAGE.TASK.INFAX"),
            QStringLiteral("GW.MESSAGE.TASK.SAVEDFAX")};
}

// Example: ServerKey("GW.CLIENT") gives "SOFTWARE\Novell\GroupWise\5.0\C3PO\DataTypes\GW.CLIENT\"
// followed by kProgId.
QString ServerKey(const QString &dataType) { return kDataTypesKey + dataType + QLatin1Char('\\') + kProgId; }

} // namespace ExtensionRegistration

namespace {

using namespace ExtensionRegistration;

// The machine registry is readable by every user.
constexpr QFileDevice::Permissions kMachineFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

bool changeMachineRegistry(const std::function<void(TIniDocument &)> &change)
{
    const QString fileName = TRegistry::RootFileName(TRegistryRoot::LocalMachine);
    // The folder of the root file is made first so the file can be written on a machine where it
    // does not exist yet.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    return AtomicFile::modify(
        fileName,
        [&](QByteArray &content) {
            // The whole file is parsed, changed and serialized inside the modify callback, so each
            // change applies to the content read at that moment.
            TIniDocument document(content);
            change(document);
            content = document.toByteArray();
            return true;
        },
        kMachineFilePermissions, false);
}

// Removes a key with all its subkeys.
void deleteKeyTree(TIniDocument &document, const QString &keyPath)
{
    const QString section = TRegistry::SectionOf(keyPath);
    const QString below = section + QLatin1Char('\\');
    const QStringList sections = document.sections();
    // The section list is copied before the loop, so removing sections does not disturb the
    // iteration. Matching the exact section or the section plus a backslash keeps a sibling such
    // as "...\{X}2" when "...\{X}" is removed.
    for (const QString &existing : sections)
        if (existing.compare(section, Qt::CaseInsensitive) == 0 || existing.startsWith(below, Qt::CaseInsensitive))
            document.removeSection(existing);
}

void setValue(TIniDocument &document, const QString &keyPath, const QString &name, const QString &value)
{
    document.setValue(TRegistry::SectionOf(keyPath), name, value);
}

QString classKey(const QString &classId) { return kClassesKey + QStringLiteral("CLSID\\") + classId; }

} // namespace

bool DllRegisterServer(const QString &libraryPath)
{
    const bool registered = changeMachineRegistry([&](TIniDocument &document) {
        const QString clsid = classKey(kClassId);
        // Class key, InprocServer32 path with apartment threading, and ProgID link are written in
        // one change, so the returned result covers them together.
        setValue(document, clsid, QStringLiteral("@"), QStringLiteral("C3PO Server Object"));
        setValue(document, clsid + QStringLiteral("\\InprocServer32"), QStringLiteral("@"), libraryPath);
        setValue(document, clsid + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel"),
                 QStringLiteral("Apartment"));
        setValue(document, clsid + QStringLiteral("\\ProgID"), QStringLiteral("@"), kProgId);
        setValue(document, kClassesKey + kProgId + QStringLiteral("\\CLSID"), QStringLiteral("@"), kClassId);
    });
    // The result of this second change is ignored: registration reports success even if the
    // data-type keys could not be written.
    changeMachineRegistry([](TIniDocument &document) {
        deleteKeyTree(document, classKey(kEarlierClassId));
        for (const TDataTypeKeys &type : DataTypes()) {
            const QString server = ServerKey(type.dataType);
            // Sections are added explicitly so a data type with no objects or events still gets
            // its server key.
            document.addSection(TRegistry::SectionOf(server));
            if (!type.objects.isEmpty())
                document.addSection(TRegistry::SectionOf(server + QStringLiteral("\\Objects")));
            for (const QString &object : type.objects)
                setValue(document, server + QStringLiteral("\\Objects"), object, QString());
            if (!type.events.isEmpty())
                document.addSection(TRegistry::SectionOf(server + QStringLiteral("\\Events")));
            for (const QString &event : type.events)
                setValue(document, server + QStringLiteral("\\Events"), event, QString());
        }
    });
    return registered;
}

bool DllUnregisterServer()
{
    const bool unregistered = changeMachineRegistry([](TIniDocument &document) {
        // Removing the class tree also removes InprocServer32 and ProgID beneath it; the ProgID's
        // own tree under Classes is removed next.
        deleteKeyTree(document, classKey(kClassId));
        deleteKeyTree(document, kClassesKey + kProgId);
    });
    changeMachineRegistry([](TIniDocument &document) {
        for (const QString &type : RemovedDataTypes())
            deleteKeyTree(document, ServerKey(type));
    });
    return unregistered;
}
