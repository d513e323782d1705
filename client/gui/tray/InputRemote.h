#pragma once

#include <QJsonObject>
#include <QObject>

class QLocalSocket;
class QWidget;

// Lets an end-to-end test click and type in the program's real windows as a user does, and read
// what they show. Only active when the environment variable QUORVANE_TEST_INPUT names a local
// socket the test listens on. Each request is one line of JSON, {"do": ..., ...}; each answer is
// one line {"ok": true|false, ...}. Windows and controls are named by paths of object names (or
// class names) from a visible top-level window down, "frmFaxEmpfaenger/btnOk". Mouse and key
// input is answered once it was handled, or once it opened a modal window whose loop now runs.
// "close" closes the window the path lies in, as its title bar's close button does. "spot" names the native window and
// the point a click would land on, for a test that clicks through the display server instead.
class TInputRemote : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kEnvironmentName = "QUORVANE_TEST_INPUT";

    // Null unless the environment asks for it and the socket answers.
    static TInputRemote *CreateFromEnvironment(QObject *parent);

private:
    TInputRemote(QLocalSocket *socket, QObject *parent);
    void readRequests();
    QJsonObject handle(const QJsonObject &request);
    void answer(const QJsonObject &reply);

    QLocalSocket *m_socket;
};
