#pragma once

#include <QString>
#include <QTextDocument>
#include <QTextFormat>
#include <QVariantMap>

// Properties our rich text keeps in QTextCharFormat beyond what Qt knows.
namespace RichTextProperty {
// The name of the merge field a run of characters shows (QString); the run's text is the
// field's current result.
constexpr int MergeFieldName = QTextFormat::UserProperty + 0x5101;

// The document variables (RTF \docvar) of a document: a QVariantMap of name to text kept as a
// property of the QTextDocument, so it travels with the document as RTF.
constexpr char DocumentVariables[] = "qvDocumentVariables";

inline QVariantMap DocumentVariablesOf(const QTextDocument &document)
{
    return document.property(DocumentVariables).toMap();
}

inline void SetDocumentVariable(QTextDocument *document, const QString &name, const QString &value)
{
    QVariantMap variables = DocumentVariablesOf(*document);
    variables.insert(name, value);
    document->setProperty(DocumentVariables, variables);
}
} // namespace RichTextProperty
