/*
 * Reads and writes the pipe's XML documents. decodeDocument turns raw bytes into text, taking the
 * encoding from a byte-order mark, then from the declaration, and otherwise using UTF-8. It also
 * rewrites a declared version of 1 as 1.0 for the reader. Parse then keeps only the root's direct
 * children, as name and text pairs in document order. The kPipeWords table serves both directions
 * of the word-to-command mapping. The Build functions write documents that again declare version
 * 1.
 */
#include "client/ipc/PipeMessage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>
#include <optional>

namespace {

struct PipeWord
{
    TPipeCommand command;
    const char *word;
};

// Both lookups scan this table in order. StrToPipeCommand matches a word whatever its case, and
// PipeCommandToStr always returns the spelling given here.
constexpr std::array<PipeWord, 18> kPipeWords{{
    {pcCheckStatus, "CheckStatus"},
    {pcStatusAnswer, "StatusAnswer"},
    {pcResponseAnswer, "ResponseAnswer"},
    {pcNewFax, "NewFax"},
    {pcNewFaxToSender, "NewFaxToSender"},
    {pcSendAsFax, "SendAsFax"},
    {pcShowConfig, "ShowConfig"},
    {pcShowJournal, "ShowJournal"},
    {pcShowPending, "ShowPending"},
    {pcViewOutgoingFax, "ViewOutgoingFax"},
    {pcViewIncomingFax, "ViewIncomingFax"},
    {pcViewSavedFax, "ViewSavedFax"},
    {pcResentFax, "ResentFax"},
    {pcForwardFax, "ForwardFax"},
    {pcFaxStatus, "FaxStatus"},
    {pcQuorvaneTerminate, "QuorvaneTerminate"},
    {pcPrintFile, "PrintFile"},
    {pcSendTiffAndTagsFromPrinter, "SendTiffAndTagsFromPrinter"},
}};

// Decodes a document as its byte-order mark or declaration says (UTF-8 when neither does), and
// reads the declaration version "1" that the add-ins write as "1.0", which the XML reader wants.
QString decodeDocument(const QByteArray &bytes)
{
    // First tries a byte-order mark or the encoding of the leading '<'. If that finds nothing, the
    // declaration within the first 200 bytes, read as Latin-1, is consulted.
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes, char16_t('<'));
    if (!encoding) {
        static const QRegularExpression declared(
            QStringLiteral("^<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
        const auto match = declared.match(QString::fromLatin1(bytes.left(200)));
        if (match.hasMatch())
            encoding = QStringConverter::encodingForName(match.captured(1).toLatin1().constData());
        // A windows-1252 declaration that Qt has no converter for is decoded as Latin-1.
        if (!encoding && match.hasMatch() &&
            match.captured(1).compare(QLatin1String("windows-1252"), Qt::CaseInsensitive) == 0)
            encoding = QStringConverter::Latin1;
    }
    // Decodes the whole buffer in one call. When no step above chose an encoding, UTF-8 is used.
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8), QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Drops a leading U+FEFF if the decoder kept one, so that the text starts with the
    // declaration.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        if (end > 0) {
            QString declaration = text.left(end);
            // The quote is captured and must close the value. For example, version='1' becomes
            // version="1.0", while version="1.0" does not match because the 1 is not followed by
            // the quote.
            static const QRegularExpression version(QStringLiteral("version\\s*=\\s*([\"'])1\\1"));
            const auto match = version.match(declaration);
            if (match.hasMatch())
                declaration.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("version=\"1.0\""));
            text = declaration + text.mid(end);
        }
    }
    return text;
}

} // namespace

TPipeCommand StrToPipeCommand(const QString &word)
{
    for (const auto &entry : kPipeWords)
        if (word.compare(QLatin1String(entry.word), Qt::CaseInsensitive) == 0)
            return entry.command;
    return pcUnknown;
}

QString PipeCommandToStr(TPipeCommand command)
{
    for (const auto &entry : kPipeWords)
        if (entry.command == command)
            return QString::fromLatin1(entry.word);
    return QString();
}

bool TPipeDocument::Parse(const QByteArray &bytes, QString *error)
{
    m_elements.clear();
    QXmlStreamReader reader(decodeDocument(bytes));
    // Depth 1 is the root and depth 2 its children. Text of the root and of deeper elements is
    // ignored, while a child's text is gathered from every Characters piece until its end tag.
    int depth = 0;
    bool sawRoot = false;
    QString currentName;
    QString currentText;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1) {
                sawRoot = true;
            } else if (depth == 2) {
                currentName = reader.name().toString();
                currentText.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            if (depth == 2)
                currentText += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            // A child is stored at its end tag. An empty child gives an empty value, and a
            // repeated name keeps every occurrence, of which Value returns the first.
            if (depth == 2)
                m_elements.append({currentName, currentText});
            --depth;
            break;
        default:
            break;
        }
    }
    // The partly filled list is cleared on failure, so a failed Parse never leaves partial
    // elements behind.
    if (reader.hasError() || !sawRoot) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QStringLiteral("The document has no root element");
        m_elements.clear();
        return false;
    }
    return true;
}

QString TPipeDocument::Value(const QString &name) const
{
    for (const auto &element : m_elements)
        if (element.first == name)
            return element.second;
    return QString();
}

bool TPipeDocument::Has(const QString &name) const
{
    for (const auto &element : m_elements)
        if (element.first == name)
            return true;
    return false;
}

QByteArray BuildPipeAnswer(TPipeAnswerKind kind, const TPipeMessageParametrs &values, const QString &requestId)
{
    QByteArray body;
    QXmlStreamWriter writer(&body);
    writer.writeStartElement(kPipeRootElement);
    writer.writeTextElement(QStringLiteral("Status"), values.Status);
    // The answer kind's number is reused as a command number: 2 and 3 are StatusAnswer and
    // ResponseAnswer in kPipeWords, which supplies the Command text.
    writer.writeTextElement(QStringLiteral("Command"), PipeCommandToStr(TPipeCommand(kind)));
    if (!requestId.isEmpty())
        writer.writeTextElement(kPipeRequestIdElement, requestId);
    writer.writeEndElement();
    return QByteArrayLiteral("<?xml version=\"1\" encoding=\"UTF-8\"?>\r\n") + body;
}

QByteArray BuildPipeRequest(const QString &command, const QList<QPair<QString, QString>> &parameters)
{
    QByteArray body;
    QXmlStreamWriter writer(&body);
    writer.writeStartElement(kPipeRootElement);
    writer.writeTextElement(QStringLiteral("Command"), command);
    for (const auto &parameter : parameters)
        writer.writeTextElement(parameter.first, parameter.second);
    writer.writeEndElement();
    return QByteArrayLiteral("<?xml version=\"1\" encoding=\"UTF-8\"?>\r\n") + body;
}
