#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;
class QTextDocument;
class QTextEdit;
class QWidget;

// The two body editors of the compose window, the plain memo and the rich-text editor, of
// which the setting FaxBodyTextStyle shows one (0 plain, 1 rich text).
class TFaxBodyEditors : public QObject
{
    Q_OBJECT

public:
    TFaxBodyEditors(QWidget *plainPanel, QPlainTextEdit *memo, QWidget *richPanel, QTextEdit *rich);

    // Shows the panel of the style; the text typed so far moves to the editor now shown (the
    // formatting is lost on the way to plain text).
    void ApplyBodyTextStyle(int style, const QString &placeholder);
    bool RichShowing() const;
    // The rich body holds nothing but possibly its placeholder.
    bool RichEmpty(const QString &placeholder) const;
    // Writes the rich body as RTF; false when the file cannot be written.
    bool WriteRichBody(const QString &path) const;
    // No body travels without a cover sheet: the rich editor turns read-only and says so when
    // empty; with a cover sheet it is editable again and loses that notice.
    void SetRichNoCoverSheet(bool noCoverSheet, bool readOnly, const QString &noBodyText, const QString &placeholder);

    // The document's text without object characters (pictures), lines ended CR LF.
    static QString PlainText(const QTextDocument &document);

signals:
    // A double click in either editor, which counts as one on the form.
    void doubleClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_plainPanel;
    QPlainTextEdit *m_memo;
    QWidget *m_richPanel;
    QTextEdit *m_rich;
};
