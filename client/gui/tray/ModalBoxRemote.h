#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTimer;
class QWidget;

// Lets an end-to-end test see and answer the program's modal boxes, which it cannot click. Only
// active when the environment variable QUORVANE_TEST_BOXES names a folder: the caption and text
// of a modal box that opens are written to <folder>/shown, and the box is closed as if its
// default button were pressed once a file <folder>/answer appears (the file is removed); the
// object name of the window it stays above, if any, goes to <folder>/above. The
// object names of the visible top-level windows are kept in <folder>/windows, one a line. Each
// tray balloon asked for is added to <folder>/balloons as a line of JSON {"title", "text", "error"}.
class TModalBoxRemote : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kEnvironmentName = "QUORVANE_TEST_BOXES";

    // Null unless the environment asks for it.
    static TModalBoxRemote *CreateFromEnvironment(QObject *parent);

private:
    TModalBoxRemote(const QString &folder, QObject *parent);
    void poll();
    void reportWindows();

    QString m_folder;
    QTimer *m_timer;
    QPointer<QWidget> m_reported;
    QStringList m_windows;
};
