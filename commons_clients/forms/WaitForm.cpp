/*
 * Runs the wait window. The constructor builds the background, the centred text and the looping
 * progress animation. ShowForm shows the window, waits up to a second for it to become visible,
 * sets the wait cursor and, when given a time-out, starts a single-shot timer. After a time-out
 * the text changes, and the next click shows a warning box and closes the window. Free functions
 * create, test and close wait windows, and TWaitFormsAside hides the visible ones for the life of
 * a scope.
 */
#include "commons_clients/forms/WaitForm.h"

#include "commons_clients/forms/DialogPresenter.h"
#include "commons_clients/forms/FormBackground.h"
#include "commons_clients/forms/FormImages.h"
#include "commons_clients/forms/FormPlacement.h"
#include "commons_clients/forms/FormStyle.h"
#include "commons_clients/forms/FormTexts.h"
#include "commons_clients/forms/WindowRegion.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>
#include <QTimer>

namespace {
constexpr int kTextWaiting = 303;
constexpr int kTextTimedOut = 126;
constexpr int kTextTimedOutWarning = 127;
constexpr int kCornerEllipse = 10; // corners of radius 5
// QMovie speed is a percentage, so the animation runs at five times its recorded speed.
constexpr int kAnimationSpeedPercent = 500;
// COLORREF 12767964 (0x00C2D3DC): blue C2, green D3, red DC.
const QColor kTextColour(0xDC, 0xD3, 0xC2);
} // namespace

TWaitForm::TWaitForm(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_background(TFormImages::LoadPixmap(QStringLiteral("wait_background"))), m_lblInfo(new QLabel(this)),
      m_imgProgressBar(new QLabel(this)), m_progress(new QMovie(this)), m_tmrTimeout(new QTimer(this))
{
    setObjectName(QStringLiteral("TWaitForm"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_lblInfo->setObjectName(QStringLiteral("UlblInfo"));
    m_lblInfo->setFont(TFormStyle::Font(QStringLiteral("Arial"), 9));
    QPalette pal = m_lblInfo->palette();
    pal.setColor(QPalette::WindowText, kTextColour);
    m_lblInfo->setPalette(pal);
    m_lblInfo->setAlignment(Qt::AlignCenter);
    m_lblInfo->setWordWrap(true);
    // Plain text, so a language text is never read as rich text.
    m_lblInfo->setTextFormat(Qt::PlainText);
    m_lblInfo->setGeometry(10, 78, kWidth - 20, 44);
    // The labels let clicks through, so mousePressEvent of the form receives them.
    m_lblInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_lblInfo->setText(FormText(kTextWaiting));

    m_imgProgressBar->setObjectName(QStringLiteral("UimgProgressBar"));
    m_imgProgressBar->setAlignment(Qt::AlignCenter);
    m_imgProgressBar->setGeometry(0, 40, kWidth, 30);
    m_imgProgressBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_progress->setFileName(TFormImages::Path(QStringLiteral("wait_progress")));
    m_progress->setSpeed(kAnimationSpeedPercent);
    m_imgProgressBar->setMovie(m_progress);
    // An animation file that cannot be read leaves the bar empty instead of starting.
    if (m_progress->isValid())
        m_progress->start();

    m_tmrTimeout->setObjectName(QStringLiteral("UtmrTimeout"));
    m_tmrTimeout->setSingleShot(true);
    connect(m_tmrTimeout, &QTimer::timeout, this, &TWaitForm::TimeOut);
}

// Destruction also stops the timer and restores the cursor when the window was never closed.
TWaitForm::~TWaitForm() { Finish(); }

void TWaitForm::ShowForm(int timeoutSeconds)
{
    // The mask is set at show time from the current size, with corners of radius 5.
    setMask(RoundedWindowRegion(size(), kCornerEllipse, kCornerEllipse));
    show();
    QElapsedTimer waited;
    waited.start();
    // Waits at most one second for the window system to show the window, handling events
    // meanwhile. The repaint that follows then paints at once instead of waiting for the event
    // loop.
    while (!isVisible() && waited.elapsed() < 1000)
        QApplication::processEvents();
    repaint();
    setCursor(Qt::WaitCursor);
    QApplication::processEvents();
    // Zero or less means no time-out; e.g. 30 starts a 30000 ms timer.
    if (timeoutSeconds > 0)
        m_tmrTimeout->start(timeoutSeconds * 1000);
}

void TWaitForm::SetText(const QString &text) { m_lblInfo->setText(text); }
QString TWaitForm::Text() const { return m_lblInfo->text(); }
bool TWaitForm::TimerActive() const { return m_tmrTimeout->isActive(); }

void TWaitForm::TimeOut()
{
    m_tmrTimeout->stop();
    // Arms the next click: from now on a mouse press opens the warning and closes the window.
    m_clickActivated = true;
    SetText(FormText(kTextTimedOut));
    unsetCursor();
}

void TWaitForm::mousePressEvent(QMouseEvent *event)
{
    if (!m_clickActivated) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Cleared before the box opens, so a time-out yields at most one warning.
    m_clickActivated = false;
    // The owner may free the window while the box is open.
    const QPointer<TWaitForm> self(this);
    DialogPresenter().ShowSystemMessageBox(this, QStringLiteral("Warning"), FormText(kTextTimedOutWarning),
                                           TMessageIcon::Warning, TMessageButtons::Ok);
    // Closes only if the window still exists after the box returns.
    if (self)
        close();
}

void TWaitForm::Finish()
{
    m_tmrTimeout->stop();
    unsetCursor();
}

void TWaitForm::closeEvent(QCloseEvent *event)
{
    // Closing by any path stops the timer and restores the cursor.
    Finish();
    QWidget::closeEvent(event);
}

void TWaitForm::paintEvent(QPaintEvent *) { FormBackground::Paint(this, m_background); }

TWaitForm *CreateWaitForm(QWidget *owner, const QString &text)
{
    auto *form = new TWaitForm(owner);
    FormPlacement::CentreOnOwner(form, owner);
    if (!text.isEmpty())
        form->SetText(text);
    // Handles pending events once before returning; the window stays hidden until ShowForm.
    QApplication::processEvents();
    return form;
}

bool IsWaitFormShowing(const TWaitForm *form) { return form && form->isVisible(); }

void CloseWaitForm(QPointer<TWaitForm> &form)
{
    if (!form)
        return;
    TWaitForm *closing = form.data();
    // The caller's pointer is cleared before closing, so code reached during close sees it empty.
    // The window is then deleted at once.
    form = nullptr;
    closing->close();
    delete closing;
}

TWaitFormsAside::TWaitFormsAside()
{
    // Only top-level TWaitForm windows that are visible are collected; all others are left alone.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *wait = qobject_cast<TWaitForm *>(widget); IsWaitFormShowing(wait)) {
            m_hidden.append(wait);
            wait->hide();
        }
}

TWaitFormsAside::~TWaitFormsAside()
{
    // A window freed while hidden drops out through its QPointer and is skipped.
    for (const QPointer<TWaitForm> &wait : m_hidden)
        if (wait)
            wait->show();
}
