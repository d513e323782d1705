#pragma once

#include <QStringList>

class QTextDocument;

// The page headers and footers of a rich-text document. Each kind ("header", "headerl",
// "headerr", "headerf" and the same for "footer") is a QTextDocument owned by the body
// document, so it lives and dies with it and survives edits of the body.
class TRtfHeadersFooters
{
public:
    // Every kind in the order RTF writers put them.
    static const QStringList &Kinds();
    // The header or footer of that kind, or nullptr when the document has none.
    static QTextDocument *Find(const QTextDocument &document, const QString &kind);
    // The header or footer of that kind, made empty when missing; nullptr for an unknown kind.
    static QTextDocument *Ensure(QTextDocument *document, const QString &kind);
    // Removes every header and footer of the document.
    static void Clear(QTextDocument *document);
};
