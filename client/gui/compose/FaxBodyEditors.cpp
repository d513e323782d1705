/*
 * Keeps the compose window's plain memo and rich-text editor in step: one panel shows at a time,
 * and switching style carries the typed text across while dropping a body that holds only the
 * placeholder. Both editors' viewports are filtered so that a double click in either comes out as
 * doubleClicked. With no cover sheet the rich side turns read-only and, when empty, shows a grey
 * notice; it can also write its document out as RTF. PlainText is the shared way to read the rich
 * document as text, used by the emptiness checks and by the switch to plain style.
 */
#include "client/gui/compose/FaxBodyEditors.h"

#include "client/gui/compose/RichTextEditor.h"
#include "documents/rtf/RtfWriter.h"

#include <QColor>
#include <QEvent>
#include <QFile>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace {
// True for blank text, or for text that, trimmed, equals the placeholder ignoring case: "  Type
// here " matches the placeholder "type here"; with an empty placeholder only blank text matches.
bool ShowsOnly(const QString &text, const QString &placeholder)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || (!placeholder.isEmpty() && trimmed.compare(placeholder, Qt::CaseInsensitive) == 0);
}

const QColor kPlaceholderGrey(0x97, 0x99, 0x9A);
} // namespace

TFaxBodyEditors::TFaxBodyEditors(QWidget *plainPanel, QPlainTextEdit *memo, QWidget *richPanel, QTextEdit *rich)
    : m_plainPanel(plainPanel), m_memo(memo), m_richPanel(richPanel), m_rich(rich)
{
    // the editors still select the word under a double click
    m_memo->viewport()->installEventFilter(this);
    m_rich->viewport()->installEventFilter(this);
}

bool TFaxBodyEditors::eventFilter(QObject *watched, QEvent *event)
{
    // Only double clicks on the two viewports are reported, and the filter returns the base result
    // instead of true, so the event always reaches the editor.
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == m_memo->viewport() || watched == m_rich->viewport()))
        emit doubleClicked();
    return QObject::eventFilter(watched, event);
}

bool TFaxBodyEditors::RichShowing() const { return !m_richPanel->isHidden(); }

void TFaxBodyEditors::ApplyBodyTextStyle(int style, const QString &placeholder)
{
    m_memo->setPlaceholderText(placeholder);
    // Of gives the TRichTextEditor that wraps this QTextEdit, if there is one; without it the
    // plain Qt placeholder of the QTextEdit is used.
    TRichTextEditor *richEditor = TRichTextEditor::Of(m_rich);
    if (!richEditor)
        m_rich->setPlaceholderText(placeholder);
    // A switch happens only when the style differs from the panel shown: style 1 with the rich
    // panel hidden, or style 0 with it showing; any other value changes nothing but the
    // placeholders.
    if (style == 1 && !RichShowing()) {
        const QString memoText = m_memo->toPlainText();
        m_plainPanel->hide();
        m_richPanel->show();
        // The wrapper's placeholder text is removed before the memo's text, or nothing, replaces
        // the document.
        if (richEditor)
            richEditor->ClearPlaceholder();
        if (ShowsOnly(memoText, placeholder))
            m_rich->clear();
        else
            m_rich->setPlainText(memoText);
    } else if (style == 0 && RichShowing()) {
        m_richPanel->hide();
        m_plainPanel->show();
        // PlainText ends lines with CR LF; they are turned into bare LF before the memo receives
        // the text.
        const QString richText = PlainText(*m_rich->document());
        if (ShowsOnly(richText, placeholder))
            m_memo->clear();
        else
            m_memo->setPlainText(QString(richText).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    }
    // the rich editor's grey hint is document text in its own colour
    if (richEditor)
        richEditor->SetPlaceholder(placeholder);
}

bool TFaxBodyEditors::RichEmpty(const QString &placeholder) const
{
    // A body holding only a picture is not empty: PlainText strips object characters, so ShowsOnly
    // alone would accept it, and the raw text is searched for them as well.
    return ShowsOnly(PlainText(*m_rich->document()), placeholder) &&
           !m_rich->document()->toPlainText().contains(QChar::ObjectReplacementCharacter);
}

bool TFaxBodyEditors::WriteRichBody(const QString &path) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier body file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(TRtfWriter::Write(*m_rich->document()));
    return file.commit();
}

void TFaxBodyEditors::SetRichNoCoverSheet(bool noCoverSheet, bool readOnly, const QString &noBodyText,
                                          const QString &placeholder)
{
    // Read before the editor is changed, because the branch for a restored cover sheet tests the
    // text as it was on entry.
    const QString richText = PlainText(*m_rich->document());
    m_rich->setReadOnly(noCoverSheet || readOnly);
    if (noCoverSheet) {
        // The notice goes in only when the body is empty; text the user typed stays, but
        // read-only.
        if (RichEmpty(placeholder)) {
            m_rich->clear();
            m_rich->setTextColor(kPlaceholderGrey);
            m_rich->insertPlainText(noBodyText);
        }
    } else if (!noBodyText.isEmpty() && richText.toUpper().contains(noBodyText.toUpper())) {
        m_rich->clear();
        m_rich->setTextColor(m_rich->palette().color(QPalette::Text));
        if (TRichTextEditor *richEditor = TRichTextEditor::Of(m_rich))
            richEditor->ApplyPlaceholder();
    }
}

QString TFaxBodyEditors::PlainText(const QTextDocument &document)
{
    QStringList lines;
    // Each QTextBlock is a paragraph; blocks are joined by CR LF, and line separators inside a
    // block become CR LF as well, so blocks "a" and "b<U+2028>c" give "a\r\nb\r\nc"; non-breaking
    // spaces become plain spaces.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line = block.text();
        line.remove(QChar::ObjectReplacementCharacter);
        line.replace(QChar::LineSeparator, QLatin1String("\r\n"));
        line.replace(QChar::Nbsp, QLatin1Char(' '));
        lines << line;
    }
    return lines.join(QLatin1String("\r\n"));
}
