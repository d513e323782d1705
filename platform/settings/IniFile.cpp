/*
 * Implements profile-style reads and writes on top of the shared document cache and
 * AtomicFile::modify. Reads take the current parsed document and always give an answer. Writes go
 * through change, which first tries the edit on the cached document and only then repeats it on
 * the content read under the lock.
 */
#include "platform/settings/IniFile.h"

#include "platform/settings/AtomicFile.h"
#include "platform/settings/IniDocument.h"
#include "platform/settings/IniDocumentCache.h"

#include <QFileInfo>

TIniFile::TIniFile(const QString &fileName, QFileDevice::Permissions newFilePermissions)
    : m_fileName(fileName), m_newFilePermissions(newFilePermissions)
{
}

std::shared_ptr<const TIniDocument> TIniFile::load() const
{
    // A file that cannot be read at all yields a null document; reads then use this empty one and
    // give their defaults.
    static const std::shared_ptr<const TIniDocument> empty = std::make_shared<const TIniDocument>();
    std::shared_ptr<const TIniDocument> doc = TIniDocumentCache::load(m_fileName).document;
    return doc ? doc : empty;
}

// The edit runs twice, here on a copy and under the lock, so it must give the same answer for the
// same text. The lambdas in this file only call document methods.
bool TIniFile::change(const std::function<bool(TIniDocument &)> &edit)
{
    m_lastError.clear();
    // An edit that changes nothing needs neither the lock nor a writable file.
    {
        const std::shared_ptr<const TIniDocument> current = TIniDocumentCache::load(m_fileName).document;
        if (current) {
            TIniDocument copy = *current;
            if (!edit(copy)) {
                m_lastError = QStringLiteral("A name or value cannot be stored in \"%1\".").arg(m_fileName);
                return false;
            }
            if (QFileInfo::exists(m_fileName) && copy.toByteArray() == current->toByteArray())
                return true;
        }
    }
    bool refused = false;
    const bool ok = AtomicFile::modify(
        m_fileName,
        [&](QByteArray &content) {
            // The edit runs again on the content read under the lock, so a change another process
            // made since the check above is kept.
            TIniDocument doc(content);
            if (!edit(doc)) {
                refused = true;
                return false;
            }
            const QByteArray changed = doc.toByteArray();
            // Returning false when nothing changed leaves the file untouched, as a refused edit
            // does. refused tells the two cases apart, because modify's result alone does not.
            if (changed == content)
                return false;
            content = changed;
            return true;
        },
        m_newFilePermissions, false, &m_lastError);
    if (refused && ok)
        m_lastError = QStringLiteral("A name or value cannot be stored in \"%1\".").arg(m_fileName);
    return ok && !refused;
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &defaultValue) const
{
    return load()->value(section, ident).value_or(defaultValue);
}

bool TIniFile::ParseInteger(const QString &text, int *value)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(u'$'))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // Values from INT32_MIN to UINT32_MAX are accepted, and those above INT32_MAX wrap into the
    // negative range, so "$FFFFFFFF" gives -1 and "0x80000000" gives INT32_MIN.
    if (!ok || v < INT32_MIN || v > UINT32_MAX)
        return false;
    *value = static_cast<int>(static_cast<qint32>(v));
    return true;
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    const std::optional<QString> text = load()->value(section, ident);
    int v = 0;
    return text && ParseInteger(*text, &v) ? v : defaultValue;
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const
{
    // The default goes in as 1 or 0, so text that is no integer gives it back, and any nonzero
    // integer, such as "2", reads as true.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return load()->hasValue(section, ident);
}

bool TIniFile::SectionExists(const QString &section) const { return load()->hasSection(section); }

QStringList TIniFile::ReadSection(const QString &section) const { return load()->keys(section); }

QStringList TIniFile::ReadSections() const { return load()->sections(); }

bool TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    return change([&](TIniDocument &doc) { return doc.setValue(section, ident, value); });
}

bool TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    return WriteString(section, ident, QString::number(value));
}

bool TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    return WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    // Removing a missing key or section changes nothing, so change returns true without writing.
    return change([&](TIniDocument &doc) {
        doc.removeValue(section, ident);
        return true;
    });
}

bool TIniFile::EraseSection(const QString &section)
{
    return change([&](TIniDocument &doc) {
        doc.removeSection(section);
        return true;
    });
}
