#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QMovie;
class QTimer;

// The wait window: a small borderless picture with a moving progress animation and one line of
// text, shown while the program connects, loads or opens something. With a time-out it turns into
// a notice that a click closes.
class TWaitForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 238;
    static constexpr int kHeight = 136;

    explicit TWaitForm(QWidget *owner = nullptr);
    ~TWaitForm() override;

    // Shows the window; a time-out above 0 seconds starts the timer.
    void ShowForm(int timeoutSeconds);
    void SetText(const QString &text);
    QString Text() const;
    bool ClickActivated() const { return m_clickActivated; }
    bool TimerActive() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void TimeOut();
    void Finish();

    QPixmap m_background;
    QLabel *m_lblInfo;
    QLabel *m_imgProgressBar;
    QMovie *m_progress;
    QTimer *m_tmrTimeout;
    bool m_clickActivated = false;
};

// Creates the wait window for the owner (centred on it, or on the screen without one), with the
// text when it is not empty; it is not shown yet.
TWaitForm *CreateWaitForm(QWidget *owner, const QString &text);
// The window exists and is showing.
bool IsWaitFormShowing(const TWaitForm *form);
// Closes and frees the window and clears the pointer; nothing happens when it is already empty.
void CloseWaitForm(QPointer<TWaitForm> &form);

// Every wait window that shows steps aside while a box is open, since a wait window stays on top
// and would cover it; those still there show again once the box is answered.
class TWaitFormsAside
{
public:
    TWaitFormsAside();
    ~TWaitFormsAside();
    TWaitFormsAside(const TWaitFormsAside &) = delete;
    TWaitFormsAside &operator=(const TWaitFormsAside &) = delete;

private:
    QList<QPointer<TWaitForm>> m_hidden;
};
