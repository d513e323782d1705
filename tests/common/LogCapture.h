#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qvtest {

// Collects the messages of one logging category while it lives ("text" per message), so a test
// can check what a user running the program from a terminal would read. One at a time.
class LogCapture
{
public:
    explicit LogCapture(const char *category) : m_category(category)
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList Messages() const
    {
        QMutexLocker locker(&m_lock);
        return m_messages;
    }
    QString Joined() const { return Messages().join(QStringLiteral(" | ")); }
    void Clear()
    {
        QMutexLocker locker(&m_lock);
        m_messages.clear();
    }

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        LogCapture *capture = current();
        if (capture && context.category && capture->m_category == QLatin1String(context.category)) {
            QMutexLocker locker(&capture->m_lock);
            capture->m_messages << text;
            return;
        }
        if (capture && capture->m_previous)
            capture->m_previous(type, context, text);
    }

    QString m_category;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_lock;
    QStringList m_messages;
};

} // namespace qvtest
