#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The text of an INI file with the semantics of the Windows profile functions: section and key
// names match ignoring case, a value is the text after the first "=" with surrounding blanks and
// one pair of surrounding quotes removed, nothing is unescaped, CR LF and LF both end a line.
// Lines that are not understood (comments, garbage) are kept byte for byte when the text is
// written back, so a change to one value never loses anything else in the file.
class TIniDocument
{
public:
    TIniDocument() = default;
    explicit TIniDocument(const QByteArray &content);

    QByteArray toByteArray() const;

    bool hasSection(const QString &section) const;
    bool hasValue(const QString &section, const QString &key) const;
    std::optional<QString> value(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Both refuse (return false) names or values that cannot be written as one line.
    bool setValue(const QString &section, const QString &key, const QString &value);
    bool addSection(const QString &section);
    void removeValue(const QString &section, const QString &key);
    void removeSection(const QString &section);

    static bool isValidSectionName(const QString &section);
    static bool isValidKeyName(const QString &key);
    static bool isValidValue(const QString &value);

private:
    struct Line
    {
        QByteArray raw; // without the line end
        QByteArray end; // "\r\n", "\n" or "" for the last line without one
    };
    int findSection(const QString &section) const;          // index of the header line, -1
    int sectionEnd(int headerIndex) const;                  // index after the last line of it
    int findKey(int headerIndex, const QString &key) const; // -1 when missing; header -1 = none
    QByteArray newLineEnd() const;
    void endLine(Line &line) const; // gives a line without a line end one

    // Folded section name -> folded key name -> value, for a document as parsed; a change drops it
    // and the scans answer instead.
    using Index = QHash<QString, QHash<QString, QString>>;
    static QString lookupName(const QString &name);
    void buildIndex();

    QByteArray m_bom; // a UTF-8 byte-order mark before the first line, kept as it was
    QList<Line> m_lines;
    std::shared_ptr<const Index> m_index;
};
