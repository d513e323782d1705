#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <functional>
#include <memory>

// The test's end of the program's input remote (QUORVANE_TEST_INPUT): listens on a socket of the
// test, and sends clicks, keys and questions to the program that connects to it.
class InputRemoteClient
{
public:
    explicit InputRemoteClient(const QString &socketPath) { m_server.listen(socketPath); }
    QString path() const { return m_server.fullServerName(); }

    // Waits for the program to connect; false when it ended or did not come in time.
    bool accept(const std::function<bool()> &programRuns, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs && programRuns()) {
            if (m_server.waitForNewConnection(100)) {
                m_socket.reset(m_server.nextPendingConnection());
                return true;
            }
        }
        return false;
    }

    // One request and its answer; {"ok": false, "error": ...} when the program does not answer.
    QJsonObject request(const QJsonObject &request, int timeoutMs = 30000)
    {
        if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
            return {{"ok", false}, {"error", "the program is not connected"}};
        m_socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_socket->flush();
        QElapsedTimer timer;
        timer.start();
        while (!m_socket->canReadLine()) {
            if (timer.elapsed() > timeoutMs || m_socket->state() != QLocalSocket::ConnectedState)
                return {
                    {"ok", false},
                    {"error", QString("no answer to %1").arg(QJsonDocument(request).toJson(QJsonDocument::Compact))}};
            m_socket->waitForReadyRead(50);
        }
        return QJsonDocument::fromJson(m_socket->readLine()).object();
    }

    QJsonObject click(const QString &path, const QJsonObject &more = {})
    {
        QJsonObject r = more;
        r["do"] = "click";
        r["path"] = path;
        return request(r);
    }
    QJsonObject keys(const QString &path, const QString &text)
    {
        return request({{"do", "keys"}, {"path", path}, {"text", text}});
    }
    QJsonObject key(const QString &path, const QString &key)
    {
        return request({{"do", "key"}, {"path", path}, {"key", key}});
    }
    // The close button of the window's title bar.
    QJsonObject close(const QString &path) { return request({{"do", "close"}, {"path", path}}); }
    QJsonObject get(const QString &path) { return request({{"do", "get"}, {"path", path}}).value("widget").toObject(); }
    QJsonArray windows() { return request({{"do", "state"}}).value("windows").toArray(); }
    QJsonArray texts() { return request({{"do", "texts"}}).value("texts").toArray(); }

    // Opens the tray's menu and clicks the item, again while the tray offers it not (the start
    // still signs in, a tray action waits); the last answer.
    QJsonObject clickTrayItem(const QString &action, int timeoutMs = 30000)
    {
        QJsonObject answer;
        waitFor(
            [&] {
                request({{"do", "popup"}, {"path", "mnuTNA"}});
                answer = click("mnuTNA", {{"action", action}});
                return answer.value("ok").toBool();
            },
            timeoutMs);
        return answer;
    }

    // Types the start of a name into a new fax's number until the name completion offers names. The
    // address books load after the start: the completion knows them once they are in.
    bool offerCompletion(const QString &typed)
    {
        return waitFor(
            [&] {
                keys("FaxForm/txtFaxNr", typed);
                const bool shown = waitFor([&] { return get("FaxForm/UHint").value("visible").toBool(); }, 1000);
                if (!shown) {
                    key("FaxForm/txtFaxNr", "Ctrl+A");
                    key("FaxForm/txtFaxNr", "Backspace");
                }
                return shown;
            },
            30000);
    }

    // Polls until the condition holds; false after the time-out.
    static bool waitFor(const std::function<bool()> &condition, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

private:
    QLocalServer m_server;
    std::unique_ptr<QLocalSocket> m_socket;
};
