/*
 * Keeps each page header or footer as a child QTextDocument of the body document, found again by
 * an object name built from its kind. Ensure creates one on demand with the body's default font,
 * Find looks among direct children only, and Clear deletes every kind.
 */
#include "documents/rtf/RtfHeadersFooters.h"

#include <QTextDocument>

namespace {
// The child's object name tells its kind; the prefix keeps other children of the document out.
QString ObjectName(const QString &kind) { return QStringLiteral("rtf-page-part:") + kind; }
} // namespace

const QStringList &TRtfHeadersFooters::Kinds()
{
    static const QStringList kinds = {QStringLiteral("header"),  QStringLiteral("headerl"), QStringLiteral("headerr"),
                                      QStringLiteral("headerf"), QStringLiteral("footer"),  QStringLiteral("footerl"),
                                      QStringLiteral("footerr"), QStringLiteral("footerf")};
    return kinds;
}

QTextDocument *TRtfHeadersFooters::Find(const QTextDocument &document, const QString &kind)
{
    return document.findChild<QTextDocument *>(ObjectName(kind), Qt::FindDirectChildrenOnly);
}

QTextDocument *TRtfHeadersFooters::Ensure(QTextDocument *document, const QString &kind)
{
    // Unknown kinds return nullptr, so only the eight listed names become children; an existing
    // part is returned rather than duplicated.
    if (!document || !Kinds().contains(kind))
        return nullptr;
    if (QTextDocument *part = Find(*document, kind))
        return part;
    auto *part = new QTextDocument(document);
    part->setObjectName(ObjectName(kind));
    part->setDefaultFont(document->defaultFont());
    return part;
}

void TRtfHeadersFooters::Clear(QTextDocument *document)
{
    if (!document)
        return;
    for (const QString &kind : Kinds())
        delete Find(*document, kind);
}
