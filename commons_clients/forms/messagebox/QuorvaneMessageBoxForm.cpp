/*
 * Builds the modal message box, picks which of its three buttons to show from the number of texts,
 * and wires each button to close the box with its modal result. The text's wrapped height and the
 * buttons' text widths are measured with font metrics and passed to TMessageBoxLayout::Compute.
 * That result places the widgets and fixes the window size. reject and closeEvent decide what
 * Escape and closing answer, going by whether the close button is shown.
 */
#include "commons_clients/forms/messagebox/QuorvaneMessageBoxForm.h"

#include "commons_clients/forms/FormImages.h"
#include "commons_clients/forms/FormPlacement.h"
#include "commons_clients/forms/FormStyle.h"
#include "commons_clients/forms/messagebox/MessageBoxKinds.h"
#include "commons_clients/forms/messagebox/MessageBoxLayout.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

TQuorvaneMessageBoxForm::TQuorvaneMessageBoxForm(QWidget *owner, const QString &caption, const QString &text,
                                                 const QStringList &buttonTexts, bool question)
    : TQuorvaneForm(owner), m_lblText(new QLabel(this)), m_imgIcon(new QLabel(this)), m_btnJa(new QPushButton(this)),
      m_btnNein(new QPushButton(this)), m_btnOkay(new QPushButton(this)), m_question(question)
{
    setObjectName(QStringLiteral("TQuorvaneMessageBoxForm"));
    // Stays above other windows, and is modal so the owner waits for an answer.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);
    SetShowCollapseButton(false);
    SetShowExpandButton(false);
    setWindowTitle(caption);

    m_lblText->setObjectName(QStringLiteral("lblText"));
    m_lblText->setFont(TFormStyle::Font(QStringLiteral("Tahoma"), 8));
    m_lblText->setWordWrap(true);
    // Plain text, so markup characters in a message show as written.
    m_lblText->setTextFormat(Qt::PlainText);
    m_lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblText->setText(text);
    m_imgIcon->setObjectName(QStringLiteral("imgIcon"));
    m_imgIcon->setPixmap(
        TFormImages::LoadPixmap(question ? QStringLiteral("msgbox_question") : QStringLiteral("msgbox_notice")));
    m_btnJa->setObjectName(QStringLiteral("BtnJa"));
    m_btnNein->setObjectName(QStringLiteral("BtnNein"));
    m_btnOkay->setObjectName(QStringLiteral("BtnOkay"));

    // An empty list still gives one OK button, with an empty text from value(0). Texts past the
    // third are ignored.
    const int count = qBound(1, int(buttonTexts.size()), 3);
    if (count == 1)
        m_buttons = {m_btnOkay};
    else if (count == 2)
        m_buttons = {m_btnJa, m_btnNein};
    else
        m_buttons = {m_btnJa, m_btnNein, m_btnOkay};
    // A Yes/No question has no Cancel, so it cannot be closed.
    SetShowCloseButton(count != 2);

    const QList<int> results = MessageBoxButtonResults(count);
    const QFontMetrics buttonMetrics(font());
    QList<int> textWidths;
    // All three are hidden first, so buttons the count does not use stay out of sight.
    for (QPushButton *button : {m_btnJa, m_btnNein, m_btnOkay})
        button->hide();
    for (int i = 0; i < count; ++i) {
        QPushButton *button = m_buttons[i];
        button->setText(buttonTexts.value(i));
        // With autoDefault, Enter presses whichever shown button has the focus.
        button->setAutoDefault(true);
        button->show();
        textWidths << buttonMetrics.horizontalAdvance(button->text());
        const int result = results[i];
        // Each lambda keeps its own result: with two buttons, Ja answers 6 and Nein answers 7.
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    }
    QPushButton *defaultButton = m_buttons[MessageBoxDefaultButton(count)];
    defaultButton->setDefault(true);
    defaultButton->setFocus();

    const QFontMetrics textMetrics(m_lblText->font());
    // The bound is far taller than any message, so only the word wrapping at the fixed text width
    // decides the height.
    const int textHeight =
        textMetrics.boundingRect(QRect(0, 0, TMessageBoxLayout::kTextWidth, 100000), Qt::TextWordWrap, text).height();
    const TMessageBoxLayout layout = TMessageBoxLayout::Compute(textHeight, textWidths);
    // The layout is in client coordinates; every rectangle is shifted by the contents origin so it
    // clears the form's own frame.
    const QPoint origin = contentsRect().topLeft();
    m_imgIcon->setGeometry(QRect(origin + QPoint(TMessageBoxLayout::kIconLeft, TMessageBoxLayout::kIconTop),
                                 QSize(TMessageBoxLayout::kIconSize, TMessageBoxLayout::kIconSize)));
    m_lblText->setGeometry(layout.textRect.translated(origin));
    for (int i = 0; i < count; ++i)
        m_buttons[i]->setGeometry(layout.buttons[i].translated(origin));
    // A fixed size keeps the box from being resized away from the computed layout.
    setFixedSize(FrameSizeFor(layout.clientSize));

    // Centred only after the size is final, so the centring uses the real size.
    FormPlacement::CentreOnOwner(this, owner);
}

void TQuorvaneMessageBoxForm::reject()
{
    // With a close button, Escape answers mrCancel.
    if (ShowCloseButton()) {
        done(mrCancel);
        return;
    }
    // Escape without a Cancel takes the default button, the answer that loses nothing
    const QList<int> results = MessageBoxButtonResults(int(m_buttons.size()));
    // Only the two-button box gets here: the default index 1 gives mrNo, and mrNo is also the
    // answer should the index fall outside the list.
    done(results.value(MessageBoxDefaultButton(int(m_buttons.size())), mrNo));
}

void TQuorvaneMessageBoxForm::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps a Yes/No question open when the window system tries to close it.
    if (!ShowCloseButton()) {
        event->ignore();
        return;
    }
    // The Cancel result is set before the event is accepted.
    done(mrCancel);
    event->accept();
}
