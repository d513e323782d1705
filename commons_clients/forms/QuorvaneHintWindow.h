#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QTimer;

// The application's hint window: dark background, white Verdana 9 text. Install() makes it show
// the tool tips of every widget in place of the standard tool tip.
class TQuorvaneHintWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TQuorvaneHintWindow(QWidget *parent = nullptr);

    static void Install();
    static TQuorvaneHintWindow *Instance();

    // Shows the text below the given screen position, for the widget that owns it.
    void ShowHint(const QString &text, QPoint globalPosition, const QWidget *source);
    void HideHint();
    QString Text() const { return m_text; }
    // Size the hint needs for a text: word breaks within maxWidth, 2 pixels right and down.
    static QSize SizeFor(const QString &text, int maxWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QTimer *m_hideTimer;
};
