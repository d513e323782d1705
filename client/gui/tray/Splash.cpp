/*
 * Builds the frameless, always-on-top splash with rounded corners and a "don't show again" check
 * box. Each click on the box writes the Splash setting at once through m_writeSplash. ShowSplash
 * starts the window fully transparent and fades it in; FadeOutAndClose fades from the current
 * opacity and closes the window when the animation ends. Fade stops any running animation first,
 * so two animations never drive the opacity at the same time.
 */
#include "client/gui/tray/Splash.h"

#include "commons_clients/forms/FormBackground.h"
#include "commons_clients/forms/FormImages.h"
#include "commons_clients/forms/FormStyle.h"
#include "commons_clients/forms/FormTexts.h"
#include "commons_clients/forms/WindowRegion.h"
#include "commons_clients/settings/Settings.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>

namespace {
constexpr int kTextDontShowAgain = 243;

// The default writer. A settings write that throws an std::exception is swallowed, so a click on
// the check box never aborts the start.
void WriteSplashSetting(bool value)
{
    try {
        SetSplash(value);
    } catch (const std::exception &) {
        // An unwritable settings file leaves the splash on; the start goes on.
    }
}
} // namespace

TSplash::TSplash(QWidget *parent, std::function<void(bool)> writeSplash)
    // A tool window: the splash is no entry of its own in the task bar.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_background(TFormImages::LoadPixmap(QStringLiteral("splash_background"))), m_dontShow(new QCheckBox(this)),
      m_writeSplash(writeSplash ? std::move(writeSplash) : std::function<void(bool)>(WriteSplashSetting))
{
    setObjectName(QStringLiteral("TSplash"));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(TFormStyle::FormFont());
    setMask(RoundedWindowRegion(size(), 10, 10));

    m_dontShow->setObjectName(QStringLiteral("UDontShowSplashCheckBox"));
    m_dontShow->setText(FormText(kTextDontShowAgain));
    QPalette pal = m_dontShow->palette();
    pal.setColor(QPalette::WindowText, TFormStyle::CaptionTextColor());
    m_dontShow->setPalette(pal);
    m_dontShow->setGeometry(20, kClientHeight - 36, kClientWidth - 40, 22);
    // A ticked box writes false and an unticked box writes true, so the setting means "show the
    // splash".
    connect(m_dontShow, &QCheckBox::clicked, this, [this] { m_writeSplash(!m_dontShow->isChecked()); });

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(CentredPosition(screen->geometry(), size()));
}

QPoint TSplash::CentredPosition(const QRect &screen, QSize window)
{
    // Half of each size as a real number, the difference truncated towards zero.
    const auto centre = [](int screenSize, int windowSize) {
        // For example, a 1366-pixel screen and the 572-pixel window give 683 - 286 = 397. A
        // 1365-pixel screen gives 682.5 - 286 = 396.5, which becomes 396.
        return static_cast<int>(screenSize / 2.0 - windowSize / 2.0);
    };
    return screen.topLeft() + QPoint(centre(screen.width(), window.width()), centre(screen.height(), window.height()));
}

void TSplash::Fade(qreal from, qreal to)
{
    // The running animation was started with DeleteWhenStopped, so stopping it also deletes it,
    // and the QPointer becomes null.
    if (m_fade)
        m_fade->stop();
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(kFadeMs);
    m_fade->setStartValue(from);
    m_fade->setEndValue(to);
    m_fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TSplash::ShowSplash()
{
    setWindowOpacity(0.0);
    show();
    Fade(0.0, 1.0);
}

void TSplash::FadeOutAndClose()
{
    Fade(windowOpacity(), 0.0);
    // Connects to the animation Fade has just created, so an earlier, stopped fade can never
    // trigger the close.
    connect(m_fade, &QPropertyAnimation::finished, this, &QWidget::close);
}

void TSplash::paintEvent(QPaintEvent *) { FormBackground::Paint(this, m_background); }
