#pragma once

#include <QWidget>

class QTextBrowser;

// The program's own window with the user guide, for a desktop that has no program to show it.
// An HTML guide is shown as text with its pictures; links out of the guide go to the desktop.
class THelpWindow : public QWidget
{
    Q_OBJECT
public:
    // Shows the guide in the program's one help window, brought to the front: opened over `owner`
    // (a window of its own without one) when there is none yet. A PDF guide opens in the page
    // window. False when the guide cannot be read.
    static bool Open(QWidget *owner, const QString &guide);

    QTextBrowser *Browser() const { return m_browser; }

private:
    explicit THelpWindow(QWidget *owner);

    QTextBrowser *m_browser;
};
