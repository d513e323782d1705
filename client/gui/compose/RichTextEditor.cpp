/*
 * Wraps a QTextEdit in a rich-text editor with two tool bars, formatting on one and undo, lists,
 * merge fields, images and an optional signature button on the other, and moves the second bar
 * below the first when one row is too narrow. A merge field is a run of characters carrying the
 * MergeFieldName property. MergeFieldAt finds the extent of such a run, and the event filter,
 * keepTypingOutOfFields and updateHighlights rely on it. Together they keep typed text out of
 * fields, refuse deletions that touch the signature field and highlight the field at the caret.
 * Hovering the signature field shows a drop-button panel that a single-shot timer hides again. A
 * grey placeholder fills the empty, unfocused document and is written and removed only through
 * PlaceholderEdit.
 */
#include "client/gui/compose/RichTextEditor.h"

#include "documents/rtf/RichTextProperty.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QColor kFieldAtCaret(0xFF, 0xFF, 0xA0);        // 10551295
const QColor kParagraphUnderMouse(0xA0, 0xFF, 0xFF); // 16777120
const QString kSignatureField = QStringLiteral("signature");
const QColor kPlaceholderGrey(0x97, 0x99, 0x9A); // 10131863
// The merge databases the editor offers, kept in the document like the editor component did.
const QString kDatabasesVariable = QStringLiteral("Databases");
const QString kDatabases = QStringLiteral("DATA,LOOP10,LOOP100");

// Returns the field name of the character at position, or an empty string. characterCount includes
// the document's final paragraph separator, so for the text "ab" (count 3) only positions 0 and 1
// pass. Paragraph separators never belong to a field, so a field cannot span paragraphs.
QString FieldOfCharacter(const QTextDocument &document, int position)
{
    if (position < 0 || position >= document.characterCount() - 1 ||
        document.characterAt(position) == QChar::ParagraphSeparator)
        return QString();
    // The cursor only reads, but QTextCursor takes a non-const document pointer.
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // A cursor's charFormat is the format of the character before it, so the cursor goes one past
    // the character being asked about.
    cursor.setPosition(position + 1);
    return cursor.charFormat().property(RichTextProperty::MergeFieldName).toString();
}
} // namespace

TRichTextEditor::TRichTextEditor(QWidget *parent, bool withSignatureButton) : QWidget(parent)
{
    // RETxtFax must exist before buildToolBar runs, because the tool bar's actions connect to it
    // and read it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    WPToolBarFormat = new QToolBar(this);
    WPToolBarFormat->setObjectName(QStringLiteral("WPToolBarFormat"));
    m_editBar = new QToolBar(this);
    m_editBar->setObjectName(QStringLiteral("WPToolBarEdit"));
    m_bars = new QBoxLayout(QBoxLayout::LeftToRight);
    m_bars->setContentsMargins(0, 0, 0, 0);
    m_bars->setSpacing(0);
    m_bars->addWidget(WPToolBarFormat);
    m_bars->addWidget(m_editBar, 1);
    RETxtFax = new QTextEdit(this);
    RETxtFax->setObjectName(QStringLiteral("RETxtFax"));
    RETxtFax->setAcceptRichText(true);
    RETxtFax->setMouseTracking(true);
    // Tracking on the viewport delivers MouseMove without a pressed button; the hover panel needs
    // these moves. The filter sits on the edit for focus and keys and on the viewport for mouse
    // events.
    RETxtFax->viewport()->setMouseTracking(true);
    RETxtFax->installEventFilter(this);
    RETxtFax->viewport()->installEventFilter(this);
    layout->addLayout(m_bars);
    layout->addWidget(RETxtFax, 1);
    buildToolBar(withSignatureButton);
    RichTextProperty::SetDocumentVariable(RETxtFax->document(), kDatabasesVariable, kDatabases);

    // The panel is a child of the edit, so it is positioned in the edit's coordinates. It stays
    // hidden until the mouse is over the signature field, and its button re-emits
    // signatureFieldClicked.
    PickPanel = new QWidget(RETxtFax);
    PickPanel->setObjectName(QStringLiteral("PickPanel"));
    PickPanel->resize(27, 25);
    PickDrop = new QToolButton(PickPanel);
    PickDrop->setObjectName(QStringLiteral("PickDrop"));
    PickDrop->setAutoRaise(true);
    PickDrop->setArrowType(Qt::DownArrow);
    PickDrop->setGeometry(0, 0, 27, 25);
    PickPanel->hide();
    connect(PickDrop, &QToolButton::clicked, this, &TRichTextEditor::signatureFieldClicked);
    // Once the mouse leaves the field the panel stays for half a second; moving back onto the
    // field stops the timer.
    HidePickPanelTimer.setInterval(500);
    HidePickPanelTimer.setSingleShot(true);
    connect(&HidePickPanelTimer, &QTimer::timeout, this, &TRichTextEditor::HidePickPanelTimerTimer);
    // Keeps the field highlight on the caret's field as the caret moves.
    connect(RETxtFax, &QTextEdit::cursorPositionChanged, this, &TRichTextEditor::updateHighlights);
}

void TRichTextEditor::buildToolBar(bool withSignatureButton)
{
    QToolBar *bar = WPToolBarFormat;
    auto *fonts = new QFontComboBox(bar);
    fonts->setObjectName(QStringLiteral("cbFontName"));
    fonts->setMaximumWidth(150);
    bar->addWidget(fonts);
    connect(fonts, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        QTextCharFormat format;
        format.setFontFamilies({font.family()});
        // Merges into the selection, or into the format used for the next typed text when nothing
        // is selected.
        RETxtFax->mergeCurrentCharFormat(format);
    });
    auto *sizes = new QComboBox(bar);
    sizes->setObjectName(QStringLiteral("cbFontSize"));
    for (const int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72})
        sizes->addItem(QString::number(size));
    // textActivated fires only on a user choice, so this default does not change any formatting.
    sizes->setCurrentText(QStringLiteral("10"));
    bar->addWidget(sizes);
    connect(sizes, &QComboBox::textActivated, this, [this](const QString &text) {
        QTextCharFormat format;
        format.setFontPointSize(text.toDouble());
        RETxtFax->mergeCurrentCharFormat(format);
    });
    bar->addSeparator();
    // Each action owns the one property its set function writes. Applying the same function to an
    // empty probe tells which property that is, so a format change updates only the check state
    // that matches. For actItalic the probe has only FontItalic, so the check follows
    // f.fontItalic().
    auto styleAction = [this, bar](const QString &name, const QString &label,
                                   const std::function<void(QTextCharFormat &, bool)> &set) {
        QAction *action = bar->addAction(label);
        action->setObjectName(name);
        action->setCheckable(true);
        connect(action, &QAction::toggled, this, [this, set](bool on) {
            QTextCharFormat format;
            set(format, on);
            RETxtFax->mergeCurrentCharFormat(format);
        });
        connect(RETxtFax, &QTextEdit::currentCharFormatChanged, action, [action, set](const QTextCharFormat &f) {
            QTextCharFormat probe;
            set(probe, true);
            // Without the blocker setChecked would emit toggled and merge the format back into the
            // text.
            const QSignalBlocker block(action);
            action->setChecked((probe.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::Bold) ||
                               (probe.hasProperty(QTextFormat::FontItalic) && f.fontItalic()) ||
                               (probe.hasProperty(QTextFormat::TextUnderlineStyle) && f.fontUnderline()) ||
                               (probe.hasProperty(QTextFormat::FontStrikeOut) && f.fontStrikeOut()));
        });
    };
    styleAction("actBold", "B", [](QTextCharFormat &f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    styleAction("actItalic", "I", [](QTextCharFormat &f, bool on) { f.setFontItalic(on); });
    styleAction("actUnderline", "U", [](QTextCharFormat &f, bool on) { f.setFontUnderline(on); });
    styleAction("actStrikeOut", "S", [](QTextCharFormat &f, bool on) { f.setFontStrikeOut(on); });
    bar->addSeparator();
    const std::pair<const char *, Qt::Alignment> alignments[] = {{"actAlignLeft", Qt::AlignLeft},
                                                                 {"actAlignRight", Qt::AlignRight},
                                                                 {"actAlignJustify", Qt::AlignJustify},
                                                                 {"actAlignCenter", Qt::AlignHCenter}};
    const char *alignLabels[] = {"\u2190", "\u2192", "\u2261", "\u2194"};
    // Each alignment action pairs with the label at the same index.
    for (int i = 0; i < 4; ++i) {
        QAction *action = bar->addAction(QString::fromUtf8(alignLabels[i]));
        action->setObjectName(QLatin1String(alignments[i].first));
        const Qt::Alignment alignment = alignments[i].second;
        connect(action, &QAction::triggered, this, [this, alignment] { RETxtFax->setAlignment(alignment); });
    }
    bar = m_editBar;
    QAction *undo = bar->addAction(QStringLiteral("\u21B6"));
    undo->setObjectName(QStringLiteral("actUndo"));
    // The actions start disabled; undoAvailable and redoAvailable turn them on once the document
    // has history.
    undo->setEnabled(false);
    connect(undo, &QAction::triggered, RETxtFax, &QTextEdit::undo);
    connect(RETxtFax, &QTextEdit::undoAvailable, undo, &QAction::setEnabled);
    QAction *redo = bar->addAction(QStringLiteral("\u21B7"));
    redo->setObjectName(QStringLiteral("actRedo"));
    redo->setEnabled(false);
    connect(redo, &QAction::triggered, RETxtFax, &QTextEdit::redo);
    connect(RETxtFax, &QTextEdit::redoAvailable, redo, &QAction::setEnabled);
    bar->addSeparator();
    const std::pair<const char *, QTextListFormat::Style> lists[] = {{"actBullets", QTextListFormat::ListDisc},
                                                                     {"actNumbering", QTextListFormat::ListDecimal}};
    for (const auto &[name, style] : lists) {
        QAction *action =
            bar->addAction(style == QTextListFormat::ListDisc ? QStringLiteral("\u2022") : QStringLiteral("1."));
        action->setObjectName(QLatin1String(name));
        const QTextListFormat::Style listStyle = style;
        connect(action, &QAction::triggered, this, [this, listStyle] {
            QTextCursor cursor = RETxtFax->textCursor();
            // A second click with the same list style takes the paragraph out of the list and
            // clears the indent it had as a list item. Any other case makes the selected
            // paragraphs a new list at level 1.
            if (QTextList *list = cursor.currentList(); list && list->format().style() == listStyle) {
                list->remove(cursor.block()); // a second click ends the list for this paragraph
                QTextBlockFormat plain = cursor.blockFormat();
                plain.setIndent(0);
                cursor.setBlockFormat(plain);
                return;
            }
            QTextListFormat format;
            format.setStyle(listStyle);
            format.setIndent(1);
            cursor.createList(format);
        });
    }
    QAction *next = bar->addAction(QStringLiteral("\u21E5"));
    next->setObjectName(QStringLiteral("actNextLevel"));
    connect(next, &QAction::triggered, this, [this] { changeListLevel(1); });
    QAction *previous = bar->addAction(QStringLiteral("\u21E4"));
    previous->setObjectName(QStringLiteral("actPreviousLevel"));
    connect(previous, &QAction::triggered, this, [this] { changeListLevel(-1); });
    bar->addSeparator();
    btnInsertField = new QToolButton(bar);
    btnInsertField->setObjectName(QStringLiteral("btnInsertField"));
    btnInsertField->setText(QStringLiteral("\u00AB\u00BB"));
    btnInsertField->setPopupMode(QToolButton::InstantPopup);
    pmMergeFields = new QMenu(btnInsertField);
    pmMergeFields->setObjectName(QStringLiteral("pmMergeFields"));
    for (const QString &name : MergeFieldNames())
        pmMergeFields->addAction(name, this, [this, name] {
            if (!RETxtFax->isReadOnly())
                InsertMergeField(name);
        });
    btnInsertField->setMenu(pmMergeFields);
    bar->addWidget(btnInsertField);
    btnAddImage = new QToolButton(bar);
    btnAddImage->setObjectName(QStringLiteral("btnAddImage"));
    btnAddImage->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    bar->addWidget(btnAddImage);
    connect(btnAddImage, &QToolButton::clicked, this, &TRichTextEditor::addImageClick);
    if (withSignatureButton) {
        btnAddSignature = new QToolButton(bar);
        btnAddSignature->setObjectName(QStringLiteral("btnAddSignature"));
        btnAddSignature->setText(QStringLiteral("\u270D"));
        bar->addWidget(btnAddSignature);
        connect(btnAddSignature, &QToolButton::clicked, this, [this] {
            if (!RETxtFax->isReadOnly())
                emit addSignatureClicked();
        });
    }
}

void TRichTextEditor::changeListLevel(int delta)
{
    QTextCursor cursor = RETxtFax->textCursor();
    QTextList *list = cursor.currentList();
    if (!list)
        return;
    QTextListFormat format = list->format();
    // The level stays within 1 to 9; at level 9 a further +1 leaves it at 9, and the early return
    // then does nothing.
    format.setIndent(qBound(1, format.indent() + delta, 9));
    if (format.indent() == list->format().indent())
        return;
    // Only the current paragraph moves to a new list with the changed level; the other items stay
    // in the old list.
    list->remove(cursor.block());
    cursor.createList(format);
}

void TRichTextEditor::addImageClick()
{
    if (RETxtFax->isReadOnly())
        return;
    // A cancelled dialog gives an empty name and nothing is inserted.
    const QString file =
        QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.png *.jpg *.jpeg *.bmp *.gif"));
    if (!file.isEmpty())
        InsertPicture(file);
}

bool TRichTextEditor::InsertPicture(const QString &file)
{
    // A file that fails to load returns false and leaves the document unchanged.
    const QImage image(file);
    if (image.isNull())
        return false;
    ClearPlaceholder();
    // The resource is keyed by the file path, so inserting the same file again reuses its name.
    const QUrl name(QStringLiteral("picture://%1").arg(file));
    RETxtFax->document()->addResource(QTextDocument::ImageResource, name, image);
    QTextCursor cursor = RETxtFax->textCursor();
    // A block's length counts its separator, so a length above 1 means the paragraph has text and
    // the cursor splits it before the image goes in.
    if (cursor.block().length() > 1)
        cursor.insertBlock();
    QTextImageFormat format;
    format.setName(name.toString());
    // The image is shown at its pixel size.
    format.setWidth(image.width());
    format.setHeight(image.height());
    cursor.insertImage(format);
    RETxtFax->setTextCursor(cursor);
    return true;
}

TRichTextEditor *TRichTextEditor::Of(QTextEdit *edit)
{
    // Gives the editor only when the edit's parent is a TRichTextEditor whose RETxtFax is this
    // very edit; otherwise, and for a null edit, it gives nullptr.
    auto *editor = edit ? qobject_cast<TRichTextEditor *>(edit->parentWidget()) : nullptr;
    return editor && editor->RETxtFax == edit ? editor : nullptr;
}

const QStringList &TRichTextEditor::MergeFieldNames()
{
    // the values a cover sheet is merged with
    static const QStringList names = {
        QStringLiteral("SenderName"),      QStringLiteral("SenderCompany"),     QStringLiteral("SenderTelephone"),
        QStringLiteral("SenderFax"),       QStringLiteral("SenderEMail"),       QStringLiteral("ReceiverName"),
        QStringLiteral("ReceiverCompany"), QStringLiteral("ReceiverTelephone"), QStringLiteral("ReceiverFax"),
        QStringLiteral("Subject"),         QStringLiteral("BodyText"),          QStringLiteral("Pages"),
        QStringLiteral("CreationTime")};
    return names;
}

void TRichTextEditor::SetPlaceholder(const QString &text)
{
    // The old placeholder must go first: ClearPlaceholder recognises it by comparing the text with
    // m_placeholder.
    ClearPlaceholder();
    m_placeholder = text;
    ApplyPlaceholder();
}

bool TRichTextEditor::ShowsPlaceholder() const
{
    // Any document whose whole text equals the placeholder, ignoring case, counts as showing it.
    return !m_placeholder.isEmpty() &&
           RETxtFax->document()->toPlainText().compare(m_placeholder, Qt::CaseInsensitive) == 0;
}

void TRichTextEditor::ApplyPlaceholder()
{
    QTextDocument *document = RETxtFax->document();
    // A placeholder goes in only when one is set, the edit lacks focus and the document is empty.
    if (m_placeholder.isEmpty() || RETxtFax->hasFocus() || !document->isEmpty())
        return;
    PlaceholderEdit([&] {
        QTextCursor cursor(document);
        QTextCharFormat grey;
        grey.setForeground(kPlaceholderGrey);
        cursor.insertText(m_placeholder, grey);
    });
}

void TRichTextEditor::PlaceholderEdit(const std::function<void()> &edit)
{
    // Not an edit of the user's: it stays off the undo stack and the modified flag, and the
    // change handlers, which would count it as one, do not hear of it.
    QTextDocument *document = RETxtFax->document();
    // QTextDocument drops its undo history when undo is disabled, so the actions are turned off
    // below by hand; the blocked signals would not report it.
    const bool modified = document->isModified();
    {
        const QSignalBlocker quiet(RETxtFax);
        document->setUndoRedoEnabled(false);
        edit();
        document->setUndoRedoEnabled(true);
        document->setModified(modified);
    }
    if (QAction *undo = m_editBar->findChild<QAction *>(QStringLiteral("actUndo")))
        undo->setEnabled(false);
    if (QAction *redo = m_editBar->findChild<QAction *>(QStringLiteral("actRedo")))
        redo->setEnabled(false);
}

void TRichTextEditor::ClearPlaceholder()
{
    if (!ShowsPlaceholder())
        return;
    PlaceholderEdit([this] {
        QTextCursor cursor(RETxtFax->document());
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        // Resets the grey format so the first text typed afterwards does not take it.
        cursor.setBlockCharFormat(QTextCharFormat());
        RETxtFax->setCurrentCharFormat(QTextCharFormat());
    });
}

void TRichTextEditor::InsertMergeField(const QString &name)
{
    ClearPlaceholder();
    QTextCursor cursor = RETxtFax->textCursor();
    // The field keeps the surrounding look and adds only its name.
    QTextCharFormat field = cursor.charFormat();
    field.setProperty(RichTextProperty::MergeFieldName, name);
    cursor.insertText(QStringLiteral("\u00AB%1\u00BB").arg(name), field);
    // The cursor's format for later typing drops the name, so text typed right after the field
    // stays outside it. For example, Subject inserts «Subject», all 9 characters tagged.
    QTextCharFormat after = field;
    after.clearProperty(RichTextProperty::MergeFieldName);
    cursor.setCharFormat(after);
    RETxtFax->setTextCursor(cursor);
}

QString TRichTextEditor::MergeFieldAt(const QTextDocument &document, int position, int *begin, int *end)
{
    // When the position holds no field, begin and end are left untouched.
    const QString name = FieldOfCharacter(document, position);
    if (name.isEmpty())
        return name;
    // begin is inclusive and end exclusive. For «Subject» at positions 4 to 12, position 6 yields
    // begin 4 and end 13. Adjacent runs with the same name join into one range.
    int first = position, last = position + 1;
    while (first > 0 && FieldOfCharacter(document, first - 1) == name)
        --first;
    while (FieldOfCharacter(document, last) == name)
        ++last;
    if (begin)
        *begin = first;
    if (end)
        *end = last;
    return name;
}

bool TRichTextEditor::insideSignatureField(int position) const
{
    // The position names the character after the caret, so a caret is inside the field only when
    // this holds for both position and position - 1.
    return MergeFieldAt(*RETxtFax->document(), position).compare(kSignatureField, Qt::CaseInsensitive) == 0;
}

void TRichTextEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The tool bar's second half moves below the first when one row would hide items.
    const int needed = WPToolBarFormat->sizeHint().width() + m_editBar->sizeHint().width();
    const QBoxLayout::Direction direction = needed <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_bars->direction() != direction)
        m_bars->setDirection(direction);
}

bool TRichTextEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == RETxtFax && event->type() == QEvent::FocusIn) {
        // A read-only editor keeps its placeholder on focus.
        if (!RETxtFax->isReadOnly())
            ClearPlaceholder();
    } else if (watched == RETxtFax && event->type() == QEvent::FocusOut &&
               static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        // the focus is gone only once this event is through; a menu of the editor's own
        // (merge fields, signatures) does not leave it
        QTimer::singleShot(0, this, &TRichTextEditor::ApplyPlaceholder);
    } else if (watched == RETxtFax && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Runs before the edit inserts the character; the event still goes on to the edit.
        if (!key->text().isEmpty() && key->text().at(0).isPrint())
            keepTypingOutOfFields();
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            const QTextCursor cursor = RETxtFax->textCursor();
            int first = cursor.selectionStart(), last = cursor.selectionEnd();
            if (!cursor.hasSelection()) {
                // Without a selection, Backspace removes the character before the caret and Delete
                // the one at it. For a caret at 10, Backspace checks character 9.
                first = key->key() == Qt::Key_Backspace ? cursor.position() - 1 : cursor.position();
                last = first + 1;
            }
            // the caret inside the field, or a character of it about to go
            bool refuse = insideSignatureField(cursor.position()) && insideSignatureField(cursor.position() - 1);
            // qMax keeps a Backspace at position 0 from checking -1.
            for (int p = qMax(0, first); p < last && !refuse; ++p)
                refuse = insideSignatureField(p);
            // Returning true swallows the key, so the signature field cannot be partly or wholly
            // deleted.
            if (refuse)
                return true;
        }
    } else if (watched == RETxtFax->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const int position = RETxtFax->cursorForPosition(mouse->position().toPoint()).position();
        // Only a plain left click that lands strictly inside the signature field reports it; a
        // release that ends a drag selection does not.
        if (mouse->button() == Qt::LeftButton && !RETxtFax->textCursor().hasSelection() &&
            (insideSignatureField(position) && insideSignatureField(position - 1)))
            emit signatureFieldClicked();
    } else if (watched == RETxtFax->viewport() && event->type() == QEvent::MouseMove) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        const int position = RETxtFax->cursorForPosition(at).position();
        int begin = 0, end = 0;
        // The character before the mouse's caret position is taken as the one under the pointer.
        const QString field = MergeFieldAt(*RETxtFax->document(), qMax(0, position - 1), &begin, &end);
        if (field.compare(kSignatureField, Qt::CaseInsensitive) == 0) {
            RETxtFax->viewport()->setCursor(Qt::PointingHandCursor);
            QTextCursor endTag(RETxtFax->document());
            endTag.setPosition(end);
            // The paragraph is remembered so updateHighlights can shade it.
            _selectedPar = endTag.blockNumber();
            const QRect tag = RETxtFax->cursorRect(endTag);
            // Centres the panel under the field's end, with most of its height above the line's
            // bottom; the viewport's vertical offset within the edit is added.
            PickPanel->move(tag.center().x() - PickPanel->width() / 2,
                            RETxtFax->viewport()->y() + tag.bottom() - PickPanel->height() * 4 / 5);
            PickPanel->show();
            PickPanel->raise();
            HidePickPanelTimer.stop();
            updateHighlights();
        } else {
            RETxtFax->viewport()->setCursor(Qt::IBeamCursor);
            // The timer is not restarted on further moves, so the panel hides half a second after
            // the first move off the field.
            if (PickPanel->isVisible() && !HidePickPanelTimer.isActive())
                HidePickPanelTimer.start();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TRichTextEditor::keepTypingOutOfFields()
{
    // Qt gives typed text the format of its neighbour, which would make it part of a field.
    QTextCursor cursor = RETxtFax->textCursor();
    const QTextDocument &document = *RETxtFax->document();
    // A selection that starts outside a field is left for the edit to replace normally. One that
    // starts in a field is removed first, so the new text is checked at the resulting caret.
    if (cursor.hasSelection()) {
        if (MergeFieldAt(document, cursor.selectionStart()).isEmpty())
            return;
        cursor.removeSelectedText();
        RETxtFax->setTextCursor(cursor);
    }
    const QString field = MergeFieldAt(document, cursor.position());
    // When the characters on both sides of the caret belong to the same field, the typed text
    // joins it.
    if (!field.isEmpty() && MergeFieldAt(document, cursor.position() - 1) == field)
        return; // typing inside a field changes its text
    QTextCharFormat format = RETxtFax->currentCharFormat();
    // For a caret just after «Subject», the character at the caret is not a field, but the typing
    // format inherits the field from the character before; the name is removed here.
    if (!format.hasProperty(RichTextProperty::MergeFieldName))
        return;
    format.clearProperty(RichTextProperty::MergeFieldName);
    RETxtFax->setCurrentCharFormat(format);
}

void TRichTextEditor::HidePickPanelTimerTimer()
{
    // Clears the paragraph highlight together with the panel.
    _selectedPar = -1;
    HidePickPanelTimer.stop();
    PickPanel->hide();
    updateHighlights();
}

void TRichTextEditor::updateHighlights()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (_selectedPar >= 0) {
        const QTextBlock block = RETxtFax->document()->findBlockByNumber(_selectedPar);
        if (block.isValid()) {
            QTextEdit::ExtraSelection paragraph;
            paragraph.cursor = QTextCursor(block);
            paragraph.format.setBackground(kParagraphUnderMouse);
            paragraph.format.setProperty(QTextFormat::FullWidthSelection, true);
            selections << paragraph;
        }
    }
    const int caret = RETxtFax->textCursor().position();
    int begin = 0, end = 0;
    // When the character after the caret is not a field, the one before it is tried, so a caret
    // right after a field's end still highlights it.
    QString field = MergeFieldAt(*RETxtFax->document(), caret, &begin, &end);
    if (field.isEmpty())
        field = MergeFieldAt(*RETxtFax->document(), caret - 1, &begin, &end);
    if (!field.isEmpty()) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(RETxtFax->document());
        selection.cursor.setPosition(begin);
        selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
        selection.format.setBackground(kFieldAtCaret);
        selections << selection;
    }
    // The whole set is replaced each time, so a cleared paragraph or field drops out of the
    // highlights.
    RETxtFax->setExtraSelections(selections);
}
