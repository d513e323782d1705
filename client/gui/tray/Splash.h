#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QPropertyAnimation;

// The start-up picture, shown for a few seconds while the main window starts when the setting
// Splash is on. Its check box ("don't show again") writes Splash at once.
class TSplash : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 572;
    static constexpr int kClientHeight = 366;
    static constexpr int kFadeMs = 1000;

    // writeSplash: stores the Splash setting; the settings store's unless a test gives its own.
    explicit TSplash(QWidget *parent = nullptr, std::function<void(bool)> writeSplash = {});

    QCheckBox *DontShowSplashCheckBox() const { return m_dontShow; }

    // Fades the window in.
    void ShowSplash();
    // Fades the window out, then closes it; with WA_DeleteOnClose it frees itself.
    void FadeOutAndClose();

    // Top-left that puts a window in the middle of the screen: half the screen size minus half the
    // window size, each rounded towards zero.
    static QPoint CentredPosition(const QRect &screen, QSize window);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Fade(qreal from, qreal to);

    QPixmap m_background;
    QCheckBox *m_dontShow;
    std::function<void(bool)> m_writeSplash;
    QPointer<QPropertyAnimation> m_fade;
};
