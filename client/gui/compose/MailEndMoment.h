#pragma once

#include <QDateTime>
#include <QString>

#include <mutex>

// When the end of a form's mail went to the server and with which Message-ID: noted on the send's
// thread, read on the form's once the send has ended.
class TMailEndMoment
{
public:
    struct TMoment
    {
        QDateTime since; // invalid: the end of no mail went
        QString messageId;
    };
    void Note(const QString &messageId)
    {
        const std::lock_guard lock(m_mutex);
        m_moment = {QDateTime::currentDateTime(), messageId};
    }
    TMoment Get() const
    {
        const std::lock_guard lock(m_mutex);
        return m_moment;
    }

private:
    mutable std::mutex m_mutex;
    TMoment m_moment;
};
