#pragma once

#include <QTimer>
#include <QWidget>

class QTextDocument;
class QTextEdit;
class QToolBar;
class QToolButton;

// The rich-text editor of the fax body and the signature editor: a QTextEdit under a tool bar
// (font, size, styles, alignment, undo and redo, lists with levels, pictures). Merge fields are
// runs of text carrying RichTextProperty::MergeFieldName; a "signature" field acts as a button
// and cannot be removed by Delete or Backspace. Highlights are extra selections, so they never
// touch the document, its undo stack or its modified flag.
class TRichTextEditor : public QWidget
{
    Q_OBJECT

public:
    TRichTextEditor(QWidget *parent, bool withSignatureButton);

    QTextEdit *editor() const { return RETxtFax; }
    QToolBar *toolBar() const { return WPToolBarFormat; }

    // Inserts a merge field showing «name» at the caret.
    void InsertMergeField(const QString &name);
    // Inserts a picture file at the caret in a new paragraph; false when it is no picture.
    bool InsertPicture(const QString &file);
    // The name of the merge field the character at `position` belongs to, and its extent.
    static QString MergeFieldAt(const QTextDocument &document, int position, int *begin = nullptr, int *end = nullptr);

    QToolButton *btnAddImage = nullptr;
    QToolButton *btnAddSignature = nullptr; // none in the signature editor
    QWidget *PickPanel = nullptr;
    QToolButton *PickDrop = nullptr;
    QTimer HidePickPanelTimer;

signals:
    void signatureFieldClicked();
    void addSignatureClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar(bool withSignatureButton);
    void updateHighlights();
    void changeListLevel(int delta);
    void addImageClick();
    bool insideSignatureField(int position) const;
    void keepTypingOutOfFields();
    void HidePickPanelTimerTimer();

    QTextEdit *RETxtFax = nullptr;
    QToolBar *WPToolBarFormat = nullptr;
    int _selectedPar = -1; // block number highlighted beside a signature field
};
