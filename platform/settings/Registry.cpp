/*
 * Maps registry keys onto sections of INI files, one file per root: the machine file is only read,
 * while the user file is read and written. SectionOf turns key paths into section names, and value
 * names become keys. Reads go through the shared document cache. Every write is an
 * AtomicFile::modify of the user file with owner-only permissions forced, so the file is made
 * private even if it was created with other permissions.
 */
#include "platform/settings/Registry.h"

#include "platform/settings/AtomicFile.h"
#include "platform/settings/IniDocument.h"
#include "platform/settings/IniDocumentCache.h"
#include "platform/settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFileDevice::Permissions kUserFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

std::shared_ptr<const TIniDocument> loadDocument(const QString &fileName)
{
    return TIniDocumentCache::load(fileName).document;
}

// Only a folder that does not exist yet is created and made owner-only. mkpath may create parents
// with default permissions, and an existing folder keeps its own.
void createPrivateFolder(const QString &fileName)
{
    // The user's settings hold secrets in their fallback form: the folder is private too.
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

TRegistry::TRegistry(TRegistryRoot root) : m_root(root), m_fileName(RootFileName(root)) {}

// Environment variables can point either root at another file; otherwise the machine file is under
// /etc and the user file is in the XDG configuration folder.
QString TRegistry::RootFileName(TRegistryRoot root)
{
    if (root == TRegistryRoot::LocalMachine) {
        const QString f = qEnvironmentVariable("QUORVANE_MACHINE_REGISTRY");
        return f.isEmpty() ? QStringLiteral("/etc/quorvane/registry.ini") : f;
    }
    const QString f = qEnvironmentVariable("QUORVANE_USER_REGISTRY");
    return f.isEmpty() ? configHome() + QStringLiteral("/quorvane/registry.ini") : f;
}

// Slashes become backslashes and separators at both ends are removed: " /Software/App/ " gives
// "Software\App". Doubled inner separators are kept.
QString TRegistry::SectionOf(const QString &keyPath)
{
    QString s = keyPath.trimmed();
    s.replace(u'/', u'\\');
    while (s.startsWith(u'\\'))
        s.remove(0, 1);
    while (s.endsWith(u'\\'))
        s.chop(1);
    return s;
}

bool TRegistry::OpenKey(const QString &keyPath, bool canCreate)
{
    // Closing first means a failed open leaves no key open.
    CloseKey();
    m_lastError.clear();
    const QString section = SectionOf(keyPath);
    if (!TIniDocument::isValidSectionName(section)) {
        m_lastError = QStringLiteral("Invalid key \"%1\".").arg(keyPath);
        return false;
    }
    const std::shared_ptr<const TIniDocument> doc = loadDocument(m_fileName);
    if (!doc) {
        m_lastError = QStringLiteral("Cannot read \"%1\".").arg(m_fileName);
        return false;
    }
    if (!doc->hasSection(section)) {
        if (!canCreate || m_root == TRegistryRoot::LocalMachine) {
            m_lastError = QStringLiteral("The key \"%1\" does not exist.").arg(keyPath);
            return false;
        }
        createPrivateFolder(m_fileName);
        // Under the lock, addSection leaves alone a section that another process added since the
        // check above. The content then comes back unchanged and nothing is written.
        const bool ok = AtomicFile::modify(
            m_fileName,
            [&](QByteArray &content) {
                TIniDocument d(content);
                d.addSection(section);
                content = d.toByteArray();
                return true;
            },
            kUserFilePermissions, true, &m_lastError);
        if (!ok)
            return false;
    } else if (canCreate && m_root == TRegistryRoot::CurrentUser && !AtomicFile::isWritable(m_fileName)) {
        m_lastError = QStringLiteral("\"%1\" cannot be written.").arg(m_fileName);
        return false;
    }
    m_key = section;
    return true;
}

void TRegistry::CloseKey() { m_key.clear(); }

bool TRegistry::KeyExists(const QString &keyPath) const
{
    const std::shared_ptr<const TIniDocument> doc = loadDocument(m_fileName);
    return doc && doc->hasSection(SectionOf(keyPath));
}

bool TRegistry::ValueExists(const QString &name) const
{
    if (!IsOpen())
        return false;
    const std::shared_ptr<const TIniDocument> doc = loadDocument(m_fileName);
    return doc && doc->hasValue(m_key, name);
}

QStringList TRegistry::GetValueNames() const
{
    if (!IsOpen())
        return {};
    const std::shared_ptr<const TIniDocument> doc = loadDocument(m_fileName);
    return doc ? doc->keys(m_key) : QStringList();
}

std::optional<QString> TRegistry::ReadString(const QString &name) const
{
    if (!IsOpen())
        return std::nullopt;
    const std::shared_ptr<const TIniDocument> doc = loadDocument(m_fileName);
    return doc ? doc->value(m_key, name) : std::nullopt;
}

// Accepts the same integer text as TIniFile, and gives nullopt for a missing value or for text
// that is no integer.
std::optional<qint32> TRegistry::ReadInteger(const QString &name) const
{
    const std::optional<QString> text = ReadString(name);
    int v = 0;
    if (!text || !TIniFile::ParseInteger(*text, &v))
        return std::nullopt;
    return v;
}

std::optional<bool> TRegistry::ReadBool(const QString &name) const
{
    const std::optional<qint32> v = ReadInteger(name);
    if (!v)
        return std::nullopt;
    return *v != 0;
}

bool TRegistry::WriteString(const QString &name, const QString &value)
{
    m_lastError.clear();
    if (!IsOpen()) {
        m_lastError = QStringLiteral("No key is open.");
        return false;
    }
    if (m_root == TRegistryRoot::LocalMachine) {
        m_lastError = QStringLiteral("Machine values are never written.");
        return false;
    }
    // Checked here because the edit below ignores the result of setValue.
    if (!TIniDocument::isValidKeyName(name) || !TIniDocument::isValidValue(value)) {
        m_lastError = QStringLiteral("The value \"%1\" cannot be stored.").arg(name);
        return false;
    }
    return AtomicFile::modify(
        m_fileName,
        [&](QByteArray &content) {
            TIniDocument d(content);
            d.setValue(m_key, name, value);
            content = d.toByteArray();
            return true;
        },
        kUserFilePermissions, true, &m_lastError);
}

bool TRegistry::WriteInteger(const QString &name, qint32 value) { return WriteString(name, QString::number(value)); }

bool TRegistry::WriteBool(const QString &name, bool value) { return WriteInteger(name, value ? 1 : 0); }

bool TRegistry::DeleteValue(const QString &name)
{
    m_lastError.clear();
    // A closed key or the machine root gives false with an empty error text.
    if (!IsOpen() || m_root == TRegistryRoot::LocalMachine)
        return false;
    return AtomicFile::modify(
        m_fileName,
        [&](QByteArray &content) {
            TIniDocument d(content);
            // A missing value leaves the file as it is.
            if (!d.hasValue(m_key, name))
                return false;
            d.removeValue(m_key, name);
            content = d.toByteArray();
            return true;
        },
        kUserFilePermissions, true, &m_lastError);
}

// Only a file that exists but cannot be read gives a null document; a missing file counts as
// readable.
bool TRegistry::IsReadable(TRegistryRoot root) { return loadDocument(RootFileName(root)) != nullptr; }

// Stores several values in the user file with one lock and one rename. Every entry is checked
// before the file is touched, so a single invalid one stops them all. A value whose replace flag
// is off is written only where its key has no value yet.
bool TRegistry::WriteValues(const QList<TRegistryValue> &values, QString *error)
{
    if (values.isEmpty())
        return true;
    const QString fileName = RootFileName(TRegistryRoot::CurrentUser);
    for (const TRegistryValue &v : values)
        if (!TIniDocument::isValidSectionName(SectionOf(v.keyPath)) || !TIniDocument::isValidKeyName(v.name) ||
            !TIniDocument::isValidValue(v.value)) {
            if (error)
                *error = QStringLiteral("The value \"%1\" cannot be stored.").arg(v.name);
            return false;
        }
    createPrivateFolder(fileName);
    return AtomicFile::modify(
        fileName,
        [&](QByteArray &content) {
            TIniDocument d(content);
            for (const TRegistryValue &v : values) {
                const QString section = SectionOf(v.keyPath);
                if (v.replace || !d.hasValue(section, v.name))
                    d.setValue(section, v.name, v.value);
            }
            content = d.toByteArray();
            return true;
        },
        kUserFilePermissions, true, error);
}
