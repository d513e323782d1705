#pragma once

#include <QHash>
#include <QString>

// The lines "name=value" of one language file. The value is everything after the first "=";
// names match ignoring case and the first line of a name wins.
class TLanguageFile
{
public:
    // Reads and decodes the whole file; false (and the object unchanged) when it cannot be read.
    bool LoadFromFile(const QString &path);
    void LoadFromText(const QString &text);

    bool Contains(const QString &name) const { return m_values.contains(name.toLower()); }
    QString Value(const QString &name) const { return m_values.value(name.toLower()); }
    int Count() const { return int(m_values.size()); }

private:
    QHash<QString, QString> m_values;
};
