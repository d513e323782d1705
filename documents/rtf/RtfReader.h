#pragma once

#include <QByteArray>
#include <QString>

class QTextCursor;
class QTextDocument;

// Reads RTF into a QTextDocument. The input is outside data (mail attachments, captured
// files, server templates): any byte sequence gives a document or a clear error, never a crash.
// Headers and footers go into documents of their own (TRtfHeadersFooters), document
// variables into RichTextProperty::DocumentVariables; inserting takes the body only.
class TRtfReader
{
public:
    // Replaces the document's content, headers and footers; the document variables the data
    // names are set, others stay. False with `error` when the data is not RTF.
    static bool Read(const QByteArray &rtf, QTextDocument *document, QString *error = nullptr);
    // Inserts the RTF's body at the cursor (signatures, merged body text); the cursor ends after it.
    static bool Insert(const QByteArray &rtf, QTextCursor &cursor, QString *error = nullptr);
    // True when the data starts like an RTF document.
    static bool IsRtf(const QByteArray &data);
};
