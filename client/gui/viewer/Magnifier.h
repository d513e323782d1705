#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

// A small window that shows the screen around the mouse pointer enlarged. Its size keeps a fixed
// aspect ratio.
class TMagnifier : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;
    static constexpr int kFactor = 2;

    explicit TMagnifier(QWidget *owner);

    // Shows the window at the owner's top right corner, or hides it when it is showing.
    void Toggle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void grab();

    QWidget *m_owner;
    QTimer m_timer;
    QPixmap m_view;
};
