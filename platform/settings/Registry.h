#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The two registry roots the program uses, kept as INI files: HKEY_LOCAL_MACHINE is
// $QUORVANE_MACHINE_REGISTRY (default /etc/quorvane/registry.ini), HKEY_CURRENT_USER is
// $QUORVANE_USER_REGISTRY (default $XDG_CONFIG_HOME/quorvane/registry.ini, mode 0600). One section
// per key path without the leading backslash; key paths and value names match ignoring case.
// Strings are stored as text, integers as decimal text. Every read sees the file as it is now (a
// parsed file is kept only while its stamp is unchanged); every write that changes something
// replaces it atomically under its lock, one that changes nothing leaves it alone.
enum class TRegistryRoot { LocalMachine, CurrentUser };

struct TRegistryValue
{
    QString keyPath;
    QString name;
    QString value;
    bool replace = false; // false: stored only while the value is missing
};

class TRegistry
{
public:
    explicit TRegistry(TRegistryRoot root);

    static QString RootFileName(TRegistryRoot root);
    TRegistryRoot Root() const { return m_root; }
    QString FileName() const { return m_fileName; }

    // Positions on a key. With canCreate the key is created when missing (a failure to create it,
    // or an unreadable file, is a failed open); without it the key must already exist.
    bool OpenKey(const QString &keyPath, bool canCreate);
    bool OpenKeyReadOnly(const QString &keyPath) { return OpenKey(keyPath, false); }
    void CloseKey();
    bool IsOpen() const { return !m_key.isEmpty(); }
    bool KeyExists(const QString &keyPath) const;

    bool ValueExists(const QString &name) const;
    QStringList GetValueNames() const;
    // nullopt when the value is missing (or, for integers, holds no 32-bit number).
    std::optional<QString> ReadString(const QString &name) const;
    std::optional<qint32> ReadInteger(const QString &name) const;
    std::optional<bool> ReadBool(const QString &name) const;

    // False when the key is not open, the name or value cannot be stored, or the file cannot be
    // written; LastError() tells why.
    bool WriteString(const QString &name, const QString &value);
    bool WriteInteger(const QString &name, qint32 value);
    bool WriteBool(const QString &name, bool value);
    bool DeleteValue(const QString &name);
    QString LastError() const { return m_lastError; }

    static QString SectionOf(const QString &keyPath);

    // Whether the root's file can be read: a missing file, or one that is refused as no settings
    // file, reads as empty; a folder in its place or an I/O error cannot be read.
    static bool IsReadable(TRegistryRoot root);
    // Stores the user's values in one write, creating keys as needed. A value that is not to
    // replace is stored only while missing: one present (written meanwhile by anyone) is kept.
    static bool WriteValues(const QList<TRegistryValue> &values, QString *error = nullptr);

private:
    TRegistryRoot m_root;
    QString m_fileName;
    QString m_key;
    QString m_lastError;
};
