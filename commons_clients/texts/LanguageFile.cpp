/*
 * Builds the name-to-value table of one language file: LoadFromFile reads the whole file, decodes
 * it and hands the text to LoadFromText, which cuts it into lines and keeps the first value of
 * each lowercased name.
 */
#include "commons_clients/texts/LanguageFile.h"

#include "platform/system/TextEncoding.h"

#include <QFile>

bool TLanguageFile::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    LoadFromText(DecodeTextFileBytes(bytes));
    return true;
}

void TLanguageFile::LoadFromText(const QString &text)
{
    m_values.clear();
    int start = 0;
    const int n = int(text.size());
    // Also runs when start equals the length, so a last line without a line break is still read.
    while (start <= n) {
        int end = start;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0) {
            const QString name = line.left(eq).toString().toLower();
            if (!m_values.contains(name))
                m_values.insert(name, line.mid(eq + 1).toString());
        }
        // CR LF counts as one break; without this an empty line would sit between the two.
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}
