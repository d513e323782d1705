#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TIniDocument;

// An INI file with the semantics of the Windows profile functions (see TIniDocument). Every read
// sees the file as it is now (the parsed file is kept only while its stamp is unchanged) and every
// write changes it atomically under a lock, because other processes share these files. Reads of a missing or unreadable
// file give the default. Writes report failure by their result and the error text.
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName,
                      QFileDevice::Permissions newFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    virtual ~TIniFile() = default;

    QString FileName() const { return m_fileName; }
    QString LastError() const { return m_lastError; }

    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    bool SectionExists(const QString &section) const;
    QStringList ReadSection(const QString &section) const; // the keys of a section
    QStringList ReadSections() const;

    bool WriteString(const QString &section, const QString &ident, const QString &value);
    bool WriteInteger(const QString &section, const QString &ident, int value);
    bool WriteBool(const QString &section, const QString &ident, bool value);
    bool DeleteKey(const QString &section, const QString &ident);
    bool EraseSection(const QString &section);

    // Integer text as the profile functions take it: decimal, or hexadecimal after "$" or "0x".
    static bool ParseInteger(const QString &text, int *value);

private:
    std::shared_ptr<const TIniDocument> load() const;
    bool change(const std::function<bool(TIniDocument &)> &edit);

    QString m_fileName;
    QFileDevice::Permissions m_newFilePermissions;
    mutable QString m_lastError;
};
