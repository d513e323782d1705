#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QMenu;
class QTextDocument;
class QTextEdit;
class QToolBar;
class QToolButton;

// The rich-text editor of the fax body and the signature editor: a QTextEdit under a tool bar
// (font, size, styles, alignment, undo and redo, lists with levels, pictures, merge fields). Merge fields are
// runs of text carrying RichTextProperty::MergeFieldName; a "signature" field acts as a button
// and cannot be removed by Delete or Backspace. Highlights are extra selections, so they never
// touch the document, its undo stack or its modified flag.
class TRichTextEditor : public QWidget
{
    Q_OBJECT

public:
    TRichTextEditor(QWidget *parent, bool withSignatureButton);

    QTextEdit *editor() const { return RETxtFax; }
    // The tool bar in its two halves: fonts, styles and alignment; undo, lists and insertions.
    QList<QToolBar *> toolBars() const { return {WPToolBarFormat, m_editBar}; }

    // The editor of a QTextEdit built by this class, or nullptr.
    static TRichTextEditor *Of(QTextEdit *edit);

    // Inserts a merge field showing «name» at the caret.
    void InsertMergeField(const QString &name);
    // The names the merge-field menu offers, in its order.
    static const QStringList &MergeFieldNames();

    // The grey hint of an empty editor is document text, shown while the editor is empty and
    // without the focus, and cleared when the editor is entered. Readers of the text treat it
    // as empty.
    void SetPlaceholder(const QString &text);
    // Shows the hint when the editor is empty and has no focus.
    void ApplyPlaceholder();
    // Removes the hint so the editor is empty; nothing when it holds other text.
    void ClearPlaceholder();
    bool ShowsPlaceholder() const;
    // Inserts a picture file at the caret in a new paragraph; false when it is no picture.
    bool InsertPicture(const QString &file);
    // The name of the merge field the character at `position` belongs to, and its extent.
    static QString MergeFieldAt(const QTextDocument &document, int position, int *begin = nullptr, int *end = nullptr);

    QToolButton *btnAddImage = nullptr;
    QToolButton *btnAddSignature = nullptr; // none in the signature editor
    QToolButton *btnInsertField = nullptr;
    QMenu *pmMergeFields = nullptr;
    QWidget *PickPanel = nullptr;
    QToolButton *PickDrop = nullptr;
    QTimer HidePickPanelTimer;

signals:
    void signatureFieldClicked();
    void addSignatureClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildToolBar(bool withSignatureButton);
    void updateHighlights();
    void changeListLevel(int delta);
    void addImageClick();
    bool insideSignatureField(int position) const;
    void keepTypingOutOfFields();
    void HidePickPanelTimerTimer();
    void PlaceholderEdit(const std::function<void()> &edit);

    QTextEdit *RETxtFax = nullptr;
    QToolBar *WPToolBarFormat = nullptr;
    QToolBar *m_editBar = nullptr;
    QBoxLayout *m_bars = nullptr;
    int _selectedPar = -1; // block number highlighted beside a signature field
    QString m_placeholder;
};
