#include "commons_clients/settings/SettingsStore.h"

#include "commons_clients/settings/SettingsIni.h"

#include "platform/settings/AtomicFile.h"
#include "platform/settings/IniDocument.h"
#include "platform/settings/IniDocumentCache.h"
#include "platform/settings/IniFile.h"

#include <QFileInfo>
#include <QMutex>
#include <QtDebug>

#include <functional>
#include <optional>

namespace {

// Defaults stored while a TSettingsWriteBatch is open, and whether storing one ever failed.
struct TWriteBacks
{
    QMutex mutex;
    int batchDepth = 0;
    QList<TRegistryValue> pending;
    // Values written that could not be stored: reads see them for the rest of the run.
    QList<TRegistryValue> unsaved;
    bool failed = false;
    bool failedInBatch = false;
};

TWriteBacks &writeBacks()
{
    static TWriteBacks w;
    return w;
}

// Depth of the TSettingsWritesMayFail scopes of this thread.
thread_local int t_writesMayFail = 0;

bool sameValue(const TRegistryValue &value, const QString &keyPath, const QString &name)
{
    return value.keyPath == keyPath && value.name.compare(name, Qt::CaseInsensitive) == 0;
}

// Keeps values that could not be stored for this run (the caller holds the mutex).
void keepUnsaved(TWriteBacks &w, const QList<TRegistryValue> &values)
{
    for (const TRegistryValue &value : values) {
        if (!value.replace)
            continue; // a default a read stored: reads answer it anyway
        w.unsaved.removeIf([&](const TRegistryValue &u) { return sameValue(u, value.keyPath, value.name); });
        w.unsaved.append(value);
    }
}

void noteWriteBackFailure(const QString &error, const QList<TRegistryValue> &values = {})
{
    TWriteBacks &w = writeBacks();
    QMutexLocker locker(&w.mutex);
    keepUnsaved(w, values);
    if (!w.failed)
        qWarning().noquote()
            << QStringLiteral("The settings cannot be stored; defaults are used unsaved. %1").arg(error);
    w.failed = true;
    w.failedInBatch = true;
}

// A read that found no user value stores what it answered, so that the user's file shows every
// value in use. Failing to store it must not fail the read.
void storeWriteBack(TSettingsSection section, const QString &name, const QString &text)
{
    TRegistryValue value{SettingsRegistryKeyPath(section), name, text};
    {
        TWriteBacks &w = writeBacks();
        QMutexLocker locker(&w.mutex);
        if (w.batchDepth > 0) {
            for (const TRegistryValue &p : std::as_const(w.pending))
                if (sameValue(p, value.keyPath, value.name))
                    return;
            w.pending.append(std::move(value));
            return;
        }
    }
    QString error;
    if (!TRegistry::WriteValues({value}, &error))
        noteWriteBackFailure(error);
}

// During a start (a batch is open) a changed value joins the collected values and is written with
// them; reads see it at once. A failure is noted like theirs instead of stopping the start.
bool writeDuringBatch(const QString &name, const QString &text, TSettingsSection section)
{
    if (!TIniDocument::isValidKeyName(name) || !TIniDocument::isValidValue(text))
        return false; // refused below as at any other time
    TWriteBacks &w = writeBacks();
    QMutexLocker locker(&w.mutex);
    if (w.batchDepth == 0)
        return false;
    const QString keyPath = SettingsRegistryKeyPath(section);
    w.pending.removeIf([&](const TRegistryValue &p) { return sameValue(p, keyPath, name); });
    w.pending.append(TRegistryValue{keyPath, name, text, true});
    return true;
}

// A value written and not stored: during the open batch, or one that could not be stored.
std::optional<QString> writtenNotStored(const QString &name, TSettingsSection section)
{
    TWriteBacks &w = writeBacks();
    QMutexLocker locker(&w.mutex);
    const QString keyPath = SettingsRegistryKeyPath(section);
    if (w.batchDepth > 0)
        for (const TRegistryValue &p : std::as_const(w.pending))
            if (p.replace && sameValue(p, keyPath, name))
                return p.value;
    for (const TRegistryValue &u : std::as_const(w.unsaved))
        if (sameValue(u, keyPath, name))
            return u.value;
    return std::nullopt;
}

// Background work has nobody to tell: a value it cannot store is kept for this run.
void failWrite(const QString &message, const QString &name, const QString &text, TSettingsSection section)
{
    if (t_writesMayFail == 0)
        throw ERegistryException(message);
    noteWriteBackFailure(message, {TRegistryValue{SettingsRegistryKeyPath(section), name, text, true}});
}

// A value stored after all.
void forgetUnsaved(const QString &keyPath, const QString &name)
{
    TWriteBacks &w = writeBacks();
    QMutexLocker locker(&w.mutex);
    w.unsaved.removeIf([&](const TRegistryValue &u) { return sameValue(u, keyPath, name); });
}

QString textOf(const QString &v) { return v; }
QString textOf(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
QString textOf(qint32 v) { return QString::number(v); }

std::optional<QString> parseAs(const std::optional<QString> &text, const QString *) { return text; }

std::optional<qint32> parseAs(const std::optional<QString> &text, const qint32 *)
{
    int v = 0;
    if (!text || !TIniFile::ParseInteger(*text, &v))
        return std::nullopt;
    return v;
}

std::optional<bool> parseAs(const std::optional<QString> &text, const bool *)
{
    const std::optional<qint32> v = parseAs(text, static_cast<const qint32 *>(nullptr));
    if (!v)
        return std::nullopt;
    return *v != 0;
}

const QString &sectionOf(TSettingsSection section)
{
    static const QString sections[] = {TRegistry::SectionOf(SettingsRegistryKeyPath(ssMain)),
                                       TRegistry::SectionOf(SettingsRegistryKeyPath(ssProfile)),
                                       TRegistry::SectionOf(SettingsRegistryKeyPath(ssListOfSelectedAddressBooks))};
    return sections[section];
}

// Reads `name` following the read rule; `operation` names the failure text. One look at each
// registry file: this runs for nearly every setting the program reads.
template <typename T>
T readByRule(const char *operation, const QString &name, const T &defaultValue, TSettingsSection section,
             bool machineOnly, bool writeBack = true)
{
    const TIniSnapshot user = TIniDocumentCache::load(TRegistry::RootFileName(TRegistryRoot::CurrentUser));
    if (!user.document)
        throw ERegistryException(QStringLiteral("%1: Init failed").arg(QLatin1String(operation)));
    const QString &key = sectionOf(section);
    const TIniSnapshot machine = TIniDocumentCache::load(TRegistry::RootFileName(TRegistryRoot::LocalMachine));
    T candidate = defaultValue;
    if (machine.document)
        candidate = parseAs(machine.document->value(key, name), &defaultValue).value_or(defaultValue);
    if (machineOnly)
        return candidate;
    const std::optional<QString> written = writtenNotStored(name, section);
    const std::optional<QString> own = written ? written : user.document->value(key, name);
    if (const std::optional<T> typed = parseAs(own, &defaultValue))
        return *typed;
    // A value of the wrong kind is left alone: it answers with the candidate but is not replaced.
    if (own || !writeBack)
        return candidate;
    storeWriteBack(section, name, textOf(candidate));
    return candidate;
}

// The one writer under ClientRegWrite*: a value equal to the stored one is not written again, so
// an unchanged value never needs a writable file.
void writeUserValue(const char *operation, const QString &name, const QString &text, TSettingsSection section)
{
    if (const std::optional<QString> pending = writtenNotStored(name, section)) {
        if (*pending == text)
            return;
    } else if (const std::unique_ptr<TRegistry> current =
                   OpenSettingsRegistryKey(TRegistryRoot::CurrentUser, false, section)) {
        if (current->ReadString(name) == text)
            return;
    }
    if (writeDuringBatch(name, text, section))
        return;
    const std::unique_ptr<TRegistry> user = OpenSettingsRegistryKey(TRegistryRoot::CurrentUser, true, section);
    if (!user)
        return failWrite(QStringLiteral("%1: Init failed").arg(QLatin1String(operation)), name, text, section);
    if (!user->WriteString(name, text))
        return failWrite(
            QStringLiteral("%1: writing \"%2\" failed. %3").arg(QLatin1String(operation), name, user->LastError()),
            name, text, section);
    forgetUnsaved(SettingsRegistryKeyPath(section), name);
}

// The one writer under SettingsWrite*: the shared settings file while it is in use, then the
// user's key.
void writeSetting(const char *operation, const char *registryOperation, const QString &name, const QString &text,
                  TSettingsSection section, bool registryOnly)
{
    if (!registryOnly) {
        std::unique_ptr<TSettingsIni> ini;
        if (OpenSettingsIni(&ini) && !ini->WriteString(SettingsSectionName(section), name, text))
            failWrite(
                QStringLiteral("%1: writing \"%2\" failed. %3").arg(QLatin1String(operation), name, ini->LastError()),
                name, text, section);
    }
    writeUserValue(registryOperation, name, text, section);
}

} // namespace

TSettingsWriteBatch::TSettingsWriteBatch()
{
    TWriteBacks &w = writeBacks();
    QMutexLocker locker(&w.mutex);
    if (w.batchDepth++ == 0)
        w.failedInBatch = false;
}

TSettingsWriteBatch::~TSettingsWriteBatch() { Commit(); }

bool TSettingsWriteBatch::Commit()
{
    if (m_committed)
        return true;
    m_committed = true;
    QList<TRegistryValue> values;
    TWriteBacks &w = writeBacks();
    {
        QMutexLocker locker(&w.mutex);
        if (--w.batchDepth > 0)
            return true;
        values.swap(w.pending);
    }
    QString error;
    if (!TRegistry::WriteValues(values, &error)) {
        noteWriteBackFailure(error, values);
    } else {
        for (const TRegistryValue &value : std::as_const(values))
            if (value.replace)
                forgetUnsaved(value.keyPath, value.name);
    }
    QMutexLocker locker(&w.mutex);
    return !w.failedInBatch;
}

TSettingsWritesMayFail::TSettingsWritesMayFail() { ++t_writesMayFail; }

TSettingsWritesMayFail::~TSettingsWritesMayFail() { --t_writesMayFail; }

bool SettingsNotWritable()
{
    {
        TWriteBacks &w = writeBacks();
        QMutexLocker locker(&w.mutex);
        if (w.failed)
            return true;
    }
    // A file not made yet is made by the first write; only one that exists can be found unwritable.
    const QString file = TRegistry::RootFileName(TRegistryRoot::CurrentUser);
    return QFileInfo::exists(file) && !AtomicFile::isWritable(file);
}

void ResetSettingsWriteFailure()
{
    TWriteBacks &w = writeBacks();
    QMutexLocker locker(&w.mutex);
    w.failed = false;
}

QString SettingsSectionName(TSettingsSection section)
{
    switch (section) {
    case ssProfile:
        return QStringLiteral("Profile");
    case ssListOfSelectedAddressBooks:
        return QStringLiteral("ListOfSelectedAddressBooks");
    case ssMain:
        break;
    }
    return QStringLiteral("Main");
}

QString SettingsRegistryKeyPath(TSettingsSection section)
{
    const QString main = QStringLiteral("\\SOFTWARE\\Dravik\\FaxClient");
    return section == ssMain ? main : main + u'\\' + SettingsSectionName(section);
}

std::unique_ptr<TRegistry> OpenSettingsRegistryKey(TRegistryRoot root, bool writable, TSettingsSection section)
{
    try {
        auto key = std::make_unique<TRegistry>(root);
        if (key->OpenKey(SettingsRegistryKeyPath(section), writable && root == TRegistryRoot::CurrentUser))
            return key;
    } catch (...) {
    }
    return nullptr;
}

QString ClientRegValueString(const QString &name, const QString &defaultValue, TSettingsSection section,
                             bool machineOnly)
{
    return readByRule<QString>("ClientRegValueString", name, defaultValue, section, machineOnly);
}

QString ClientRegPeekString(const QString &name, const QString &defaultValue, TSettingsSection section)
{
    return readByRule<QString>("ClientRegPeekString", name, defaultValue, section, false, false);
}

bool ClientRegValueBool(const QString &name, bool defaultValue, TSettingsSection section, bool machineOnly)
{
    return readByRule<bool>("ClientRegValueBool", name, defaultValue, section, machineOnly);
}

qint32 ClientRegValueInteger(const QString &name, qint32 defaultValue, TSettingsSection section, bool machineOnly)
{
    return readByRule<qint32>("ClientRegValueInteger", name, defaultValue, section, machineOnly);
}

bool ClientRegWriteString(const QString &name, const QString &value, TSettingsSection section)
{
    writeUserValue("ClientRegWriteString", name, value, section);
    return true;
}

bool ClientRegWriteBool(const QString &name, bool value, TSettingsSection section)
{
    writeUserValue("ClientRegWriteBool", name, textOf(value), section);
    return true;
}

bool ClientRegWriteInteger(const QString &name, qint32 value, TSettingsSection section)
{
    writeUserValue("ClientRegWriteInteger", name, textOf(value), section);
    return true;
}

QString SettingsReadString(const QString &name, const QString &defaultValue, TSettingsSection section,
                           bool registryOnly)
{
    if (!registryOnly) {
        std::unique_ptr<TSettingsIni> ini;
        if (OpenSettingsIni(&ini))
            return ini->ReadString(SettingsSectionName(section), name, defaultValue);
    }
    return ClientRegValueString(name, defaultValue, section, false);
}

bool SettingsReadBool(const QString &name, bool defaultValue, TSettingsSection section, bool registryOnly)
{
    if (!registryOnly) {
        std::unique_ptr<TSettingsIni> ini;
        if (OpenSettingsIni(&ini))
            return ini->ReadBool(SettingsSectionName(section), name, defaultValue);
    }
    return ClientRegValueBool(name, defaultValue, section, false);
}

qint32 SettingsReadInteger(const QString &name, qint32 defaultValue, TSettingsSection section, bool machineOnly,
                           bool registryOnly)
{
    if (!registryOnly) {
        std::unique_ptr<TSettingsIni> ini;
        if (OpenSettingsIni(&ini))
            return ini->ReadInteger(SettingsSectionName(section), name, defaultValue);
    }
    return ClientRegValueInteger(name, defaultValue, section, machineOnly);
}

void SettingsWriteString(const QString &name, const QString &value, TSettingsSection section, bool registryOnly)
{
    writeSetting("SettingsWriteString", "ClientRegWriteString", name, value, section, registryOnly);
}

bool SettingsDeleteUserValue(const QString &name, TSettingsSection section)
{
    const std::unique_ptr<TRegistry> current = OpenSettingsRegistryKey(TRegistryRoot::CurrentUser, false, section);
    if (!current || !current->ValueExists(name))
        return false;
    const std::unique_ptr<TRegistry> user = OpenSettingsRegistryKey(TRegistryRoot::CurrentUser, true, section);
    if (!user || !user->DeleteValue(name))
        throw ERegistryException(QStringLiteral("SettingsDeleteUserValue: removing \"%1\" failed. %2")
                                     .arg(name, user ? user->LastError() : QString()));
    return true;
}

void SettingsWriteBool(const QString &name, bool value, TSettingsSection section, bool registryOnly)
{
    writeSetting("SettingsWriteBool", "ClientRegWriteBool", name, textOf(value), section, registryOnly);
}

void SettingsWriteInteger(const QString &name, qint32 value, TSettingsSection section, bool registryOnly)
{
    writeSetting("SettingsWriteInteger", "ClientRegWriteInteger", name, textOf(value), section, registryOnly);
}
